// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/DnsMessage.h"

#include "common/base/platform-values/IPAddress.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/RandomText.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

[[noreturn]] void ThrowPastEnd()
{
    throw Common::ArgumentOutOfRangeException("message", "The DNS message ends before the field being read.");
}

std::uint8_t ByteAt(std::span<const std::byte> message, std::size_t position)
{
    if (position >= message.size())
        ThrowPastEnd();
    return std::to_integer<std::uint8_t>(message[position]);
}

std::uint16_t Read16(std::span<const std::byte> message, std::size_t position)
{
    if (position + 2 > message.size())
        ThrowPastEnd();
    return static_cast<std::uint16_t>((ByteAt(message, position) << 8) | ByteAt(message, position + 1));
}

std::uint32_t Read32(std::span<const std::byte> message, std::size_t position)
{
    return (static_cast<std::uint32_t>(Read16(message, position)) << 16) | Read16(message, position + 2);
}

std::string AddressText(std::span<const std::byte> data)
{
    return Common::IPAddress(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())).ToString();
}

char AsciiOf(std::uint8_t byte)
{
    return byte < 0x80 ? static_cast<char>(byte) : '?';
}

} // namespace

std::string ToString(DnsRecordType type)
{
    switch (type) {
    case DnsRecordType::A:
        return "A";
    case DnsRecordType::CName:
        return "CName";
    case DnsRecordType::AAAA:
        return "AAAA";
    }
    return std::to_string(static_cast<unsigned>(type));
}

std::string DnsQueryAnswerRecord::ToString() const
{
    return Accelerator::ToString(Type) + " { Name = " + Name + ", Type = " + Accelerator::ToString(Type) +
           ", Ttl = " + std::to_string(Ttl) + ", Data = " + Data + " }";
}

DnsQueryUdpRequest::DnsQueryUdpRequest(std::span<const std::byte> message) : message_(message)
{
    if (message.size() > static_cast<std::size_t>(INT32_MAX))
        ThrowPastEnd();
    Length = static_cast<std::int32_t>(message.size());
    QueryId = Read16(message, 0);
    Flags = Read16(message, 2);
    QuestionCount = Read16(message, 4);
    position_ = 6;
}

DnsQueryUdpResponse::DnsQueryUdpResponse(std::span<const std::byte> message) : DnsQueryUdpRequest(message)
{
    AnswerCount = Read16(message, 6);
    AuthorityCount = Read16(message, 8);
    AdditionalCount = Read16(message, 10);
    std::size_t p = 12;
    for (std::uint16_t i = 0; i < QuestionCount; ++i) {
        p = SkipName(message, p) + 4;
        if (p > message.size())
            ThrowPastEnd();
    }
    for (std::uint16_t i = 0; i < AnswerCount; ++i) {
        std::size_t after = 0;
        std::string owner = ParseName(message, p, after);
        p = after;
        if (p + 10 > message.size())
            ThrowPastEnd();
        const std::uint16_t type = Read16(message, p);
        const std::uint16_t klass = Read16(message, p + 2);
        const auto ttl = static_cast<std::int32_t>(Read32(message, p + 4));
        const std::uint16_t length = Read16(message, p + 8);
        const std::size_t data = p + 10;
        if (data + length > message.size())
            ThrowPastEnd();
        const auto bytes = message.subspan(data, length);
        if (type == 1 && length == 4) {
            Answers.push_back({std::move(owner), DnsRecordType::A, ttl, AddressText(bytes)});
        } else if (type == 28 && length == 16) {
            Answers.push_back({std::move(owner), DnsRecordType::AAAA, ttl, AddressText(bytes)});
        } else if (type == 5) {
            std::size_t ignored = 0;
            std::string canonical = ParseName(message, data, ignored);
            if (!canonical.empty())
                Answers.push_back({std::move(owner), DnsRecordType::CName, ttl, std::move(canonical)});
            else
                Diagnostics.push_back("解析 DNS CName字段异常 name :" + owner +
                                      ", data length :" + std::to_string(length));
        } else {
            Diagnostics.push_back("未支持的 DNS响应记录 type :" + std::to_string(type) +
                                  " ,class :" + std::to_string(klass) + " name :" + owner +
                                  ", data length :" + std::to_string(length));
        }
        p = data + length;
    }
    position_ = p;
}

