// SPDX-License-Identifier: GPL-3.0-or-later
// The password encryption of Steam's sign-in: RSA with PKCS#1 v1.5 padding under the key Steam
// hands out (modulus and exponent as hexadecimal text), the result as standard Base64.
#pragma once

#include <string>

namespace Veyra::SteamClient::SteamPasswordCipher {

// InvalidOperationException for a key that is not hexadecimal or that OpenSSL refuses, and for
// a password too long for the key. The password's ASCII bytes are the plaintext.
std::string Encrypt(const std::string& modulusHex, const std::string& exponentHex, const std::string& password);

} // namespace Veyra::SteamClient::SteamPasswordCipher
