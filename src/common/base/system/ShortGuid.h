// SPDX-License-Identifier: GPL-3.0-or-later
// A GUID as 22 URL-safe Base64 characters (its 16 bytes in GUID byte order, no padding), with a
// strict reader that accepts only the one text Encode produces for a GUID.
#pragma once

#include "common/base/system/Guid.h"

#include <string>
#include <string_view>

namespace Veyra::Common {

class ShortGuid
{
public:
    static std::string Encode(const Guid& guid);

    // Fails with ArgumentException("value") unless the text is 22 characters long ("A ShortGuid
    // must be exactly 22 characters long. Received a <n> character string."), with the Base64
    // decoder's FormatException when it is not Base64, and with FormatException ("Invalid strict
    // ShortGuid encoded string. ...") when it does not re-encode to the same text.
    static Guid DecodeCore(std::string_view value);

    // These never throw; on failure they return false and set `guid` to the empty GUID.
    static bool TryDecode(std::string_view value, Guid& guid) noexcept;
    // A plain GUID text, chosen by length: 32 digits, 36 hyphenated, 38 in braces or parentheses.
    static bool Parse(std::string_view value, Guid& guid) noexcept;
    // A ShortGuid text or a plain GUID text; false for empty or white-space text.
    static bool TryParse(std::string_view value, Guid& guid) noexcept;
};

} // namespace Veyra::Common
