// SPDX-License-Identifier: GPL-3.0-or-later
// IAcceleratorService over the partner library binding. The install folder of a start and the
// cache folder of an installation come from the settings and the plugin. State reports are
// stored as the last state and forwarded until Dispose; a failure on that path is logged and
// never reaches the library.
#pragma once

#include "plugins/accelerator/game-acceleration/services/IAcceleratorService.h"

#include <atomic>
#include <functional>

namespace Veyra::Zentrix::Plugins::Accelerator {

class BackendAcceleratorServiceImpl final : public IAcceleratorService
{
public:
    struct Options {
        QString CacheDirectory;
        // The front end; resolved at each report (none: the report is dropped with a log entry).
        std::function<std::shared_ptr<IXunYouAccelStateToFrontendCallback>()> Frontend;
        // The current install folder (GameAcceleratorSettings by default).
        std::function<QString()> InstallDirectory;
    };

    explicit BackendAcceleratorServiceImpl(Options options);
    ~BackendAcceleratorServiceImpl() override;

    void InitStateSubscribe() override;
    std::unique_ptr<InstallStream> XY_Install(const QString& directory) override;
    QCoro::Task<ApiRsp<bool>> XY_IsInstall() override;
    QCoro::Task<ApiRsp<int>> XY_Uninstall() override;
    QCoro::Task<ApiRsp<int>> XY_StartEx2(QString openId, QString nickname, int gameId, int areaId, int serverId,
                                         std::optional<QString> areaName, std::optional<QString> serverName) override;
    QCoro::Task<ApiRsp<int>> XY_StartAccel(int gameId, int areaId, int serverId, std::optional<QString> areaName,
                                           std::optional<QString> serverName) override;
    QCoro::Task<ApiRsp<Tessaly::XunYouAccelStateModel>> XY_GetAccelStateEx() override;
    QCoro::Task<ApiRsp<int>> XY_StopAccel() override;
    QCoro::Task<ApiRsp<int>> XY_IsRunning() override;
    QCoro::Task<ApiRsp<int>> XY_StartGame() override;
    QCoro::Task<ApiRsp<int>> XY_ShowWinodw(bool show) override;

    // The state callback (library thread): stores the state, builds the model, forwards it.
    int XunYouAccelStateCallback(int status);
    Tessaly::XunYouAccelStateModel GetXunYouAccelStateModel(int state);
    void Dispose();

private:
    // What the state callback uses. The library keeps the callback after this service is gone
    // (and may be running it on its thread while the service is destroyed), so the callback
    // holds this part and never the service itself.
    struct StatePath {
        std::atomic<bool> Disposed{false};
        std::atomic<int> LastState{0};
        std::function<std::shared_ptr<IXunYouAccelStateToFrontendCallback>()> Frontend;
    };
    static int HandleState(StatePath& path, int status);
    static Tessaly::XunYouAccelStateModel StateModel(int state);

    Options options_;
    std::shared_ptr<StatePath> state_ = std::make_shared<StatePath>();
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
