// SPDX-License-Identifier: GPL-3.0-or-later
// An injected clock for the telemetry's waits (batch timer, retry waits): every wait is recorded
// with its length and ends only when the test fires it, so no test waits for real time.
#pragma once

#include "QtTestSupport.h"

#include <QFuture>
#include <QPromise>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace TelemetryTest {

class ManualTimers
{
public:
    std::function<QCoro::Task<>(std::chrono::milliseconds)> Delay()
    {
        return [this](std::chrono::milliseconds wait) -> QCoro::Task<> {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            QFuture<void> done = promise->future();
            waiting_.push_back({wait, promise});
            requested_.push_back(wait);
            co_await done;
        };
    }

    // Ends every wait started so far (those of exactly `length`, when given).
    int Fire(std::chrono::milliseconds length = std::chrono::milliseconds(-1))
    {
        int fired = 0;
        std::vector<Wait> keep;
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& wait : waiting) {
            if (length.count() >= 0 && wait.Length != length) {
                keep.push_back(wait);
                continue;
            }
            wait.Promise->finish();
            ++fired;
        }
        waiting_.insert(waiting_.begin(), keep.begin(), keep.end());
        return fired;
    }

    std::size_t Waiting() const { return waiting_.size(); }
    std::size_t Waiting(std::chrono::milliseconds length) const
    {
        std::size_t count = 0;
        for (const auto& wait : waiting_)
            count += wait.Length == length;
        return count;
    }
    // Every wait asked for, in order.
    const std::vector<std::chrono::milliseconds>& Requested() const { return requested_; }

private:
    struct Wait {
        std::chrono::milliseconds Length;
        std::shared_ptr<QPromise<void>> Promise;
    };
    std::vector<Wait> waiting_;
    std::vector<std::chrono::milliseconds> requested_;
};

// At the end of a test: ends every wait again and again until the work that held the owners (the
// channels of a stopped group) has ended, so that no coroutine is left waiting.
template <class T>
bool FireUntilReleased(const std::vector<std::weak_ptr<T>>& owners, std::initializer_list<ManualTimers*> timers)
{
    return LumoraTest::WaitUntil([&] {
        for (ManualTimers* timer : timers)
            timer->Fire();
        for (const auto& owner : owners) {
            if (!owner.expired())
                return false;
        }
        return true;
    });
}

} // namespace TelemetryTest
