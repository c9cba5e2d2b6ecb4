// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy's traffic counters: bytes received from and sent to upstream peers in total, and
// the rates between two samples. Counting is lock-free from the event thread; Sample may be
// called from any thread (the remote contract's thread) with the time of that sample, so the
// rates depend on no clock of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

namespace Veyra::Zentrix::Accelerator {

struct FlowSnapshot {
    std::int64_t TotalRead = 0; // bytes received from upstream peers (down)
    std::int64_t TotalWrite = 0; // bytes sent to upstream peers (up)
    double ReadRate = 0; // bytes per second since the previous sample
    double WriteRate = 0;
};

class FlowCounters
{
public:
    void AddRead(std::int64_t bytes) { read_.fetch_add(bytes, std::memory_order_relaxed); }
    void AddWrite(std::int64_t bytes) { write_.fetch_add(bytes, std::memory_order_relaxed); }

    // Totals now, and the rates over the time since the previous sample (0 for the first one or
    // when no time has passed).
    FlowSnapshot Sample(std::chrono::steady_clock::time_point now);

private:
    std::atomic<std::int64_t> read_{0};
    std::atomic<std::int64_t> write_{0};
    std::mutex mutex_;
    bool sampled_ = false;
    std::chrono::steady_clock::time_point lastTime_{};
    std::int64_t lastRead_ = 0;
    std::int64_t lastWrite_ = 0;
    double readRate_ = 0;
    double writeRate_ = 0;
};

} // namespace Veyra::Zentrix::Accelerator
