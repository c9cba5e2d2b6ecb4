// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/HideAppsPageViewModel.h"

#include "plugins/game-list/services/GameLibraryService.h"
#include "plugins/game-list/services/GameLibrarySettings.h"
#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "common/core/common/TaskExtensions.h"

#include <QPointer>
#include <QVariantMap>

namespace Veyra::Zentrix::Plugins::GameList {

using Client::GameLibrarySettings;

// Mirrors the hidden-games setting into rows for the view and takes single entries out of it. The
// constructor subscribes to the setting and then fills the rows once; after that every change
// notice runs refresh, which rebuilds all rows from the setting instead of patching them. Removing
// an entry goes through the setting first, then the rows, then a library reload.
HideAppsPageViewModel::HideAppsPageViewModel(QObject* parent) : QObject(parent)
{
    QPointer<HideAppsPageViewModel> self(this);
    subscription_ = GameLibrarySettings::HideGameList().Subscribe([self](const auto&) {
        if (self)
            self->refresh();
    });
    refresh();
}

HideAppsPageViewModel::~HideAppsPageViewModel()
{
    if (subscription_)
        subscription_->Dispose();
}

void HideAppsPageViewModel::refresh()
{
    QVariantList apps;
    if (const auto hidden = GameLibrarySettings::HideGameList().Value()) {
        for (const auto& [id, name] : *hidden) {
            QVariantMap row;
            row.insert(QStringLiteral("appId"), static_cast<qint64>(id));
            // An entry saved without a name shows its id: id 480 with an empty name gives "480".
            row.insert(QStringLiteral("name"), name.isEmpty() ? QString::number(id) : name);
            apps.append(row);
        }
    }
    apps_ = apps;
    emit HideAppsChanged();
}

void HideAppsPageViewModel::removeHideApp(int appId)
{
    // Zero and negative ids stop here, before the cast could turn -1 into 4294967295. When Remove
    // reports false there is no reload and no toast.
    if (appId <= 0 || !GameLibrarySettings::HideGameList().Remove(static_cast<std::uint32_t>(appId)))
        return;
    refresh();
    const auto& env = GameListEnvironment::Current();
    if (env.Library)
        Veyra::Common::TaskExtensions::ForgetAndDispose(env.Library->RefreshGamesListAsync(false));
    env.ShowToast(ToastKind::Success, GameListTexts::Get(u"GameList_OperationSuccess", u"Action completed"));
}

} // namespace Veyra::Zentrix::Plugins::GameList
