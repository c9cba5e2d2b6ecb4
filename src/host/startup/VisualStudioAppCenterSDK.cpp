// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/startup/VisualStudioAppCenterSDK.h"

#include "host/startup/Startup.h"

#include "host/settings/TelemetrySettings.h"
#include "telemetry/Analytics.h"
#include "telemetry/ApplicationLifecycleHelperDesktop.h"

#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/repositories/ISecureStorage.h"

#include <mutex>

namespace Veyra::Zentrix::Client {

using Veyra::Telemetry::TelemetryRuntime;

namespace {

struct Glue {
    std::mutex Mutex;
    std::shared_ptr<TelemetryRuntime> Runtime;
    std::shared_ptr<Veyra::Common::IDisposable> SwitchSubscription;
    std::optional<TelemetryRuntime::Options> TestOptions;
    bool StartedWithoutArguments = false;
    bool Exited = false;
};

Glue& TheGlue()
{
    static Glue glue;
    return glue;
}

QString Trimmed(const std::optional<QString>& text)
{
    return text ? text->trimmed() : QString();
}

// Starts the runtime when everything it needs is there; the glue's lock is held.
void StartLocked(Glue& glue)
{
    if (glue.Runtime || glue.Exited) {
        return;
    }
    Veyra::Telemetry::TelemetryConfiguration configuration{Trimmed(TelemetrySettings::AnalyticsBaseAddress().Value()),
                                                           Trimmed(TelemetrySettings::AppSecret().Value())};
    if (!configuration.IsComplete()) {
        return;
    }
    const auto storage = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::ISecureStorage>();
    if (!storage) {
        return;
    }
    TelemetryRuntime::Options options = glue.TestOptions ? *glue.TestOptions : TelemetryRuntime::Options{};
    options.SecureStorage = storage;
    glue.Runtime =
        TelemetryRuntime::Start(std::move(configuration), Veyra::Common::IOPath::AppDataDirectory(), std::move(options),
                                glue.StartedWithoutArguments, TelemetrySettings::SendUsageStatistics().Value());
    if (!glue.Runtime) {
        return;
    }
    // Sessions pause while every window is minimised; the watch ends with the telemetry.
    if (Veyra::Telemetry::ApplicationLifecycleHelperDesktop::Install()) {
        glue.Runtime->Utils()->SubscribeApplicationExit(
            [] { Veyra::Telemetry::ApplicationLifecycleHelperDesktop::Uninstall(); });
    }
    std::weak_ptr<TelemetryRuntime> weak = glue.Runtime;
    Startup::GlobalExceptionHandler::CrashHook = [weak](const std::exception_ptr& exception) {
        if (const auto runtime = weak.lock()) {
            runtime->Utils()->InvokeUnhandledException(exception);
        }
    };
    Veyra::Common::Log::Info(QStringLiteral("Telemetry"), QStringLiteral("Telemetry started."));
}

} // namespace

void VisualStudioAppCenterSDK::HoldEventsUntilInit(const Startup& startup)
{
    Glue& glue = TheGlue();
    std::lock_guard lock(glue.Mutex);
    if (glue.SwitchSubscription || glue.Exited || glue.Runtime || !startup.StartedWithoutArguments ||
        !TelemetrySettings::SendUsageStatistics().Value()) {
        return;
    }
    const Veyra::Telemetry::TelemetryConfiguration configuration{
        Trimmed(TelemetrySettings::AnalyticsBaseAddress().Value()), Trimmed(TelemetrySettings::AppSecret().Value())};
    if (configuration.IsComplete()) {
        Veyra::Telemetry::Analytics::SetStartPending(true);
    }
}

void VisualStudioAppCenterSDK::Init(Startup& startup)
{
    Glue& glue = TheGlue();
    std::lock_guard lock(glue.Mutex);
    if (glue.SwitchSubscription || glue.Exited) {
        return;
    }
    glue.StartedWithoutArguments = startup.StartedWithoutArguments;
    if (!glue.StartedWithoutArguments || Trimmed(TelemetrySettings::AppSecret().Value()).isEmpty()) {
        Veyra::Telemetry::Analytics::SetStartPending(false);
        return;
    }
    StartLocked(glue);
    if (!glue.Runtime) {
        // Nothing is to go out in this run: the held events are dropped.
        Veyra::Telemetry::Analytics::SetStartPending(false);
    }
    glue.SwitchSubscription = TelemetrySettings::SendUsageStatistics().Subscribe([](const bool& enabled) {
        Glue& glue = TheGlue();
        std::lock_guard lock(glue.Mutex);
        if (glue.Runtime) {
            glue.Runtime->SetEnabled(enabled);
        } else if (enabled) {
            StartLocked(glue);
        }
    });
}

void VisualStudioAppCenterSDK::RaiseApplicationExit()
{
    std::shared_ptr<TelemetryRuntime> runtime;
    std::shared_ptr<Veyra::Common::IDisposable> subscription;
    {
        Glue& glue = TheGlue();
        std::lock_guard lock(glue.Mutex);
        glue.Exited = true;
        // Events still held for a start that did not come go nowhere.
        Veyra::Telemetry::Analytics::SetStartPending(false);
        runtime = std::move(glue.Runtime);
        subscription = std::move(glue.SwitchSubscription);
        glue.Runtime.reset();
        glue.SwitchSubscription.reset();
    }
    if (subscription) {
        subscription->Dispose();
    }
    if (!runtime) {
        return;
    }
    Startup::GlobalExceptionHandler::CrashHook = nullptr;
    runtime->OnApplicationExit();
}

std::shared_ptr<TelemetryRuntime> VisualStudioAppCenterSDK::Runtime()
{
    Glue& glue = TheGlue();
    std::lock_guard lock(glue.Mutex);
    return glue.Runtime;
}

void VisualStudioAppCenterSDK::SetOptionsForTesting(std::optional<TelemetryRuntime::Options> options)
{
    Glue& glue = TheGlue();
    std::lock_guard lock(glue.Mutex);
    glue.TestOptions = std::move(options);
    glue.Exited = false;
}

} // namespace Veyra::Zentrix::Client
