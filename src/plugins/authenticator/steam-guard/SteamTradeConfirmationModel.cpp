// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamTradeConfirmationModel.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/PropertyValue.h"

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

QString ConfText(const std::optional<std::string>& text)
{
    return QString::fromStdString(text.value_or(""));
}

QStringList ConfLines(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const auto& line : lines)
        out.push_back(QString::fromStdString(line));
    return out;
}

} // namespace

SteamTradeConfirmationModel::SteamTradeConfirmationModel(const Veyra::Zentrix::Models::SteamMobileTradeConf& record,
                                                         QObject* parent)
    : QObject(parent), Type(record.Type), TypeName(ConfText(record.TypeName)), Id(ConfText(record.Id)),
      CreatorId(ConfText(record.CreatorId)), Nonce(ConfText(record.Nonce)), CreationTime(record.CreationTime),
      Cancel(ConfText(record.Cancel)), Accept(ConfText(record.Accept)), Icon(ConfText(record.Icon)),
      Multi(record.Multi), Headline(ConfText(record.Headline))
{
    if (record.Summary)
        Summary = ConfLines(*record.Summary);
    if (record.Warn && !record.Warn->empty()) {
        QString warn;
        for (const auto& line : *record.Warn)
            warn += QString::fromStdString(line) + QStringLiteral("\r\n");
        Warn = warn;
    }
}

void SteamTradeConfirmationModel::SetIsSelected(bool value)
{
    if (Veyra::Common::SetProperty(isSelected_, value)) {
        emit IsSelectedChanged();
    }
}

QDateTime SteamTradeConfirmationModel::CreateTime() const
{
    return QDateTime::fromSecsSinceEpoch(CreationTime).toLocalTime();
}

std::optional<QString> SteamTradeConfirmationModel::SendSummary() const
{
    if (Summary.isEmpty())
        return std::nullopt;
    return Summary[0];
}

std::optional<QString> SteamTradeConfirmationModel::ReceiveSummary() const
{
    if (Summary.size() < 2)
        return std::nullopt;
    return Summary[1];
}

bool SteamTradeConfirmationModel::ReceiveNoItems() const
{
    const QString receive = ReceiveSummaryText();
    return (receive.contains(QStringLiteral("You will receive nothing")) ||
            receive.contains(QString::fromUtf8("不会收到任何物品"))) &&
           receiveImages_.isEmpty();
}

QCoro::Task<> SteamTradeConfirmationModel::LoadDetailsAsync(VovOzoz::SteamClient& client,
                                                            Veyra::Common::CancellationToken cancellation)
{
    if (Type != TradeOffer || cancellation.IsCancellationRequested())
        co_return;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        auto [receive, give] = co_await client.GetConfirmationItemImageUrls(Id.toStdString());
        if (!alive || cancellation.IsCancellationRequested())
            co_return;
        receiveImages_ = ConfLines(receive);
        sendImages_ = ConfLines(give);
        emit ImagesChanged();
        if (hasDetailLoadError_) {
            hasDetailLoadError_ = false;
            emit HasDetailLoadErrorChanged();
        }
    } catch (...) {
        if (!alive || cancellation.IsCancellationRequested())
            co_return;
        hasDetailLoadError_ = true;
        emit HasDetailLoadErrorChanged();
    }
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
