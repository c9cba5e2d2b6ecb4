// SPDX-License-Identifier: GPL-3.0-or-later
// The Steam account switch.
#include "host/startup/SteamAccountSwitch.h"

#include "host/startup/ElevatedProcess.h"
#include "host/startup/ExclusiveFileLock.h"
#include "host/startup/ProcessEnvironment.h"
#include "host/startup/StartupTexts.h"

#include "common/core/settings/ISettings.h"
#include "steam-client/settings/SteamSettings.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace Veyra::Zentrix::Client {

QCoro::Task<SteamAccountSwitch::SwitchResult>
SteamAccountSwitch::SwitchSavedSteamAccountAsync(ISteamService& steam, QString accountName,
                                                 std::optional<QString> startParameters, QString* failureDetail)
{
    std::vector<SteamRememberedUser> users;
    if (!steam.TryGetRememberUserList(users)) {
        // A FIFO, a device or a folder where Steam keeps its file is said as that.
        const QString file = steam.RememberedUsersFile();
        const QFileInfo info(file);
        if (failureDetail != nullptr && !file.isEmpty() && info.exists()) {
            *failureDetail = file;
        }
        // A file of Steam's that is there and readable but not in its format is damaged: said as
        // that, with its name, not as a question whether Steam is installed.
        if (!file.isEmpty() && info.isFile() && info.isReadable() && info.size() > 0) {
            co_return SwitchResult::UsersDamaged;
        }
        if (failureDetail != nullptr && info.isFile()) {
            failureDetail->clear();
        }
        co_return SwitchResult::UsersUnreadable;
    }
    const auto target = std::find_if(users.begin(), users.end(),
                                     [&](const SteamRememberedUser& user) { return user.AccountName == accountName; });
    if (target == users.end()) {
        co_return SwitchResult::AccountUnknown;
    }
    const SteamRememberedUser* chosen = &*target;
    const bool ended = co_await steam.TryKillSteamProcess();
    if (!ended) {
        co_return SwitchResult::SteamNotEnded;
    }
    static_cast<void>(chosen);
    // Steam's account list and its auto-login user change together or not at all; either way
    // Steam starts again, with the account it has now.
    const QString failure = co_await steam.SwitchCurrentAccountAsync(accountName);
    const bool started = steam.StartSteam(startParameters);
    if (!failure.isEmpty()) {
        if (failureDetail != nullptr) {
            *failureDetail = failure;
        }
        co_return SwitchResult::FilesNotWritten;
    }
    co_return started ? SwitchResult::Switched : SwitchResult::SteamNotStarted;
}

QCoro::Task<SteamAccountSwitch::SwitchResult>
SteamAccountSwitch::SwitchSavedSteamAccountAsync(ISteamService& steam, QString accountName, QString* failureDetail)
{
    std::optional<QString> parameters;
    if (const auto monitor = Veyra::Common::Ioc::Get_Nullable<OptionsMonitor<SteamSettings_>>()) {
        parameters = monitor->CurrentValue()->SteamStratParameter;
    }
    co_return co_await SwitchSavedSteamAccountAsync(steam, std::move(accountName), std::move(parameters),
                                                    failureDetail);
}

QString SteamAccountSwitch::Describe(SwitchResult result, const QString& accountName, const QString& detail)
{
    switch (result) {
    case SwitchResult::Switched:
        return {};
    case SwitchResult::UsersUnreadable:
        return detail.isEmpty() ? StartupTexts::Get("SteamSwitch_UsersUnreadable")
                                : StartupTexts::Get("SteamSwitch_UsersNotAFile").replace(QStringLiteral("{0}"), detail);
    case SwitchResult::UsersDamaged:
        return StartupTexts::Get("SteamSwitch_UsersDamaged_").replace(QStringLiteral("{0}"), detail);
    case SwitchResult::AccountUnknown:
        return StartupTexts::Get("SteamSwitch_AccountUnknown").replace(QStringLiteral("{0}"), accountName);
    case SwitchResult::SteamNotEnded:
        return StartupTexts::Get("SteamSwitch_SteamNotEnded");
    case SwitchResult::SteamNotStarted:
        return StartupTexts::Get("SteamSwitch_SteamNotStarted").replace(QStringLiteral("{0}"), accountName);
    case SwitchResult::FilesNotWritten:
        return StartupTexts::Get("SteamSwitch_FilesNotWritten")
            .replace(QStringLiteral("{0}"),
                     detail.isEmpty() ? StartupTexts::Get("SteamSwitch_FilesUnwritable") : detail);
    }
    return {};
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

QCoro::Task<QString> SteamAccountSwitch::RunLockedAsync(QString cacheDirectory,
                                                        std::function<QCoro::Task<>()> switchAccount)
{
    std::unique_ptr<ExclusiveFileLock> lock;
    try {
        QDir().mkpath(cacheDirectory);
        lock = ExclusiveFileLock::Acquire(QDir(cacheDirectory).filePath(QLatin1String(LockFileName)));
    } catch (...) {
        Veyra::Common::Log::Error(QStringLiteral("Startup"), std::current_exception(),
                                  QStringLiteral("Could not acquire the Steam account switch lock."));
        co_return StartupTexts::Get("SteamSwitch_Busy");
    }
    std::exception_ptr failure;
    try {
        co_await switchAccount();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Veyra::Common::Log::Error(QStringLiteral("Startup"), failure,
                                  QStringLiteral("The Steam account switch failed."));
        QString text = Veyra::Common::ExceptionExtensions::GetAllMessage(failure).trimmed();
        text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        co_return StartupTexts::Get("SteamSwitch_Failed").replace(QStringLiteral("{0}"), text);
    }
    co_return QString();
}

} // namespace Veyra::Zentrix::Client
