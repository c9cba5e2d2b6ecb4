// SPDX-License-Identifier: GPL-3.0-or-later
// The code a time-based authenticator shows at a given instant, and the seconds left in its
// period, computed from the caller's clock and the value's stored server time difference. No
// network: the value's time synchronisation is never started from here. Any thread.
#pragma once

#include "authenticator-library/AuthenticatorValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Plugins::Authenticator {

struct LiveCode {
    std::string Code;
    std::int32_t SecondsLeft = 0;
    std::int32_t Period = 30;
};

// Nothing for a counter-based value (its codes come one at a time on request), a locked value or
// one without a key.
std::optional<LiveCode> CodeAt(const Veyra::Zentrix::Models::AuthenticatorValueDTO& value,
                               std::int64_t unixMilliseconds);

// The code of a counter-based value's stored counter (RFC 4226: counter 0 gives the first code),
// leaving the counter as it is.
std::string CounterCode(const VovOzoz::HOTPAuthenticator& value);

bool IsCounterBased(const Veyra::Zentrix::Models::AuthenticatorValueDTO& value);

} // namespace Veyra::Zentrix::Plugins::Authenticator
