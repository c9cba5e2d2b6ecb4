// SPDX-License-Identifier: GPL-3.0-or-later
// The operating-system platform of a client as records carry it (one unsigned byte), with its
// display names.
#pragma once

#include "common/base/system/PlatformEnums.h"

#include <QString>

#include <cstdint>

namespace Veyra::Common {

class ClientOSPlatformEnumExtensions
{
public:
    ClientOSPlatformEnumExtensions() = delete;

    // True for WSA, AndroidUnknown and AndroidPhone to ChromeOS (4, 5, 12 to 18).
    static constexpr bool IsAndroid(ClientOSPlatform value) noexcept
    {
        const auto v = static_cast<std::uint8_t>(value);
        return v == 4 || v == 5 || (v >= 12 && v <= 18);
    }

    // The member's name; "" for 0, "Android" for the Android family, "Windows Desktop Bridge"
    // for WindowsDesktopBridge, the number as text for a value without a member.
    static QString ToDisplayName(ClientOSPlatform value);

    // The member's own name, or the number as text.
    static QString ToString(ClientOSPlatform value);
};

} // namespace Veyra::Common
