// SPDX-License-Identifier: GPL-3.0-or-later
// The files the import page reads itself: a Steam mobile-guard ".maFile", one line of an otpauth
// text file (".txt"), and the version-1 backup (".dat": Base64 of a gzip block of the legacy XML).
// Pure parsing of outside bytes: failures are exceptions with a short message that never quotes a
// secret. Any thread.
#pragma once

#include "authenticator-library/AuthenticatorDTO.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Authenticator {

// "(Steam)" followed by the account name; FormatException for a file without a usable secret.
Veyra::Zentrix::Models::AuthenticatorDTO ParseMaFile(std::string_view json);

// The person's words (in the UI language) for what is wrong with an otpauth link.
QString OtpAuthProblemText(Veyra::Zentrix::Models::OtpAuthProblem problem);

// The entry of a record read from an otpauth link of a list: Battle.net and Steam by the
// record's platform (their issuer is not part of the name), an HOTP token, or a Google-style TOTP
// token (the issuer "Google" left out of the name); named "<issuer> (<name>)", the name alone,
// the issuer alone, or "Imported", every "+" of the name read as a space.
Veyra::Zentrix::Models::AuthenticatorDTO OtpAuthEntry(const Veyra::Zentrix::Models::AuthenticatorExportDTO& record);

// An otpauth text file (".txt") read whole with the strict reader the manual import uses: the
// entries of its links, or, when any line is refused, the first few refused lines with what is
// wrong with each, how many were refused in all, and no entry at all. Any thread (no text of the
// tables is looked up).
struct OtpAuthFile {
    static constexpr std::size_t ShownRefused = 5;
    std::vector<Veyra::Zentrix::Models::AuthenticatorDTO> Entries;
    std::vector<Veyra::Zentrix::Models::OtpAuthLineProblem> Refused; // at most ShownRefused
    std::size_t RefusedCount = 0;
};
OtpAuthFile ParseOtpAuthFile(std::string_view text);
// The refused lines for the person, bounded however many there are: "line 3: …; line 7: …" and,
// past the first few, "and N more" (in the UI language). UI thread.
QString RefusedLinesText(const OtpAuthFile& file);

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
