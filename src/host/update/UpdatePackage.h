// SPDX-License-Identifier: GPL-3.0-or-later
// The files of an update: checking a downloaded package against its published digest, unpacking
// it into a folder of its own, and the digest that stands for an unpacked folder.
//
// Packages come from the network and are hostile until proven otherwise. A package is read as a
// stream (never whole into memory). Unpacking goes into a hidden staging folder beside the target
// and is renamed into place only when every entry was written; an entry that would land outside
// the folder (an absolute name, a ".." component, a link whose target leaves the folder, a hard
// link to a name outside it) or that is a device, FIFO or socket refuses the whole package, and
// the staging folder is removed: a refused or broken package leaves nothing behind.
//
// Blocking file work: call from a worker thread. No shared state; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Client::Update {

// The digest a package is checked against: SHA-256 when the entry gives one, else SHA-384.
enum class DigestKind { Sha256, Sha384 };

struct ExpectedDigest {
    DigestKind Kind = DigestKind::Sha256;
    // Hexadecimal, either letter case.
    std::string Hex;
};

// The digest to check: the SHA-256 text when it has 64 characters, else the SHA-384 text when it
// has 96, else none (an entry without a usable digest is never installed).
std::optional<ExpectedDigest> ChooseDigest(const std::string& sha256, const std::string& sha384);

// Percentages 0 to 100 as work goes on; may be called on the working thread.
using ProgressSink = std::function<void(float)>;

enum class VerifyResult { Match, Mismatch, Unreadable };

// Hashes the regular file at `path` in one pass and compares it with the expected digest,
// ignoring the letter case of the hexadecimal text. Reports 0 first and 100 last.
VerifyResult VerifyFileDigest(const std::string& path, const ExpectedDigest& expected, const ProgressSink& progress);

// The package kinds that can be unpacked (the download entry's file type numbers).
enum class PackageKind : std::int32_t { TarGzip = 257, SevenZip = 258 };

struct UnpackResult {
    bool Ok = false;
    // Why the package was refused or could not be unpacked (English, for the log).
    std::string Error;
};

// The most an update may unpack to: a package that would write more (a small archive of large
// blocks of zeros, say) is refused before it fills the disk.
inline constexpr std::uint64_t MaxUnpackedBytes = std::uint64_t{16} * 1024 * 1024 * 1024;
inline constexpr std::uint64_t MaxUnpackedEntries = 200'000;

// Unpacks the package into `folder`, which must not exist yet; its parent must. Progress follows
// the read position in the package. On failure `folder` does not exist afterwards. The staging
// folder is locked while it is written, and staging folders that earlier runs left beside it
// (killed while unpacking) are removed first.
UnpackResult UnpackPackage(const std::string& packagePath, PackageKind kind, const std::string& folder,
                           const ProgressSink& progress, std::uint64_t maxUnpackedBytes = MaxUnpackedBytes);

// The name of an update's staging folder: ".lumora-<dotted version>.partial-XXXXXX".
bool IsUpdateStagingName(std::string_view name);

// Removes the staging folders of unpacks that ended before they were done (folders of this user
// in `parent` whose name is an update's staging name), leaving those an unpack still holds and
// every other folder. Returns how many went.
int RemoveLeftoverUnpacks(const std::string& parent);

// The SHA-384 digest (48 bytes) that stands for the folder's content: every entry under it in
// byte order of its relative path, with its kind, its executable bit, a file's bytes and a link's
// target. Links are not followed. None when the folder cannot be read completely.
std::optional<std::string> FolderDigest(const std::string& folder);

} // namespace Veyra::Zentrix::Client::Update
