// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/ProcessExtensions.h"

#include <QProcess>

namespace Veyra::Common {

bool ProcessExtensions::TryWaitForExit(QProcess* process, int milliseconds)
{
    try {
        if (process == nullptr) {
            return false;
        }
        if (process->state() == QProcess::NotRunning) {
            return process->error() != QProcess::FailedToStart;
        }
        return process->waitForFinished(milliseconds);
    } catch (...) {
        return false;
    }
}

std::optional<ProcessModule> ProcessExtensions::TryGetMainModule(QProcess* process)
{
    try {
        if (process == nullptr || process->state() == QProcess::NotRunning) {
            return std::nullopt;
        }
        return TryGetMainModule(process->processId());
    } catch (...) {
        return std::nullopt;
    }
}

bool ProcessExtensions::KillEntireProcessTree(QProcess* process)
{
    try {
        if (process == nullptr || process->state() == QProcess::NotRunning) {
            return false;
        }
        return KillEntireProcessTree(process->processId());
    } catch (...) {
        return false;
    }
}

} // namespace Veyra::Common
