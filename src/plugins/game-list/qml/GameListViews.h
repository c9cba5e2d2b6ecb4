// SPDX-License-Identifier: GPL-3.0-or-later
// The game library's views (QML module Lumora.GameList, compiled ahead): the library frame with
// its five sections, the list page with its three layouts, the details, the editor, the edited
// apps, idle play, downloads, hidden apps, the saves page and the per-app window. The view models
// are QML types of Lumora.GameList.ViewModels, so each page makes its own.
#pragma once

#include <QObject>
#include <QString>

namespace Veyra::Zentrix::Plugins::GameList {

// The views' texts, the QML singleton GameListTexts of Lumora.GameList.ViewModels: the text
// table's text by key, else the English text given. Every page and card reads its texts here.
class GameListTextTable : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    Q_INVOKABLE static QString text(const QString& key, const QString& english);
};

// Registers the view-model types; once per process, before a view is loaded.
void RegisterGameListTypes();

} // namespace Veyra::Zentrix::Plugins::GameList
