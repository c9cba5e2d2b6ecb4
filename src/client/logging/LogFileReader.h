// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the program's log files and reading the end of one of them, for the log views.
// Discovery looks into the log folder (and the accelerator's and elevated process's subfolders)
// and optionally the card-farming bot's folder; it never follows links: every folder on the way
// must be a plain directory and every file a plain file. A tail read gives at most the last
// 256 KiB as UTF-8 text and tells when it was cut.
// Both operations share no state between calls; the async forms run on the thread pool.
#pragma once

#include "common/core/common/CancellationToken.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace Veyra::Zentrix::Client {

class LogFileReader
{
public:
    static constexpr int MaxEntriesPerFolder = 4096;
    static constexpr int MaxFiles = 100;
    static constexpr qint64 MaxTailBytes = 262144;

    struct LogFile {
        QString FullPath;
        // The file name, after the prefix of the folder it was found in ("Accelerator",
        // "Administrator", "VUZ", "VUZ/logs") and "/"; no prefix in the log folder itself.
        QString DisplayName;
        QDateTime LastWriteTimeUtc;
        QString ToString() const { return DisplayName; }
    };

    struct DiscoveryResult {
        QList<LogFile> Files; // newest first, at most MaxFiles
        bool IsIncomplete = false; // a folder could not be read completely
    };

    struct TailResult {
        QString Text;
        bool IsTruncated = false; // the text starts inside the file
    };

    // Folders that are missing, not absolute, links or devices are skipped. Throws
    // OperationCanceledException on cancellation.
    static DiscoveryResult Discover(const QString& logFolder, const QString& botFolder, bool includeChildren,
                                    Veyra::Common::CancellationToken cancellationToken = {});
    static QCoro::Task<DiscoveryResult> DiscoverAsync(QString logFolder, QString botFolder, bool includeChildren,
                                                      Veyra::Common::CancellationToken cancellationToken = {});

    // Throws IOException "The log path is no longer a regular file in a log directory." when the
    // file or its folder became a link, a folder or a device; the opening or reading failures as
    // they are; OperationCanceledException on cancellation.
    static TailResult ReadTail(const LogFile& file, Veyra::Common::CancellationToken cancellationToken = {});
    static QCoro::Task<TailResult> ReadTailAsync(LogFile file, Veyra::Common::CancellationToken cancellationToken = {});

    // The tail's text from the bytes read at the start offset (exposed for tests).
    static QString DecodeTail(const QByteArray& bytes, qint64 startOffset);

    // "*.log" (any letter case) everywhere; in lenient folders also "log.txt" and "log.<digits>.txt".
    static bool IsLogName(const QString& name, bool lenient);
    // The path and each of its parents are plain directories (not links, not devices). Throws
    // the platform's error (FileNotFoundException, UnauthorizedAccessException, IOException) when
    // the path cannot be examined.
    static bool IsPlainDirectory(const QString& path);

    // ---- platform part ----
    enum class EntryKind { PlainFile, Other };
    struct FolderEntry {
        QString Name;
        EntryKind Kind = EntryKind::Other;
        QDateTime LastWriteTimeUtc;
    };
    enum class ScanError { None, NotFound, Incomplete };
    // The folder's first `limit` entries (without "." and ".."), as lstat sees them.
    static ScanError ListFolder(const QString& folder, int limit, QList<FolderEntry>& entries,
                                const Veyra::Common::CancellationToken& cancellationToken);
    // The path is a plain file (lstat).
    static bool IsPlainFile(const QString& path);
};

} // namespace Veyra::Zentrix::Client
