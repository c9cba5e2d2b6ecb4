// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/SignalWait.h"

#include <QProcess>

#include <algorithm>

namespace Veyra::Common {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the process's state to change, for what is left of the time (none left: false).
QCoro::Task<std::optional<QProcess::ProcessState>> NextState(QPointer<QProcess> process,
                                                             std::optional<Clock::time_point> deadline)
{
    std::chrono::milliseconds left(-1);
    if (deadline) {
        // Rounding up keeps a remainder below one millisecond from counting as expired: 0.4 ms
        // left becomes 1, where truncation would give 0 and end the wait early.
        left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) {
            co_return std::nullopt;
        }
    }
    // Without a deadline `left` is still -1, which WaitForSignal takes as no limit. An empty
    // result can mean the time-out or the destroyed process, so callers look at their guard to
    // tell them apart.
    const auto changed = co_await WaitForSignal(process.data(), &QProcess::stateChanged, left);
    if (!changed) {
        co_return std::nullopt;
    }
    co_return std::get<0>(*changed);
}

// The time-out becomes one fixed point in time, so that several state changes share it: with 5 s
// given and a first change after 2 s, the next wait gets 3 s.
std::optional<Clock::time_point> DeadlineAfter(std::chrono::milliseconds timeout)
{
    if (timeout.count() < 0) {
        return std::nullopt;
    }
    return Clock::now() + timeout;
}

} // namespace

QCoro::Task<bool> WaitForProcessStarted(QProcess* process, std::chrono::milliseconds timeout)
{
    const QPointer<QProcess> guard(process);
    const auto deadline = DeadlineAfter(timeout);
    while (guard && guard->state() == QProcess::Starting) {
        const auto state = co_await NextState(guard, deadline);
        if (!state) {
            // Leaves the loop instead of returning false, so that the state is read once more
            // below.
            break;
        }
        // It ran, even if it has ended again by the time the waiter goes on.
        if (*state == QProcess::Running) {
            co_return true;
        }
    }
    co_return guard && guard->state() == QProcess::Running;
}

QCoro::Task<bool> WaitForProcessFinished(QProcess* process, std::chrono::milliseconds timeout)
{
    const QPointer<QProcess> guard(process);
    const auto deadline = DeadlineAfter(timeout);
    while (guard && guard->state() != QProcess::NotRunning) {
        // An empty result alone is no time-out: the object may have gone or the process ended
        // meanwhile. Only a process still active gives false; a change from Starting to Running
        // just loops again.
        if (!co_await NextState(guard, deadline) && guard && guard->state() != QProcess::NotRunning) {
            co_return false;
        }
    }
    co_return true;
}

} // namespace Veyra::Common
