// SPDX-License-Identifier: GPL-3.0-or-later
// The back-end of game acceleration: checks, installs and removes the partner client, starts and
// stops acceleration, queries its state, starts the game and shows the partner's window, each
// through the partner library. Every answer is a success envelope (code 200) whose content is
// the partner's result; a failed partner call (library or export missing) is a failed task.
// The partner's state reports are handed to the front end (IXunYouAccelStateToFrontendCallback)
// on the library's thread.
#pragma once

#include "plugins/accelerator/game-acceleration/sdk/XunYouSDK.h"

#include "web-service/models/ApiRsp.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace Veyra::Zentrix::Plugins::Accelerator {

template <class T>
using ApiRsp = Veyra::Zentrix::WebService::ApiRsp<T>;

// Receives the partner's acceleration states; any thread.
class IXunYouAccelStateToFrontendCallback
{
public:
    virtual ~IXunYouAccelStateToFrontendCallback() = default;
    virtual void XunYouAccelStateToFrontendCallback(const Tessaly::XunYouAccelStateModel& model) = 0;
};

// The progress of one installation, in order, on the thread the stream was made on: each value
// the partner reports (percentages, then a final code above 100) and then ended(). A refused
// installation gives its one code and ends; a failure ends with failed(message).
class InstallStream : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool IsEnded() const noexcept { return ended_; }

signals:
    void item(int code);
    void failed(const QString& message);
    void ended();

private:
    friend class BackendAcceleratorServiceImpl;
    bool ended_ = false;
};

class IAcceleratorService
{
public:
    virtual ~IAcceleratorService() = default;

    virtual void InitStateSubscribe() = 0;
    // Starts the installation into the folder; the stream is owned by the caller.
    virtual std::unique_ptr<InstallStream> XY_Install(const QString& directory) = 0;
    virtual QCoro::Task<ApiRsp<bool>> XY_IsInstall() = 0;
    virtual QCoro::Task<ApiRsp<int>> XY_Uninstall() = 0;
    virtual QCoro::Task<ApiRsp<int>> XY_StartEx2(QString openId, QString nickname, int gameId, int areaId, int serverId,
                                                 std::optional<QString> areaName,
                                                 std::optional<QString> serverName) = 0;
    // 101 when the running partner client took the request, 300 when it could not be sent.
    virtual QCoro::Task<ApiRsp<int>> XY_StartAccel(int gameId, int areaId, int serverId,
                                                   std::optional<QString> areaName,
                                                   std::optional<QString> serverName) = 0;
    virtual QCoro::Task<ApiRsp<Tessaly::XunYouAccelStateModel>> XY_GetAccelStateEx() = 0;
    virtual QCoro::Task<ApiRsp<int>> XY_StopAccel() = 0;
    virtual QCoro::Task<ApiRsp<int>> XY_IsRunning() = 0;
    virtual QCoro::Task<ApiRsp<int>> XY_StartGame() = 0;
    virtual QCoro::Task<ApiRsp<int>> XY_ShowWinodw(bool show) = 0;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
