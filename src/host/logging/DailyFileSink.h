// SPDX-License-Identifier: GPL-3.0-or-later
// The log file target of every process: one file per local day, "trail-all-<yyyy-MM-dd>.log" in
// the log folder, one line per entry:
//   <yyyy-MM-dd HH:mm:ss.ffff>|<level>|<logger>|<message> |<event properties> <exception>
// (local time; levels Trace, Debug, Info, Warn, Error, Fatal). A file that would grow above
// 10 MiB is archived first as "trail-all-<date>.<n>.log"; of the files of this naming other than
// the one being written, at most 14 are kept and none older than 7 days.
//
// Routing: entries below the target's minimum level are dropped; when that minimum is below Warn,
// loggers "Microsoft*" and "System*" need Warn and "Microsoft.Hosting.Lifetime*" Info.
//
// Writes run under the sink's mutex; each entry is flushed to the file at once, so a crash loses
// nothing that was logged. Processes that share the folder never overwrite each other's archives;
// a process that still writes to a file another one has just archived goes on appending to that
// archive until its own next size check.
#pragma once

#include "common/core/common/SpdlogLoggerFactory.h"

#include <QDate>
#include <QString>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace Veyra::Zentrix::Client {

struct DailyFileOptions {
    QString Folder;
    QString FileNamePrefix = QStringLiteral("trail-all-");
    qint64 ArchiveAboveSize = 10485760;
    int MaxArchiveFiles = 14;
    int MaxArchiveDays = 7;
    Veyra::Common::LogLevel MinimumLevel = Veyra::Common::LogLevel::Error;
    // Where the sink reports its own failures (the logging framework's diagnostic log).
    QString InternalLogPath;
    // The current time, which dates the diagnostic log's lines and decides which old files are
    // past MaxArchiveDays; the system clock when empty. (A file's own date is that of its
    // entries' time stamps.) Tests pass a fixed time.
    std::function<std::chrono::system_clock::time_point()> Clock;
};

class DailyFileSink final : public Veyra::Common::LogEntrySink
{
public:
    explicit DailyFileSink(DailyFileOptions options);
    ~DailyFileSink() override;

    // One line of the file, line feed included.
    static std::string FormatLine(const Veyra::Common::LogEntry& entry);
    static const char* LevelName(Veyra::Common::LogLevel level) noexcept;
    // The minimum level that entries of the logger need under the routing rules.
    static Veyra::Common::LogLevel EffectiveMinimumLevel(std::string_view logger,
                                                         Veyra::Common::LogLevel targetMinimum) noexcept;

    QString FilePathFor(const QDate& date) const;
    // Closes the file (a later entry opens it again).
    void Close();

    // Appends one line, stamped with `now` (local time), to the diagnostic log at the path;
    // never throws.
    static void WriteInternal(const QString& internalLogPath, const QString& text,
                              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

protected:
    void Write(const Veyra::Common::LogEntry& entry) override;
    void flush_() override;

private:
    bool OpenFor(const QDate& date);
    void Archive();
    void CleanUp();
    void CloseFile();
    std::chrono::system_clock::time_point Now() const;
    void ReportInternal(const QString& text) const;

    DailyFileOptions options_;
    std::FILE* file_ = nullptr;
    QDate fileDate_;
    QString filePath_;
    qint64 fileSize_ = 0;
};

} // namespace Veyra::Zentrix::Client
