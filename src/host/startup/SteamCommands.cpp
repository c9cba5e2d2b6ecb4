// SPDX-License-Identifier: GPL-3.0-or-later
// The `steam` handler (account switch) and the `app` handler of the full command tree (the
// per-app window child).
#include "host/startup/Startup.h"

#include "host/startup/StartupTexts.h"
#include "host/startup/SteamAccountSwitch.h"
#include "plugin-api/IPlugin.h"
#include "steam-client/service/HeadlessSteamIdleWorker.h"
#include "steam-client/service/ISteamService.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"

#include <cstdio>

namespace Veyra::Zentrix::Client {

QCoro::Task<int> Startup::RunSteamCommandAsync(std::optional<QString> account)
{
    if (!account || account->isEmpty()) {
        co_return 0;
    }
    // Steam for Linux keeps its remembered accounts and its registry in the user's own files, so
    // the switch runs as the invoking user: an elevated copy would start Steam as root.
    RunUIApplication(AppServicesLevel::Steam, {}, {});
    co_await ServicesReady.Wait();
    const auto steam = Veyra::Common::Ioc::Get_Nullable<ISteamService>();
    if (!steam) {
        ReportFailure(StartupTexts::Get("SteamSwitch_NoSteam"));
        co_return FailureExitCode;
    }
    // Named, not written inside the co_await: GCC 12 destroys such a temporary twice.
    auto result = SteamAccountSwitch::SwitchResult::Switched;
    QString detail;
    auto switchAccount = [steam, name = *account, &result, &detail]() -> QCoro::Task<> {
        result = co_await SteamAccountSwitch::SwitchSavedSteamAccountAsync(*steam, name, &detail);
    };
    const QString failure =
        co_await SteamAccountSwitch::RunLockedAsync(Veyra::Common::IOPath::CacheDirectory(), switchAccount);
    if (!failure.isEmpty()) {
        WriteFailure(failure); // the log has it already, with the failure
        co_return FailureExitCode;
    }
    if (result != SteamAccountSwitch::SwitchResult::Switched) {
        ReportFailure(SteamAccountSwitch::Describe(result, *account, detail));
        co_return FailureExitCode;
    }
    co_return 0;
}

QCoro::Task<int> Startup::RunSteamAppCommandAsync(int appId, bool achievement, bool cloudManager, bool silence)
{
    static_cast<void>(silence); // the headless idle is the same with or without it
    if (!achievement && !cloudManager) {
        co_return HeadlessSteamIdleWorker::Run(appId);
    }
    const QStringList filter{QStringLiteral("GameList")};
    RunUIApplication(AppServicesLevel::UI | AppServicesLevel::HttpClientFactory | AppServicesLevel::Steam, {}, filter);
    co_await ServicesReady.Wait();
    if (!HasPlugins || Plugins.empty()) {
        // The system notification comes with the platform services; until then the notice goes
        // to the error output.
        const QByteArray text = (StartupTexts::Get("GameList") + QStringLiteral(" plugin does not exist.\n")).toUtf8();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
        std::fflush(stderr);
        co_return 404;
    }
    QStringList commandArguments;
    commandArguments.append(QString::number(appId));
    commandArguments.append(achievement ? QStringLiteral("achievement") : QStringLiteral("cloudmanager"));
    co_await Plugins.front()->OnCommandRun(std::move(commandArguments));
    co_return StartUIApplication();
}

} // namespace Veyra::Zentrix::Client
