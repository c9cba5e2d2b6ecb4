// SPDX-License-Identifier: GPL-3.0-or-later
// The host's CPU scheduling for plugins: reads through /proc and /sys, changes in this process
// first and through the platform service of the container (the elevated process for missing
// rights) when there is one, else only for this user's processes.
//
// Thread: the main thread for ApplyAsync; the readers on any.
#pragma once

#include "plugin-api/CpuScheduling.h"

namespace Veyra::Zentrix::Client {

class CpuSchedulingService final : public ICpuScheduling
{
public:
    CpuScheduling::CpuProcessState ReadProcess(std::int64_t processId) override;
    bool IsProtectedName(std::int64_t processId, const QString& name) override;
    std::string ReadTopology() override;
    QCoro::Task<std::int32_t> ApplyAsync(CpuSchedulingRequest request) override;
};

} // namespace Veyra::Zentrix::Client
