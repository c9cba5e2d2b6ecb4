// SPDX-License-Identifier: GPL-3.0-or-later
// The host's telemetry glue: the start step of OnStartup, the exit step and the crash hook.
// Telemetry runs only in a process started without arguments, with the analytics base address and
// the app secret configured in TelemetrySettings and while the user's switch SendUsageStatistics
// is on; otherwise nothing is created, stored or sent. The switch acts at once: off stops
// recording and drops the stored logs, on starts telemetry for the rest of the run.
//
// Threads: HoldEventsUntilInit, Init and RaiseApplicationExit on the UI thread; the crash hook on any thread.
#pragma once

#include "telemetry/TelemetryRuntime.h"

#include <memory>

namespace Veyra::Zentrix::Client {

class Startup;

class VisualStudioAppCenterSDK
{
public:
    VisualStudioAppCenterSDK() = delete;

    // Before the first page shows: when this run is to start telemetry, the events recorded until
    // Init has started it wait for it (they are dropped when it does not start after all).
    static void HoldEventsUntilInit(const Startup& startup);
    // Once per run, after the start-up toasts have been released.
    static void Init(Startup& startup);
    // Exit step: the telemetry's exit (its queued store work gets at most 5 s); the crash hook is
    // removed.
    static void RaiseApplicationExit();

    // The running telemetry, or null.
    static std::shared_ptr<Veyra::Telemetry::TelemetryRuntime> Runtime();
    // Tests only: the options of the next start (clocks, sources, the own thread).
    static void SetOptionsForTesting(std::optional<Veyra::Telemetry::TelemetryRuntime::Options> options);
};

} // namespace Veyra::Zentrix::Client
