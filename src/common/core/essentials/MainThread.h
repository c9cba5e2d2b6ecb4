// SPDX-License-Identifier: GPL-3.0-or-later
// Static access to the registered main-thread service, for code that has no
// constructor through which to receive it.
#pragma once

#include "common/core/essentials/IMainThreadPlatformService.h"

#include <memory>

namespace Veyra::Common {

class MainThread
{
public:
    MainThread() = delete;

    // The registered IMainThreadPlatformService, resolved through Ioc::Get on
    // first use and kept for the life of the process. Before the container
    // is installed this throws the locator's "DI.Get* fail" failure (and
    // caches nothing, so a later call succeeds).
    static std::shared_ptr<IMainThreadPlatformService> Interface();

    // Drops the cached service so that the next Interface() resolves again.
    static void ResetForTesting();
};

} // namespace Veyra::Common
