// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an AppServicesLevel from its command-line text.
#include "host/startup/AppServicesLevel.h"

#include <QStringList>

#include <array>
#include <utility>

namespace Veyra::Zentrix::Client {

namespace {

constexpr std::array<std::pair<const char*, AppServicesLevel>, 11> Members{{
    {"Min", AppServicesLevel::Min},
    {"ServerApiClient", AppServicesLevel::ServerApiClient},
    {"UI", AppServicesLevel::UI},
    {"HttpClientFactory", AppServicesLevel::HttpClientFactory},
    {"Hosts", AppServicesLevel::Hosts},
    {"AppUpdateAndTrayIcon", AppServicesLevel::AppUpdateAndTrayIcon},
    {"Steam", AppServicesLevel::Steam},
    {"HttpProxy", AppServicesLevel::HttpProxy},
    {"IPCRoot", AppServicesLevel::IPCRoot},
    {"Repositories", AppServicesLevel::Repositories},
    {"MainProcess", AppServicesLevel::MainProcess},
}};

std::optional<std::uint32_t> ParseNumber(const QString& text)
{
    bool ok = false;
    qulonglong value = 0;
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = text.mid(2).toULongLong(&ok, 16);
    } else if (!text.isEmpty() && text.front().isDigit()) {
        value = text.toULongLong(&ok, 10);
    }
    if (!ok || value > 0xFFFFFFFFULL) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<AppServicesLevel> ParseAppServicesLevel(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    if (const auto number = ParseNumber(trimmed)) {
        return static_cast<AppServicesLevel>(*number);
    }
    std::uint32_t value = 0;
    for (const QString& part : trimmed.split(QLatin1Char(','))) {
        const QString name = part.trimmed();
        bool found = false;
        for (const auto& [memberName, member] : Members) {
            if (name.compare(QLatin1String(memberName), Qt::CaseInsensitive) == 0) {
                value |= static_cast<std::uint32_t>(member);
                found = true;
                break;
            }
        }
        if (!found) {
            const auto number = ParseNumber(name);
            if (!number) {
                return std::nullopt;
            }
            value |= *number;
        }
    }
    return static_cast<AppServicesLevel>(value);
}

} // namespace Veyra::Zentrix::Client
