// SPDX-License-Identifier: GPL-3.0-or-later
// The host's logging set-up, shared by every process role: the logger factory that Log and the
// service container hand out, and the daily file target behind it.
//
// The factory exists from the process's first line (InstallFactory) so that nothing logged
// before the log folder is known can bind Log to a factory that writes nothing; entries written
// before Configure are dropped.
#pragma once

#include "common/core/common/ILogger.h"

#include <QString>

#include <memory>

namespace Veyra::Zentrix::Client {

class HostLogging
{
public:
    HostLogging() = delete;

    // The process's logger factory (never null); makes it Log's factory source on first call.
    static std::shared_ptr<Veyra::Common::ILoggerFactory> InstallFactory();

    // Creates the log folder when missing and routes every logger, from the host's minimum level
    // up, to the daily file "trail-all-<date>.log" there. The framework's own failures go to
    // "internal-trail.txt" in that folder. A later call replaces the target. Throws IOException
    // when the folder cannot be created.
    static void Configure(const QString& logFolder,
                          Veyra::Common::LogLevel minimumLevel = Veyra::Common::LogLevel::Error);

    // The global threshold: entries below it are dropped before any target sees them (the
    // targets keep their own minimum). Error until changed. Any thread.
    static void SetGlobalThreshold(Veyra::Common::LogLevel level) noexcept;
    static Veyra::Common::LogLevel GlobalThreshold() noexcept;

    // Flushes and closes the files; later entries are dropped until Configure runs again.
    static void Shutdown();

    // The log folder of the current configuration; empty before Configure.
    static QString LogFolder();
};

} // namespace Veyra::Zentrix::Client
