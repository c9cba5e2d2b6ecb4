// SPDX-License-Identifier: GPL-3.0-or-later
// The idle card page's view model over the idle runner: the games with their hours, drops and
// whether they run, the run's state, idle time and dropped cards, the rule, and the start/stop,
// next and run-first actions. The settings come from the caller (the plugin's settings). UI thread.
#pragma once

#include "idle-runner/IdleRunner.h"

#include <QAbstractListModel>
#include <QObject>

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

class IdleGameListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { AppIdRole = Qt::UserRole + 1, NameRole, HoursRole, CardsRole, RunningRole, ExcludedRole };

    IdleGameListModel(const IdleRunner& runner, const IIdleAppHost& host, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    void Reset();

private:
    const IdleRunner& runner_;
    const IIdleAppHost& host_;
};

class IdleCardPageViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool runState READ RunState NOTIFY Changed)
    Q_PROPERTY(QString idleTimeText READ IdleTimeText NOTIFY Changed)
    Q_PROPERTY(int droppedCards READ DroppedCards NOTIFY Changed)
    Q_PROPERTY(int cardsRemaining READ CardsRemaining NOTIFY Changed)
    Q_PROPERTY(int runningCount READ RunningCount NOTIFY Changed)
    Q_PROPERTY(QString ruleName READ RuleName NOTIFY Changed)
    Q_PROPERTY(QString message READ Message NOTIFY Changed)
    Q_PROPERTY(QObject* games READ GamesObject CONSTANT)

public:
    IdleCardPageViewModel(IdleRunner& runner, IIdleAppHost& host, QObject* parent = nullptr);

    bool RunState() const { return runner_.RunState(); }
    QString IdleTimeText() const;
    int DroppedCards() const { return runner_.DroppedCards(); }
    int CardsRemaining() const;
    int RunningCount() const;
    QString RuleName() const;
    QString Message() const { return message_; }
    QObject* GamesObject() { return &games_; }

    Q_INVOKABLE void startOrStop();
    Q_INVOKABLE void runNext();
    // Refreshes what the page shows (after ticks of the runner's clock).
    Q_INVOKABLE void refresh();

signals:
    void Changed();

private:
    IdleRunner& runner_;
    IIdleAppHost& host_;
    IdleGameListModel games_;
    QString message_;
};

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
