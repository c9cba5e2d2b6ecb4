// SPDX-License-Identifier: GPL-3.0-or-later
// The front end of game acceleration in the UI main process: the partner's catalogue, the user's
// game list with the area and server chosen for each game, the game being accelerated, and the
// operations on a game (start, stop, change region, launch, show the partner's window, install
// and remove the partner client). It follows the partner's state reports (through the back-end)
// and its speed test; a speed result counts only for the acceleration run it was measured in.
//
// Thread: the UI thread. State reports and speed results may be handed in from any thread and
// are handled on the UI thread. The dialogs it needs are offered as view-model properties that
// the pages show (installFolderAsk, regionPicker, installDialog).
#pragma once

#include "plugins/accelerator/game-acceleration/services/GameAcceleratorCatalogHelper.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorDialogs.h"
#include "plugins/accelerator/game-acceleration/services/IAcceleratorService.h"
#include "plugins/accelerator/game-acceleration/services/XunYouGameViewModel.h"

#include "common/core/common/LifetimeGuard.h"
#include "common/core/toast/IToast.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace Veyra::Zentrix::WebService {
struct XunYouVipEndTimeResponse; // models/CatalogueRecords.h
}

namespace Veyra::Zentrix::Plugins::Accelerator {

class GameAcceleratorService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isSupported READ IsSupported CONSTANT)
    Q_PROPERTY(bool isLoadingCatalog READ IsLoadingCatalog NOTIFY loadingChanged)
    Q_PROPERTY(bool catalogFailed READ CatalogFailed NOTIFY catalogChanged)
    Q_PROPERTY(bool isLoadingGames READ IsLoadingGames NOTIFY loadingChanged)
    Q_PROPERTY(QObject* currentAcceleratorGame READ CurrentGameObject NOTIFY currentAcceleratorGameChanged)
    Q_PROPERTY(bool hasCurrentAcceleratorGame READ HasCurrentAcceleratorGame NOTIFY currentAcceleratorGameChanged)
    Q_PROPERTY(QString accelerationDurationText READ AccelerationDurationText NOTIFY accelerationDurationTextChanged)
    Q_PROPERTY(QObject* installFolderAsk READ InstallFolderAsk NOTIFY dialogsChanged)
    Q_PROPERTY(QObject* regionPicker READ RegionPicker NOTIFY dialogsChanged)
    Q_PROPERTY(QObject* installDialog READ InstallDialog NOTIFY dialogsChanged)
    Q_PROPERTY(QString vipEndTimeString READ VipEndTimeString NOTIFY vipEndTimeChanged)

