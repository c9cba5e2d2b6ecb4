// SPDX-License-Identifier: GPL-3.0-or-later
// One bot of the bot program as the bot list shows it: its status, status text and a three-line
// summary; and the list model of the bots, keyed by bot name, last name first.
#pragma once

#include "plugins/card-farming-bot/services/BotRecords.h"

#include <QAbstractListModel>
#include <QString>

#include <cstdint>
#include <vector>

namespace Veyra::Zentrix::UI::ViewModels {

enum class BotStatus : std::uint8_t { Disabled = 0, OffLine = 1, Online = 2, Farming = 3 };

class BotViewModel
{
public:
    explicit BotViewModel(ArchiSteamFarm::Bot bot);

    const ArchiSteamFarm::Bot& Bot() const { return bot_; }
    QString BotName() const { return QString::fromStdString(bot_.BotName.value_or(std::string())); }
    BotStatus Status() const { return status_; }
    QString BotStatusText() const { return statusText_; }
    // A green dot for Online and Farming; none of the others.
    bool StatusVisible() const { return status_ != BotStatus::Disabled && status_ != BotStatus::OffLine; }
    // "Nickname: …", "Wallet balance: … …", "Farming games: …", joined by CR LF.
    QString Tags() const;

    static BotStatus GetStatus(const ArchiSteamFarm::Bot& bot);

private:
    QString GetStatusText() const;

    ArchiSteamFarm::Bot bot_;
    BotStatus status_;
    QString statusText_;
};

// The bots by name in descending order (zeta before alpha). Any thread may call Replace and
// Clear through a queued call; the model itself lives on the UI thread.
class BotListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Roles {
        NameRole = Qt::UserRole + 1,
        NicknameRole,
        StatusTextRole,
        StatusVisibleRole,
        TagsRole,
        PausedRole,
        SteamIdRole,
        AvatarUrlRole,
        KeepRunningRole
    };
    // The address of a Steam avatar by its hash ("<base>/<hash>_full.jpg"); empty for a hash that
    // is empty or not hexadecimal.
    static QString AvatarUrl(const QString& base, const QString& hash);

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void Replace(std::vector<BotViewModel> bots);
    void Clear();
    void Remove(const QString& name);
    const std::vector<BotViewModel>& Items() const { return items_; }

signals:
    void countChanged();

private:
    std::vector<BotViewModel> items_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
