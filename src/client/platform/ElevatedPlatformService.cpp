// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/ElevatedPlatformService.h"

#include "client/platform/CpuScheduling.h"

#include "common/core/common/Log.h"

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString ElevatedLogTag = QStringLiteral("IPCPlatformService");

} // namespace

ElevatedPlatformService::ElevatedPlatformService(unsigned ownerUid, qint64 parentPid)
    : ownerUid_(ownerUid), parentPid_(parentPid)
{
}

QCoro::Task<std::optional<std::int32_t>> ElevatedPlatformService::SetCpuSchedulingAsync(CpuSchedulingRequest request)
{
    const std::int32_t result = CpuScheduling::Apply(request, ownerUid_, parentPid_);
    if (result == CpuScheduling::Refused) {
        Log::Warn(ElevatedLogTag,
                  QStringLiteral("SetCpuSchedulingAsync refused for process %1").arg(request.ProcessId));
    }
    co_return result;
}

} // namespace Veyra::Zentrix::Client
