// SPDX-License-Identifier: GPL-3.0-or-later
// ShortGuid: URL-safe Base64 of the 16 GUID bytes with a round-trip check.
#include "common/base/system/ShortGuid.h"

#include "common/base/system/Base64Extensions.h"
#include "common/base/system/Exceptions.h"

#include <cstring>

namespace Veyra::Common {

// Turns 16 GUID bytes into 22 URL-safe Base64 characters and reads such texts back, along with
// plain GUID texts. Strict decoding ends by running Encode on its own result, so the encoder alone
// defines which spelling is accepted. TryParse tries that strict path first and then Parse; the
// two cannot compete, because one takes 22 characters and the other 32, 36 or 38.
std::string ShortGuid::Encode(const Guid& guid)
{
    return Base64Extensions::Base64UrlEncode(guid.Bytes());
}

Guid ShortGuid::DecodeCore(std::string_view value)
{
    // 16 bytes are 128 bits and 22 characters of 6 bits carry 132, so the last character has four
    // spare bits.
    if (value.size() != 22)
        throw ArgumentException("A ShortGuid must be exactly 22 characters long. Received a " +
                                    std::to_string(value.size()) + " character string.",
                                "value");
    // Back to the standard alphabet with padding; the decoder rejects anything else.
    std::string standard(value);
    for (char& c : standard) {
        if (c == '_')
            c = '/';
        else if (c == '-')
            c = '+';
    }
    // 22 characters plus two padding signs make 24, a whole number of four-character groups.
    standard += "==";
    const std::vector<std::byte> bytes = Base64Extensions::Base64DecodeToByteArray(standard);
    const Guid guid{std::span<const std::byte>(bytes)};

    // Reject texts whose last character carries bits beyond the 128 of the GUID, and texts in
    // the standard alphabet.
    const std::string reencoded = Encode(guid);
    // Only A, Q, g and w can end an accepted text, since the other letters set spare bits.
    if (reencoded != value)
        throw FormatException("Invalid strict ShortGuid encoded string. The string '" + std::string(value) +
                              "' is valid URL-safe Base64, " + "but failed a round-trip test expecting '" + reencoded +
                              "'.");
    return guid;
}

bool ShortGuid::TryDecode(std::string_view value, Guid& guid) noexcept
{
    try {
        guid = DecodeCore(value);
        return true;
    } catch (...) {
        // The assignment above never happens when decoding throws, so the caller's old value has
        // to be cleared here.
        guid = Guid::Empty();
        return false;
    }
}

bool ShortGuid::Parse(std::string_view value, Guid& guid) noexcept
{
    guid = Guid::Empty();
    switch (value.size()) {
    case 32:
        return Guid::TryParseExact(value, 'N', guid);
    case 36:
        return Guid::TryParseExact(value, 'D', guid);
    case 38:
        // Both bracketed forms are 38 long, so the outer pair picks the format; a mixed pair such
        // as "{" with ")" fails.
        if (value.front() == '{' && value.back() == '}')
            return Guid::TryParseExact(value, 'B', guid);
        if (value.front() == '(' && value.back() == ')')
            return Guid::TryParseExact(value, 'P', guid);
        return false;
    default:
        return false;
    }
}

bool ShortGuid::TryParse(std::string_view value, Guid& guid) noexcept
{
    guid = Guid::Empty();
    bool blank = true;
    for (const char c : value) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\v' && c != '\f') {
            blank = false;
            break;
        }
    }
    // Empty text also lands here, because the loop never ran.
    if (blank)
        return false;
    if (TryDecode(value, guid))
        return true;
    return Parse(value, guid);
}

} // namespace Veyra::Common
