// SPDX-License-Identifier: GPL-3.0-or-later
// Display names of client operating-system platforms.
#include "common/core/common/ClientOSPlatform.h"

namespace Veyra::Common {

// Turns a one-byte platform value into text in two ways: the exact member name, or a name for
// display that falls back on the member name once its special cases are ruled out. Neither way
// fails on a byte that matches no member, and no state is kept between calls.
QString ClientOSPlatformEnumExtensions::ToString(ClientOSPlatform value)
{
    switch (value) {
    case ClientOSPlatform::UWP:
        return QStringLiteral("UWP");
    case ClientOSPlatform::WindowsDesktopBridge:
        return QStringLiteral("WindowsDesktopBridge");
    case ClientOSPlatform::Windows:
        return QStringLiteral("Windows");
    case ClientOSPlatform::WSA:
        return QStringLiteral("WSA");
    case ClientOSPlatform::AndroidUnknown:
        return QStringLiteral("AndroidUnknown");
    case ClientOSPlatform::iPadOS:
        return QStringLiteral("iPadOS");
    case ClientOSPlatform::iOS:
        return QStringLiteral("iOS");
    case ClientOSPlatform::macOS:
        return QStringLiteral("macOS");
    case ClientOSPlatform::tvOS:
        return QStringLiteral("tvOS");
    case ClientOSPlatform::watchOS:
        return QStringLiteral("watchOS");
    case ClientOSPlatform::Linux:
        return QStringLiteral("Linux");
    case ClientOSPlatform::AndroidPhone:
        return QStringLiteral("AndroidPhone");
    case ClientOSPlatform::AndroidTablet:
        return QStringLiteral("AndroidTablet");
    case ClientOSPlatform::AndroidDesktop:
        return QStringLiteral("AndroidDesktop");
    case ClientOSPlatform::AndroidTV:
        return QStringLiteral("AndroidTV");
    case ClientOSPlatform::AndroidWatch:
        return QStringLiteral("AndroidWatch");
    case ClientOSPlatform::AndroidVirtual:
        return QStringLiteral("AndroidVirtual");
    case ClientOSPlatform::ChromeOS:
        return QStringLiteral("ChromeOS");
    case ClientOSPlatform::WinUI:
        return QStringLiteral("WinUI");
    }
    // A value that no case names ends here. The uint8_t is promoted to int, so the result is
    // decimal digits and not a character.
    return QString::number(static_cast<std::uint8_t>(value));
}

QString ClientOSPlatformEnumExtensions::ToDisplayName(ClientOSPlatform value)
{
    // Zero has to be caught first, since ToString would give it a non-empty text.
    if (static_cast<std::uint8_t>(value) == 0) {
        return QString();
    }
    // Has to come before ToString, which would tell the family apart: "WSA" and "ChromeOS" both
    // become "Android" here.
    if (IsAndroid(value)) {
        return QStringLiteral("Android");
    }
    if (value == ClientOSPlatform::WindowsDesktopBridge) {
        return QStringLiteral("Windows Desktop Bridge");
    }
    return ToString(value);
}

} // namespace Veyra::Common
