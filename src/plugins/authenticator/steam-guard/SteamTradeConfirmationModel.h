// SPDX-License-Identifier: GPL-3.0-or-later
// One pending Steam mobile confirmation as the confirmations page lists it: Steam's fields (its
// texts cut to bounds), the texts derived for display, the pictures of the items given and
// received (loaded after the list for trade offers) and the row's selection.
//
// Threads: UI thread; LoadDetailsAsync runs on its event loop.
#pragma once

#include "plugins/authenticator/core/SteamClient.h"

#include "common/core/common/CancellationToken.h"
#include "common/core/common/LifetimeGuard.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

class SteamTradeConfirmationModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSelected READ IsSelected WRITE SetIsSelected NOTIFY IsSelectedChanged)
    Q_PROPERTY(QString typeNameText READ TypeNameText CONSTANT)
    Q_PROPERTY(QString headline READ HeadlineText CONSTANT)
    Q_PROPERTY(QString icon READ IconText CONSTANT)
    Q_PROPERTY(QDateTime createTime READ CreateTime CONSTANT)
    Q_PROPERTY(QString sendSummary READ SendSummaryText CONSTANT)
    Q_PROPERTY(QString receiveSummary READ ReceiveSummaryText CONSTANT)
    Q_PROPERTY(QString warn READ WarnText CONSTANT)
    Q_PROPERTY(QString accept READ AcceptText CONSTANT)
    Q_PROPERTY(QString cancel READ CancelText CONSTANT)
    Q_PROPERTY(QStringList sendItemImageUrls READ SendItemImageUrls NOTIFY ImagesChanged)
    Q_PROPERTY(QStringList receiveItemImageUrls READ ReceiveItemImageUrls NOTIFY ImagesChanged)
    Q_PROPERTY(bool receiveNoItems READ ReceiveNoItems NOTIFY ImagesChanged)
    Q_PROPERTY(bool hasDetailLoadError READ HasDetailLoadError NOTIFY HasDetailLoadErrorChanged)

public:
    static constexpr std::int32_t TradeOffer = 2;
    // Bounds of what Steam relays, so that a hostile or broken answer cannot hold up the window:
    // a line of text is cut to MaxLineLength characters, at most MaxLines summary and warning
    // lines are kept, and at most MaxPictures item pictures a side, each address whole and no
    // longer than MaxAddressLength (an icon's longer address shows no icon).
    static constexpr qsizetype MaxLineLength = 1000;
    static constexpr qsizetype MaxLines = 20;
    static constexpr qsizetype MaxPictures = 100;
    static constexpr std::size_t MaxAddressLength = 2048;

    explicit SteamTradeConfirmationModel(const Veyra::Zentrix::Models::SteamMobileTradeConf& record,
                                         QObject* parent = nullptr);

    std::int32_t Type = 0;
    QString TypeName;
    QString Id;
    QString CreatorId;
    QString Nonce;
    std::int64_t CreationTime = 0;
    QString Cancel;
    QString Accept;
    QString Icon;
    bool Multi = false;
    QString Headline;
    QStringList Summary;
    // Every warning line followed by CR LF; none without warning lines.
    std::optional<QString> Warn;

    bool IsSelected() const noexcept { return isSelected_; }
    void SetIsSelected(bool value);
    // "Trade Offer (bob)"; without a type name, just the parenthesis.
    QString TypeNameText() const
    {
        return (TypeName.isEmpty() ? QString() : TypeName + QLatin1Char(' ')) + QLatin1Char('(') + Headline +
               QLatin1Char(')');
    }
    QString HeadlineText() const { return Headline; }
    QString IconText() const { return Icon; }
    QDateTime CreateTime() const;
    std::optional<QString> SendSummary() const;
    std::optional<QString> ReceiveSummary() const;
    QString SendSummaryText() const { return SendSummary().value_or(QString()); }
    QString ReceiveSummaryText() const { return ReceiveSummary().value_or(QString()); }
    QString WarnText() const { return Warn.value_or(QString()); }
    QString AcceptText() const { return Accept; }
    QString CancelText() const { return Cancel; }
    const QStringList& SendItemImageUrls() const noexcept { return sendImages_; }
    const QStringList& ReceiveItemImageUrls() const noexcept { return receiveImages_; }
    bool ReceiveNoItems() const;
    bool HasDetailLoadError() const noexcept { return hasDetailLoadError_; }

    // The item pictures of a trade offer; other types ask nothing. Never throws.
    QCoro::Task<> LoadDetailsAsync(VovOzoz::SteamClient& client, Veyra::Common::CancellationToken cancellation);

signals:
    void IsSelectedChanged();
    void ImagesChanged();
    void HasDetailLoadErrorChanged();

private:
    bool isSelected_ = false;
    QStringList sendImages_;
    QStringList receiveImages_;
    bool hasDetailLoadError_ = false;
    Veyra::Common::LifetimeGuard alive_;

public:
    ~SteamTradeConfirmationModel() override { alive_.End(); }
};

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
