// SPDX-License-Identifier: GPL-3.0-or-later
// The download-completion action performed through logind: sleep, hibernate and power off as
// the machine's power actions, lock and log out on this user's own session (never a sleep in
// their place). The connect service has already waited; this acts at once. Main thread.
#pragma once

#include "host/platform/DesktopOperations.h"
#include "steam-client/connect/SteamConnectService.h"

#include <qcoro/qcorotask.h>

namespace Veyra::Zentrix::Client {

// True when logind accepted.
QCoro::Task<bool> RunCompletionActionThroughLogind(DesktopOperations& operations, DownloadCompleteAction action);

} // namespace Veyra::Zentrix::Client
