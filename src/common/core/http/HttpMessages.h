// SPDX-License-Identifier: GPL-3.0-or-later
// The request and response messages of the HTTP stack. A message is a plain value owned by one
// request at a time; handlers share it through shared_ptr and never change a request after it
// has been handed to them, apart from the headers the client adds before the first send.
#pragma once

#include "common/base/system/Exceptions.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Veyra::Common {

// What kind of transport failure a request met, for the words a person reads (the exception's
// message keeps the transport's own detail for the log).
enum class HttpRequestError {
    Unknown = 0,
    // The name of the host (or of the proxy) did not resolve.
    NameResolutionError,
    // No connection could be made: refused, unreachable or timed out while connecting.
    ConnectionError,
    // The TLS handshake or the peer's certificate failed.
    SecureConnectionError,
    // The connection broke or stalled while the request or its answer travelled.
    ResponseEnded,
    // The peer's certificate was refused (not trusted, expired, for another name): asking again
    // meets the same certificate.
    CertificateError,
    // The answer's body is not in the coding its head declares (a "gzip" body that is not gzip).
    ContentDecodingError,
};

// A network failure, a refused redirect, a body over the client's limit or a broken reply.
class HttpRequestException : public Exception
{
public:
    explicit HttpRequestException(std::string message = {}, std::exception_ptr inner = nullptr,
                                  HttpRequestError error = HttpRequestError::Unknown);
    std::string_view TypeFullName() const noexcept override;
    HttpRequestError Error() const noexcept { return error_; }

private:
    HttpRequestError error_;
};

// An answer the client refused by its own rules rather than a failure of the network: a redirect
// to an address the request may not go to, to an address that is no web address at all (Scheme),
// one that would repeat a request already made or past the hop limit (Loop), or a body over the
// client's limit. The same request would be refused again, so it is not worth repeating.
class HttpRefusedException : public HttpRequestException
{
public:
    enum class Reason { Redirect, TooLarge, Scheme, Loop };
    // `address`: the refused redirect's target, or the address that answered; `limit`: the body
    // limit in bytes that was passed (TooLarge).
    HttpRefusedException(Reason reason, std::string message, QUrl address, std::int64_t limit = 0);

    Reason Why() const noexcept { return reason_; }
    const QUrl& Address() const noexcept { return address_; }
    std::int64_t Limit() const noexcept { return limit_; }

private:
    Reason reason_;
    QUrl address_;
    std::int64_t limit_;
};

// Header fields in the order they were added; names compare ignoring ASCII case.
class HttpHeaders
{
public:
    void Add(const QByteArray& name, const QByteArray& value) { entries_.append({name, value}); }
    // Replaces every field of the name with one field.
    void Set(const QByteArray& name, const QByteArray& value);
    void Remove(const QByteArray& name);
    bool Contains(const QByteArray& name) const;
    // The values of every field of the name, in order.
    QList<QByteArray> Values(const QByteArray& name) const;
    // The first value, or nothing.
    std::optional<QByteArray> Value(const QByteArray& name) const;
    const QList<std::pair<QByteArray, QByteArray>>& Entries() const noexcept { return entries_; }
    bool IsEmpty() const noexcept { return entries_.isEmpty(); }

private:
    QList<std::pair<QByteArray, QByteArray>> entries_;
};

// Bytes received so far and the announced total (-1 when the server gave none).
using HttpProgressCallback = std::function<void(std::int64_t received, std::int64_t total)>;

// Which HTTP versions a request may travel with, given its Version.
enum class HttpVersionPolicy { RequestVersionOrLower = 0, RequestVersionOrHigher = 1, RequestVersionExact = 2 };

// An HTTP version as major.minor (1.0, 1.1, 2.0).
struct HttpVersion {
    int Major = 2;
    int Minor = 0;
    friend bool operator==(const HttpVersion&, const HttpVersion&) = default;
};

class HttpRequestMessage
{
public:
    HttpRequestMessage() = default;
    HttpRequestMessage(QByteArray method, QUrl uri) : Method(std::move(method)), RequestUri(std::move(uri)) {}
    virtual ~HttpRequestMessage() = default;

    QByteArray Method = QByteArrayLiteral("GET");
    QUrl RequestUri;
    HttpHeaders Headers;
    // The body of POST, PUT and the like; sent with the Content-Type header when one is set.
    std::optional<QByteArray> Content;
    // Called on the requesting thread while the body arrives; may be empty.
    HttpProgressCallback Progress;
    // When set, the body of a success status is handed over here piece by piece instead of being
    // kept in the response's Content, and the client's body limit does not apply (the reader
    // keeps its own). The response passed holds the status and headers. A reader that returns
    // false ends the transfer with an HttpRequestException.
    std::function<bool(const class HttpResponseMessage& head, const char* data, std::size_t size)> BodyReader;
    // When set, every address a redirect leads to must pass it: a redirect that does not is not
    // followed, and the request fails with HttpRefusedException (Reason::Redirect). The first
    // address is the caller's to check.
    std::function<bool(const QUrl& target)> RedirectAllowed;
    // Time-outs of this request on top of the client's: for establishing the connection, for
    // the longest stretch in which no byte arrives (whole seconds, rounded up), and one that
    // replaces the client's whole-exchange time-out (a large download outlives the client's).
    std::optional<std::chrono::milliseconds> ConnectTimeout;
    std::optional<std::chrono::milliseconds> IdleTimeout;
    std::optional<std::chrono::milliseconds> Timeout;
    // HTTP/2 where the server offers it over TLS, else HTTP/1.1.
    HttpVersion Version;
    HttpVersionPolicy VersionPolicy = HttpVersionPolicy::RequestVersionOrLower;
};

// A request that also keeps the address exactly as its caller wrote it, so that identical
// requests are recognised by what was asked for, not by the parsed form.
class ImageHttpRequestMessage : public HttpRequestMessage
{
public:
    using HttpRequestMessage::HttpRequestMessage;
    QString OriginalRequestUri;

    // For an ImageHttpRequestMessage its OriginalRequestUri, for any other request the text of
    // its address; the default when that is empty.
    static QString GetOriginalRequestUri(const HttpRequestMessage& request, const QString& defaultText);
};

class HttpResponseMessage
{
public:
    int StatusCode = 0;
    // The reason phrase of the status line ("OK", "Not Found"); may be empty (HTTP/2).
    QByteArray ReasonPhrase;
    HttpHeaders Headers;
    // The decoded body (gzip, br and zstd are undone).
    QByteArray Content;
    // True when the response carries a body (a HEAD reply and 204/304 carry none).
    bool HasContent = false;
    // The address that answered, after redirects.
    QUrl RequestUri;

    bool IsSuccessStatusCode() const noexcept { return StatusCode >= 200 && StatusCode <= 299; }
    // HttpRequestException "Response status code does not indicate success: 404 (Not Found)."
    void EnsureSuccessStatusCode() const;
};

using HttpRequestPtr = std::shared_ptr<HttpRequestMessage>;
using HttpResponsePtr = std::shared_ptr<HttpResponseMessage>;

} // namespace Veyra::Common
