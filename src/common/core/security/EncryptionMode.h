// SPDX-License-Identifier: GPL-3.0-or-later
// The protection modes of stored values and the result codes of unprotecting them. Both are
// stored or shown by number: never renumber.
#pragma once

#include <cstdint>

namespace Veyra::Common {

// Which layers protect a value; written as a 4-byte little-endian marker in front of it.
enum class EncryptionMode : std::uint8_t {
    EmbeddedAes = 1, // embedded
    EmbeddedAesWithLocal = 2, // embedded, then local
    EmbeddedAesWithSecondaryPassword = 3, // embedded, then secondary password
    EmbeddedAesWithSecondaryPasswordWithLocal = 4, // embedded, secondary password, local
};

// Why unprotecting a value failed, so that the UI can tell a wrong secondary password from a
// value protected for another user or machine.
enum class DResultCode : std::int32_t {
    Success = 200,
    EmbeddedAesFail = 901,
    LocalFail = 902,
    SecondaryPasswordFail = 903,
    IncorrectValueFail = 904,
    UTF8GetStringFail = 905,
};

} // namespace Veyra::Common
