// SPDX-License-Identifier: GPL-3.0-or-later
// Failure-tolerant helpers over running processes.
#pragma once

#include <QString>

#include <optional>

class QProcess;

namespace Veyra::Common {

// The executable image of a running process. Linux executables carry no
// version resource, so FileVersion is empty unless a platform supplies one.
struct ProcessModule {
    QString FileName; // full path of the executable
    QString ModuleName; // its file name
    QString FileVersion;
};

class ProcessExtensions
{
public:
    ProcessExtensions() = delete;

    // True when the process has exited within the time (or had already
    // exited); false on time-out, for a process that never started, and on
    // any failure. Blocks the calling thread, which must own the QProcess.
    static bool TryWaitForExit(QProcess* process, int milliseconds);

    // The main module of the running process, or nothing when it cannot be
    // read (not running, gone, access denied).
    static std::optional<ProcessModule> TryGetMainModule(QProcess* process);
    static std::optional<ProcessModule> TryGetMainModule(qint64 processId);

    // Kills the process and every process descended from it. Descendants are
    // found before anything is killed (and stopped while the tree is walked),
    // so none escapes by being re-parented. Returns false when the process
    // was not running or could not be killed. Never throws.
    static bool KillEntireProcessTree(QProcess* process);
    static bool KillEntireProcessTree(qint64 processId);
};

} // namespace Veyra::Common
