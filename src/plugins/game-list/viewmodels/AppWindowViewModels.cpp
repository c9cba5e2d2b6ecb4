// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/AppWindowViewModels.h"

#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameAppListModel.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "common/core/common/Log.h"
#include "steam-client/bridge/SteamworksLocalApiService.h"

#include <QVariantMap>

namespace Veyra::Zentrix::Plugins::GameList {

AppWindowViewModel::AppWindowViewModel(int appId, int mode, SteamClient::Bridge::ISteamworksLocalApiService* api,
                                       QObject* parent)
    : QObject(parent), appId_(appId), mode_(mode), api_(api)
{
}

QString AppWindowViewModel::Title() const
{
    const QString kind = mode_ == 1 ? GameListTexts::Get(u"Achievement_Title", u"Achievements")
                                    : GameListTexts::Get(u"CloudArchive_Title", u"Steam Cloud files");
    return kind + QStringLiteral(" · ") + QString::number(appId_);
}

bool AppWindowViewModel::load()
{
    connected_ = api_ && appId_ > 0 && api_->Initialize(appId_);
    files_.clear();
    if (!connected_) {
        status_ = GameListTexts::Format(u"L10nGames_AppWindowNoSteam", u"Steam did not accept app {0}.",
                                        {QString::number(appId_)});
        emit Changed();
        return false;
    }
    installDir_ = api_->GetAppInstallDir(static_cast<std::uint32_t>(appId_));
    language_ = api_->GetCurrentGameLanguage();
    if (mode_ == 2) {
        for (const auto& file : api_->GetCloudArchiveFiles()) {
            QVariantMap row;
            row.insert(QStringLiteral("name"), QString::fromStdString(file.Name()));
            row.insert(QStringLiteral("size"), GameAppListModel::FormatSize(file.Size()));
            row.insert(QStringLiteral("persisted"), file.Persisted());
            files_.append(row);
        }
    }
    status_ = api_->IsAppInstalled(static_cast<std::uint32_t>(appId_))
                  ? GameListTexts::Get(u"GameList_Saves_Installed", u"Installed")
                  : GameListTexts::Get(u"GameList_Saves_NotInstalled", u"Not Installed");
    emit Changed();
    return true;
}

QString GameSavesPageViewModel::EmptyText() const
{
    return GameListTexts::Get(u"GameList_Saves_Empty", u"No game saves have been backed up yet.");
}

void MainFrameFaults::pageFailed(const QString& page, const QString& reason)
{
    Veyra::Common::Log::Error(QStringLiteral("MainFramePage"),
                              std::make_exception_ptr(std::runtime_error(reason.toStdString())),
                              QStringLiteral("Could not navigate to nested page %1.").arg(page));
    GameListEnvironment::Current().ShowToast(
        ToastKind::Error,
        GameListTexts::Get(u"Error_PageFault", u"Something went wrong and this page can't be opened"));
}

} // namespace Veyra::Zentrix::Plugins::GameList
