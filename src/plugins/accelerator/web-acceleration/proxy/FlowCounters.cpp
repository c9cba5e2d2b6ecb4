// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/FlowCounters.h"

namespace Veyra::Zentrix::Accelerator {

FlowSnapshot FlowCounters::Sample(std::chrono::steady_clock::time_point now)
{
    const std::int64_t read = read_.load(std::memory_order_relaxed);
    const std::int64_t write = write_.load(std::memory_order_relaxed);
    std::lock_guard lock(mutex_);
    if (sampled_ && now > lastTime_) {
        const double seconds = std::chrono::duration<double>(now - lastTime_).count();
        readRate_ = static_cast<double>(read - lastRead_) / seconds;
        writeRate_ = static_cast<double>(write - lastWrite_) / seconds;
    }
    if (!sampled_ || now > lastTime_) {
        sampled_ = true;
        lastTime_ = now;
        lastRead_ = read;
        lastWrite_ = write;
    }
    return {read, write, readRate_, writeRate_};
}

} // namespace Veyra::Zentrix::Accelerator
