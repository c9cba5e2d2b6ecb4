// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/viewmodels/BotViewModel.h"

#include "plugins/card-farming-bot/services/BotTexts.h"

#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "plugin-api/PluginTexts.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Veyra::Zentrix::UI::ViewModels {

using Plugins::PluginTexts;

BotViewModel::BotViewModel(ArchiSteamFarm::Bot bot) : bot_(std::move(bot)), status_(GetStatus(bot_))
{
    statusText_ = GetStatusText();
}

BotStatus BotViewModel::GetStatus(const ArchiSteamFarm::Bot& bot)
{
    if (!bot.KeepRunning) {
        return BotStatus::Disabled;
    }
    if (!bot.IsConnectedAndLoggedOn) {
        return BotStatus::OffLine;
    }
    if (!bot.CardsFarmer || bot.CardsFarmer->Paused || bot.CardsFarmer->TimeRemaining.Ticks == 0 ||
        !bot.CardsFarmer->CurrentGamesFarming || bot.CardsFarmer->CurrentGamesFarming->empty()) {
        return BotStatus::Online;
    }
    return BotStatus::Farming;
}

QString BotViewModel::GetStatusText() const
{
    if (status_ == BotStatus::Disabled && bot_.RequiredInput != ArchiSteamFarm::EUserInputType::None) {
        return PluginTexts::Get(u"L10nVuz_Text095", u"Waiting for input");
    }
    switch (status_) {
    case BotStatus::Disabled:
        return PluginTexts::Get(u"L10nVuz_Text091", u"Disabled");
    case BotStatus::OffLine:
        return PluginTexts::Get(u"L10nVuz_Text092", u"Offline");
    case BotStatus::Online:
        return PluginTexts::Get(u"L10nVuz_Text093", u"Online");
    case BotStatus::Farming:
        return PluginTexts::Get(u"L10nVuz_Text094", u"Farming cards");
    }
    return QString::number(static_cast<int>(status_));
}

QString BotViewModel::Tags() const
{
    // A currency the bot program does not know (Invalid: no wallet read yet) gives no balance.
    const auto currency = bot_.WalletCurrency == ArchiSteamFarm::ECurrencyCode::Invalid
                              ? std::nullopt
                              : ArchiSteamFarm::EnumName(bot_.WalletCurrency);
    // Rounded to a whole number, halves to the even neighbour.
    const double balance = std::nearbyint(static_cast<double>(bot_.WalletBalance) / 100.0);
    QStringList games;
    if (bot_.CardsFarmer && bot_.CardsFarmer->CurrentGamesFarming) {
        for (const ArchiSteamFarm::Game& game : *bot_.CardsFarmer->CurrentGamesFarming) {
            games << QString::fromStdString(game.GameName.value_or(std::string()));
        }
    }
    const QString format =
        PluginTexts::Get(u"L10nVuz_Text090", u"Nickname: {0}\r\nWallet balance: {1} {2}\r\nFarming games: {3}");
    QString text = format;
    text.replace(u"{0}"_qs, QString::fromStdString(bot_.Nickname.value_or(std::string())));
    if (currency) {
        text.replace(u"{1}"_qs, QString::fromLatin1(currency->data(), static_cast<qsizetype>(currency->size())));
        text.replace(u"{2}"_qs, QString::number(static_cast<qint64>(balance)));
    } else {
        text.replace(u"{1} {2}"_qs, u"{1}"_qs);
        text.replace(u"{1}"_qs, Services::BotTexts::WalletUnknown());
        text.replace(u"{2}"_qs, QString());
    }
    // Joined as the language lists names ("A, B" in English, "A、B" in Chinese).
    text.replace(u"{3}"_qs, games.join(PluginTexts::Get(u"Format_ListSeparator", u", ")));
    return text;
}

int BotListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QVariant BotListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= items_.size()) {
        return {};
    }
    const BotViewModel& item = items_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return item.BotName();
    case NicknameRole:
        return QString::fromStdString(item.Bot().Nickname.value_or(std::string()));
    case StatusTextRole:
        return item.BotStatusText();
    case StatusVisibleRole:
        return item.StatusVisible();
    case TagsRole:
        return item.Tags();
    case PausedRole:
        return item.Bot().CardsFarmer && item.Bot().CardsFarmer->Paused;
    case SteamIdRole:
        return item.Bot().SteamID == 0 ? QString() : QString::number(item.Bot().SteamID);
    case AvatarUrlRole:
        return AvatarUrl(Veyra::Zentrix::Settings::VUZSettings::AvatarBaseUrl(),
                         QString::fromStdString(item.Bot().AvatarHash.value_or(std::string())));
    case KeepRunningRole:
        return item.Bot().KeepRunning;
    default:
        return {};
    }
}

QHash<int, QByteArray> BotListModel::roleNames() const
{
    return {{NameRole, "botName"},
            {NicknameRole, "nickname"},
            {StatusTextRole, "statusText"},
            {StatusVisibleRole, "statusVisible"},
            {TagsRole, "tags"},
            {PausedRole, "paused"},
            {SteamIdRole, "steamId"},
            {AvatarUrlRole, "avatarUrl"},
            {KeepRunningRole, "keepRunning"}};
}

QString BotListModel::AvatarUrl(const QString& base, const QString& hash)
{
    static const QRegularExpression hexadecimal(QStringLiteral("^[0-9a-fA-F]{1,64}$"));
    if (!hexadecimal.match(hash).hasMatch()) {
        return {};
    }
    return base + u'/' + hash.toLower() + QStringLiteral("_full.jpg");
}

void BotListModel::Replace(std::vector<BotViewModel> bots)
{
    std::stable_sort(bots.begin(), bots.end(),
                     [](const BotViewModel& a, const BotViewModel& b) { return a.BotName() > b.BotName(); });
    beginResetModel();
    items_ = std::move(bots);
    endResetModel();
    emit countChanged();
}

void BotListModel::Clear()
{
    Replace({});
}

void BotListModel::Remove(const QString& name)
{
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].BotName() == name) {
            beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
            endRemoveRows();
            emit countChanged();
            return;
        }
    }
}

} // namespace Veyra::Zentrix::UI::ViewModels
