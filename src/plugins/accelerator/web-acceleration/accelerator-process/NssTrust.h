// SPDX-License-Identifier: GPL-3.0-or-later
// Trust of the accelerator's root certificate in the user's NSS databases, which browsers on
// this platform read instead of the system store: Chromium's "~/.pki/nssdb" and the database of
// each Firefox profile. Changed through NSS's own tool (certutil, package libnss3-tools), started
// with an argument vector; only databases that already exist are touched, and removal takes
// away exactly the entries of our nickname, so adding and then removing leaves a database with
// the entries it had. Blocking (certutil runs to its end); any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

inline constexpr const char* NssNickname = "Lumora Accelerator Root";
// Enough for the listing of our root in PEM form, whose name constraints may take some MiB.
inline constexpr std::size_t MaxNssToolOutput = 32 * 1024 * 1024;

struct NssToolRun {
    bool Started = false; // false when certutil could not be started at all
    int ExitCode = -1;
    std::string Output; // standard output and error together, at most MaxNssToolOutput
};

// Runs certutil with these arguments (no shell), its input empty, and waits for it.
NssToolRun RunCertutil(std::vector<std::string> arguments);

// The NSS databases (folders holding cert9.db) of the user whose home folder is `home`.
std::vector<std::string> FindNssDatabases(const std::string& home);

// Trusts the certificate in `certificatePath` (PEM) for web sites in `database`, replacing an
// older certificate of our nickname. False with the tool's message on failure.
bool AddNssTrust(const std::string& database, const std::string& certificatePath, std::string& error);

// Removes every certificate of our nickname from `database`; true when none is left.
bool RemoveNssTrust(const std::string& database, std::string& error);

// True when `database` holds a certificate of our nickname.
bool HasNssTrust(const std::string& database);

// True when `database` holds the certificate `certificatePem` under our nickname, trusted to
// issue web sites' certificates: false once the root changed, or the person removed it or its
// trust.
bool TrustsCertificate(const std::string& database, std::string_view certificatePem);

// The base64 body of each PEM block of `text`, blanks dropped: one certificate per entry.
std::vector<std::string> PemBodies(std::string_view text);

} // namespace Veyra::Zentrix::Accelerator
