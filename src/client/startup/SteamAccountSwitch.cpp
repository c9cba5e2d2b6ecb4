// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam account switch.
#include "startup/SteamAccountSwitch.h"

#include "startup/ElevatedProcess.h"
#include "startup/ExclusiveFileLock.h"
#include "startup/ProcessEnvironment.h"

#include "settings/ISettings.h"
#include "settings/SteamSettings.h"

#include "common/Ioc.h"
#include "common/Log.h"
#include "system/Exceptions.h"

#include <QDir>

#include <algorithm>

namespace Veyra::Zentrix::Client {

QCoro::Task<> SteamAccountSwitch::SwitchSavedSteamAccountAsync(ISteamService& steam, QString accountName,
                                                               std::optional<QString> startParameters)
{
    std::vector<SteamRememberedUser> users;
    if (!steam.TryGetRememberUserList(users)) {
        co_return;
    }
    const auto target = std::find_if(users.begin(), users.end(),
                                     [&](const SteamRememberedUser& user) { return user.AccountName == accountName; });
    if (target == users.end()) {
        co_return;
    }
    const SteamRememberedUser* chosen = &*target;
    const bool ended = co_await steam.TryKillSteamProcess();
    if (!ended) {
        co_return;
    }
    for (SteamRememberedUser& user : users) {
        user.MostRecent = &user == chosen;
        user.AutoLogin = user.MostRecent;
    }
    steam.UpdateLocalUserData(users);
    co_await steam.SetSteamCurrentUserAsync(accountName);
    steam.StartSteam(startParameters);
}

QCoro::Task<> SteamAccountSwitch::SwitchSavedSteamAccountAsync(ISteamService& steam, QString accountName)
{
    std::optional<QString> parameters;
    if (const auto monitor = Veyra::Common::Ioc::Get_Nullable<OptionsMonitor<SteamSettings_>>()) {
        parameters = monitor->CurrentValue()->SteamStratParameter;
    }
    co_await SwitchSavedSteamAccountAsync(steam, std::move(accountName), std::move(parameters));
}

QStringList SteamAccountSwitch::ElevatedRestartArguments(const QString& accountName)
{
    return {QStringLiteral("-clt"), QStringLiteral("steam"), QStringLiteral("-account"), accountName};
}

std::optional<qint64> SteamAccountSwitch::RunSelfAsAdministrator(const QStringList& arguments)
{
    const QString program = ProcessEnvironment::ExecutablePath();
    if (program.isEmpty()) {
        throw Veyra::Common::ArgumentNullException("processPath");
    }
    return ElevatedProcess::Start(program, arguments);
}

QCoro::Task<> SteamAccountSwitch::RunLockedAsync(QString cacheDirectory, std::function<QCoro::Task<>()> switchAccount)
{
    try {
        QDir().mkpath(cacheDirectory);
        const auto lock = ExclusiveFileLock::Acquire(QDir(cacheDirectory).filePath(QLatin1String(LockFileName)));
        co_await switchAccount();
    } catch (...) {
        Veyra::Common::Log::Error(QStringLiteral("Startup"), std::current_exception(),
                                  QStringLiteral("Could not acquire the Steam account switch lock."));
    }
}

} // namespace Veyra::Zentrix::Client
