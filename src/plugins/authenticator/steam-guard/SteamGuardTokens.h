// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of the Steam tokens that the Steam guard pages keep (JSON Web Tokens, read without their
// signature): whom a token names, whether it is still valid, and which audience it serves. One
// check serves both users: the saved web sessions ask for the "web" audience, the QR approval for
// the "mobile" one. No state, any thread; the current time is passed in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard {

enum class SteamTokenPlatform : std::int32_t {
    Browser = 0,
    Mobile = 1,
};

// The audience a caller needs a token for.
enum class SteamTokenAudience {
    // Web sign-in: an access token needs "web"; a refresh token "web" or "mobile".
    Web,
    // The mobile app's operations: "mobile", for access and refresh tokens alike.
    Mobile,
};

struct SteamTokenVerdict {
    bool Usable = false;
    // Mobile when the audience holds "mobile"; Browser for every unusable token.
    SteamTokenPlatform Platform = SteamTokenPlatform::Browser;
};

// Usable when the token has three dot-separated parts (the first and third not empty), its
// payload (Base64url, padding optional) is a JSON object whose "sub" is the decimal SteamID64,
// whose integral "exp" lies after `nowUnixSeconds`, whose "aud" is an array of strings holding
// "derive" exactly for a refresh token, and which serves the audience. Never throws.
SteamTokenVerdict CheckSteamToken(std::string_view token, std::uint64_t steamId64, bool refreshToken,
                                  SteamTokenAudience audience, std::int64_t nowUnixSeconds);

// The system clock in Unix seconds.
std::int64_t SystemUnixSeconds();

} // namespace Veyra::Zentrix::Plugins::Authenticator::SteamGuard
