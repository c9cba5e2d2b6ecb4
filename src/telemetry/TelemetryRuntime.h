// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry for one run of the UI main process, as the host starts and ends it. It runs only with
// a configured base address and a non-blank app secret, when the process was started without
// arguments and while the user has not switched it off; otherwise nothing is created, stored or
// sent for the run. The core and its channels live on a thread of their own, so no telemetry work
// runs on the caller's (UI) thread. Callers never see a telemetry failure.
#pragma once

#include "telemetry/AppCenter.h"
#include "telemetry/ApplicationSettings.h"

#include "common/core/repositories/ISecureStorage.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace Veyra::Telemetry {

struct TelemetryConfiguration {
    // The analytics base address of the web service, without the logs path.
    QString BaseAddress;
    QString AppSecret;

    bool IsComplete() const { return !BaseAddress.trimmed().isEmpty() && !AppSecret.trimmed().isEmpty(); }
};

class TelemetryRuntime
{
public:
    struct Options {
        std::shared_ptr<Veyra::Common::ISecureStorage> SecureStorage;
        // Sources and clocks of the core; DataRoot and BaseAddress are filled from the start.
        AppCenter::Dependencies Core;
        // False runs the core on the thread that calls Start (tests drive its event loop).
        bool OwnThread = true;
    };

    // Null when telemetry is not to run (see the class comment).
    static std::shared_ptr<TelemetryRuntime> Start(TelemetryConfiguration configuration, QString dataRoot,
                                                   Options options, bool startedWithoutArguments, bool userEnabled);
    ~TelemetryRuntime();
    TelemetryRuntime(const TelemetryRuntime&) = delete;
    TelemetryRuntime& operator=(const TelemetryRuntime&) = delete;

    // Any thread; returns at once. Off drops the stored logs and stops recording.
    void SetEnabled(bool enabled);
    // Waits at most `timeout` for the store's queued work (the bridge's unhandled-failure callback
    // calls it). Any thread.
    void OnUnhandledException(const std::exception_ptr& exception,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The exit step: raises the bridge's exit, waits for the store, stops the thread. Once.
    // Utils() is the bridge: the host invokes its unhandled-failure callback from its crash hook.
    void OnApplicationExit();

    // The core once it has started (on the core thread); for tests that run it on their own.
    AppCenter* Core() noexcept { return running_.load(); }
    const std::shared_ptr<UtilsImpl>& Utils() const noexcept { return utils_; }

private:
    TelemetryRuntime() = default;
    void RunOnCoreThread(std::function<void()> work, bool wait);

    std::shared_ptr<UtilsImpl> utils_;
    std::unique_ptr<AppCenter> core_; // core thread only
    std::atomic<AppCenter*> running_{nullptr};
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> context_;
    bool exited_ = false;
};

} // namespace Veyra::Telemetry
