// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/SteamAppActions.h"

#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "ui-kit/view-models/DontPrompt.h"

namespace Veyra::Zentrix::Plugins::GameList {

namespace {

void Open(const QString& url)
{
    const auto& env = GameListEnvironment::Current();
    if (env.OpenUrl)
        env.OpenUrl(url); // the shell reports its own failures
}

QString SteamUrl(const char* format, const SteamClient::SteamApp& app)
{
    return QString::fromLatin1(format).arg(app.AppId);
}

bool SteamRunsOrWarn()
{
    const auto& env = GameListEnvironment::Current();
    // A missing IsSteamRunning callback counts as Steam not running, so the caller stops after the
    // warning.
    if (env.IsSteamRunning && env.IsSteamRunning())
        return true;
    env.ShowToast(ToastKind::Warning, GameListTexts::Get(u"SteamNotRuning", u"Steam is not running"));
    return false;
}

} // namespace

QString SteamAppActions::InstallOrStartUrl(const SteamClient::SteamApp& app)
{
    return SteamUrl(app.IsInstalled() ? "steam://rungameid/%1" : "steam://install/%1", app);
}

void SteamAppActions::InstallOrStartApp(const SteamClient::SteamApp& app)
{
    Open(InstallOrStartUrl(app));
}

void SteamAppActions::NavAppToSteamView(const SteamClient::SteamApp& app)
{
    Open(SteamUrl("steam://nav/games/details/%1", app));
}

void SteamAppActions::NavAppScreenshotToSteamView(const SteamClient::SteamApp& app)
{
    Open(SteamUrl("steam://open/screenshots/%1", app));
}

void SteamAppActions::OpenFolder(const SteamClient::SteamApp& app)
{
    const auto& env = GameListEnvironment::Current();
    if (!app.InstalledDir.empty() && env.OpenFolder)
        env.OpenFolder(QString::fromStdString(app.InstalledDir));
}

void SteamAppActions::ManageCloudArchive(const SteamClient::SteamApp& app)
{
    if (!SteamRunsOrWarn())
        return;
    const auto& env = GameListEnvironment::Current();
    env.ShowToast(ToastKind::Info, GameListTexts::Get(u"GameList_RuningWait", u"Launching…"));
    if (env.StartAppChild)
        env.StartAppChild(app.AppId, 2);
}

// The app is taken by value because the coroutine can suspend at the question; a reference might
// no longer be valid when the app is used afterwards.
QCoro::Task<> SteamAppActions::UnlockAchievementAsync(SteamClient::SteamApp app)
{
    if (!SteamRunsOrWarn())
        co_return;
    const auto& env = GameListEnvironment::Current();
    // Tested before the question, so the user is not asked to confirm an action that would then be
    // refused.
    if (app.Type != SteamClient::SteamAppType::Game && app.Type != SteamClient::SteamAppType::Application) {
        env.ShowToast(ToastKind::Warning, GameListTexts::Get(u"GameList_Unsupport", u"Unsupported action"));
        co_return;
    }
    const QString warning = GameListTexts::Get(
        u"Achievement_RiskWarning", u"Reminder: Unlocking achievements may be deemed as cheating by game developers");
    // The user may have asked never to be warned again.
    bool confirmed = true;
    // The remembering question is preferred and the plain one is the fallback; with neither set,
    // confirmed stays true and the action goes on.
    if (env.ConfirmRemembered)
        confirmed = co_await env.ConfirmRemembered(warning, Client::DontPromptType::UnLockAchievement);
    else if (env.Confirm)
        confirmed = co_await env.Confirm(warning, true);
    if (!confirmed)
        co_return;
    env.ShowToast(ToastKind::Info, GameListTexts::Get(u"GameList_RuningWait", u"Launching…"));
    NavAppToSteamView(app);
    if (env.StartAppChild)
        env.StartAppChild(app.AppId, 1);
}

} // namespace Veyra::Zentrix::Plugins::GameList
