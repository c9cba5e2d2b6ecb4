// SPDX-License-Identifier: GPL-3.0-or-later
// The only part of the game cache cleaner that reads inside cache folders or deletes anything.
//
// Guards: every path is made canonical and compared exactly (byte for byte, as this system does)
// with the location it belongs to; a symbolic link is never followed or deleted, anywhere on the
// way to a cache or inside it; nothing on another file system than the cache folder is entered;
// only this user's files are deleted. The walk opens each folder relative to its parent's
// descriptor without following links (openat with O_NOFOLLOW) and deletes relative to that
// descriptor (unlinkat), so a folder swapped for a link during the walk cannot lead it outside.
// A folder is removed only after everything in it was removed. Problems with single entries are
// counted, handed to the error reporter, and the rest goes on. The cleaner never runs elevated.
//
// Thread: any (the discovery and the cleaning run on worker threads); no shared state.
#pragma once

#include "plugins/game-tools/shader-cache/ShaderCacheLocations.h"

#include "common/core/common/CancellationToken.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace Veyra::Zentrix::Services {

struct ShaderCacheStatistics {
    std::int64_t Bytes = 0;
    std::int64_t Files = 0;
    // Latest write time of the cache folder and what was read below it; none when not even the
    // cache folder could be read.
    std::optional<QDateTime> LastWriteUtc;
    std::int64_t SkippedFiles = 0;
    std::int64_t SkippedDirectories = 0;
    bool IsKnownEmpty() const { return LastWriteUtc && Files == 0 && SkippedFiles == 0 && SkippedDirectories == 0; }
    friend bool operator==(const ShaderCacheStatistics&, const ShaderCacheStatistics&) = default;
};

// A problem with one path: refused by a guard (Errno 0) or a failed system call (its errno).
class ShaderCacheFileError : public std::runtime_error
{
public:
    ShaderCacheFileError(const std::string& message, int error = 0) : std::runtime_error(message), errno_(error) {}
    int Errno() const { return errno_; }

private:
    int errno_;
};

class ShaderCacheFileStore
{
public:
    using ErrorReporter = std::function<void(const QString& path, const QString& error)>;

    explicit ShaderCacheFileStore(ErrorReporter reporter);

    // The absolute path with "." and ".." resolved by text, no trailing "/" and not "/" itself.
    // ShaderCacheFileError "Expected an absolute filesystem path." or "Expected a non-root
    // directory or file path.".
    static QString CanonicalPath(const QString& path);
    // `path` lies strictly inside `folder` (exact comparison).
    static bool IsWithin(const QString& path, const QString& folder);
    // The checked cache folder of a location (ShaderCacheFileError when a check fails).
    static QString GetCacheDirectoryPath(const ShaderCacheLocation& location);
    // Every folder from the path (or its folder when not a directory) up to "/" is a real folder,
    // no link; the file itself, when not a directory, is no link and no folder.
    static void CheckPath(const QString& path, bool isDirectory);
    // A folder name that is an app id: decimal digits only, fitting 32 bits, not 0.
    static std::optional<std::uint32_t> ParseAppIdFolder(const QString& name);

    // Direct real subfolders (never links) of `folder` matching the wildcard `pattern`; problems
    // other than a missing folder are reported; never throws for file problems.
    QStringList FindDirectories(const QString& folder, const QString& pattern,
                                const Veyra::Common::CancellationToken& cancel = {}) const;

    // Measures the cache and, with `remove`, deletes its contents (the cache folder itself stays,
    // except the app-id folder of a Steam game cache once empty). `entry` receives every file and
    // every folder (with a trailing "/") that a deletion removes or would remove. Throws only
    // OperationCanceledException.
    ShaderCacheStatistics Inspect(const ShaderCacheLocation& location, bool remove,
                                  const std::function<void(const QString&)>& entry = {},
                                  const Veyra::Common::CancellationToken& cancel = {}) const;

private:
    ErrorReporter reporter_;
};

} // namespace Veyra::Zentrix::Services