std::vector<std::string> DnsQueryUdpResponse::GetAddresses() const
{
    std::vector<std::string> addresses;
    for (const auto& answer : Answers) {
        if (answer.Type == DnsRecordType::A || answer.Type == DnsRecordType::AAAA)
            addresses.push_back(answer.Data);
    }
    return addresses;
}

std::vector<std::byte> CreateDnsQuery(std::string_view name, DnsRecordType type, std::optional<std::uint16_t> id)
{
    // Each character becomes one byte ("?" outside ASCII; a character beyond the basic plane
    // counts twice, as its UTF-16 form would).
    std::string ascii;
    for (std::size_t i = 0; i < name.size();) {
        const auto lead = static_cast<unsigned char>(name[i]);
        std::size_t width = 1;
        if (lead >= 0xF0)
            width = 4;
        else if (lead >= 0xE0)
            width = 3;
        else if (lead >= 0xC0)
            width = 2;
        if (lead < 0x80)
            ascii += static_cast<char>(lead);
        else
            ascii += width == 4 ? "??" : "?";
        i += width;
    }
    const std::uint16_t queryId = id ? *id : static_cast<std::uint16_t>(Common::RandomText::Next(0, 65536));
    std::vector<std::byte> message;
    message.reserve(ascii.size() + 18);
    auto put = [&](unsigned value) { message.push_back(static_cast<std::byte>(value)); };
    put(queryId >> 8);
    put(queryId & 0xFF);
    for (unsigned b : {0x01u, 0x00u, 0x00u, 0x01u, 0u, 0u, 0u, 0u, 0u, 0u})
        put(b);
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = ascii.find('.', start);
        const std::string_view label =
            std::string_view(ascii).substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (label.size() > 63)
            throw Common::ArgumentException("A DNS label is longer than 63 characters.", "name");
        put(static_cast<unsigned>(label.size()));
        for (const char c : label)
            put(static_cast<unsigned char>(c));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    put(0);
    put(0);
    put(static_cast<unsigned>(type));
    put(0);
    put(1);
    return message;
}

void ValidateDnsResponse(const DnsQueryUdpResponse& response, std::uint16_t queryId)
{
    if (response.QueryId != queryId || (response.Flags & 0x8000) == 0 || (response.Flags & 0x000F) != 0)
        throw Common::IOException("DNS response does not match the query or indicates an error.");
}

std::size_t SkipName(std::span<const std::byte> message, std::size_t p)
{
    while (true) {
        const std::uint8_t b = ByteAt(message, p);
        if (b >= 0xC0)
            return p + 2;
        if (b == 0)
            return p + 1;
        p += static_cast<std::size_t>(b) + 1;
    }
}

std::string ParseName(std::span<const std::byte> message, std::size_t p, std::size_t& after)
{
    std::string name;
    std::size_t steps = 0;
    bool jumped = false;
    while (p < message.size()) {
        const std::uint8_t b = ByteAt(message, p);
        if (b == 0) {
            if (!jumped)
                after = p + 1;
            return name;
        }
        if (++steps > message.size())
            throw Common::FormatException("Invalid DNS name compression.");
        if (b >= 0xC0) {
            const std::uint8_t low = ByteAt(message, p + 1);
            if (!jumped) {
                after = p + 2;
                jumped = true;
            }
            p = (static_cast<std::size_t>(b & 0x3F) << 8) | low;
            continue;
        }
        if (p + 1 + b > message.size())
            ThrowPastEnd();
        for (std::size_t i = 0; i < b; ++i)
            name += AsciiOf(ByteAt(message, p + 1 + i));
        p += static_cast<std::size_t>(b) + 1;
        if (ByteAt(message, p) != 0)
            name += '.';
    }
    ThrowPastEnd();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
