// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/steam-guard/SteamTradeConfirmationModel.h"

#include "plugins/authenticator/core/ShownText.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/PropertyValue.h"

#include <algorithm>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

namespace {

// A text Steam relays, cut to MaxLineLength characters (a pair of surrogates is never cut in
// two); what is cut away is marked by an ellipsis.
QString ConfText(std::string_view text)
{
    constexpr qsizetype limit = SteamTradeConfirmationModel::MaxLineLength;
    // Only the part that can be shown is converted (UTF-8 takes at most four bytes a character).
    const std::size_t bytes = std::min(text.size(), static_cast<std::size_t>(limit) * 4 + 4);
    // With a limit of 1000, at most 4004 bytes are converted. That slice may end inside a
    // multi-byte character, but the damaged tail lies past the thousandth character and is cut
    // away with the rest. The last argument tells the cutter that bytes were left unconverted.
    return CutWithEllipsis(QString::fromUtf8(text.data(), static_cast<qsizetype>(bytes)), limit, bytes < text.size());
}

QString ConfText(const std::optional<std::string>& text)
{
    return text ? ConfText(std::string_view(*text)) : QString();
}

// Identifiers go back to Steam as they came.
QString ConfWhole(const std::optional<std::string>& text)
{
    return QString::fromStdString(text.value_or(""));
}

// At most MaxLines lines, each cut like a text.
QStringList ConfLines(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const auto& line : lines) {
        if (out.size() == SteamTradeConfirmationModel::MaxLines)
            break;
        out.push_back(ConfText(std::string_view(line)));
    }
    return out;
}

// A picture's address is used whole or not at all.
QString ConfAddress(const std::string& address)
{
    // The bound counts bytes: an address of 2048 passes, one of 2049 gives an empty string. A
    // shortened address would point to something else, so no part of it is kept.
    if (address.size() > SteamTradeConfirmationModel::MaxAddressLength)
        return {};
    return QString::fromStdString(address);
}

QStringList ConfAddresses(const std::vector<std::string>& addresses)
{
    QStringList out;
    for (const auto& address : addresses) {
        // The bound counts addresses kept, not addresses read: empty or overlong ones are skipped
        // below and leave their place to later ones.
        if (out.size() == SteamTradeConfirmationModel::MaxPictures)
            break;
        if (QString url = ConfAddress(address); !url.isEmpty())
            out.push_back(std::move(url));
    }
    return out;
}

} // namespace

// Id and Nonce must stay uncut, because the page sends both back with an answer and
// LoadDetailsAsync asks for the pictures by Id. The display texts are bounded once here, so the
// accessors hand them out as they are.
SteamTradeConfirmationModel::SteamTradeConfirmationModel(const Veyra::Zentrix::Models::SteamMobileTradeConf& record,
                                                         QObject* parent)
    : QObject(parent), Type(record.Type), TypeName(ConfText(record.TypeName)), Id(ConfWhole(record.Id)),
      CreatorId(ConfWhole(record.CreatorId)), Nonce(ConfWhole(record.Nonce)), CreationTime(record.CreationTime),
      Cancel(ConfText(record.Cancel)), Accept(ConfText(record.Accept)), Icon(ConfAddress(record.Icon.value_or(""))),
      Multi(record.Multi), Headline(ConfText(record.Headline))
{
    if (record.Summary)
        Summary = ConfLines(*record.Summary);
    if (record.Warn && !record.Warn->empty()) {
        QString warn;
        for (const QString& line : ConfLines(*record.Warn))
            warn += line + QStringLiteral("\r\n");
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
    // Two signs must agree: one of the two phrases in the receive line, and no loaded picture of a
    // received item. Until the pictures arrive the phrase alone decides, so the answer can change
    // with ImagesChanged.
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
    // A refresh of the page can drop this model while the request is pending. The watch is taken
    // before the await and checked after it, before a member is touched.
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        auto [receive, give] = co_await client.GetConfirmationItemImageUrls(Id.toStdString());
        if (!alive || cancellation.IsCancellationRequested())
            co_return;
        receiveImages_ = ConfAddresses(receive);
        sendImages_ = ConfAddresses(give);
        emit ImagesChanged();
        if (hasDetailLoadError_) {
            hasDetailLoadError_ = false;
            emit HasDetailLoadErrorChanged();
        }
    } catch (...) {
        // A cancelled load is not shown as a load error.
        if (!alive || cancellation.IsCancellationRequested())
            co_return;
        hasDetailLoadError_ = true;
        emit HasDetailLoadErrorChanged();
    }
}

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
