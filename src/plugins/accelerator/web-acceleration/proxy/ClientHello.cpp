// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ClientHello.h"

#include "common/base/system/Ascii.h"

#include <cstdint>

namespace Veyra::Zentrix::Accelerator {
namespace {

class HelloReader
{
public:
    explicit HelloReader(std::string_view bytes) : bytes_(bytes) {}
    bool Has(std::size_t n) const { return bytes_.size() >= n; }
    std::size_t Left() const { return bytes_.size(); }
    std::uint32_t Take(std::size_t n)
    {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            value = (value << 8) | static_cast<unsigned char>(bytes_[i]);
        }
        bytes_.remove_prefix(n);
        return value;
    }
    std::string_view TakeBytes(std::size_t n)
    {
        const std::string_view part = bytes_.substr(0, n);
        bytes_.remove_prefix(n);
        return part;
    }

private:
    std::string_view bytes_;
};

ClientHelloInfo NotTls()
{
    return {HelloState::NotTls, std::nullopt};
}

bool IsHostName(std::string_view name)
{
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.find("..") != std::string_view::npos) {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '.' || c == '_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// The body of a ClientHello handshake message (after its 4-byte header).
ClientHelloInfo ParseHelloBody(std::string_view body)
{
    HelloReader reader(body);
    if (!reader.Has(2 + 32 + 1)) {
        return NotTls();
    }
    reader.Take(2);
    reader.TakeBytes(32);
    const std::size_t session = reader.Take(1);
    if (session > 32 || !reader.Has(session + 2)) {
        return NotTls();
    }
    reader.TakeBytes(session);
    const std::size_t suites = reader.Take(2);
    if (suites == 0 || suites % 2 != 0 || !reader.Has(suites + 1)) {
        return NotTls();
    }
    reader.TakeBytes(suites);
    const std::size_t compression = reader.Take(1);
    if (compression == 0 || !reader.Has(compression)) {
        return NotTls();
    }
    reader.TakeBytes(compression);
    ClientHelloInfo info{HelloState::Complete, std::nullopt};
    if (reader.Left() == 0) {
        return info; // no extensions at all
    }
    if (!reader.Has(2)) {
        return NotTls();
    }
    const std::size_t extensionsLength = reader.Take(2);
    if (reader.Left() != extensionsLength) {
        return NotTls();
    }
    bool seenServerName = false;
    while (reader.Left() > 0) {
        if (!reader.Has(4)) {
            return NotTls();
        }
        const std::uint32_t type = reader.Take(2);
        const std::size_t length = reader.Take(2);
        if (!reader.Has(length)) {
            return NotTls();
        }
        HelloReader extension(reader.TakeBytes(length));
        if (type != 0) {
            continue;
        }
        if (seenServerName || !extension.Has(2)) {
            return NotTls();
        }
        seenServerName = true;
        const std::size_t listLength = extension.Take(2);
        if (extension.Left() != listLength) {
            return NotTls();
        }
        while (extension.Left() > 0) {
            if (!extension.Has(3)) {
                return NotTls();
            }
            const std::uint32_t nameType = extension.Take(1);
            const std::size_t nameLength = extension.Take(2);
            if (!extension.Has(nameLength)) {
                return NotTls();
            }
            const std::string_view name = extension.TakeBytes(nameLength);
            if (nameType == 0 && !info.ServerName) {
                if (!IsHostName(name)) {
                    return NotTls();
                }
                info.ServerName = Veyra::Common::Ascii::ToLower(name);
            }
        }
    }
    return info;
}

} // namespace

ClientHelloInfo ParseClientHello(std::string_view bytes)
{
    // Gather the handshake bytes of consecutive handshake records until the hello is whole.
    std::string handshake;
    HelloReader records(bytes.substr(0, MaxClientHelloBytes + 5));
    while (true) {
        if (handshake.size() >= 4) {
            const auto* head = reinterpret_cast<const unsigned char*>(handshake.data());
            if (head[0] != 1) {
                return NotTls();
            }
            const std::size_t length = (std::size_t{head[1]} << 16) | (std::size_t{head[2]} << 8) | head[3];
            if (length + 4 > MaxClientHelloBytes) {
                return NotTls();
            }
            if (handshake.size() >= length + 4) {
                return ParseHelloBody(std::string_view(handshake).substr(4, length));
            }
        }
        if (!records.Has(5)) {
            if (records.Left() > 0) {
                // Check what can be checked of a partial record header.
                HelloReader partial = records;
                if (partial.Take(1) != 0x16) {
                    return NotTls();
                }
                if (partial.Left() > 0 && partial.Take(1) != 3) {
                    return NotTls();
                }
            }
            return bytes.size() >= MaxClientHelloBytes ? NotTls() : ClientHelloInfo{};
        }
        const std::uint32_t type = records.Take(1);
        const std::uint32_t major = records.Take(1);
        records.Take(1);
        const std::size_t length = records.Take(2);
        if (type != 0x16 || major != 3 || length == 0 || length > 16384 + 2048) {
            return NotTls();
        }
        if (!records.Has(length)) {
            handshake.append(records.TakeBytes(records.Left()));
            // Only the hello's header can be checked before the record is whole.
            if (handshake.size() >= 1 && static_cast<unsigned char>(handshake[0]) != 1) {
                return NotTls();
            }
            return bytes.size() >= MaxClientHelloBytes ? NotTls() : ClientHelloInfo{};
        }
        handshake.append(records.TakeBytes(length));
    }
}

} // namespace Veyra::Zentrix::Accelerator
