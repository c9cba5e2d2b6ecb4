// SPDX-License-Identifier: GPL-3.0-or-later
// The daily log file target.
#include "host/logging/DailyFileSink.h"

#include "common/base/system/File.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>

namespace Veyra::Zentrix::Client {

using Veyra::Common::LogEntry;
using Veyra::Common::LogLevel;

namespace {

// Writes log entries as text lines to one file per local day, archives a file before a line would
// push it past the size limit, and deletes surplus or outdated files. An entry passes the level
// rules, is formatted, and its own time stamp picks the file; a new day or a size overrun closes
// the stream and opens the next one. Stream, date, path and size belong together and change only
// under the sink's mutex. Failures are reported to a separate diagnostic file, so a broken target
// does not log through itself.
bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::tm LocalTime(std::time_t seconds)
{
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return local;
}

// std::tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 4 becomes May 2024.
QDate LocalDate(spdlog::log_clock::time_point time)
{
    const std::tm local = LocalTime(spdlog::log_clock::to_time_t(time));
    return QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Opens for appending; the descriptor is not inherited by child processes.
std::FILE* OpenAppend(const QString& path)
{
    Veyra::Common::FileResult<Veyra::Common::FileDescriptor> opened =
        Veyra::Common::OpenForAppending(QFile::encodeName(path).toStdString(), 0644);
    if (!opened) {
        return nullptr;
    }
    // If fdopen fails, the descriptor stays with opened; releasing it any earlier would leave
    // nothing to close it.
    std::FILE* file = ::fdopen(opened.Value().Get(), "a");
    if (file != nullptr) {
        static_cast<void>(opened.Value().Release()); // the stream owns it now
    }
    return file;
}

QDateTime ToQDateTime(std::chrono::system_clock::time_point time)
{
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

} // namespace

DailyFileSink::DailyFileSink(DailyFileOptions options) : options_(std::move(options)) {}

std::chrono::system_clock::time_point DailyFileSink::Now() const
{
    return options_.Clock ? options_.Clock() : std::chrono::system_clock::now();
}

void DailyFileSink::ReportInternal(const QString& text) const
{
    WriteInternal(options_.InternalLogPath, text, Now());
}

DailyFileSink::~DailyFileSink()
{
    CloseFile();
}

const char* DailyFileSink::LevelName(LogLevel level) noexcept
{
    switch (level) {
    case LogLevel::Trace:
        return "Trace";
    case LogLevel::Debug:
        return "Debug";
    case LogLevel::Information:
        return "Info";
    case LogLevel::Warning:
        return "Warn";
    case LogLevel::Error:
        return "Error";
    case LogLevel::Critical:
        return "Fatal";
    case LogLevel::None:
        break;
    }
    return "Off";
}

LogLevel DailyFileSink::EffectiveMinimumLevel(std::string_view logger, LogLevel targetMinimum) noexcept
{
    if (targetMinimum >= LogLevel::Warning) {
        return targetMinimum;
    }
    LogLevel rule = targetMinimum;
    // The longer prefix must be tested first: such a logger also starts with "Microsoft" and would
    // otherwise need Warning.
    if (StartsWith(logger, "Microsoft.Hosting.Lifetime")) {
        rule = LogLevel::Information;
    } else if (StartsWith(logger, "Microsoft") || StartsWith(logger, "System")) {
        rule = LogLevel::Warning;
    }
    return std::max(rule, targetMinimum);
}

std::string DailyFileSink::FormatLine(const LogEntry& entry)
{
    const auto sinceEpoch = entry.Time.time_since_epoch();
    // floor rounds toward earlier times, so the remainder is not negative even before 1970, where
    // a plain cast would round toward zero.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(sinceEpoch);
    // Truncates to four digits: 123456 microseconds give 1234, and 999999 give 9999, so rounding
    // cannot spill into a fifth digit.
    const auto tenThousandths =
        std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch - seconds).count() / 100;
    const std::tm local = LocalTime(static_cast<std::time_t>(seconds.count()));
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d.%04d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tenThousandths));
    std::string line;
    line.reserve(64 + entry.Category.size() + entry.Message.size() + entry.ExceptionText.size());
    line += stamp;
    line += '|';
    line += LevelName(entry.Level);
    line += '|';
    line += entry.Category;
    line += '|';
    line += entry.Message;
    // The event properties of an entry are carried in its rendered message; the field stays
    // empty, so that readers of the layout find every separator in place.
    line += " | ";
    line += entry.ExceptionText;
    line += '\n';
    return line;
}

