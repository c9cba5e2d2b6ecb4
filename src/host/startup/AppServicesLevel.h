// SPDX-License-Identifier: GPL-3.0-or-later
// The service groups a process registers, chosen by its role: the UI main process 0xFE (no value
// given), the `steam` command 0x40, a per-app window child 0x4C, the elevated service process
// 0x110, design mode 0x04, a plugin process the level passed with `-l`.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace Veyra::Zentrix::Client {

enum class AppServicesLevel : std::uint32_t {
    Min = 0,
    ServerApiClient = 0x02, // web-service client, model validation, user manager, repositories
    UI = 0x04,
    HttpClientFactory = 0x08, // HTTP client factory, request cache, image client
    Hosts = 0x10, // hosts-file service
    AppUpdateAndTrayIcon = 0x20, // notification-area icon
    Steam = 0x40, // Steam services (and the HTTP client factory)
    HttpProxy = 0x80, // web proxy setting applied at start
    IPCRoot = 0x100, // child side of the inter-process channel
    Repositories = 0x200, // local repositories
    MainProcess = 0xFE, // every group from 0x02 to 0x80
};

constexpr AppServicesLevel operator|(AppServicesLevel a, AppServicesLevel b) noexcept
{
    return static_cast<AppServicesLevel>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

constexpr bool HasFlag(AppServicesLevel value, AppServicesLevel flag) noexcept
{
    return (static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(flag)) != 0;
}

// The value of a `-l` option: a decimal or "0x" hexadecimal number, or member names (any letter
// case) joined by ",". Nothing for anything else (a negative number or an unknown name).
std::optional<AppServicesLevel> ParseAppServicesLevel(const QString& text);

} // namespace Veyra::Zentrix::Client
