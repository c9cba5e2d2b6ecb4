// SPDX-License-Identifier: GPL-3.0-or-later
// IP address text forms: the parser accepts what the address notations allow and nothing else;
// it never reads past the text and keeps every number within its range.
#include "common/base/platform-values/IPAddress.h"

#include "common/base/system/Exceptions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace Veyra::Common {

namespace {

int DigitValue(char c, int base) noexcept
{
    int value;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    else
        return -1;
    return value < base ? value : -1;
}

// One part of a dotted IPv4 address: decimal, octal (leading 0) or hexadecimal (0x).
std::optional<std::uint64_t> ParseIPv4Part(std::string_view part)
{
    if (part.empty())
        return std::nullopt;
    int base = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        base = 16;
        part.remove_prefix(2);
        if (part.empty())
            return std::nullopt;
    } else if (part.size() >= 2 && part[0] == '0') {
        base = 8;
        part.remove_prefix(1);
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        const int digit = DigitValue(c, base);
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
    }
    return value;
}

std::optional<std::array<std::uint8_t, 4>> ParseIPv4(std::string_view text)
{
    std::uint64_t parts[4];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto part =
            ParseIPv4Part(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (!part || count == 4)
            return std::nullopt;
        parts[count++] = *part;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    // Leading parts are single bytes; the last fills the bytes that remain.
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (parts[i] > 255)
            return std::nullopt;
    }
    const unsigned lastBytes = static_cast<unsigned>(5 - count);
    if (lastBytes < 4 && parts[count - 1] >> (8 * lastBytes) != 0)
        return std::nullopt;
    std::uint32_t value = static_cast<std::uint32_t>(parts[count - 1]);
    for (std::size_t i = 0; i + 1 < count; ++i)
        value |= static_cast<std::uint32_t>(parts[i]) << (8 * (3 - i));
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                                       static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// The dotted-quad tail of an IPv6 address: exactly four decimal bytes.
std::optional<std::array<std::uint8_t, 4>> ParseEmbeddedIPv4(std::string_view text)
{
    std::array<std::uint8_t, 4> bytes{};
    std::size_t index = 0;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        const auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (index == 4 || part.empty() || part.size() > 3)
            return std::nullopt;
        unsigned value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255)
            return std::nullopt;
        bytes[index++] = static_cast<std::uint8_t>(value);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (index != 4)
        return std::nullopt;
    return bytes;
}

std::optional<IPAddress> ParseIPv6(std::string_view text)
{
    std::uint32_t scope = 0;
    if (const auto percent = text.find('%'); percent != std::string_view::npos) {
        const auto digits = text.substr(percent + 1);
        if (digits.empty() || digits.size() > 10)
            return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 0xFFFFFFFFu)
            return std::nullopt;
        scope = static_cast<std::uint32_t>(value);
        text = text.substr(0, percent);
    }

    std::uint16_t head[8]{};
    std::uint16_t tail[8]{};
    std::size_t headCount = 0;
    std::size_t tailCount = 0;
    bool compressed = false;

    std::size_t pos = 0;
    if (text.starts_with("::")) {
        compressed = true;
        pos = 2;
    } else if (text.starts_with(":")) {
        return std::nullopt;
    }
    while (pos < text.size()) {
        const auto colon = text.find(':', pos);
        const auto group = text.substr(pos, colon == std::string_view::npos ? std::string_view::npos : colon - pos);
        std::uint16_t* groups = compressed ? tail : head;
        std::size_t& count = compressed ? tailCount : headCount;
        if (group.find('.') != std::string_view::npos) {
            // A dotted IPv4 tail: the last two groups.
            if (colon != std::string_view::npos || headCount + tailCount + 2 > 8)
                return std::nullopt;
            const auto v4 = ParseEmbeddedIPv4(group);
            if (!v4)
                return std::nullopt;
            groups[count++] = static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]);
            groups[count++] = static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]);
            pos = text.size();
            break;
        }
        if (group.empty() || group.size() > 4 || headCount + tailCount >= 8)
            return std::nullopt;
        unsigned value = 0;
        for (const char c : group) {
            const int digit = DigitValue(c, 16);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        groups[count++] = static_cast<std::uint16_t>(value);
        if (colon == std::string_view::npos) {
            pos = text.size();
            break;
        }
        pos = colon + 1;
        if (pos < text.size() && text[pos] == ':') {
            if (compressed)
                return std::nullopt;
            compressed = true;
            ++pos;
        } else if (pos == text.size()) {
            return std::nullopt; // a single trailing colon
        }
    }
    const std::size_t total = headCount + tailCount;
    if (compressed ? total > 7 : total != 8)
        return std::nullopt;

    std::uint16_t words[8]{};
    std::copy(head, head + headCount, words);
    std::copy(tail, tail + tailCount, words + (8 - tailCount));
    std::uint8_t bytes[16];
    for (int i = 0; i < 8; ++i) {
        bytes[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
        bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i]);
    }
    return IPAddress(std::span<const std::uint8_t>(bytes), scope);
}

} // namespace