public:
    struct User {
        QString ZentraOpenId;
        QString NickName;
    };

    struct Dependencies {
        std::shared_ptr<IAcceleratorService> Backend;
        std::shared_ptr<Veyra::Common::IToast> Toast;
        // The signed-in user, none when signed out; and the sign-in window.
        std::function<std::optional<User>()> CurrentUser;
        std::function<void()> ShowSignIn;
        // Analytics events (name, properties).
        std::function<void(const QString&, const QVariantMap&)> Track;
        // The clock of the elapsed time and the acceleration start (the local time by default).
        std::function<Veyra::Common::DateTimeOffset()> Now;
        // Whether an established acceleration brings the partner's window forward.
        std::function<bool()> AutoShowWindow;
        // The web service's answer on the signed-in user's partner membership; none when there is
        // no web service to ask.
        std::function<QCoro::Task<std::optional<ApiRsp<Veyra::Zentrix::WebService::XunYouVipEndTimeResponse>>>()>
            GetVipEndTime;
        // The partner's game information and picture addresses of a game id. The library may block
        // on them, so they run off the UI thread: on the thread pool unless these are given.
        std::function<QFuture<std::optional<Tessaly::Models::XunYouGameInfo>>(int)> QueryGameInfo;
        std::function<QFuture<std::optional<Tessaly::Models::XunYouPicInfo>>(int)> QueryPicInfo;
    };

    explicit GameAcceleratorService(Dependencies dependencies, QObject* parent = nullptr);
    ~GameAcceleratorService() override;

    // The process-wide instance (set by the plugin; none before).
    static GameAcceleratorService* Current();
    static void SetCurrent(GameAcceleratorService* service);

    bool IsSupported() const;
    bool IsLoadingCatalog() const noexcept { return isLoadingCatalog_; }
    // The last catalogue load could not read the games from the partner library (missing,
    // damaged or of another version): the person is told so, not shown an empty search.
    bool CatalogFailed() const noexcept { return catalogFailed_; }
    bool IsLoadingGames() const noexcept { return isLoadingGames_; }
    const std::optional<std::vector<Tessaly::Models::XunYouGame>>& AllGames() const noexcept { return allGames_; }
    const std::optional<std::vector<Tessaly::Models::XunYouGame>>& HotGames() const noexcept { return hotGames_; }
    // The user's games, in the order they entered the list.
    const QList<XunYouGameViewModel*>& MyGames() const noexcept { return myGames_; }
    XunYouGameViewModel* CurrentAcceleratorGame() const { return current_; }
    QObject* CurrentGameObject() const { return current_; }
    bool HasCurrentAcceleratorGame() const;
    QString AccelerationDurationText() const { return durationText_; }
    QObject* InstallFolderAsk() const { return folderAsk_; }
    QObject* RegionPicker() const { return picker_; }
    QObject* InstallDialog() const { return installDialog_; }
    XunYouGameViewModel* StartingGame() const { return startingGame_; }

    // The partner membership: its end when known (local time), and the line the page shows
    // ("Game acceleration membership expires on 2027-01-31" while it runs, the free-trial line
    // otherwise). RefreshVipEndTimeAsync runs for every change of the signed-in user; signing
    // out clears the running state and keeps the last end.
    const std::optional<Veyra::Common::DateTimeOffset>& VipEndTime() const noexcept { return vipEndTime_; }
    bool IsVipActive() const noexcept { return isVipActive_; }
    QString VipEndTimeString() const;
    QCoro::Task<> RefreshVipEndTimeAsync();

    // Catalogue and game list.
    QCoro::Task<> EnsureCatalogLoadedAsync(bool force);
    void LoadGames();
    XunYouGameViewModel* AddOrGetMyGame(const Tessaly::Models::XunYouGame& game, XunYouGameViewModel* use, bool notify);
    void SaveGame(XunYouGameViewModel* entry);
    QCoro::Task<> DeleteMyGameAsync(XunYouGameViewModel* entry);
    // Asks for the entry's pictures off the UI thread (once at a time per game, and only while it
    // has none) and stores them in the entry on the UI thread, unless the entry has gone.
    void LoadPicture(XunYouGameViewModel* entry);
    // Asks for the entry's game information off the UI thread and stores it in the entry on the UI
    // thread. False, and nothing stored, when the entry or the service went meanwhile or a newer
    // request for the same game was made (only the newest answer counts).
    QCoro::Task<bool> LoadGameInfoAsync(XunYouGameViewModel* entry);
    bool IsLoadingPicture(int gameId) const { return pictureRequests_.contains(gameId); }
    XunYouGameViewModel* FindGame(int id);

    // Acceleration.
    QCoro::Task<> GameAccelerator(XunYouGameViewModel* entry);
    QCoro::Task<bool> StopGameAsync(XunYouGameViewModel* entry);
    QCoro::Task<> AcceleratorChangeAreaAsync(XunYouGameViewModel* entry);
    QCoro::Task<> RestartAccelerationAsync(XunYouGameViewModel* entry,
                                           std::optional<XunYouGameViewModel::Area> areaBefore,
                                           std::optional<XunYouGameViewModel::Server> serverBefore);
    QCoro::Task<int> ShowRegionPickerAsync(XunYouGameViewModel* entry);
    bool HandleStartResult(const ApiRsp<int>& response);
    QCoro::Task<> GameLaunch(XunYouGameViewModel* entry);
    QCoro::Task<> ShowXunYouWindow(bool show);

    // Installation.
    QCoro::Task<> InstallAcceleratorCommandAsync();
    QCoro::Task<> InstallAccelerator();
    QCoro::Task<> UninstallAccelerator();

    // State.
    void SetXYAccelState(const Tessaly::XunYouAccelStateModel& model); // any thread
    void OnAcceleratorStateChanged(const std::optional<Tessaly::XunYouAccelStateModel>& state);
    static QString GetXunYouStateText(int state);
    void SetGameStatus(XunYouGameViewModel* entry, int areaId, int serverId);
    void SetConnecting(XunYouGameViewModel* entry);
    void RestoreGameStatus(XunYouGameViewModel* entry);
    void ClearCurrentGame();
    void StopSpeedTest();
    void UpdateAccelerationTimer();
    void UpdateAccelerationDuration();
    static QString FormatAccelerationDuration(std::int64_t ticks);
    QCoro::Task<> RefreshAllGames();
    // A speed result of the run that started at `mark` (any thread).
    void ApplySpeedResult(XunYouGameViewModel* entry, XunYouGameViewModel::Moment mark, int ping, float loss);

    bool IsDurationTimerActive() const { return durationTimer_.isActive(); }

    // The commands the pages bind.
    Q_INVOKABLE void gameAcceleratorCommand(QObject* entry);
    Q_INVOKABLE void acceleratorChangeAreaCommand(QObject* entry);
    Q_INVOKABLE void deleteMyGameCommand(QObject* entry);
    Q_INVOKABLE void gameLaunchCommand(QObject* entry);
    Q_INVOKABLE void showXunYouWindowCommand();
    Q_INVOKABLE void installAcceleratorCommand();
    Q_INVOKABLE void uninstallAcceleratorCommand();

