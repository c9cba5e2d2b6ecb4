// SPDX-License-Identifier: GPL-3.0-or-later
// The idle-play page: the waitlist (setting AFKAppList) as rows, each app kept running in Steam by
// an idle child of the Steam connect service while it is started; start/stop of one or all rows,
// removal of one or all entries, and the automatic start switch. The connect service tracks only
// the library's own children: the card-idling feature keeps its children apart, so neither ever
// stops the other's. UI thread.
#pragma once

#include "plugins/game-list/viewmodels/GameAppListModel.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <memory>

namespace Veyra::Common {
class IDisposable;
}

namespace Veyra::Zentrix::Plugins::GameList {

class IdleAppsPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* idleGameList READ IdleGameListObject CONSTANT)
    Q_PROPERTY(bool runState READ RunState NOTIFY RunStateChanged)
    Q_PROPERTY(bool runLoaingState READ RunLoaingState NOTIFY RunStateChanged)
    Q_PROPERTY(bool isAutoAFKApps READ IsAutoAFKApps WRITE SetIsAutoAFKApps NOTIFY IsAutoAFKAppsChanged)

public:
    explicit IdleAppsPageViewModel(QObject* parent = nullptr);
    ~IdleAppsPageViewModel() override;

    GameAppListModel& IdleGameList() { return rows_; }
    QObject* IdleGameListObject() { return &rows_; }
    bool RunState() const { return runState_; }
    bool RunLoaingState() const { return runLoading_; }
    bool IsAutoAFKApps() const;
    void SetIsAutoAFKApps(bool on);

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void runOrStopAll();
    Q_INVOKABLE void runStop(int appId);
    Q_INVOKABLE void deleteAll();
    Q_INVOKABLE void deleteApp(int appId);

    // Start all (none running) or stop all; the text shown: "Action completed", or how many of
    // the rows started when some did not.
    QString RunOrStopAll();
    QCoro::Task<> DeleteAllAsync();
    QCoro::Task<> DeleteAppAsync(std::uint32_t appId);
    void ChangeRunTxt();

signals:
    void RunStateChanged();
    void IsAutoAFKAppsChanged();

private:
    bool SteamRunsOrWarn() const;

    GameAppListModel rows_;
    bool runState_ = false;
    bool runLoading_ = false;
    std::shared_ptr<Veyra::Common::IDisposable> subscription_;
};

} // namespace Veyra::Zentrix::Plugins::GameList