IPAddress::IPAddress(std::span<const std::uint8_t> bytes, std::uint32_t scopeId)
{
    if (bytes.size() == 4) {
        if (scopeId != 0)
            throw ArgumentOutOfRangeException("scopeid");
        family_ = AddressFamily::InterNetwork;
    } else if (bytes.size() == 16) {
        family_ = AddressFamily::InterNetworkV6;
    } else {
        throw ArgumentException("An invalid IP address was specified.", "address");
    }
    std::copy(bytes.begin(), bytes.end(), bytes_.begin());
    scopeId_ = scopeId;
}

const IPAddress& IPAddress::Any() noexcept
{
    static const IPAddress any;
    return any;
}

const IPAddress& IPAddress::Loopback() noexcept
{
    static const IPAddress loopback(std::array<std::uint8_t, 4>{127, 0, 0, 1});
    return loopback;
}

const IPAddress& IPAddress::IPv6Loopback() noexcept
{
    static const IPAddress loopback(std::array<std::uint8_t, 16>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    return loopback;
}

std::optional<IPAddress> IPAddress::TryParse(std::string_view text)
{
    if (text == "127.0.0.1")
        return Loopback();
    if (text.empty() || text.size() > 64)
        return std::nullopt;
    if (text.find(':') != std::string_view::npos)
        return ParseIPv6(text);
    const auto v4 = ParseIPv4(text);
    if (!v4)
        return std::nullopt;
    return IPAddress(std::span<const std::uint8_t>(*v4));
}

std::string IPAddress::ToString() const
{
    if (family_ == AddressFamily::InterNetwork)
        return fmt::format("{}.{}.{}.{}", bytes_[0], bytes_[1], bytes_[2], bytes_[3]);

    std::uint16_t words[8];
    for (int i = 0; i < 8; ++i)
        words[i] = static_cast<std::uint16_t>(bytes_[2 * i] << 8 | bytes_[2 * i + 1]);

    // IPv4-compatible, -mapped and -translated addresses, and ISATAP, end in dotted IPv4.
    bool embedded = words[4] == 0 && words[5] == 0x5EFE;
    if (words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0 && words[6] != 0) {
        if (words[4] == 0 && (words[5] == 0 || words[5] == 0xFFFF))
            embedded = true;
        else if (words[4] == 0xFFFF && words[5] == 0)
            embedded = true;
    }
    const int groups = embedded ? 6 : 8;

    // The longest run of at least two zero groups (the first of equal runs) becomes "::".
    int bestStart = -1;
    int bestLength = 0;
    for (int i = 0; i < groups;) {
        if (words[i] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < groups && words[j] == 0)
            ++j;
        if (j - i > bestLength) {
            bestStart = i;
            bestLength = j - i;
        }
        i = j;
    }
    if (bestLength < 2)
        bestStart = -1;

    std::string text;
    for (int i = 0; i < groups; ++i) {
        if (i == bestStart) {
            text += "::";
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && text.back() != ':')
            text += ':';
        text += fmt::format("{:x}", words[i]);
    }
    if (embedded) {
        if (!text.empty() && text.back() != ':')
            text += ':';
        text += fmt::format("{}.{}.{}.{}", bytes_[12], bytes_[13], bytes_[14], bytes_[15]);
    }
    if (scopeId_ != 0)
        text += fmt::format("%{}", scopeId_);
    return text;
}

} // namespace Veyra::Common
