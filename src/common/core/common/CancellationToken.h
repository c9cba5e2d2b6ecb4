// SPDX-License-Identifier: GPL-3.0-or-later
// Cooperative cancellation: a source that requests cancellation and the
// tokens handed to the work that observes it. Thread-safe; tokens are cheap
// to copy.
#pragma once

#include "common/base/system/Exceptions.h"

#include <atomic>
#include <memory>

namespace Veyra::Common {

class CancellationToken
{
public:
    // The token that never cancels (the default argument of …Async operations).
    CancellationToken() = default;

    static CancellationToken None() { return {}; }

    // A token that is cancelled from the start.
    static CancellationToken Canceled()
    {
        auto state = std::make_shared<std::atomic_bool>(true);
        return CancellationToken(std::move(state));
    }

    bool IsCancellationRequested() const { return m_state && m_state->load(std::memory_order_acquire); }

    // True when the token has a source (it can ever be cancelled).
    bool CanBeCanceled() const { return m_state != nullptr; }

    // Throws OperationCanceledException when cancellation was requested.
    void ThrowIfCancellationRequested() const
    {
        if (IsCancellationRequested()) {
            throw OperationCanceledException("The operation was canceled.");
        }
    }

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<std::atomic_bool> state) : m_state(std::move(state)) {}

    std::shared_ptr<std::atomic_bool> m_state;
};

class CancellationTokenSource
{
public:
    CancellationTokenSource() : m_state(std::make_shared<std::atomic_bool>(false)) {}

    CancellationToken Token() const { return CancellationToken(m_state); }
    void Cancel() { m_state->store(true, std::memory_order_release); }
    bool IsCancellationRequested() const { return m_state->load(std::memory_order_acquire); }

private:
    std::shared_ptr<std::atomic_bool> m_state;
};

} // namespace Veyra::Common
