// SPDX-License-Identifier: GPL-3.0-or-later
// An IPv4 or IPv6 address (with the IPv6 scope identifier), its standard text form and parser,
// and its codec IPAddressFormatter (ValueCodec<std::optional<IPAddress>>): the address's text in
// both forms, the null text (-1) or nil when absent. Reading never fails because of the text: an
// absent or unparsable text gives an absent address. Records hold addresses as
// std::optional<IPAddress>.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Veyra::Common {

enum class AddressFamily : std::int32_t {
    InterNetwork = 2,
    InterNetworkV6 = 23,
};

class IPAddress
{
public:
    // 0.0.0.0
    IPAddress() = default;
    // An IPv4 address from its 4 bytes or an IPv6 address from its 16 (network order); any other
    // length fails with ArgumentException.
    explicit IPAddress(std::span<const std::uint8_t> bytes, std::uint32_t scopeId = 0);

    static const IPAddress& Any() noexcept;
    static const IPAddress& Loopback() noexcept;
    static const IPAddress& IPv6Loopback() noexcept;

    // Dotted IPv4 (one to four parts, each decimal, octal with a leading 0 or hexadecimal with
    // 0x, the last part filling the remaining bytes) or IPv6 (hexadecimal groups with at most one
    // "::", an optional trailing dotted IPv4 part and an optional "%" numeric scope). "127.0.0.1"
    // gives Loopback(). Nothing for any other text.
    static std::optional<IPAddress> TryParse(std::string_view text);

    AddressFamily Family() const noexcept { return family_; }
    // 4 or 16 bytes in network order.
    std::span<const std::uint8_t> GetAddressBytes() const noexcept
    {
        return std::span(bytes_).first(family_ == AddressFamily::InterNetwork ? 4 : 16);
    }
    std::uint32_t ScopeId() const noexcept { return scopeId_; }

    // Dotted decimal for IPv4; for IPv6 lower-case groups with the longest run of two or more
    // zero groups as "::", embedded IPv4 for mapped, compatible and translated forms, and
    // "%<scope>" when the scope is not 0.
    std::string ToString() const;

    friend bool operator==(const IPAddress&, const IPAddress&) noexcept = default;

private:
    AddressFamily family_ = AddressFamily::InterNetwork;
    std::array<std::uint8_t, 16> bytes_{};
    std::uint32_t scopeId_ = 0;
};

struct IPAddressFormatter {
    static void WriteCompactNull(CompactWriter& w) { w.WriteNullString(); }
    static bool TryReadCompactNull(CompactReader& r)
    {
        if (r.PeekValue<std::int32_t>() != -1)
            return false;
        r.Skip(4);
        return true;
    }
    static void WriteCompact(CompactWriter& w, const std::optional<IPAddress>& v)
    {
        if (v)
            w.WriteString(v->ToString());
        else
            w.WriteNullString();
    }
    static void ReadCompact(CompactReader& r, std::optional<IPAddress>& v)
    {
        const auto text = r.ReadString();
        v = text ? IPAddress::TryParse(*text) : std::nullopt;
    }
    static void WriteMessagePack(MessagePackWriter& w, const std::optional<IPAddress>& v)
    {
        if (v)
            w.WriteString(v->ToString());
        else
            w.WriteNil();
    }
    static void ReadMessagePack(MessagePackReader& r, std::optional<IPAddress>& v)
    {
        v = r.TryReadNil() ? std::nullopt : IPAddress::TryParse(r.ReadStringBytes());
    }
};

template <>
struct ValueCodec<std::optional<IPAddress>> : IPAddressFormatter {
};

} // namespace Veyra::Common
