// SPDX-License-Identifier: GPL-3.0-or-later
// A fixed clock for code computation, restored to the system clock (and the time sources and
// their remembered failures cleared) when the test ends.
#pragma once

#include "authenticator-library/AuthenticatorValue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace AuthenticatorTest {

class FixedClock
{
public:
    explicit FixedClock(std::int64_t unixMilliseconds)
        : now_(std::make_shared<std::atomic<std::int64_t>>(unixMilliseconds))
    {
        auto now = now_;
        Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting([now] { return now->load(); });
    }
    ~FixedClock()
    {
        Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting({});
        VovOzoz::TimeSources::Install({});
        VovOzoz::TimeSources::ResetFailuresForTesting();
    }
    void Set(std::int64_t unixMilliseconds) { now_->store(unixMilliseconds); }
    void Advance(std::int64_t milliseconds) { now_->fetch_add(milliseconds); }

private:
    std::shared_ptr<std::atomic<std::int64_t>> now_;
};

} // namespace AuthenticatorTest
