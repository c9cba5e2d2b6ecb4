// SPDX-License-Identifier: GPL-3.0-or-later
// The host's log: the daily file's name and layout, archiving and retention, routing, and the
// unhandled-failure handler writing through it.
#include "host/logging/DailyFileSink.h"
#include "host/logging/HostLogging.h"
#include "host/startup/IApplication.h"
#include "host/startup/Startup.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <spdlog/logger.h>

#include <sys/time.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client;
using Veyra::Common::LogLevel;

namespace {

// Log binds to the first factory it is asked for: the host's must be in place before any test.
class HostLoggingEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { HostLogging::InstallFactory(); }
};

// The initializer runs before main, so the environment is registered before the tests start.
// googletest owns and deletes the object; the variable exists just to make the call.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new HostLoggingEnvironment);

QString DailyFile(const QString& folder, const QDate& date)
{
    return folder + QStringLiteral("/trail-all-") + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".log");
}

// A missing file gives an empty list. Empty parts are skipped because the newline after the last
// entry would otherwise count as one more line.
QStringList ReadLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The lines of every daily file in the folder, oldest day first, each checked to be in the file
// of its own date: the host stamps entries with the wall clock, and a test that runs across
// midnight writes into two files.
QStringList ReadDailyLines(const QString& folder)
{
    QStringList lines;
    const QStringList names = QDir(folder).entryList({QStringLiteral("trail-all-*.log")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        // "trail-all-" is ten characters long, so this takes 2001-05-20 out of
        // trail-all-2001-05-20.log.
        const QString date = name.mid(10, 10);
        for (const QString& line : ReadLines(folder + QLatin1Char('/') + name)) {
            EXPECT_TRUE(line.startsWith(date + QLatin1Char(' '))) << name.toStdString() << ": " << line.toStdString();
            lines.append(line);
        }
    }
    return lines;
}

// The fixed moment the sink tests run at: noon, local time. Far in the past, so that the files
// the tests create count as newer than every file they date back from it.
const QDateTime FixedNow(QDate(2001, 5, 20), QTime(12, 0));

std::chrono::system_clock::time_point TimePoint(const QDateTime& time)
{
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// Sets the folder and a clock that stands still; the other options keep their defaults, which the
// retention test relies on for its limits of fourteen files and a week.
DailyFileOptions FixedClockOptions(const QString& folder)
{
    DailyFileOptions options;
    options.Folder = folder;
    options.Clock = [] { return TimePoint(FixedNow); };
    return options;
}

void SetModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

TEST(HostLogging, ErrorEntryLandsInTheDailyFileInItsLayout)
{
    QTemporaryDir cache;
    const QString folder = cache.path() + QStringLiteral("/Logs");
    HostLogging::Configure(folder);
    Veyra::Common::Log::Error(QStringLiteral("Startup"), QStringLiteral("Could not acquire the lock."));
    Veyra::Common::Log::Error(QStringLiteral("Startup"),
                              std::make_exception_ptr(Veyra::Common::IOException("disk full")),
                              QStringLiteral("Saving failed for {Name}"), QStringLiteral("cache.dbf"));
    Veyra::Common::Log::Warn(QStringLiteral("Startup"), QStringLiteral("only a warning"));
    Veyra::Common::Log::Info(QStringLiteral("Startup"), QStringLiteral("only information"));
    // Reading waits for Shutdown, so that the entries have reached the file.
    HostLogging::Shutdown();

    const QStringList lines = ReadDailyLines(folder);
    // The warning and the information are below the file's Error level, so two of the four entries
    // arrive.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('\n')).toStdString();
    // Fields are the time with four decimals, level, logger and message. What follows the last bar
    // is the exception, empty here, so the line ends in a bar and a space.
    const QRegularExpression layout(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{4}\|Error\|Startup\|Could not acquire the lock\. \| $)"));
    EXPECT_TRUE(layout.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(
        QStringLiteral("|Error|Startup|Saving failed for cache.dbf | System.IO.IOException: disk full")))
        << lines[1].toStdString();
    // The log folder was created; nothing went wrong inside the framework.
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/internal-trail.txt")));
}

// The global threshold and the file's level are separate: at Debug the information entry passes
// the first and is still left out of the file.
TEST(HostLogging, DebugThresholdKeepsTheFileAtError)
{
    QTemporaryDir cache;
    HostLogging::Configure(cache.path());
    IApplication::SetLoggerMinLevel(1);
    EXPECT_EQ(HostLogging::GlobalThreshold(), LogLevel::Debug);
    Veyra::Common::Log::Info(QStringLiteral("T"), QStringLiteral("info"));
    Veyra::Common::Log::Error(QStringLiteral("T"), QStringLiteral("error"));
    HostLogging::Shutdown();
    // The level is shared by the whole process, so it is set again for the tests that follow.
    IApplication::SetLoggerMinLevel(4);
    const QStringList lines = ReadDailyLines(cache.path());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("|Error|T|error")));
}

