// SPDX-License-Identifier: GPL-3.0-or-later
// The installable headless idle worker.
#include "steam-client/service/HeadlessSteamIdleWorker.h"

#include "common/base/system/Exceptions.h"

#include <memory>
#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

std::mutex& WorkerMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const HeadlessSteamIdleWorker::Worker>& InstalledWorker()
{
    static std::shared_ptr<const HeadlessSteamIdleWorker::Worker> worker;
    return worker;
}

} // namespace

int HeadlessSteamIdleWorker::Run(int appId)
{
    std::shared_ptr<const Worker> worker;
    {
        std::lock_guard lock(WorkerMutex());
        worker = InstalledWorker();
    }
    if (!worker) {
        throw Veyra::Common::NotSupportedException("The Steam idle worker is not available in this build.");
    }
    return (*worker)(appId);
}

void HeadlessSteamIdleWorker::SetWorker(Worker worker)
{
    auto installed = worker ? std::make_shared<const Worker>(std::move(worker)) : nullptr;
    std::lock_guard lock(WorkerMutex());
    InstalledWorker() = std::move(installed);
}

} // namespace Veyra::Zentrix::Client
