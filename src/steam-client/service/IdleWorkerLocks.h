// SPDX-License-Identifier: GPL-3.0-or-later
// The idle workers' locks (one file per app in the private runtime folder, held by the worker
// that idles the app) and the workers an earlier run of this program left behind: when a run is
// killed or crashes, its idle children go on idling (the account stays "in game") and each one's
// lock refuses the next run's child for the same app. Such a worker is known by its lock alone,
// never by its name: the lock's holder must run this program's executable as this user, with the
// idle command line of that app, and must not be the child of a running copy of this program
// (that run owns it). Any thread; the ends block the calling thread.
#pragma once

#include "common/base/system/ProcessIdentity.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::SteamClient {

// The lock file that stands for the app: "lumora-idle-app-<id>.lock" in the private runtime
// folder; none when there is no such folder.
std::optional<std::string> IdleLockPath(std::int32_t appId);

struct LeftOverIdleWorker {
    std::int32_t AppId = 0;
    Veyra::Common::ProcessIdentity Process;
};

// The worker an earlier run left idling the app, if its lock is held by one. `program` is the
// program's executable (its real path); empty: the one this process runs.
std::optional<LeftOverIdleWorker> FindLeftOverIdleWorker(std::int32_t appId, const std::string& program = {});
// Every app's left-over worker (the locks in the runtime folder, in no set order).
std::vector<LeftOverIdleWorker> FindLeftOverIdleWorkers(const std::string& program = {});
// The idle workers this process started (its own children) that hold their apps' locks.
std::vector<LeftOverIdleWorker> FindOwnIdleWorkers();
// Whether any process holds the app's lock.
bool IsIdleLockHeld(std::int32_t appId);

// Ends the workers together: SIGTERM to each that still is the process found (so it gives the
// Steam user back), one shared grace, then SIGKILL to those left. The number that ended.
int EndIdleWorkers(const std::vector<LeftOverIdleWorker>& workers, std::chrono::milliseconds grace);

} // namespace Veyra::SteamClient
