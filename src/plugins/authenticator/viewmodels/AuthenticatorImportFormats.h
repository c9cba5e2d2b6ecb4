// SPDX-License-Identifier: GPL-3.0-or-later
// The files the import page reads itself: a Steam mobile-guard ".maFile", one line of an otpauth
// text file (".txt"), and the version-1 backup (".dat": Base64 of a gzip block of the legacy XML).
// Pure parsing of outside bytes: failures are exceptions with a short message that never quotes a
// secret. Any thread.
#pragma once

#include "authenticator-library/AuthenticatorDTO.h"

#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

// "(Steam)" followed by the account name; FormatException for a file without a usable secret.
Veyra::Zentrix::Models::AuthenticatorDTO ParseMaFile(std::string_view json);

// One otpauth line (trimmed by the caller, not a comment): its entry, or std::invalid_argument
// with the user-facing reason ("Import only supports otpauth://", "Authenticator does not contain
// secret", ...). A line that is no absolute URI fails with UriFormatError.
struct UriFormatError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};
Veyra::Zentrix::Models::AuthenticatorDTO ParseOtpAuthLine(const QString& line);

// The entries of a version-1 backup. Elements that are not authenticators are skipped. A secret
// protected by the older program's password opens with `password`; without one such entries are
// counted in `Locked`. Entries that cannot be opened at all (protections bound to the older
// system, no secret) are counted in `Skipped`. A wrong password fails with
// VovOzoz::VovOzozBadPasswordException; text that is not such a backup with FormatException.
struct LegacyBackup {
    std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> Entries;
    int Locked = 0;
    int Skipped = 0;
};
LegacyBackup ParseLegacyBackup(std::string_view text, const std::string& password = {});

// The same secret of the same kind: the vault holds it already.
bool SameAuthenticator(const Veyra::Zentrix::Models::AuthenticatorDTO& a,
                       const Veyra::Zentrix::Models::AuthenticatorDTO& b);

} // namespace Veyra::Zentrix::Plugins::Authenticator
