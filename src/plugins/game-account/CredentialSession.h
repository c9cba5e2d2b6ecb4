// SPDX-License-Identifier: GPL-3.0-or-later
// Credential sessions: a launcher whose sign-in is one credential-store entry plus the files of one
// session folder. The signed-in session is captured into one protected snapshot file in the saved
// account's folder, checked on loading (whole, the expected account, within the limits), and
// applied - or an empty session applied to sign out - by replacing the folder's files and the
// credential, rolling both back when a step fails.
//
// The credential store and the protection of snapshots are the backend's (`ICredentialSessionBackend`).
// The one table row that needs this keeps its credential in the Windows Credential Manager and
// protects its snapshot with DPAPI, which exist only inside Windows; no backend for them is built
// on this system, so that row is not switched natively. Secret bytes (blobs, file contents,
// snapshot text) are overwritten with zeros once they are no longer needed. Any thread; one
// operation at a time per session folder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Plugins::GameAccount {

struct CredentialSessionCredential {
    std::string TargetName;
    std::optional<std::string> UserName;
    std::optional<std::string> TargetAlias;
    std::optional<std::string> Comment;
    std::uint32_t Persist = 0;
    std::string Blob;
};

struct CredentialSessionSnapshot {
    std::int32_t Version = 1;
    std::string UniqueId;
    CredentialSessionCredential Credential;
    std::map<std::string, std::string> AuthFiles; // file name -> bytes
};

class ICredentialSessionBackend
{
public:
    virtual ~ICredentialSessionBackend() = default;
    virtual std::optional<CredentialSessionCredential> TryReadCredential(const std::string& target) = 0;
    // Throws std::runtime_error on failure.
    virtual void WriteCredential(const CredentialSessionCredential& credential) = 0;
    // A missing credential is no failure; throws std::runtime_error on others.
    virtual void DeleteCredential(const std::string& target) = 0;
    // Protection of snapshot files for the current user; throws std::runtime_error on failure.
    virtual std::string Protect(const std::string& plain) = 0;
    virtual std::string Unprotect(const std::string& protectedBytes) = 0;
};

struct CredentialSessionLimits {
    std::size_t MaxEntries = 128;
    std::size_t MaxFileSize = std::size_t{4} << 20;
    std::size_t MaxTotalSize = std::size_t{16} << 20;
    std::size_t MaxSnapshotFile = std::size_t{24} << 20;
};

// Not empty or blank, not "." or "..", no directory part, no trailing dot or blank, under 256
// characters, none of the control characters and '"', '*', '/', ':', '<', '>', '?', '\', '|'.
bool IsValidSessionFileName(std::string_view name);
// 1 to 128 characters, none a control character or white space.
bool IsValidAccountId(std::string_view id);
// Case-insensitive, ignoring a leading "LegacyGeneric:target=" and surrounding blanks.
bool TargetMatches(std::string_view a, std::string_view b);

// The snapshot's JSON text (one line; bytes as standard Base64) and its reading; reading throws
// std::runtime_error for text that is not a version-1 snapshot.
std::string SerializeSnapshot(const CredentialSessionSnapshot& snapshot);
CredentialSessionSnapshot ParseSnapshot(std::string_view json);

void WipeSnapshot(CredentialSessionSnapshot& snapshot);

struct CredentialSessionConfig {
    std::string SessionFolder;
    std::string Target;
    std::string SnapshotFile = "session.dpapi";
    CredentialSessionLimits Limits{};
};

// Captures the signed-in session into "<accountFolder>/<SnapshotFile>". False with `error` when
// the folder breaks a limit, holds a sub-folder or an unusable name, the credential is missing or
// invalid, or the file cannot be written.
bool TrySaveSession(const CredentialSessionConfig& config, const std::string& accountFolder,
                    const std::string& expectedId, ICredentialSessionBackend& backend, std::string& error);

// The snapshot of the account folder when it is whole and belongs to `expectedId`.
std::optional<CredentialSessionSnapshot>
TryLoadValidatedSnapshot(const CredentialSessionConfig& config, const std::string& accountFolder,
                         const std::string& expectedId, ICredentialSessionBackend& backend, std::string& error);

// Makes the session folder and the credential hold the snapshot's session (none: signed out). On
// failure the earlier files and credential are put back as far as possible, and false is answered.
bool TryApplySession(const CredentialSessionConfig& config, const CredentialSessionSnapshot* snapshot,
                     ICredentialSessionBackend& backend, std::string& error);

} // namespace Veyra::Zentrix::Plugins::GameAccount