// The effective minimum is the stricter of the requested level and the logger's own floor:
// Microsoft.AspNetCore asked for at Debug gives Warning, and at Error stays at Error.
// Microsoft.Hosting.Lifetime has the lower floor Information, and a name such as Startup has none,
// so Debug stays Debug.
TEST(DailyFileSink, RoutesFrameworkLoggersAboveTheirOwnMinimum)
{
    struct Case {
        const char* logger;
        LogLevel minimum;
        LogLevel expected;
    };
    const Case cases[] = {
        {"Microsoft.AspNetCore", LogLevel::Debug, LogLevel::Warning},
        {"Microsoft.Hosting.Lifetime", LogLevel::Debug, LogLevel::Information},
        {"System.Net.Http", LogLevel::Trace, LogLevel::Warning},
        {"Startup", LogLevel::Debug, LogLevel::Debug},
        {"Microsoft.AspNetCore", LogLevel::Error, LogLevel::Error},
        {"Microsoft.Hosting.Lifetime", LogLevel::Warning, LogLevel::Warning},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DailyFileSink::EffectiveMinimumLevel(c.logger, c.minimum), c.expected) << c.logger;
    }
    EXPECT_STREQ(DailyFileSink::LevelName(LogLevel::Critical), "Fatal");
    EXPECT_STREQ(DailyFileSink::LevelName(LogLevel::Information), "Info");
    EXPECT_STREQ(DailyFileSink::LevelName(LogLevel::Warning), "Warn");
}

namespace {

void WriteThrough(const std::shared_ptr<DailyFileSink>& sink, const std::string& message,
                  std::chrono::system_clock::time_point time = TimePoint(FixedNow))
{
    // log_msg refers to the text without copying it; message outlives the call to log, so that
    // holds.
    spdlog::details::log_msg msg(spdlog::source_loc{}, "Test", spdlog::level::err, message);
    // The constructor stamps the current time; replacing it puts the entry on the day the test
    // wants.
    msg.time = time;
    sink->log(msg);
}

} // namespace

