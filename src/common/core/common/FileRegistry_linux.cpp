// SPDX-License-Identifier: GPL-3.0-or-later
// The registry store's files on Linux: bounded non-blocking reads of regular files, flock on a lock
// file beside the target or in the private runtime folder, and replacement through a flushed
// temporary file renamed into place.
#include "common/core/common/FileRegistry.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/base/system/RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

namespace Veyra::Common {

namespace {

constexpr auto LockTimeout = std::chrono::seconds(10);

std::string Native(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Creates the folder (and its parents); a folder created here is private to the user.
void EnsureDirectory(const QString& directory)
{
    if (QFileInfo(directory).isDir()) {
        return;
    }
    const QString absolute = QDir(directory).absolutePath();
    QDir().mkpath(QFileInfo(absolute).path());
    if (!QDir().mkdir(absolute, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner) &&
        !QFileInfo(absolute).isDir()) {
        throw IOException("Cannot create the folder '" + Native(absolute) + "'");
    }
}

std::atomic_bool BlockingLockWait{false};

// A symbolic link (Steam's folders are full of them) is followed, so the file it points to is
// replaced and the link stays.
QString ResolveTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink()) {
        return info.absoluteFilePath();
    }
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

} // namespace

std::optional<QByteArray> FileRegistry::ReadFile(const QString& path)
{
    RegularFileOptions options;
    options.MaxSize = static_cast<std::size_t>(MaxFileSize);
    const FileResult<std::string> bytes = ReadRegularFile(Native(path), options);
    if (!bytes) {
        if (bytes.Errno() == ENOENT || bytes.Errno() == ENOTDIR) {
            return std::nullopt;
        }
        throw IOException(bytes.Error().Message);
    }
    return QByteArray(bytes.Value().data(), static_cast<qsizetype>(bytes.Value().size()));
}

void FileRegistry::SetBlockingLockWaitForTesting(bool blocking)
{
    BlockingLockWait.store(blocking);
}

void FileRegistry::RewriteLocked(
    const QString& path, LockPlace lockPlace,
    const std::function<std::optional<QByteArray>(const std::optional<QByteArray>&)>& change)
{
    const QString target = ResolveTarget(path);
    EnsureDirectory(QFileInfo(target).absolutePath());
    const std::string native = Native(target);
    std::string lockPath = native + ".lock";
    if (lockPlace == LockPlace::RuntimeFolder) {
        FileResult<std::string> inRuntimeFolder = LockPathFor(native);
        if (!inRuntimeFolder) {
            throw IOException(inRuntimeFolder.Error().Message);
        }
        lockPath = std::move(inRuntimeFolder).Value();
    }
    LockOptions lockOptions;
    lockOptions.Timeout = LockTimeout;
    lockOptions.Block = BlockingLockWait.load();
    lockOptions.NoFollow = true;
    const FileResult<FileLock> lock = LockFile(lockPath, lockOptions);
    if (!lock) {
        if (lock.Errno() == EWOULDBLOCK) {
            throw TimeoutException("The registry lock '" + lockPath + "' was not obtained in time.");
        }
        throw IOException(lock.Error().Message);
    }
    // The lock is released when `lock` goes, also when something below throws.
    const std::optional<QByteArray> replacement = change(ReadFile(target));
    if (replacement) {
        AtomicReplaceOptions options;
        options.TemporaryPrefix = native + ".tmp.";
        const FileResult<void> replaced = ReplaceFileAtomically(
            native, std::string_view(replacement->constData(), static_cast<std::size_t>(replacement->size())), options);
        if (!replaced) {
            throw IOException(replaced.Error().Message);
        }
    }
}

} // namespace Veyra::Common
