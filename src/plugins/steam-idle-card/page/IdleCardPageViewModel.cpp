// SPDX-License-Identifier: GPL-3.0-or-later
#include "idle-page/IdleCardPageViewModel.h"

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

IdleGameListModel::IdleGameListModel(const IdleRunner& runner, const IIdleAppHost& host, QObject* parent)
    : QAbstractListModel(parent), runner_(runner), host_(host)
{
}

int IdleGameListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(runner_.Games().size());
}

QVariant IdleGameListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= runner_.Games().size()) {
        return {};
    }
    const IdleGame& game = runner_.Games()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case AppIdRole:
        return game.AppId;
    case Qt::DisplayRole:
    case NameRole:
        return game.Name;
    case HoursRole:
        return game.HoursPlayed;
    case CardsRole:
        return game.CardsRemaining;
    case RunningRole:
        return host_.IsIdleAppRunning(game.AppId);
    case ExcludedRole:
        return game.Blacklisted || game.Private;
    default:
        return {};
    }
}

QHash<int, QByteArray> IdleGameListModel::roleNames() const
{
    return {{AppIdRole, "appId"},          {NameRole, "name"},       {HoursRole, "hoursPlayed"},
            {CardsRole, "cardsRemaining"}, {RunningRole, "running"}, {ExcludedRole, "excluded"}};
}

void IdleGameListModel::Reset()
{
    beginResetModel();
    endResetModel();
}

IdleCardPageViewModel::IdleCardPageViewModel(IdleRunner& runner, IIdleAppHost& host, QObject* parent)
    : QObject(parent), runner_(runner), host_(host), games_(runner, host)
{
    connect(&runner_, &IdleRunner::RunStateChanged, this, &IdleCardPageViewModel::refresh);
    connect(&runner_, &IdleRunner::Completed, this, [this](const QString& text) {
        message_ = text;
        refresh();
    });
    connect(&runner_, &IdleRunner::Stopped, this, [this](const QString& text) {
        message_ = text;
        refresh();
    });
}

QString IdleCardPageViewModel::IdleTimeText() const
{
    const std::int64_t seconds = runner_.IdleTimeMilliseconds() / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

int IdleCardPageViewModel::CardsRemaining() const
{
    int total = 0;
    for (const IdleGame& game : runner_.Games()) {
        total += game.CardsRemaining;
    }
    return total;
}

int IdleCardPageViewModel::RunningCount() const
{
    int running = 0;
    for (const IdleGame& game : runner_.Games()) {
        running += host_.IsIdleAppRunning(game.AppId) ? 1 : 0;
    }
    return running;
}

QString IdleCardPageViewModel::RuleName() const
{
    switch (runner_.Settings().Rule) {
    case IdleRule::FastMode:
        return QStringLiteral("Fast card drop mode");
    case IdleRule::OnlyOneGame:
        return QStringLiteral("One game at a time");
    case IdleRule::OneThenMany:
        return QStringLiteral("One, then many");
    case IdleRule::ManyThenOne:
        return QStringLiteral("Many, then one");
    }
    return {};
}

void IdleCardPageViewModel::startOrStop()
{
    if (runner_.RunState()) {
        runner_.Stop();
        refresh();
        return;
    }
    message_.clear();
    [](IdleCardPageViewModel* self) -> QCoro::Task<> {
        co_await self->runner_.StartAsync();
        self->refresh();
    }(this);
}

void IdleCardPageViewModel::runNext()
{
    runner_.RunNext();
    refresh();
}

void IdleCardPageViewModel::refresh()
{
    games_.Reset();
    emit Changed();
}

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
