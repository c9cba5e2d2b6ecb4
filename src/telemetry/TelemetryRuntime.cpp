// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryRuntime.h"

#include "telemetry/AppCenterLog.h"
#include "telemetry/TelemetryPreferences.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QThread>

namespace Veyra::Telemetry {

std::shared_ptr<TelemetryRuntime> TelemetryRuntime::Start(TelemetryConfiguration configuration, QString dataRoot,
                                                          Options options, bool startedWithoutArguments,
                                                          bool userEnabled)
{
    if (!configuration.IsComplete() || !startedWithoutArguments || !userEnabled || !options.SecureStorage ||
        dataRoot.isEmpty())
        return nullptr;

    std::shared_ptr<TelemetryRuntime> runtime(new TelemetryRuntime());
    runtime->utils_ = std::make_shared<UtilsImpl>(options.SecureStorage);
    // The host hands its unhandled failures to the bridge; the store then gets its queued work
    // done before the process may end.
    runtime->utils_->SetUnhandledExceptionCallback(
        [raw = runtime.get()](const std::exception_ptr& exception) { raw->OnUnhandledException(exception); });
    if (options.OwnThread) {
        runtime->thread_ = std::make_unique<QThread>();
        runtime->thread_->setObjectName(QStringLiteral("Telemetry"));
        runtime->context_ = std::make_unique<QObject>();
        runtime->context_->moveToThread(runtime->thread_.get());
        runtime->thread_->start();
    }

    AppCenter::Dependencies dependencies = std::move(options.Core);
    dependencies.DataRoot = std::move(dataRoot);
    dependencies.BaseAddress = configuration.BaseAddress.trimmed();
    const std::string secret = configuration.AppSecret.trimmed().toStdString();
    TelemetryRuntime* raw = runtime.get();
    auto utils = runtime->utils_;
    // What is recorded before the core is ready on its thread goes out once it is.
    Analytics::SetStartPending(true);
    runtime->RunOnCoreThread(
        [raw, utils, secret, dependencies = std::move(dependencies)]() mutable {
            try {
                AppCenter::SetApplicationSettingsFactory(utils);
                // The user's switch is the program's setting; the preference follows it.
                const QString key = QString::fromLatin1(TelemetryPreferences::EnabledKey);
                if (!utils->GetValue(key, true))
                    utils->SetValue(key, true);
                raw->core_ = std::make_unique<AppCenter>(std::move(dependencies));
                raw->core_->PlatformStart(secret, {&Analytics::Instance()});
                raw->running_ = raw->core_.get();
            } catch (const std::exception& e) {
                // The secure storage failed: telemetry stays off for the run.
                AppCenterLog::Error(AppCenterLog::Tag, std::string("Failed to start telemetry: ") + e.what());
            }
            Analytics::SetStartPending(false);
        },
        /*wait=*/false);
    return runtime;
}

TelemetryRuntime::~TelemetryRuntime()
{
    OnApplicationExit();
}

void TelemetryRuntime::RunOnCoreThread(std::function<void()> work, bool wait)
{
    if (!thread_ || QThread::currentThread() == thread_.get()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context_.get(), std::move(work),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void TelemetryRuntime::SetEnabled(bool enabled)
{
    if (exited_)
        return;
    RunOnCoreThread(
        [this, enabled] {
            if (!core_)
                return;
            try {
                core_->SetEnabled(enabled);
            } catch (const std::exception& e) {
                AppCenterLog::Error(AppCenterLog::Tag, std::string("Failed to switch telemetry: ") + e.what());
            }
        },
        /*wait=*/false);
}

void TelemetryRuntime::OnUnhandledException(const std::exception_ptr& exception, std::chrono::milliseconds timeout)
{
    static_cast<void>(exception);
    if (AppCenter* core = running_.load())
        core->OnUnhandledExceptionOccurred(timeout);
}

void TelemetryRuntime::OnApplicationExit()
{
    if (exited_)
        return;
    exited_ = true;
    if (utils_) {
        utils_->SetUnhandledExceptionCallback(nullptr);
        utils_->RaiseApplicationExit();
    }
    // The core's objects belong to its thread: they are shut down and freed there.
    RunOnCoreThread(
        [this] {
            running_ = nullptr;
            if (core_) {
                core_->Shutdown();
                // Lets the work that was running end (its waits are over, its calls cancelled).
                QDeadlineTimer deadline(std::chrono::seconds(1));
                while (!core_->IsIdle() && !deadline.hasExpired())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
            core_.reset();
        },
        /*wait=*/true);
    if (thread_) {
        thread_->quit();
        thread_->wait();
        context_.reset();
    }
}

} // namespace Veyra::Telemetry
