// SPDX-License-Identifier: GPL-3.0-or-later
// The headless idle of one Steam app (a per-app child without a window): binds to the running
// Steam client for that app and runs until shut down. The Steam integration installs the worker;
// the host only starts it, before any settings, logging or UI exist.
#pragma once

#include <functional>

namespace Veyra::Zentrix::Client {

class HeadlessSteamIdleWorker
{
public:
    HeadlessSteamIdleWorker() = delete;

    // Idles the app and returns the process's exit code. Fails with NotSupportedException when
    // no worker is installed.
    static int Run(int appId);

    // Installs the worker (an empty function removes it). Set before the entry point runs.
    using Worker = std::function<int(int appId)>;
    static void SetWorker(Worker worker);
};

} // namespace Veyra::Zentrix::Client