signals:
    void loadingChanged();
    void catalogChanged();
    void myGamesChanged();
    void currentAcceleratorGameChanged();
    void accelerationDurationTextChanged();
    void dialogsChanged();
    void vipEndTimeChanged();

private:
    void SetCurrentAcceleratorGame(XunYouGameViewModel* entry);
    QCoro::Task<> LoadPictureAsync(QPointer<XunYouGameViewModel> entry);
    QCoro::Task<> ApplyReportedAreaAsync(QPointer<XunYouGameViewModel> entry, int areaId, int serverId);
    void ApplyReportedArea(XunYouGameViewModel* entry, int areaId, int serverId);
    void Toast(Veyra::Common::ToastIcon icon, const QString& text);
    void ReportFailure(const ApiRsp<void>& response);
    std::optional<Veyra::Common::DateTimeOffset> vipEndTime_;
    bool isVipActive_ = false;
    void Track(const QString& name, const QVariantMap& properties = {});
    bool IsBusyFor(XunYouGameViewModel* entry) const;
    void StartSpeedTest(XunYouGameViewModel* entry, int gameId, int areaId, int serverId);
    void SetLoadingCatalog(bool value);
    void SetLoadingGames(bool value);
    void Forget(QCoro::Task<> task);
    XunYouGameViewModel* Entry(QObject* object) const;

    Dependencies deps_;
    std::optional<std::vector<Tessaly::Models::XunYouGame>> allGames_;
    std::optional<std::vector<Tessaly::Models::XunYouGame>> hotGames_;
    bool isCatalogLoaded_ = false;
    bool isLoadingCatalog_ = false;
    bool catalogFailed_ = false;
    bool isLoadingGames_ = false;
    QList<XunYouGameViewModel*> myGames_;
    QHash<int, XunYouGameViewModel*> myGamesById_;
    QPointer<XunYouGameViewModel> current_;
    QPointer<XunYouGameViewModel> startingGame_;
    QMetaObject::Connection currentConnection_;
    bool isStartingAcceleration_ = false;
    bool isChangingArea_ = false;
    std::optional<int> ignoredStateGameId_;
    QString durationText_ = QStringLiteral("00:00:00");
    QTimer durationTimer_;
    QPointer<AcceleratorPathAskBoxViewModel> folderAsk_;
    QPointer<GameInfoPageViewModel> picker_;
    QPointer<InstallDialogViewModel> installDialog_;
    // The newest game-information request per game id, and the games whose pictures are asked for.
    QHash<int, quint64> gameInfoRequests_;
    quint64 lastGameInfoRequest_ = 0;
    QSet<int> pictureRequests_;
    Veyra::Common::LifetimeGuard alive_;
};

// Hands the back-end's state reports to the current game accelerator service.
class XunYouAccelStateToFrontendCallbackImpl final : public IXunYouAccelStateToFrontendCallback
{
public:
    void XunYouAccelStateToFrontendCallback(const Tessaly::XunYouAccelStateModel& model) override;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
