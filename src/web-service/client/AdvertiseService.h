// SPDX-License-Identifier: GPL-3.0-or-later
// The web service's banner advertisements: loaded once per run, split into horizontal and
// vertical banners in ascending order, and whether they may be shown now. Anonymous and ordinary
// users always see them once loaded; a sponsor may switch them off with the UI setting
// "IsShowAdvertisement".
//
// Threads: the UI thread (the thread that drives the web-service client).
#pragma once

#ifndef Q_MOC_RUN
#include "web-service/client/MicroServiceClient.h"

#include "common/core/common/ILogger.h"
#include "web-service/models/BasicRecords.h"
#endif

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::WebService {

class AdvertiseService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isShowAdvertise READ IsShowAdvertise NOTIFY IsShowAdvertiseChanged)
    Q_PROPERTY(bool isInitialized READ IsInitialized NOTIFY IsInitializedChanged)

public:
    struct Options {
        std::function<MicroServiceClient*()> Client;
        // The signed-in user's kind, none when nobody is signed in.
        std::function<std::optional<UserType>()> CurrentUserType;
        // The UI setting "IsShowAdvertisement".
        std::function<bool()> ShowSetting;
        std::function<void(const QUrl&)> OpenBrowser;
        std::shared_ptr<Common::ILogger> Logger;
    };

    explicit AdvertiseService(Options options, QObject* parent = nullptr);
    ~AdvertiseService() override;

    static AdvertiseService* Current();
    static void SetCurrent(AdvertiseService* service);

    bool IsShowAdvertise() const noexcept { return isShowAdvertise_; }
    bool IsInitialized() const noexcept { return isInitialized_; }
    const std::optional<std::vector<AdvertisementDTO>>& HorizontalBannerAdvertisements() const noexcept
    {
        return horizontal_;
    }
    const std::optional<std::vector<AdvertisementDTO>>& VerticalBannerAdvertisements() const noexcept
    {
        return vertical_;
    }

    // Fire and forget; a second call after the first load does nothing.
    void InitAdvertise();
    QCoro::Task<void> InitAdvertiseAsync();
    QCoro::Task<void> RefrshAdvertiseAsync();
    // Recomputes IsShowAdvertise; the host calls it when the signed-in user or the setting
    // changes.
    void CheckShow();
    // Opens the advertisement's jump link (nothing for none).
    void ClickAdvertisement(const AdvertisementDTO* advertisement);
    // The address of the advertisement's picture on the web service; none without a client.
    std::optional<QUrl> ImageUrl(const AdvertisementDTO& advertisement) const;

    // True when `text` is exactly (ordinal) one of the known base addresses.
    static bool IsApiBaseUrl(const QString& text, const QStringList& known);

Q_SIGNALS:
    void IsShowAdvertiseChanged();
    void IsInitializedChanged();
    void AdvertisementsChanged();

private:
    // The client's base address without query, fragment or trailing slashes, which the
    // advertisements' relative addresses are joined to; none without a client.
    std::optional<std::string> TrimmedBaseAddress() const;
    Options options_;
    bool isShowAdvertise_ = true;
    bool isInitialized_ = false;
    std::optional<std::vector<AdvertisementDTO>> horizontal_;
    std::optional<std::vector<AdvertisementDTO>> vertical_;
};

} // namespace Veyra::Zentrix::WebService
