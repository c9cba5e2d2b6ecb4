// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/StunMessage.h"

#include "common/base/platform-values/IPAddress.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

constexpr std::uint16_t MappedAddressAttribute = 0x0001;
constexpr std::uint16_t ChangeRequestAttribute = 0x0003;
constexpr std::uint16_t SourceAddressAttribute = 0x0004;
constexpr std::uint16_t ChangedAddressAttribute = 0x0005;

std::uint16_t Read16At(std::span<const std::byte> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>((std::to_integer<unsigned>(bytes[at]) << 8) |
                                      std::to_integer<unsigned>(bytes[at + 1]));
}

void Put16(std::vector<std::byte>& out, std::uint16_t value)
{
    out.push_back(static_cast<std::byte>(value >> 8));
    out.push_back(static_cast<std::byte>(value & 0xFF));
}

std::string StunAddressText(std::span<const std::byte> data)
{
    return Common::IPAddress(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())).ToString();
}

std::optional<StunEndPoint> ReadAddress(std::span<const std::byte> value)
{
    if (value.size() < 4)
        return std::nullopt;
    const auto family = std::to_integer<unsigned>(value[1]);
    const std::uint16_t port = Read16At(value, 2);
    if (family == 1 && value.size() >= 8)
        return StunEndPoint{StunAddressText(value.subspan(4, 4)), port};
    if (family == 2 && value.size() >= 20)
        return StunEndPoint{StunAddressText(value.subspan(4, 16)), port};
    return std::nullopt;
}

} // namespace

std::vector<std::byte> StunMessage::CreateBindingRequest(const StunTransactionId& id, bool changeIp, bool changePort)
{
    std::vector<std::byte> out;
    const bool change = changeIp || changePort;
    Put16(out, BindingRequest);
    Put16(out, change ? 8 : 0);
    out.insert(out.end(), id.begin(), id.end());
    if (change) {
        Put16(out, ChangeRequestAttribute);
        Put16(out, 4);
        out.insert(out.end(), 3, std::byte{0});
        out.push_back(static_cast<std::byte>((changeIp ? 0x04 : 0) | (changePort ? 0x02 : 0)));
    }
    return out;
}

std::optional<StunBindingResponse> StunMessage::ParseBindingResponse(std::span<const std::byte> message,
                                                                     const StunTransactionId& id)
{
    if (message.size() < HeaderLength || Read16At(message, 0) != BindingResponse)
        return std::nullopt;
    if (!std::equal(id.begin(), id.end(), message.begin() + 4))
        return std::nullopt;
    const std::size_t length = Read16At(message, 2);
    if (HeaderLength + length > message.size())
        return std::nullopt;
    const auto body = message.subspan(HeaderLength, length);
    StunBindingResponse response;
    std::size_t at = 0;
    while (at + 4 <= body.size()) {
        const std::uint16_t type = Read16At(body, at);
        const std::size_t size = Read16At(body, at + 2);
        if (at + 4 + size > body.size())
            return std::nullopt;
        const auto value = body.subspan(at + 4, size);
        if (type == MappedAddressAttribute)
            response.MappedAddress = ReadAddress(value);
        else if (type == SourceAddressAttribute)
            response.SourceAddress = ReadAddress(value);
        else if (type == ChangedAddressAttribute)
            response.ChangedAddress = ReadAddress(value);
        // Attributes are padded to four bytes.
        at += 4 + ((size + 3) & ~std::size_t{3});
    }
    return response;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
