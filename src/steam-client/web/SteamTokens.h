// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of Steam access tokens (JSON Web Tokens, read without their signature) and of QR
// sign-in challenges, and the signature a phone's QR approval carries. No state, any thread;
// the current time is passed in so that callers (and tests) choose the clock.
#pragma once

#include "steam-client/web/SteamWebModels.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace Veyra::SteamClient {

// Whether the token's "exp" (Unix seconds) lies after `nowUnixSeconds`. False for a blank text,
// fewer than three parts, an empty payload, no JSON value or no integral "exp"; FormatException
// for a payload that is not Base64url, JSON that is malformed or not an object, or an "exp" that
// is not a number.
bool IsAccessTokenValid(std::string_view token, std::int64_t nowUnixSeconds);

// ArgumentException "Invalid Steam login challenge." (parameter "challenge") unless the version
// lies in 1..65535 and the client id is not 0.
void ValidateQrChallenge(const Models::SteamLoginQrChallenge& challenge);

// The account of a valid, unexpired Steam mobile-app token: exactly three parts, "aud" an array
// holding "mobile" and not "derive", "exp" after now, "sub" the decimal digits of a non-zero id.
// Anything else: ArgumentException "A valid, unexpired Steam MobileApp access token is required."
// (parameter "accessToken").
std::uint64_t ValidateQrAccessToken(std::string_view accessToken, std::int64_t nowUnixSeconds);

// The 18 bytes an approval signs: version (u16), client id (u64), account id (u64), little-endian.
// OverflowException for a version outside 0..65535.
std::array<std::uint8_t, 18> QrAuthSignatureMessage(const Models::SteamLoginQrChallenge& challenge,
                                                    std::uint64_t steamId);
// HMAC-SHA256 of that message keyed with the Steam Guard shared secret.
std::array<std::uint8_t, 32> CreateQrAuthSignature(const Models::SteamLoginQrChallenge& challenge,
                                                   std::uint64_t steamId, std::span<const std::uint8_t> sharedSecret);

} // namespace Veyra::SteamClient
