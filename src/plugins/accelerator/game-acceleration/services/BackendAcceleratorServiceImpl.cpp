// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/services/BackendAcceleratorServiceImpl.h"

#include "plugins/accelerator/game-acceleration/services/GameAcceleratorSettings.h"

#include "common/core/common/Log.h"

#include <QMetaObject>
#include <QPointer>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// Turns the partner library's calls into coroutine answers, an install stream and forwarded state
// reports. Each XY_ method first asks IsSupported and gives a fixed fallback, an empty answer or
// an empty stream where the library can't run. Reports take another path: InitStateSubscribe
// registers a callback that shares state_ with the service, HandleState stores the value and
// passes a model to the front end, and XY_GetAccelStateEx later rebuilds a model from the stored
// value. Dispose stops the forwarding but not the storing.
const QString BackendTag = QStringLiteral("BackendAcceleratorServiceImpl");

template <class T>
ApiRsp<T> Ok(T content)
{
    return ApiRsp<T>(typename ApiRsp<T>::ContentType(std::move(content)));
}

// Rethrows to get the exception's type back, so the pointer must not be null. The text of a
// std::exception is read as UTF-8.
QString FailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

} // namespace

BackendAcceleratorServiceImpl::BackendAcceleratorServiceImpl(Options options) : options_(std::move(options))
{
    // The default reads the setting on each call, so a folder changed after construction is used
    // by the next XY_StartEx2.
    if (!options_.InstallDirectory) {
        options_.InstallDirectory = [] {
            return GameAcceleratorSettings::ZentraAcceleratorDirPath().Value().value_or(QString());
        };
    }
    // The callback can outlive options_, so it needs its own copy of the resolver.
    state_->Frontend = options_.Frontend;
}

BackendAcceleratorServiceImpl::~BackendAcceleratorServiceImpl()
{
    Dispose();
}

void BackendAcceleratorServiceImpl::Dispose()
{
    state_->Disposed.store(true);
}

void BackendAcceleratorServiceImpl::InitStateSubscribe()
{
    if (!Tessaly::XunYouSDK::IsSupported()) {
        return;
    }
    // A failed registration is only logged; the caller gets no sign that reports won't arrive.
    try {
        // The slot keeps the callback for the rest of the process; it holds only the state path.
        Tessaly::XunYouSDK::Status([path = state_](int status) { return HandleState(*path, status); });
    } catch (...) {
        Veyra::Common::Log::Error(BackendTag, std::current_exception(), QStringLiteral("GetAccelStateEx2 fail."));
    }
}

int BackendAcceleratorServiceImpl::XunYouAccelStateCallback(int status)
{
    return HandleState(*state_, status);
}

int BackendAcceleratorServiceImpl::HandleState(StatePath& path, int status)
{
    // Stored before the disposed check and before forwarding, so the last state stays current even
    // when the report goes no further.
    path.LastState.store(status);
    if (path.Disposed.load()) {
        return 0; // stored, no longer forwarded
    }
    try {
        Tessaly::XunYouAccelStateModel model;
        // These three states get a model filled by a query to the library. Any other status, such
        // as 200, travels with only State set.
        if (status == 401 || status == 402 || status == 403) {
            model = StateModel(status);
        } else {
            model.State = status;
        }
        // An unset resolver and a null front end both end in the throw below, which the handler
        // turns into a log entry.
        auto frontend = path.Frontend ? path.Frontend() : nullptr;
        if (!frontend) {
            throw std::runtime_error("No receiver of acceleration states is registered.");
        }
        // Checked again because Dispose may run on another thread while the model is built and the
        // front end resolved.
        if (!path.Disposed.load()) {
            frontend->XunYouAccelStateToFrontendCallback(model);
        }
    } catch (...) {
        Veyra::Common::Log::Error(BackendTag, std::current_exception(),
                                  QStringLiteral("XunYouAccelStateToFrontendCallback fail."));
    }
    return 0;
}

Tessaly::XunYouAccelStateModel BackendAcceleratorServiceImpl::GetXunYouAccelStateModel(int state)
{
    return StateModel(state);
}

Tessaly::XunYouAccelStateModel BackendAcceleratorServiceImpl::StateModel(int state)
{
    Tessaly::XunYouAccelStateModel model;
    model.State = state;
    const int result = Tessaly::XunYouSDK::AccelStateEx(model.GameId, model.AreaId, model.ServerId);
    model.AccelState = static_cast<Tessaly::XunYouAccelStateEx>(result);
    return model;
}

