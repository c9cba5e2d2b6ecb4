// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/settings/SettingsFileIO.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/base/system/FileAside.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::AtomicReplaceOptions;
using Veyra::Common::FileResult;
using Veyra::Common::InvalidDataException;
using Veyra::Common::IOException;
using Veyra::Common::RegularFileOptions;

namespace {

// Paths reach the system calls as bytes in Qt's file-name encoding, while the failure texts in
// this file use toStdString, which is UTF-8.
std::string Native(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The error number comes in as an argument, so building the message cannot overwrite errno before
// strerror reads it.
[[noreturn]] void ThrowErrno(const char* what, const QString& path, int error)
{
    throw IOException(std::string(what) + " '" + path.toStdString() + "': " + std::strerror(error));
}

// Works on the parent of path: for "/a/b/settings.json" it makes "/a/b" with any missing parents,
// and a folder that exists already counts as success. The exception is an IOException too, so
// MoveSettingsFile can let it pass.
void EnsureDirectory(const QString& path)
{
    const QString directory = QFileInfo(path).absolutePath();
    // mkpath only returns true or false. Clearing errno first means that a number found afterwards
    // was set during this call; zero selects the general wording.
    errno = 0;
    if (!QDir().mkpath(directory)) {
        const int error = errno;
        const std::string reason = error != 0 ? std::strerror(error) : "the folder cannot be made";
        throw SettingsFileWriteException("Cannot create the folder '" + directory.toStdString() + "': " + reason,
                                         reason);
    }
}

} // namespace

QByteArray ReadSettingsFile(const QString& path)
{
    RegularFileOptions options;
    options.MaxSize = MaxSettingsFileSize;
    FileResult<std::string> bytes = Veyra::Common::ReadRegularFile(Native(path), options);
    if (!bytes) {
        // EFBIG is how the size limit set above shows up. It gets its own exception type, so a
        // caller can tell an oversized file from one that is missing or unreadable.
        if (bytes.Errno() == EFBIG) {
            throw InvalidDataException("The settings file '" + path.toStdString() + "' is too large.");
        }
        Veyra::Common::ThrowFileError(bytes.Error(), path.toStdString());
    }
    // Built from pointer and length, the array is a copy that outlives the local result and keeps
    // zero bytes within the file.
    return QByteArray(bytes.Value().data(), static_cast<qsizetype>(bytes.Value().size()));
}

namespace {
// One switch for the whole process. It starts false and only KeepSettingsInMemory changes it, so
// once set it stays set until the process ends.
std::atomic<bool> keptInMemory{false};
} // namespace

void KeepSettingsInMemory()
{
    keptInMemory.store(true);
}

bool SettingsKeptInMemory()
{
    return keptInMemory.load();
}

void WriteSettingsFileAtomically(const QString& path, const QByteArray& bytes, const std::optional<QString>& backupPath)
{
    // Checked before EnsureDirectory, so not even the folder is made. The caller sees an ordinary
    // return and must ask SettingsKeptInMemory to learn that nothing was stored.
    if (SettingsKeptInMemory()) {
        return;
    }
    EnsureDirectory(path);
    const QFileInfo info(path);
    AtomicReplaceOptions options;
    if (backupPath) {
        options.BackupPath = Native(QFileInfo(*backupPath).absoluteFilePath());
    }
    const FileResult<void> replaced = Veyra::Common::ReplaceFileAtomically(
        Native(info.absoluteFilePath()), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        options);
    if (!replaced) {
        // The message carries the full text with its context, while strerror supplies the bare
        // system words that Reason() hands out.
        throw SettingsFileWriteException(replaced.Error().Message, std::strerror(replaced.Errno()));
    }
}

QString FreeLoadBackupPath(const QString& path)
{
    // The names a damaged file moved aside takes (FileAside.h), so every kept copy reads alike.
    for (int n = 1; n < 1000; ++n) {
        const std::string candidate = Veyra::Common::AsideName(Native(path), ".load", n);
        struct stat info;
        // lstat looks at a link itself, so a dangling link still occupies its name. Only ENOENT
        // means free: after another failure, such as a refused permission, the next number is
        // tried, and after 999 names the function throws.
        if (::lstat(candidate.c_str(), &info) != 0 && errno == ENOENT) {
            return QFile::decodeName(candidate.c_str());
        }
    }
    throw IOException("Cannot keep '" + path.toStdString() + "' aside: every kept copy's name is taken");
}

void MoveSettingsFile(const QString& from, const QString& to)
{
    // Unlike a write, a move that does nothing is reported, because a plain return would tell the
    // caller that the file is now at its new name.
    if (SettingsKeptInMemory()) {
        throw IOException("Settings are kept in memory in this process: '" + from.toStdString() + "' stays.");
    }
    EnsureDirectory(to);
    const QFileInfo source(from);
    if (source.isSymLink()) {
        // The link stays where the person put it: the file it ends in is moved aside (copied
        // beside the link, then removed), and the next save makes that file anew through it.
        const QString target = source.canonicalFilePath();
        // canonicalFilePath gives an empty text when the link's target does not exist.
        if (target.isEmpty()) {
            throw IOException("Cannot move '" + from.toStdString() + "': the link leads to no file");
        }
        // Copying also works when the target lies on another file system, where rename would fail.
        // Since ReadSettingsFile does the reading, a target over MaxSettingsFileSize or one that
        // is not a regular file makes the move throw.
        const QByteArray bytes = ReadSettingsFile(target);
        const FileResult<void> copied = Veyra::Common::ReplaceFileAtomically(
            Native(to), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
            AtomicReplaceOptions{.KeepLink = false});
        if (!copied) {
            throw IOException(copied.Error().Message);
        }
        // The original goes last, so a failed copy leaves it in place. If the removal itself
        // fails, the exception leaves both the copy and the original behind.
        if (::unlink(Native(target).c_str()) != 0) {
            ThrowErrno("Cannot move", target, errno);
        }
        return;
    }
    // rename replaces a file at the new name in one step, but only within one file system; across
    // two it fails and the old file stays.
    if (::rename(Native(from).c_str(), Native(to).c_str()) != 0) {
        ThrowErrno("Cannot move", from, errno);
    }
}

void RemoveStaleSettingsTemporaryFiles(const QString& path)
{
    if (SettingsKeptInMemory()) {
        return;
    }
    // Beside the file, and beside the file a link at its place ends in (where it is replaced):
    // only regular files of this user of the writer's own naming, never the person's link.
    Veyra::Common::RemoveLeftoverTemporaryFiles(Native(QFileInfo(path).absoluteFilePath()));
}

} // namespace Veyra::Zentrix::Client
