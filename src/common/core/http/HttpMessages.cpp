// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/HttpMessages.h"

namespace Veyra::Common {

// Implements the exceptions, the header list and the status check of the HTTP messages. Headers
// sit in one ordered list that is searched from the front, so a name may occur several times and
// lookups cost time in proportion to the list. A response with an error status is an ordinary
// value until EnsureSuccessStatusCode turns it into an HttpRequestException.
HttpRequestException::HttpRequestException(std::string message, std::exception_ptr inner, HttpRequestError error)
    : Exception(RawMessage{}, OrDefault(std::move(message), "An error occurred while sending the request."),
                std::move(inner)),
      error_(error)
{
}

std::string_view HttpRequestException::TypeFullName() const noexcept
{
    return "System.Net.Http.HttpRequestException";
}

// The base gets no error kind, so Error() is Unknown for a refusal; Why() tells the cases apart.
HttpRefusedException::HttpRefusedException(Reason reason, std::string message, QUrl address, std::int64_t limit)
    : HttpRequestException(std::move(message)), reason_(reason), address_(std::move(address)), limit_(limit)
{
}

namespace {

bool SameHeaderName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void HttpHeaders::Set(const QByteArray& name, const QByteArray& value)
{
    // Removing first collapses duplicates, and the new field goes to the end: setting A in the
    // list A, B, A leaves B, A.
    Remove(name);
    Add(name, value);
}

void HttpHeaders::Remove(const QByteArray& name)
{
    entries_.removeIf([&](const auto& entry) { return SameHeaderName(entry.first, name); });
}

bool HttpHeaders::Contains(const QByteArray& name) const
{
    for (const auto& entry : entries_) {
        if (SameHeaderName(entry.first, name)) {
            return true;
        }
    }
    return false;
}

QList<QByteArray> HttpHeaders::Values(const QByteArray& name) const
{
    QList<QByteArray> values;
    for (const auto& entry : entries_) {
        if (SameHeaderName(entry.first, name)) {
            values.append(entry.second);
        }
    }
    return values;
}

std::optional<QByteArray> HttpHeaders::Value(const QByteArray& name) const
{
    for (const auto& entry : entries_) {
        if (SameHeaderName(entry.first, name)) {
            return entry.second;
        }
    }
    return std::nullopt;
}

QString ImageHttpRequestMessage::GetOriginalRequestUri(const HttpRequestMessage& request, const QString& defaultText)
{
    QString text;
    // An image request without an OriginalRequestUri yields the default text; its parsed
    // RequestUri is not consulted.
    if (const auto* image = dynamic_cast<const ImageHttpRequestMessage*>(&request)) {
        text = image->OriginalRequestUri;
    } else {
        text = request.RequestUri.toString();
    }
    return text.isEmpty() ? defaultText : text;
}

void HttpResponseMessage::EnsureSuccessStatusCode() const
{
    if (IsSuccessStatusCode()) {
        return;
    }
    std::string message = "Response status code does not indicate success: " + std::to_string(StatusCode);
    // Without a reason phrase the text ends right after the number, as in "success: 404."
    if (!ReasonPhrase.isEmpty()) {
        message += " (" + ReasonPhrase.toStdString() + ")";
    }
    message += ".";
    throw HttpRequestException(message);
}

} // namespace Veyra::Common
