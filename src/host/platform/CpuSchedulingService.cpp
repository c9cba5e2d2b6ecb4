// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/platform/CpuSchedulingService.h"

#include "common/core/common/Ioc.h"
#include "host/platform/CpuScheduling.h"
#include "host/platform/PlatformServiceImpl.h"

#include <unistd.h>

namespace Veyra::Zentrix::Client {

// Gives plugins the CPU scheduling functions as an interface object that holds no state. The
// readers pass straight through to the free functions, while a change goes to the platform service
// if the container has one.
CpuScheduling::CpuProcessState CpuSchedulingService::ReadProcess(std::int64_t processId)
{
    return CpuScheduling::ReadProcess(processId);
}

bool CpuSchedulingService::IsProtectedName(std::int64_t processId, const QString& name)
{
    return CpuScheduling::IsProtectedName(processId, name);
}

std::string CpuSchedulingService::ReadTopology()
{
    return CpuScheduling::ReadTopology();
}

QCoro::Task<std::int32_t> CpuSchedulingService::ApplyAsync(CpuSchedulingRequest request)
{
    const auto platform = Veyra::Common::Ioc::Get_Nullable<PlatformServiceImpl>();
    if (!platform) {
        // Without that service the change is limited to processes of this user; 0 means no extra
        // protected process.
        co_return CpuScheduling::Apply(request, ::getuid(), 0);
    }
    QCoro::Task<std::int32_t> applying = platform->ApplyCpuSchedulingAsync(request);
    co_return co_await std::move(applying);
}

} // namespace Veyra::Zentrix::Client
