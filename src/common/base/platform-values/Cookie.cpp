// SPDX-License-Identifier: GPL-3.0-or-later
// Cookie validation and the collection's key rule.
#include "common/base/platform-values/Cookie.h"

#include "common/base/system/Ascii.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace Veyra::Common {

namespace {

using Ascii::EqualsIgnoreCase;

std::string_view WithoutLeadingDot(std::string_view domain) noexcept
{
    if (!domain.empty() && domain.front() == '.')
        domain.remove_prefix(1);
    return domain;
}

bool IsValidName(std::string_view name) noexcept
{
    return !name.empty() && name.front() != '$' && name.front() != ' ' && name.back() != ' ' &&
           name.find_first_of("\t\r\n=;,") == std::string_view::npos;
}

} // namespace

CookieException::CookieException(std::string message, std::exception_ptr inner)
    : Exception(RawMessage{}, OrDefault(std::move(message), "Cookie format error."), std::move(inner))
{
}

std::string_view CookieException::TypeFullName() const noexcept
{
    return "System.Net.CookieException";
}

CookieException CookieException::InvalidAttribute(std::string_view attribute, std::string_view value)
{
    return CookieException(fmt::format("The '{}'='{}' part of the cookie is invalid.", attribute, value));
}

Cookie::Cookie(std::string name, std::string value) : value_(std::move(value))
{
    SetName(std::move(name));
}

void Cookie::SetName(std::string name)
{
    if (!IsValidName(name))
        throw CookieException::InvalidAttribute("Name", name);
    name_ = std::move(name);
}

std::string Cookie::DomainKey() const
{
    return Ascii::ToLower(WithoutLeadingDot(domain_));
}

void Cookie::SetVersion(std::int32_t version)
{
    if (version < 0)
        throw CookieException::InvalidAttribute("Version", std::to_string(version));
    version_ = version;
}

void Cookie::SetPort(std::string port)
{
    if (port.empty()) {
        port_.clear();
        portList_.clear();
        return;
    }
    if (port.size() < 2 || port.front() != '"' || port.back() != '"')
        throw CookieException::InvalidAttribute("Port", port);
    std::vector<std::int32_t> ports;
    const std::string_view list = std::string_view(port).substr(1, port.size() - 2);
    std::size_t start = 0;
    while (start <= list.size()) {
        auto end = list.find_first_of(", \"", start);
        if (end == std::string_view::npos)
            end = list.size();
        const auto item = list.substr(start, end - start);
        if (!item.empty()) {
            std::int32_t value = -1;
            const auto [ptr, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
            if (ec != std::errc() || ptr != item.data() + item.size() || value < 0 || value > 0xFFFF)
                throw CookieException::InvalidAttribute("Port", port);
            ports.push_back(value);
        }
        start = end + 1;
    }
    port_ = std::move(port);
    portList_ = std::move(ports);
}

bool operator==(const Cookie& a, const Cookie& b) noexcept
{
    return EqualsIgnoreCase(a.name_, b.name_) && a.value_ == b.value_ && a.path_ == b.path_ &&
           EqualsIgnoreCase(a.domain_, b.domain_) && a.version_ == b.version_ && a.port_ == b.port_;
}

bool CookieCollection::SameKey(const Cookie& a, const Cookie& b) noexcept
{
    return EqualsIgnoreCase(a.Name(), b.Name()) &&
           EqualsIgnoreCase(WithoutLeadingDot(a.Domain()), WithoutLeadingDot(b.Domain())) && a.Path() == b.Path();
}

void CookieCollection::Add(Cookie cookie)
{
    const auto it = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) { return SameKey(c, cookie); });
    if (it != cookies_.end())
        *it = std::move(cookie);
    else
        cookies_.push_back(std::move(cookie));
}

void CookieContainer::Add(Cookie cookie)
{
    if (cookie.Domain().empty())
        throw ArgumentException("The parameter 'cookie.Domain' cannot be an empty string.", "cookie.Domain");
    cookies_.Add(std::move(cookie));
}

} // namespace Veyra::Common
