// SPDX-License-Identifier: GPL-3.0-or-later
// One game of the user's game-acceleration list: the partner's game record, the area and server
// the user chose, when it was last accelerated, the live state of an acceleration (connecting,
// accelerated, stopping, since when), the last speed test's delay and loss, the partner's
// pictures and game information, and the texts the pages show for them.
//
// Setters announce a change only when the value really changes (records by value; NaN equals
// NaN), through the property's NOTIFY signal and propertyChanged(name) for the property and for
// the derived texts that depend on it; SetGameInfo announces on every assignment. UI thread.
#pragma once

#include "plugins/accelerator/game-acceleration/records/XunYouRecords.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorSettings.h"

#include "common/base/system/DateTimeOffset.h"

#include <QObject>
#include <QString>

#include <optional>

namespace Veyra::Zentrix::Plugins::Accelerator {

class XunYouGameViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ Id CONSTANT)
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(bool isAccelerating READ IsAccelerating NOTIFY stateChanged)
    Q_PROPERTY(bool isAccelerated READ IsAccelerated NOTIFY stateChanged)
    Q_PROPERTY(bool isActive READ IsActive NOTIFY stateChanged)
    Q_PROPERTY(bool isStopAccelerating READ IsStopAccelerating NOTIFY stateChanged)
    Q_PROPERTY(bool showStart READ ShowStart NOTIFY stateChanged)
    Q_PROPERTY(QString statusBadgeText READ StatusBadgeText NOTIFY stateChanged)
    Q_PROPERTY(int pingValue READ PingValue NOTIFY pingChanged)
    Q_PROPERTY(QString pingDisplayText READ PingDisplayText NOTIFY pingChanged)
    Q_PROPERTY(QString pingLossDisplayText READ PingLossDisplayText NOTIFY pingChanged)
    Q_PROPERTY(QString coverImageUrl READ CoverImageUrl NOTIFY picturesChanged)
    Q_PROPERTY(QString heroCoverImageUrl READ HeroCoverImageUrl NOTIFY picturesChanged)
    Q_PROPERTY(QString bestIconUrl READ BestIconUrl NOTIFY picturesChanged)
    Q_PROPERTY(QString areaDisplayText READ AreaDisplayText NOTIFY areaChanged)

public:
    using Game = Tessaly::Models::XunYouGame;
    using Area = Tessaly::Models::XunYouGameArea;
    using Server = Tessaly::Models::XunYouGameServer;
    using Moment = std::optional<Veyra::Common::DateTimeOffset>;

    explicit XunYouGameViewModel(Game game = {}, QObject* parent = nullptr);

    const Game& Model() const noexcept { return model_; }
    int Id() const noexcept { return model_.Id; }
    QString Name() const;

    const std::optional<Tessaly::Models::XunYouPicInfo>& PicInfo() const noexcept { return picInfo_; }
    void SetPicInfo(std::optional<Tessaly::Models::XunYouPicInfo> value);
    const std::optional<Tessaly::Models::XunYouGameInfo>& GameInfo() const noexcept { return gameInfo_; }
    void SetGameInfo(std::optional<Tessaly::Models::XunYouGameInfo> value);
    // The area of the game's information with this id, and the server of an area with this id;
    // none when absent.
    const Area* FindArea(int id) const;
    static const Server* FindServer(const Area* area, int id);

    int PingValue() const noexcept { return pingValue_; }
    bool PingValueIsInvalid() const noexcept { return pingValueIsInvalid_; }
    float PingSpeedLoss() const noexcept { return pingSpeedLoss_; }
    void SetPingValueDirect(int value);
    void SetPingValueIsInvalid(bool value);
    void SetPingSpeedLoss(float value);
    // Negative or 1000 ms and more is invalid and stored as 0.
    void SetPingValue(int ping);

    bool IsAccelerating() const noexcept { return isAccelerating_; }
    void SetIsAccelerating(bool value);
    bool IsAccelerated() const noexcept { return isAccelerated_; }
    void SetIsAccelerated(bool value);
    bool IsActive() const noexcept { return isAccelerating_ || isAccelerated_; }
    bool IsStopAccelerating() const noexcept { return isStopAccelerating_; }
    void SetIsStopAccelerating(bool value);
    int AcceleratingProgress() const noexcept { return acceleratingProgress_; }
    void SetAcceleratingProgress(int value);
    bool ShowStart() const noexcept { return isAccelerated_ && gameInfo_ && gameInfo_->ShowStart; }

    const Moment& AccelerationStartedAt() const noexcept { return accelerationStartedAt_; }
    void SetAccelerationStartedAt(Moment value);
    const Moment& LastAccelerateTime() const noexcept { return lastAccelerateTime_; }
    void SetLastAccelerateTime(Moment value);

    const std::optional<Area>& SelectedArea() const noexcept { return selectedArea_; }
    void SetSelectedArea(std::optional<Area> value);
    const std::optional<Server>& SelectedServer() const noexcept { return selectedServer_; }
    void SetSelectedServer(std::optional<Server> value);

    QString CoverImageUrl() const;
    QString HeroCoverImageUrl() const;
    QString BestIconUrl() const;
    QString AreaDisplayText() const;
    QString PingDisplayText() const;
    QString PingLossDisplayText() const;
    QString StatusBadgeText() const;

    // The stored form and back (the live values start idle).
    StoredGameEntry ToStored() const;
    static XunYouGameViewModel* FromStored(const StoredGameEntry& stored, QObject* parent = nullptr);

signals:
    void stateChanged();
    void pingChanged();
    void picturesChanged();
    void areaChanged();
    // Every change, by the property's PascalCase name (derived ones included).
    void propertyChanged(const QString& name);

private:
    void Announce(std::initializer_list<const char*> names);

    Game model_;
    std::optional<Tessaly::Models::XunYouPicInfo> picInfo_;
    std::optional<Tessaly::Models::XunYouGameInfo> gameInfo_;
    int pingValue_ = 0;
    bool pingValueIsInvalid_ = false;
    float pingSpeedLoss_ = 0;
    bool isAccelerating_ = false;
    bool isAccelerated_ = false;
    bool isStopAccelerating_ = false;
    int acceleratingProgress_ = 0;
    Moment accelerationStartedAt_;
    Moment lastAccelerateTime_;
    std::optional<Area> selectedArea_;
    std::optional<Server> selectedServer_;
};

// The order of the game list: connecting, then accelerated, then the later last acceleration,
// then (both never accelerated) the order in which the games were added to the stored list,
// then the id. Reads the settings' key order; any thread that may read settings.
struct LastAccelerateTimeComparer {
    int Compare(const XunYouGameViewModel* x, const XunYouGameViewModel* y) const;
    bool operator()(const XunYouGameViewModel* x, const XunYouGameViewModel* y) const { return Compare(x, y) < 0; }
};

// A text of the game accelerator in the UI language, else the English text.
QString GameText(QStringView key, QStringView english);

} // namespace Veyra::Zentrix::Plugins::Accelerator
