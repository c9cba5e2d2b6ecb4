// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/CompletionAction.h"

namespace Veyra::Zentrix::Client {

// Maps the completion action to one DesktopOperations call and returns its awaited result
// unchanged, so the caller learns whether the request was accepted.
QCoro::Task<bool> RunCompletionActionThroughLogind(DesktopOperations& operations, DownloadCompleteAction action)
{
    switch (action) {
    case DownloadCompleteAction::Hibernate:
        co_return co_await operations.SystemHibernateAsync(0);
    case DownloadCompleteAction::Shutdown:
        co_return co_await operations.SystemShutdownAsync(0);
    case DownloadCompleteAction::Lock:
        co_return co_await operations.SystemLockAsync(0);
    case DownloadCompleteAction::Logout:
        co_return co_await operations.SystemLogoutAsync(0);
    case DownloadCompleteAction::Sleep:
        // Sleep leaves the switch for the call below, which also takes a value outside the listed
        // cases.
        break;
    }
    co_return co_await operations.SystemSleepAsync(0);
}

} // namespace Veyra::Zentrix::Client