TEST(DailyFileSink, ArchivesAboveTheSizeAndKeepsFourteenRecentArchives)
{
    QTemporaryDir folder;
    // Older files of the same naming: twenty recent ones, and two older than a week.
    for (int i = 1; i <= 20; ++i) {
        // The names say January 2000 but the clock stands in May 2001: these files count as recent
        // by their modification time alone.
        const QString path =
            folder.path() + QStringLiteral("/trail-all-2000-01-%1.log").arg(i, 2, 10, QLatin1Char('0'));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // The times step back an hour per file, down to 20 hours before FixedNow, so the age limit
        // spares them and only the count limit can remove some.
        SetModified(path, FixedNow.addSecs(-3600 * i));
    }
    for (int i = 0; i < 2; ++i) {
        const QString path = folder.path() + QStringLiteral("/trail-all-1999-12-0%1.log").arg(i + 1);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        SetModified(path, FixedNow.addDays(-8));
    }
    QFile other(folder.path() + QStringLiteral("/internal-trail.txt"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    DailyFileOptions options = FixedClockOptions(folder.path());
    // An entry takes 120 bytes: 36 for time, level and logger, 80 for the text, three for the
    // closing bar with its spaces and one for the newline. Two fit into 300 and a third would make
    // 360, so ten entries fill the current file and four archives. With fourteen archives allowed,
    // ten of the twenty older files stay.
    options.ArchiveAboveSize = 300;
    auto sink = std::make_shared<DailyFileSink>(options);
    for (int i = 0; i < 10; ++i) {
        WriteThrough(sink, std::string(80, static_cast<char>('a' + i)));
    }
    sink->Close();

    const QString today = DailyFile(folder.path(), FixedNow.date());
    EXPECT_LE(QFileInfo(today).size(), 300);
    // chopped(4) removes .log, so the name becomes trail-all-2001-05-20.1.log. Number 1 holds the
    // oldest entries, as the check for the text of a's below shows.
    const QFileInfo firstArchive(today.chopped(4) + QStringLiteral(".1.log"));
    ASSERT_TRUE(firstArchive.exists());
    EXPECT_LE(firstArchive.size(), 300);
    EXPECT_TRUE(
        ReadLines(firstArchive.filePath()).front().endsWith(QString(80, QLatin1Char('a')) + QStringLiteral(" | ")));

    const QStringList archives = QDir(folder.path()).entryList({QStringLiteral("trail-all-*.log")}, QDir::Files);
    // The current file plus at most fourteen others; nothing older than a week.
    EXPECT_EQ(archives.size(), 15) << archives.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(archives.contains(QStringLiteral("trail-all-1999-12-01.log")));
    EXPECT_TRUE(QFile::exists(folder.path() + QStringLiteral("/internal-trail.txt")));
}

TEST(DailyFileSink, WritersSharingAFolderNeverOverwriteEachOthersArchives)
{
    // Two sinks stand for two processes logging into the same folder at once, archiving often.
    QTemporaryDir folder;
    DailyFileOptions options = FixedClockOptions(folder.path());
    // Small files make archiving frequent: entries of 54 to 56 bytes fill 1500 after 26 or 27, so
    // 800 of them need about thirty files.
    options.ArchiveAboveSize = 1500;
    // Raised so that retention deletes nothing; the final count would otherwise miss lines for
    // that reason rather than through an overwrite.
    options.MaxArchiveFiles = 100000;
    constexpr int linesPerWriter = 400;
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&options, w] {
            auto sink = std::make_shared<DailyFileSink>(options);
            for (int i = 0; i < linesPerWriter; ++i) {
                WriteThrough(sink, "writer" + std::to_string(w) + " line " + std::to_string(i));
            }
            sink->Close();
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    int lines = 0;
    for (const QString& name : QDir(folder.path()).entryList({QStringLiteral("trail-all-*.log")}, QDir::Files)) {
        lines += static_cast<int>(ReadLines(folder.path() + QLatin1Char('/') + name).size());
    }
    // An archive renamed over another would take its lines with it, so a full count of 800 shows
    // that none was replaced.
    EXPECT_EQ(lines, 2 * linesPerWriter);
}

TEST(DailyFileSink, StartsANewFileOnANewDay)
{
    QTemporaryDir folder;
    auto sink = std::make_shared<DailyFileSink>(FixedClockOptions(folder.path()));
    const auto now = TimePoint(FixedNow);
    // The file follows the time of the entry, not the clock, which stands at today for both. From
    // noon, 24 hours back stays on 19 May even if the local clock was shifted by an hour.
    WriteThrough(sink, "yesterday", now - std::chrono::hours(24));
    WriteThrough(sink, "today", now);
    sink->Close();
    const QString yesterday = DailyFile(folder.path(), QDate(2001, 5, 19));
    ASSERT_EQ(ReadLines(yesterday).size(), 1);
    EXPECT_TRUE(ReadLines(yesterday).front().contains(QStringLiteral("|yesterday | ")));
    ASSERT_EQ(ReadLines(DailyFile(folder.path(), QDate(2001, 5, 20))).size(), 1);
}

// The handler compares a failure with the last three it remembers. The first is logged once for
// its two reports, the next three push it out, and its last report is logged again: five lines
// from six calls.
TEST(GlobalExceptionHandler, LogsEachFailureOnceAndRemembersThree)
{
    QTemporaryDir cache;
    HostLogging::Configure(cache.path());
    Startup::GlobalExceptionHandler::ResetForTesting();
    const auto first = std::make_exception_ptr(Veyra::Common::InvalidOperationException("first"));
    Startup::GlobalExceptionHandler::Handler(first, QStringLiteral("StartAsync"));
    // The same exception object from another source is still a repeat: the source name does not
    // make it new.
    Startup::GlobalExceptionHandler::Handler(first,
                                             QLatin1String(Startup::GlobalExceptionHandler::UnhandledExceptionSource));
    for (const char* text : {"second", "third", "fourth"}) {
        Startup::GlobalExceptionHandler::Handler(std::make_exception_ptr(Veyra::Common::IOException(text)),
                                                 QStringLiteral("OnMessageReceived"));
    }
    // "first" has dropped out of the three remembered failures.
    Startup::GlobalExceptionHandler::Handler(first, QStringLiteral("again"));
    HostLogging::Shutdown();

    const QStringList lines = ReadDailyLines(cache.path());
    ASSERT_EQ(lines.size(), 5) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(
        "|Error|GlobalExceptionHandler|Stopped program because of exception, name: StartAsync, isTerminating:  | "
        "System.InvalidOperationException: first")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[4].contains(QStringLiteral("name: again,")));
}

TEST(GlobalExceptionHandler, TerminatingFailureShowsTheCrashReport)
{
    Startup::GlobalExceptionHandler::ResetForTesting();
    // The report goes to standard error, so capturing has to start before the handler is called
    // and ends when the text is fetched.
    testing::internal::CaptureStderr();
    Startup::GlobalExceptionHandler::Handler(std::make_exception_ptr(Veyra::Common::IOException("gone")),
                                             QLatin1String(Startup::GlobalExceptionHandler::UnhandledExceptionSource),
                                             true);
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Application Crash - Zentra Dadodev"), std::string::npos);
    EXPECT_NE(report.find("Stopped program because of exception, name: "
                          "AppDomain.CurrentDomain.UnhandledException, isTerminating: True\r\n"
                          "System.IO.IOException: gone"),
              std::string::npos)
        << report;
}
