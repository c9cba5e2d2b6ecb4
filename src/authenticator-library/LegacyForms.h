// SPDX-License-Identifier: GPL-3.0-or-later
// The legacy authenticator XML form of an older authenticator program, read only (new data is
// always written in the vault form). One authenticator element carries a "type" attribute naming
// the kind, a "servertimediff" child and a "secretdata" child whose text may be protected:
//
//   "564F564F5A4F5A33" (hex of VOVOZOZ3) | salt 8 bytes hex | SHA-256 check value 64 hex | payload
//
// The payload is undone layer by layer as its "encrypted" letters say: y password (PBKDF2-HMAC-SHA1
// 2000 iterations, Blowfish ECB with ISO 10126 padding), u current-user and m machine Windows data
// protection (not available on this system: NotSupportedException), a and b not supported.
#pragma once

#include "authenticator-library/AuthenticatorValue.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace VovOzoz {

// ORs the bits of the letters y (1), u (2), m (4), a (8), b (16); other characters are ignored.
std::int32_t DecodePasswordTypes(std::string_view letters);

// The upper-case hexadecimal of the plain bytes. A wrong password fails with
// VovOzozBadPasswordException; protected data without a password with
// VovOzozEncryptedSecretDataException.
std::string DecryptSequence(std::string_view data, std::int32_t passwordTypes, const std::string& password,
                            bool decode);
std::string DecryptSequenceNoHash(std::string_view data, std::int32_t passwordTypes, const std::string& password,
                                  bool decode);
// The password layer: hex salt (8 bytes) then the Blowfish cipher text.
std::string Decrypt(std::string_view data, const std::string& password);

// Reads one authenticator element (the XML text of the element) into a new value; null when the
// element has no type or is empty. "Unknown authenticator type: <type>" (FormatException) for a
// type outside the table; malformed XML or numbers fail with FormatException. Secret text that
// cannot be opened is kept as the value's locked secret when `keepLocked` is set, else the failure
// passes on.
std::unique_ptr<AuthenticatorValueDTO> ReadXmlv2(std::string_view elementXml, const std::string& password,
                                                 bool keepLocked = false);

} // namespace VovOzoz
