// SPDX-License-Identifier: GPL-3.0-or-later
// The platform enumerations that records, settings and the device services share: the client's
// operating system (one unsigned byte in records), the platform flags, the processor
// architecture flags (signed 32-bit on the wire) and the device idiom. Plain values; the display
// names and conversions live with the modules that show or compute them.
#pragma once

#include <cstdint>

namespace Veyra::Common {

// The operating-system platform of a client (no member has 0).
enum class ClientOSPlatform : std::uint8_t {
    UWP = 1,
    WindowsDesktopBridge = 2,
    Windows = 3,
    WSA = 4,
    AndroidUnknown = 5,
    iPadOS = 6,
    iOS = 7,
    macOS = 8,
    tvOS = 9,
    watchOS = 10,
    Linux = 11,
    AndroidPhone = 12,
    AndroidTablet = 13,
    AndroidDesktop = 14,
    AndroidTV = 15,
    AndroidWatch = 16,
    AndroidVirtual = 17,
    ChromeOS = 18,
    WinUI = 19,
};

// Flags: client platforms, one bit each (there is no member 2).
enum class Platform : std::int32_t {
    Unknown = 1,
    Windows = 4,
    Linux = 8,
    Android = 16,
    Apple = 32,
    UWP = 64,
    WinUI = 128,
};

// Flags: processor architectures.
enum class ArchitectureFlags : std::int32_t {
    None = 0,
    X86 = 0x10,
    Arm = 0x20,
    X64 = 0x80,
    Arm64 = 0x100,
    Wasm = 0x200,
    S390x = 0x400,
    LoongArch64 = 0x800,
    Armv6 = 0x1000,
    Ppc64le = 0x2000,
};

constexpr ArchitectureFlags operator|(ArchitectureFlags a, ArchitectureFlags b) noexcept
{
    return static_cast<ArchitectureFlags>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}
constexpr ArchitectureFlags operator&(ArchitectureFlags a, ArchitectureFlags b) noexcept
{
    return static_cast<ArchitectureFlags>(static_cast<std::int32_t>(a) & static_cast<std::int32_t>(b));
}
constexpr ArchitectureFlags& operator|=(ArchitectureFlags& a, ArchitectureFlags b) noexcept
{
    return a = a | b;
}
constexpr bool HasFlag(ArchitectureFlags value, ArchitectureFlags flag) noexcept
{
    return (value & flag) == flag;
}

// Flags: the kind of device.
enum class DeviceIdiom : std::int32_t {
    Unknown = 1,
    Phone = 4,
    Tablet = 8,
    Desktop = 16,
    TV = 32,
    Watch = 64,
};

} // namespace Veyra::Common
