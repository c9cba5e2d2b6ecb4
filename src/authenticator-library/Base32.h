// SPDX-License-Identifier: GPL-3.0-or-later
// Base32 of RFC 4648 (alphabet A-Z 2-7) as authenticator secrets are typed and scanned: the
// decoder ignores white space, "-" separators, case and trailing "=" padding; the encoder writes
// no padding. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace VovOzoz {

class Base32
{
public:
    static constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

    static std::string Encode(std::span<const std::uint8_t> bytes);
    // Fails with VovOzozBase32DecodingException "Illegal character: <c>" for a character outside
    // the alphabet (after the clean-up); there is no partial result. Left-over bits are dropped.
    static std::vector<std::uint8_t> Decode(std::string_view text);
};

} // namespace VovOzoz
