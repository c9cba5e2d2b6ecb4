// SPDX-License-Identifier: GPL-3.0-or-later
// File operations of the settings store.
//
// WriteSettingsFileAtomically never leaves the settings file missing or partly written: the
// bytes go to a temporary file in the same folder, which is flushed to disk and then renamed over
// the settings file in one step. A settings file that is a symbolic link (into a dotfiles folder,
// say) stays a link: the file it ends in is replaced, in that file's folder. A crash at any moment leaves either the
// old or the new file (and at worst a stale hidden temporary file, removed at the next load). It does not guarantee
// that the new file survives a power loss before the folder itself reaches the disk, nor does it
// protect against other processes writing the same file at the same time.
#pragma once

#include "common/base/system/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Client {

// A settings file that could not be written: Message() names the operation and the path, Reason()
// is the system's own words for the failure alone ("Permission denied").
class SettingsFileWriteException : public Veyra::Common::IOException
{
public:
    SettingsFileWriteException(std::string message, std::string reason)
        : IOException(std::move(message)), reason_(std::move(reason))
    {
    }
    const std::string& Reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

// Settings files larger than this are not read (they count as unreadable).
inline constexpr std::size_t MaxSettingsFileSize = 16 * 1024 * 1024;

// The whole file. Throws FileNotFoundException when it does not exist, InvalidDataException when
// it is larger than MaxSettingsFileSize and IOException for other failures, among them a path
// that is not a regular file (a FIFO or device there is refused at once, never waited on).
QByteArray ReadSettingsFile(const QString& path);

// Replaces the file at path by bytes as described above, creating its folder when missing. When
// backupPath is given and a file exists at path, that file is kept under backupPath (replacing an
// older backup) before the new one takes its place; a failure to keep the backup is ignored.
// The new file takes the permissions of the file it replaces, else 0600. Throws
// SettingsFileWriteException when the file could not be replaced; the old file is then untouched.
void WriteSettingsFileAtomically(const QString& path, const QByteArray& bytes,
                                 const std::optional<QString>& backupPath);

// Renames from to to, replacing a file at to and creating its folder when missing. A symbolic
// link at from stays: the file it ends in is copied to to and then removed, so that the next
// write through the link makes it anew. Throws IOException on failure.
void MoveSettingsFile(const QString& from, const QString& to);

// Where a settings file that could not be used is kept: the first of "<path>.load.bak",
// "<path>.load.2.bak", "<path>.load.3.bak", ... that nothing occupies (a link counts), so that a
// second damage never replaces the copy the first one kept.
QString FreeLoadBackupPath(const QString& path);

// A process that must leave the data folder as it is (the elevated helper, whose data folder is
// root's own, not the person's) keeps its settings in memory: from then on
// WriteSettingsFileAtomically writes nothing, MoveSettingsFile moves nothing (it throws
// IOException) and no stale temporary file is removed; settings run on what was read, else on
// their defaults.
void KeepSettingsInMemory();
bool SettingsKeptInMemory();

// Deletes the temporary files that an interrupted WriteSettingsFileAtomically of path left
// behind, beside it and, for a link, beside the file it ends in: regular files of this user of
// the writer's naming (Veyra::Common::RemoveLeftoverTemporaryFiles). Failures are ignored.
void RemoveStaleSettingsTemporaryFiles(const QString& path);

} // namespace Veyra::Zentrix::Client