QString DailyFileSink::FilePathFor(const QDate& date) const
{
    return options_.Folder + QLatin1Char('/') + options_.FileNamePrefix + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

void DailyFileSink::Write(const LogEntry& entry)
{
    if (entry.Level == LogLevel::None || entry.Level < EffectiveMinimumLevel(entry.Category, options_.MinimumLevel)) {
        return;
    }
    const std::string line = FormatLine(entry);
    const QDate date = LocalDate(entry.Time);
    // A late entry goes to its own day: one stamped 23:59:59 that arrives after midnight's first
    // entry reopens the previous day's file. A null file_ covers the first entry, a Close and an
    // earlier failure.
    if (file_ == nullptr || date != fileDate_) {
        if (!OpenFor(date)) {
            return;
        }
    }
    // With a limit of 10485760 and 10485700 bytes present, a 60-byte line still fits, while a
    // 100-byte line archives first. The test for zero lets a line larger than the limit into an
    // empty file instead of archiving that empty file.
    if (fileSize_ > 0 && fileSize_ + static_cast<qint64>(line.size()) > options_.ArchiveAboveSize) {
        Archive();
        if (!OpenFor(date)) {
            return;
        }
    }
    // fwrite may only fill the stream's buffer, so an error such as a full disk can first show in
    // fflush. Closing makes the next entry reopen the file; this one is not retried.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        ReportInternal(QStringLiteral("Could not write to ") + filePath_);
        CloseFile();
        return;
    }
    fileSize_ += static_cast<qint64>(line.size());
}

void DailyFileSink::flush_()
{
    if (file_ != nullptr) {
        std::fflush(file_);
    }
}

void DailyFileSink::Close()
{
    std::lock_guard lock(mutex_);
    CloseFile();
}

// Takes no lock, because Write reaches it with the sink's mutex already held; Close is the locking
// way in. Clearing file_ makes a second call do nothing.
void DailyFileSink::CloseFile()
{
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool DailyFileSink::OpenFor(const QDate& date)
{
    CloseFile();
    // Must be compared before fileDate_ is overwritten. Reopening after an archive keeps the date,
    // so the clean-up that Archive just did is not repeated.
    const bool newDay = date != fileDate_;
    fileDate_ = date;
    filePath_ = FilePathFor(date);
    QDir().mkpath(options_.Folder);
    file_ = OpenAppend(filePath_);
    if (file_ == nullptr) {
        ReportInternal(QStringLiteral("Could not open ") + filePath_);
        return false;
    }
    // The file may already hold lines from an earlier run or another process, so counting starts
    // from its size on disk.
    fileSize_ = QFileInfo(filePath_).size();
    if (newDay) {
        CleanUp();
    }
    return true;
}

void DailyFileSink::Archive()
{
    CloseFile();
    const QString stem = filePath_.chopped(4); // without ".log"
    const QByteArray source = QFile::encodeName(filePath_);
    // Other processes may archive into the same folder at the same moment: an archive name is
    // taken only if it is still free (RENAME_NOREPLACE), so no archive is ever overwritten.
    for (int number = 1;; ++number) {
        // For "trail-all-2024-05-01.log" this tries "trail-all-2024-05-01.1.log", then
        // "trail-all-2024-05-01.2.log", and so on.
        const QByteArray archive =
            QFile::encodeName(stem + QLatin1Char('.') + QString::number(number) + QStringLiteral(".log"));
        if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, archive.constData(), RENAME_NOREPLACE) == 0) {
            break;
        }
        if (errno == EEXIST) {
            continue;
        }
        if (errno != ENOENT) { // ENOENT: another process archived the day's file first
            ReportInternal(QStringLiteral("Could not archive ") + filePath_);
        }
        break;
    }
    CleanUp();
}

void DailyFileSink::CleanUp()
{
    QDir folder(options_.Folder);
    // QDir::Time lists the most recently modified files first, so the count below keeps the
    // newest. The pattern matches other days' files and numbered archives alike.
    const QFileInfoList files = folder.entryInfoList({options_.FileNamePrefix + QStringLiteral("*.log")},
                                                     QDir::Files | QDir::NoSymLinks, QDir::Time);
    const QDateTime oldest = ToQDateTime(Now()).addDays(-options_.MaxArchiveDays);
    int kept = 0;
    for (const QFileInfo& file : files) {
        if (file.absoluteFilePath() == QFileInfo(filePath_).absoluteFilePath()) {
            continue;
        }
        // With a limit of 14, the fifteenth recent file is deleted; a file past the age limit goes
        // whatever the count.
        if (file.lastModified() < oldest || kept >= options_.MaxArchiveFiles) {
            if (!QFile::remove(file.absoluteFilePath())) {
                ReportInternal(QStringLiteral("Could not delete ") + file.absoluteFilePath());
            }
            continue;
        }
        ++kept;
    }
}

void DailyFileSink::WriteInternal(const QString& internalLogPath, const QString& text,
                                  std::chrono::system_clock::time_point now)
{
    if (internalLogPath.isEmpty()) {
        return;
    }
    std::FILE* file = OpenAppend(internalLogPath);
    if (file == nullptr) {
        return;
    }
    const QByteArray line = (ToQDateTime(now).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) +
                             QStringLiteral(" Error ") + text + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), file);
    std::fclose(file);
}

} // namespace Veyra::Zentrix::Client
