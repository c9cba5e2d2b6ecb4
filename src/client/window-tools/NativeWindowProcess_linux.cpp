// SPDX-License-Identifier: GPL-3.0-or-later
// Process identity through /proc: the start time (field 22 of /proc/<pid>/stat) tells a process
// from a younger one that reuses its id.
#include "window-tools/NativeWindowRecords.h"

#include "system/File.h"

#include <QFileInfo>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::Zentrix::Models {

namespace {

std::optional<std::uint64_t> ReadStartTime(std::uint32_t processId)
{
    if (processId == 0)
        return std::nullopt;
    auto text = Veyra::Common::ReadRegularFile("/proc/" + std::to_string(processId) + "/stat");
    if (!text)
        return std::nullopt;
    // The command name (field 2) is in parentheses and may itself hold blanks and parentheses.
    const std::string& stat = text.Value();
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::size_t pos = close + 1;
    for (int field = 3; field < 22; ++field) {
        pos = stat.find(' ', pos + 1);
        if (pos == std::string::npos)
            return std::nullopt;
    }
    try {
        return std::stoull(stat.substr(pos + 1));
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

std::shared_ptr<NativeWindowProcess> NativeWindowProcess::Open(std::uint32_t processId)
{
    const auto start = ReadStartTime(processId);
    if (!start)
        return nullptr;
    return std::make_shared<NativeWindowProcess>(processId, *start);
}

bool NativeWindowProcess::HasExited() const
{
    const auto start = ReadStartTime(processId_);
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
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(processId_)).symLinkTarget();
}

bool NativeWindowProcess::Kill() const
{
    if (!BelongsToCurrentUser() || processId_ == static_cast<std::uint32_t>(::getpid()))
        return false;
    return ::kill(static_cast<pid_t>(processId_), SIGKILL) == 0;
}

} // namespace Veyra::Zentrix::Models
