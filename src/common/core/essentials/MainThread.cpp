// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/essentials/MainThread.h"

#include "common/core/common/Ioc.h"

#include <mutex>

namespace Veyra::Common {

namespace {

struct Cache {
    std::mutex mutex;
    std::shared_ptr<IMainThreadPlatformService> service;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

} // namespace

std::shared_ptr<IMainThreadPlatformService> MainThread::Interface()
{
    Cache& cache = TheCache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.service) {
            return cache.service;
        }
    }
    // Resolved outside the lock: the container has its own, and two racing
    // first reads get the same singleton.
    std::shared_ptr<IMainThreadPlatformService> service = Ioc::Get<IMainThreadPlatformService>();
    std::lock_guard lock(cache.mutex);
    if (!cache.service) {
        cache.service = std::move(service);
    }
    return cache.service;
}

void MainThread::ResetForTesting()
{
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    cache.service.reset();
}

} // namespace Veyra::Common
