// SPDX-License-Identifier: GPL-3.0-or-later
// HTTP cookies in the classic model (comment, comment URI, discard, domain, expiry, HTTP-only,
// name, path, port list, secure, value, version), a collection with the replace-on-same-key rule
// and a container of cookies. Not thread-safe; a value belongs to one thread at a time.
#pragma once

#include "common/base/system/DateTime.h"
#include "common/base/system/Exceptions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Common {

// An invalid cookie attribute: "The '<attribute>'='<value>' part of the cookie is invalid.".
class CookieException : public Exception
{
public:
    explicit CookieException(std::string message = {}, std::exception_ptr inner = nullptr);
    std::string_view TypeFullName() const noexcept override;

    static CookieException InvalidAttribute(std::string_view attribute, std::string_view value);
};

class Cookie
{
public:
    // A cookie without name or value.
    Cookie() = default;
    // The name must be a valid cookie name (non-empty, no leading "$", no leading or trailing
    // blank, none of tab, CR, LF, "=", ";", ","), else CookieException.
    Cookie(std::string name, std::string value);

    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name);
    const std::string& Value() const noexcept { return value_; }
    void SetValue(std::string value) { value_ = std::move(value); }
    const std::string& Path() const noexcept { return path_; }
    void SetPath(std::string path) { path_ = std::move(path); }
    const std::string& Domain() const noexcept { return domain_; }
    void SetDomain(std::string domain) { domain_ = std::move(domain); }
    // The domain as lookups compare it: lower case (ASCII), without a leading dot.
    std::string DomainKey() const;
    const std::string& Comment() const noexcept { return comment_; }
    void SetComment(std::string comment) { comment_ = std::move(comment); }
    // The comment URI's original text; nothing when the cookie has none.
    const std::optional<std::string>& CommentUri() const noexcept { return commentUri_; }
    void SetCommentUri(std::optional<std::string> uri) { commentUri_ = std::move(uri); }
    bool Discard() const noexcept { return discard_; }
    void SetDiscard(bool value) noexcept { discard_ = value; }
    // The expiry; DateTime() (tick 0) when the cookie has none.
    DateTime Expires() const noexcept { return expires_; }
    void SetExpires(DateTime value) noexcept { expires_ = value; }
    bool HttpOnly() const noexcept { return httpOnly_; }
    void SetHttpOnly(bool value) noexcept { httpOnly_ = value; }
    bool Secure() const noexcept { return secure_; }
    void SetSecure(bool value) noexcept { secure_ = value; }
    // 0 for a plain cookie, above 0 for a versioned one; negative fails with CookieException.
    std::int32_t Version() const noexcept { return version_; }
    void SetVersion(std::int32_t version);
    // The port attribute as given ("" when none): a quoted list of ports ("\"80,8080\"").
    // Anything else, or a port outside 0..65535, fails with CookieException.
    const std::string& Port() const noexcept { return port_; }
    void SetPort(std::string port);
    const std::vector<std::int32_t>& PortList() const noexcept { return portList_; }
    // When the cookie was created.
    DateTime TimeStamp() const noexcept { return timeStamp_; }

    // The platform's cookie identity: name (ASCII case ignored), value, path, domain (case
    // ignored), version and port.
    friend bool operator==(const Cookie& a, const Cookie& b) noexcept;

private:
    std::string name_;
    std::string value_;
    std::string path_;
    std::string domain_;
    std::string comment_;
    std::optional<std::string> commentUri_;
    std::string port_;
    std::vector<std::int32_t> portList_;
    DateTime expires_;
    DateTime timeStamp_ = DateTime::Now();
    std::int32_t version_ = 0;
    bool discard_ = false;
    bool httpOnly_ = false;
    bool secure_ = false;
};

// Cookies in order. Adding a cookie whose name (ASCII case ignored), domain (case and a leading
// dot ignored) and path (exact) equal those of one already present replaces that one in place;
// any other cookie is appended.
class CookieCollection
{
public:
    void Add(Cookie cookie);
    void Clear() noexcept { cookies_.clear(); }
    std::size_t Count() const noexcept { return cookies_.size(); }
    const Cookie& operator[](std::size_t index) const { return cookies_.at(index); }
    auto begin() const noexcept { return cookies_.begin(); }
    auto end() const noexcept { return cookies_.end(); }

    friend bool operator==(const CookieCollection&, const CookieCollection&) = default;

    // Whether two cookies name the same cookie slot.
    static bool SameKey(const Cookie& a, const Cookie& b) noexcept;

private:
    std::vector<Cookie> cookies_;
};

// The cookies of a client, in the order they were first added. A cookie with the key of one
// already held replaces it; a cookie without a domain is refused with ArgumentException.
class CookieContainer
{
public:
    void Add(Cookie cookie);
    std::size_t Count() const noexcept { return cookies_.Count(); }
    // All cookies, in order.
    const CookieCollection& GetAllCookies() const noexcept { return cookies_; }

    friend bool operator==(const CookieContainer&, const CookieContainer&) = default;

private:
    CookieCollection cookies_;
};

} // namespace Veyra::Common
