// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/LiveCode.h"

#include "authenticator-library/OtpCodes.h"
#include "common/base/system/Exceptions.h"

#include <openssl/crypto.h>

namespace Veyra::Zentrix::Plugins::Authenticator {

using Veyra::Zentrix::Models::AuthenticatorPlatform;
using Veyra::Zentrix::Models::HMACTypes;

// Computes one-time codes from a stored value without changing it. CodeAt answers for a given
// instant and turns away counter-based values through IsCounterBased; CounterCode handles those
// from their stored counter. Both take the same path: the HMAC of a counter, its truncation to a
// number, then formatting.
bool IsCounterBased(const Veyra::Zentrix::Models::AuthenticatorValueDTO& value)
{
    return dynamic_cast<const VovOzoz::HOTPAuthenticator*>(&value) != nullptr;
}

std::optional<LiveCode> CodeAt(const Veyra::Zentrix::Models::AuthenticatorValueDTO& value,
                               std::int64_t unixMilliseconds)
{
    if (IsCounterBased(value) || value.IsLocked() || !value.SecretKey || value.SecretKey->empty())
        return std::nullopt;
    LiveCode live;
    // The fallback also keeps step above zero, which the remainder and division below depend on.
    live.Period = value.Period > 0 ? value.Period : 30;
    const std::int64_t step = static_cast<std::int64_t>(live.Period) * 1000;
    const std::int64_t serverTime = unixMilliseconds + value.ServerTimeDiff();
    // The remainder takes the sign of the dividend. With a step of 30000, a time of -1000 gives
    // -1000, corrected to 29000: one second left, in interval -1.
    std::int64_t within = serverTime % step;
    if (within < 0)
        within += step;
    // The result runs from Period down to 1 and is never 0: for 30 seconds, within 0 gives 30 and
    // within 29999 gives 1.
    live.SecondsLeft = live.Period - static_cast<std::int32_t>(within / 1000);
    const std::int64_t interval = (serverTime - within) / step;
    const bool steam = value.Platform() == AuthenticatorPlatform::Steam;
    // Steam values use SHA-1 and their own code format, so their stored hash type and digit count
    // are not consulted.
    auto hmac = VovOzoz::OtpCodes::HmacOfCounter(steam ? HMACTypes::SHA1 : value.HMACType, *value.SecretKey, interval);
    const auto truncated = VovOzoz::OtpCodes::Truncate(hmac);
    OPENSSL_cleanse(hmac.data(), hmac.size());
    live.Code = steam ? VovOzoz::OtpCodes::SteamCode(truncated)
                      : VovOzoz::OtpCodes::DecimalCode(truncated, value.CodeDigits > 0 ? value.CodeDigits : 6);
    return live;
}

std::string CounterCode(const VovOzoz::HOTPAuthenticator& value)
{
    // A missing key is an exception here, whereas CodeAt returns nothing for it.
    if (!value.SecretKey || value.SecretKey->empty())
        throw Veyra::Common::ArgumentNullException("key");
    // Counter-based codes are always HMAC-SHA-1, whatever the value's hash says.
    auto hmac = VovOzoz::OtpCodes::HmacOfCounter(HMACTypes::SHA1, *value.SecretKey, value.Counter);
    const auto truncated = VovOzoz::OtpCodes::Truncate(hmac);
    OPENSSL_cleanse(hmac.data(), hmac.size());
    return VovOzoz::OtpCodes::DecimalCode(truncated, value.CodeDigits > 0 ? value.CodeDigits : 6);
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
