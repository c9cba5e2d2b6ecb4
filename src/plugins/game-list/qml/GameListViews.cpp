// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/qml/GameListViews.h"

#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/AppWindowViewModels.h"
#include "plugins/game-list/viewmodels/DownloadPageViewModel.h"
#include "plugins/game-list/viewmodels/EditAppInfoPageViewModel.h"
#include "plugins/game-list/viewmodels/EditAppsPageViewModel.h"
#include "plugins/game-list/viewmodels/GameDetailPageViewModel.h"
#include "plugins/game-list/viewmodels/GameListPageViewModel.h"
#include "plugins/game-list/viewmodels/HideAppsPageViewModel.h"
#include "plugins/game-list/viewmodels/IdleAppsPageViewModel.h"

#include <QQmlEngine>

namespace Veyra::Zentrix::Plugins::GameList {

// Static, as the table keeps no state. Q_INVOKABLE lets QML call it on the singleton object.
QString GameListTextTable::text(const QString& key, const QString& english)
{
    return GameListTexts::Get(key, english);
}

void RegisterGameListTypes()
{
    // The initialiser of a local static runs once, even with several threads arriving together, so
    // later calls fall through without registering anything twice.
    static const bool registered = [] {
        constexpr const char* uri = "Lumora.GameList.ViewModels";
        // Types registered this way can be written as elements in QML, so they must be
        // constructible without arguments.
        qmlRegisterType<GameListPageViewModel>(uri, 1, 0, "GameListPageViewModel");
        qmlRegisterType<EditAppsPageViewModel>(uri, 1, 0, "EditAppsPageViewModel");
        qmlRegisterType<IdleAppsPageViewModel>(uri, 1, 0, "IdleAppsPageViewModel");
        qmlRegisterType<DownloadPageViewModel>(uri, 1, 0, "DownloadPageViewModel");
        qmlRegisterType<HideAppsPageViewModel>(uri, 1, 0, "HideAppsPageViewModel");
        qmlRegisterType<GameSavesPageViewModel>(uri, 1, 0, "GameSavesPageViewModel");
        qmlRegisterType<MainFrameFaults>(uri, 1, 0, "MainFrameFaults");
        // QML may name these types and use their properties but can't create them. The last text
        // is the error shown when a page tries, and says where the object comes from instead.
        qmlRegisterUncreatableType<GameDetailPageViewModel>(uri, 1, 0, "GameDetailPageViewModel",
                                                            QStringLiteral("made by the list"));
        qmlRegisterUncreatableType<EditAppInfoPageViewModel>(uri, 1, 0, "EditAppInfoPageViewModel",
                                                             QStringLiteral("made by the list"));
        qmlRegisterUncreatableType<AppWindowViewModel>(uri, 1, 0, "AppWindowViewModel",
                                                       QStringLiteral("made by the plugin"));
        // The callback runs when an engine first needs the singleton, and that engine then owns
        // the object. With several engines in the process each gets its own.
        qmlRegisterSingletonType<GameListTextTable>(uri, 1, 0, "GameListTexts",
                                                    [](QQmlEngine*, QJSEngine*) { return new GameListTextTable; });
        qmlRegisterUncreatableType<GameAppListModel>(uri, 1, 0, "GameAppListModel", QStringLiteral("a view model's"));
        return true;
    }();
    static_cast<void>(registered);
}

} // namespace Veyra::Zentrix::Plugins::GameList
