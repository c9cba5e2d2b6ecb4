// SPDX-License-Identifier: GPL-3.0-or-later
// The download monitor page: the apps Steam is downloading (by ascending app id), which of them
// are watched, the watch switch, the end action (sleep, hibernate, shut down) and, while one waits
// its 30 seconds, its cancellation. Only a download that reaches the installed state counts as
// finished (the connect service decides); a paused or removed one never starts the end action.
// UI thread.
#pragma once

#include "plugins/game-list/viewmodels/GameAppListModel.h"

#include <QObject>

namespace Veyra::Zentrix::Plugins::GameList {

class DownloadPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString subtitle READ Subtitle CONSTANT)
    Q_PROPERTY(QObject* downloadingApps READ DownloadingAppsObject CONSTANT)
    Q_PROPERTY(int isAllCheck READ IsAllCheck WRITE SetIsAllCheck NOTIFY IsAllCheckChanged)
    Q_PROPERTY(bool isWatchSteamDownloading READ IsWatching WRITE SetWatching NOTIFY WatchChanged)
    Q_PROPERTY(int endMode READ EndMode WRITE SetEndMode NOTIFY EndModeChanged)
    Q_PROPERTY(QStringList endModes READ EndModes CONSTANT)
    Q_PROPERTY(QString watchText READ WatchText NOTIFY EndModeChanged)
    Q_PROPERTY(bool isCompletionPending READ IsCompletionPending NOTIFY CompletionChanged)

public:
    // IsAllCheck: no row watched, every row watched, some rows watched.
    enum CheckState { Unchecked = 0, Checked = 1, Partial = 2 };

    explicit DownloadPageViewModel(QObject* parent = nullptr);

    // "Author: {0}" with the plugin's author; empty without one.
    static QString Subtitle();
    GameAppListModel& DownloadingApps() { return rows_; }
    QObject* DownloadingAppsObject() { return &rows_; }
    int IsAllCheck() const { return allCheck_; }
    void SetIsAllCheck(int state);
    bool IsWatching() const;
    void SetWatching(bool on);
    int EndMode() const;
    void SetEndMode(int mode);
    QStringList EndModes() const;
    // The watch button's text, naming the end action where the language's text has room for it.
    QString WatchText() const;
    bool IsCompletionPending() const;

    Q_INVOKABLE void activation();
    Q_INVOKABLE void setWatched(int appId, bool watched);
    Q_INVOKABLE void cancelCompletion();
    void Rebuild();

signals:
    void IsAllCheckChanged();
    void WatchChanged();
    void EndModeChanged();
    void CompletionChanged();

private:
    void UpdateSelectionState();

    GameAppListModel rows_;
    int allCheck_ = Unchecked;
};

} // namespace Veyra::Zentrix::Plugins::GameList
