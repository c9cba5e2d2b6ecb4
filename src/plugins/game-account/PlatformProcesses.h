// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and ending a launcher's programs. A process belongs to a launcher only when its
// executable lies inside the launcher's folder: the kernel's link to the executable, or, for a
// Windows program under Wine, its first argument (the Windows path, mapped through the prefix).
// A matching name alone never selects a process, and only processes of the current user are
// considered. Ending is SIGTERM, a bounded wait, then SIGKILL and a second bounded wait.
#pragma once

#include "plugins/game-account/PlatformPaths.h"

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameAccount {

// The processes of the current user whose executable lies inside `launcherFolder` and whose file
// name, without a trailing ".exe", equals one of `names` (ignoring case). Empty `names` or an
// empty folder finds nothing.
std::vector<pid_t> FindLauncherProcesses(const std::string& launcherFolder, const std::vector<std::string>& names,
                                         const PathContext& paths);

struct EndReport {
    std::vector<pid_t> Ended; // ended after SIGTERM
    std::vector<pid_t> Killed; // still running after the time-out, ended by SIGKILL
    std::vector<pid_t> StillAlive; // could not be ended (no permission, or still there after SIGKILL)
    bool Ok() const { return StillAlive.empty(); }
};

// Asks each process to end, waits up to `timeout` for all of them, kills the rest and waits up to
// `timeout` again. Processes that have already gone count as ended.
EndReport EndProcesses(const std::vector<pid_t>& pids, std::chrono::milliseconds timeout);

} // namespace Veyra::Zentrix::Plugins::GameAccount
