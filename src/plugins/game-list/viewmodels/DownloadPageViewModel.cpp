// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/DownloadPageViewModel.h"

#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "common/core/common/PropertyValue.h"
#include "steam-client/connect/SteamConnectService.h"
#include "steam-client/settings/SteamSettings.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::GameList {

using Client::OSExitMode;
using Client::SteamConnectService;
using Client::SteamSettings;

DownloadPageViewModel::DownloadPageViewModel(QObject* parent) : QObject(parent)
{
    if (SteamConnectService* connect = GameListEnvironment::Current().Connect) {
        QObject::connect(connect, &SteamConnectService::DownloadAppsChanged, this, &DownloadPageViewModel::Rebuild,
                         Qt::QueuedConnection);
        QObject::connect(connect, &SteamConnectService::CompletionActionStarted, this,
                         &DownloadPageViewModel::CompletionChanged, Qt::QueuedConnection);
    }
    Rebuild();
}

void DownloadPageViewModel::Rebuild()
{
    std::vector<GameAppListModel::AppPtr> rows;
    if (SteamConnectService* connect = GameListEnvironment::Current().Connect) {
        const auto watched = connect->WatchDownloadingAppIds();
        for (SteamClient::SteamApp app : connect->DownloadApps()) {
            if (!SteamClient::SteamApp::CheckDownloading(app.StateFlags))
                continue;
            app.IsWatchDownloading = watched.count(app.AppId) > 0;
            rows.push_back(std::make_shared<SteamClient::SteamAppObject>(std::move(app)));
        }
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a->AppId() < b->AppId(); });
    rows_.SetApps(std::move(rows));
    UpdateSelectionState();
    emit CompletionChanged();
}

void DownloadPageViewModel::UpdateSelectionState()
{
    const auto watched = std::count_if(rows_.Apps().begin(), rows_.Apps().end(),
                                       [](const auto& app) { return app->IsWatchDownloading(); });
    const int state =
        watched == 0 ? Unchecked : (watched == static_cast<long>(rows_.Apps().size()) ? Checked : Partial);
    if (Veyra::Common::SetProperty(allCheck_, state)) {
        emit IsAllCheckChanged();
    }
}

void DownloadPageViewModel::SetIsAllCheck(int state)
{
    if (state == Partial || state == allCheck_)
        return;
    for (const auto& app : rows_.Apps()) {
        if (app->IsWatchDownloading() != (state == Checked))
            setWatched(static_cast<int>(app->AppId()), state == Checked);
    }
    UpdateSelectionState();
}

void DownloadPageViewModel::setWatched(int appId, bool watched)
{
    SteamConnectService* connect = GameListEnvironment::Current().Connect;
    for (const auto& app : rows_.Apps()) {
        if (static_cast<int>(app->AppId()) != appId)
            continue;
        app->SetIsWatchDownloading(watched);
        if (connect)
            connect->SetWatchDownloading(app->AppId(), watched);
        rows_.Refresh(app->AppId());
    }
    UpdateSelectionState();
}

QString DownloadPageViewModel::Subtitle()
{
    return GameListEnvironment::Current().AuthorLine();
}

bool DownloadPageViewModel::IsWatching() const
{
    const SteamConnectService* connect = GameListEnvironment::Current().Connect;
    return connect && connect->IsWatchSteamDownloading();
}

void DownloadPageViewModel::SetWatching(bool on)
{
    if (SteamConnectService* connect = GameListEnvironment::Current().Connect) {
        if (on != connect->IsWatchSteamDownloading())
            connect->SetWatchSteamDownloading(on);
    }
    emit WatchChanged();
    Rebuild();
}

int DownloadPageViewModel::EndMode() const
{
    return static_cast<int>(SteamSettings::DownloadCompleteSystemEndMode().Value());
}

void DownloadPageViewModel::SetEndMode(int mode)
{
    if (mode < 0 || mode > 2 || mode == EndMode())
        return;
    SteamSettings::DownloadCompleteSystemEndMode().SetValue(static_cast<OSExitMode>(mode));
    emit EndModeChanged();
}

QStringList DownloadPageViewModel::EndModes() const
{
    return {GameListTexts::Get(u"OSExitMode_Sleep", u"Sleep"),
            GameListTexts::Get(u"OSExitMode_Hibernate", u"Hibernate"),
            GameListTexts::Get(u"OSExitMode_Shutdown", u"Shutdown")};
}

QString DownloadPageViewModel::WatchText() const
{
    const QStringList modes = EndModes();
    const int mode = EndMode();
    const QString name = mode >= 0 && mode < modes.size() ? modes[mode] : QString();
    return GameListTexts::Format(u"GameList_SteamShutdown_DownloadComplete",
                                 u"Execute after the selected game download and installation is complete", {name});
}

bool DownloadPageViewModel::IsCompletionPending() const
{
    const SteamConnectService* connect = GameListEnvironment::Current().Connect;
    return connect && connect->IsCompletionActionPending();
}

void DownloadPageViewModel::cancelCompletion()
{
    if (SteamConnectService* connect = GameListEnvironment::Current().Connect)
        connect->CancelCompletionAction();
    emit CompletionChanged();
}

void DownloadPageViewModel::activation()
{
    SteamConnectService* connect = GameListEnvironment::Current().Connect;
    if (connect && !connect->IsWatchSteamDownloading())
        connect->InitializeDownloadGameList();
    Rebuild();
}

} // namespace Veyra::Zentrix::Plugins::GameList
