// SPDX-License-Identifier: GPL-3.0-or-later
// Process identity through /proc: the start time (field 22 of /proc/<pid>/stat) tells a process
// from a younger one that reuses its id.
#include "common/core/window-tools/NativeWindowRecords.h"

#include "common/base/system/ProcessStat.h"

#include <QFile>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Zentrix::Models {

std::shared_ptr<NativeWindowProcess> NativeWindowProcess::Open(std::uint32_t processId)
{
    const auto start = Veyra::Common::ReadProcessStartTicks(processId);
    if (!start)
        return nullptr;
    return std::make_shared<NativeWindowProcess>(processId, *start);
}

bool NativeWindowProcess::HasExited() const
{
    const auto start = Veyra::Common::ReadProcessStartTicks(processId_);
    return !start || *start != startTime_;
}

bool NativeWindowProcess::BelongsToCurrentUser() const
{
    struct stat st {
    };
    if (::stat(("/proc/" + std::to_string(processId_)).c_str(), &st) != 0)
        return false;
    return st.st_uid == ::getuid() && !HasExited();
}

QString NativeWindowProcess::ExecutablePath() const
{
    // A program file replaced while the program runs (an upgrade) still names the program.
    const auto path = Veyra::Common::ReadProcessExecutable(processId_);
    return path ? QFile::decodeName(QByteArray::fromStdString(*path)) : QString();
}

bool NativeWindowProcess::Kill() const
{
    if (!BelongsToCurrentUser() || processId_ == static_cast<std::uint32_t>(::getpid()))
        return false;
    return ::kill(static_cast<pid_t>(processId_), SIGKILL) == 0;
}

} // namespace Veyra::Zentrix::Models