// Returns at once and reports through queued calls, so the caller can connect to the signals
// before control goes back to the event loop. That loop must run on the calling thread for the
// stream to deliver anything.
std::unique_ptr<InstallStream> BackendAcceleratorServiceImpl::XY_Install(const QString& directory)
{
    auto stream = std::make_unique<InstallStream>();
    QPointer<InstallStream> target(stream.get());
    // Sets ended_ before emitting, so ended goes out once even if a slot leads back here or
    // several paths finish the stream.
    const auto end = [target] {
        if (target && !target->ended_) {
            target->ended_ = true;
            emit target->ended();
        }
    };
    if (!Tessaly::XunYouSDK::IsSupported()) {
        // Unsupported: the stream ends without an item, queued so that the caller has time to
        // connect.
        QMetaObject::invokeMethod(stream.get(), end, Qt::QueuedConnection);
        return stream;
    }
    // The library's values arrive on its thread; each is queued to the stream's thread in order.
    // After the first value above 100 the stream is complete and later values are dropped.
    // The relay lives on the stream's thread as long as the library may call back (the install
    // slot keeps the callback); the stream itself may be gone by then.
    auto completed = std::make_shared<std::atomic<bool>>(false);
    // The last reference may be dropped on the library's thread, and a QObject has to be deleted
    // on its own thread, hence deleteLater.
    std::shared_ptr<QObject> relay(new QObject(), [](QObject* o) { o->deleteLater(); });
    QObject* raw = relay.get();
    try {
        const int result = Tessaly::XunYouSDK::InstallEx(
            [target, completed, relay, raw, end](int value) {
                if (completed->load()) {
                    return 0;
                }
                // 100 is still an ordinary value: 99, 100, 101, 102 gives three items and then the
                // end, with 102 dropped.
                const bool last = value > 100;
                if (last) {
                    completed->store(true);
                }
                QMetaObject::invokeMethod(
                    raw,
                    [target, value, last, end] {
                        // Looked at again on delivery, because the stream may have been deleted or
                        // ended after this value was queued.
                        if (!target || target->ended_) {
                            return;
                        }
                        emit target->item(value);
                        if (last) {
                            end();
                        }
                    },
                    Qt::QueuedConnection);
                return 0;
            },
            options_.CacheDirectory, directory);
        // 101 leaves the stream open for the callback's values. Another result, say 300, becomes
        // an item itself and ends the stream, and completed shuts out later callbacks.
        if (result != 101) {
            completed->store(true);
            QMetaObject::invokeMethod(
                stream.get(),
                [target, result, end] {
                    if (target && !target->ended_) {
                        emit target->item(result);
                    }
                    end();
                },
                Qt::QueuedConnection);
        }
    } catch (...) {
        // A throw doesn't reach the caller, who still gets the stream; it emits failed with the
        // text and then ended.
        completed->store(true);
        const QString message = FailureText(std::current_exception());
        QMetaObject::invokeMethod(
            stream.get(),
            [target, message, end] {
                if (target && !target->ended_) {
                    emit target->failed(message);
                }
                end();
            },
            Qt::QueuedConnection);
    }
    return stream;
}

QCoro::Task<ApiRsp<bool>> BackendAcceleratorServiceImpl::XY_IsInstall()
{
    co_return Ok(Tessaly::XunYouSDK::IsSupported() ? Tessaly::XunYouSDK::IsInstall() : false);
}

QCoro::Task<ApiRsp<int>> BackendAcceleratorServiceImpl::XY_Uninstall()
{
    co_return Ok(Tessaly::XunYouSDK::IsSupported() ? Tessaly::XunYouSDK::Uninstall() : 0);
}

QCoro::Task<ApiRsp<int>> BackendAcceleratorServiceImpl::XY_StartEx2(QString openId, QString nickname, int gameId,
                                                                    int areaId, int serverId,
                                                                    std::optional<QString> areaName,
                                                                    std::optional<QString> serverName)
{
    if (!Tessaly::XunYouSDK::IsSupported()) {
        co_return Ok(0);
    }
    // The folder is resolved here, at the moment of the start.
    co_return Ok(Tessaly::XunYouSDK::StartEx2(openId, nickname, 0, gameId, areaId, serverId, {},
                                              options_.InstallDirectory(), areaName, serverName));
}

QCoro::Task<ApiRsp<int>> BackendAcceleratorServiceImpl::XY_StartAccel(int gameId, int areaId, int serverId,
                                                                      std::optional<QString> areaName,
                                                                      std::optional<QString> serverName)
{
    if (!Tessaly::XunYouSDK::IsSupported()) {
        co_return Ok(0);
    }
    const int sent = Tessaly::XunYouSDK::StartAccel(gameId, areaId, areaName, serverId, serverName);
    // The raw result isn't passed on: -1 becomes 300 and everything else, 0 included, becomes 101.
    co_return Ok(sent == -1 ? 300 : 101);
}

QCoro::Task<ApiRsp<Tessaly::XunYouAccelStateModel>> BackendAcceleratorServiceImpl::XY_GetAccelStateEx()
{
    if (!Tessaly::XunYouSDK::IsSupported()) {
        // An answer without content keeps "not supported" apart from a real model whose State is
        // 0.
        co_return ApiRsp<Tessaly::XunYouAccelStateModel>(std::optional<Tessaly::XunYouAccelStateModel>());
    }
    // The stored state is 0 until the first report; the rest of the model is queried anew on each
    // call.
    co_return Ok(StateModel(state_->LastState.load()));
}

QCoro::Task<ApiRsp<int>> BackendAcceleratorServiceImpl::XY_StopAccel()
{
    co_return Ok(Tessaly::XunYouSDK::IsSupported() ? Tessaly::XunYouSDK::StopAccel() : 0);
}

QCoro::Task<ApiRsp<int>> BackendAcceleratorServiceImpl::XY_IsRunning()
{
    co_return Ok(Tessaly::XunYouSDK::IsSupported() ? Tessaly::XunYouSDK::IsRunning() : -1);
}

QCoro::Task<ApiRsp<int>> BackendAcceleratorServiceImpl::XY_StartGame()
{
    co_return Ok(Tessaly::XunYouSDK::IsSupported() ? Tessaly::XunYouSDK::StartGame() : -1);
}

QCoro::Task<ApiRsp<int>> BackendAcceleratorServiceImpl::XY_ShowWinodw(bool show)
{
    if (Tessaly::XunYouSDK::IsSupported()) {
        Tessaly::XunYouSDK::Show(show ? 1 : 0);
    }
    // The answer is 0 whether or not a window call was made.
    co_return Ok(0);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
