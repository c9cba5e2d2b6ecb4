// SPDX-License-Identifier: GPL-3.0-or-later
// The log views' readers: the bounded live-log text buffer, log file discovery without links,
// and the tail read.
#include "client/logging/LogFileReader.h"
#include "client/logging/LogTextBuffer.h"

#include "common/base/system/Exceptions.h"

#include "QtTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client;

TEST(LogTextBuffer, FollowsPositionsAcrossAppendsTrimsAndReplaces)
{
    LogTextBuffer buffer;
    auto read = buffer.ReadSince(0);
    EXPECT_EQ(read.Text, QString());
    EXPECT_EQ(read.Start, 0);
    EXPECT_EQ(read.End, 0);

    buffer.Append(QStringLiteral("abc"));
    buffer.Append(QString());
    read = buffer.ReadSince(0);
    EXPECT_EQ(read.Text, QStringLiteral("abc"));
    EXPECT_EQ(read.End, 3);
    EXPECT_EQ(buffer.ReadSince(3).Text, QString());
    EXPECT_EQ(buffer.ReadSince(1).Text, QStringLiteral("bc"));
    EXPECT_EQ(buffer.ReadSince(99).Text, QString());
    EXPECT_EQ(buffer.ReadSince(-5).Text, QStringLiteral("abc"));

    LogTextBuffer replaced;
    replaced.Append(QString(10, QLatin1Char('z')));
    replaced.Replace(QStringLiteral("x"));
    read = replaced.ReadSince(10);
    EXPECT_EQ(read.Text, QStringLiteral("x"));
    EXPECT_EQ(read.Start, 11);
    EXPECT_EQ(read.End, 12);
}

TEST(LogTextBuffer, KeepsTheLastCapacityCharacters)
{
    LogTextBuffer buffer;
    QString text;
    for (int i = 0; i < 300000; ++i) {
        text += QChar(u'a' + i % 26);
    }
    // In pieces, so that the ring wraps and grows on the way.
    for (qsizetype at = 0; at < text.size(); at += 7001) {
        buffer.Append(text.mid(at, 7001));
    }
    const auto read = buffer.ReadSince(0);
    EXPECT_EQ(read.End, 300000);
    EXPECT_EQ(read.Start, 300000 - LogTextBuffer::Capacity);
    EXPECT_EQ(read.Text, text.right(LogTextBuffer::Capacity));
    EXPECT_EQ(buffer.ReadSince(read.End - 5).Text, text.right(5));

    LogTextBuffer whole;
    whole.Append(text);
    EXPECT_EQ(whole.ReadSince(0).Text, text.right(LogTextBuffer::Capacity));
}

TEST(LogTextBuffer, NeverStartsInsideASurrogatePair)
{
    LogTextBuffer buffer;
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two code units
    QString text = QString(LogTextBuffer::Capacity - 1, QLatin1Char('x'));
    text.insert(0, pair);
    buffer.Append(text); // Capacity + 1 units: the trim would start at the low surrogate
    const auto read = buffer.ReadSince(0);
    EXPECT_EQ(read.Start, read.End - LogTextBuffer::Capacity + 1);
    EXPECT_FALSE(read.Text.front().isLowSurrogate());
    EXPECT_EQ(read.Text.size(), LogTextBuffer::Capacity - 1);
}

TEST(LogFileReader, TellsLogNames)
{
    struct Case {
        const char* name;
        bool strict;
        bool lenient;
    };
    const Case cases[] = {
        {"app.LOG", true, true},      {".log", true, true},
        {"log", false, false},        {"log.txt", false, true},
        {"LOG.TXT", false, true},     {"log.12.txt", false, true},
        {"log.1a.txt", false, false}, {"log..txt", false, false},
        {"app.log.1", false, false},  {"trail-all-2024-01-02.3.log", true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogFileReader::IsLogName(QString::fromUtf8(c.name), false), c.strict) << c.name;
        EXPECT_EQ(LogFileReader::IsLogName(QString::fromUtf8(c.name), true), c.lenient) << c.name;
    }
}

namespace {

void Write(const QString& path, const QByteArray& bytes, const QDateTime& modified = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.flush();
    if (modified.isValid()) {
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
}

QStringList Names(const LogFileReader::DiscoveryResult& result)
{
    QStringList names;
    for (const auto& file : result.Files) {
        names.push_back(file.DisplayName);
    }
    return names;
}

} // namespace

TEST(LogFileReader, FindsPlainLogFilesNewestFirstAndNeverFollowsLinks)
{
    QTemporaryDir root;
    const QString logs = root.path() + QStringLiteral("/Logs");
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    Write(logs + QStringLiteral("/a.log"), "x", base);
    Write(logs + QStringLiteral("/b.log"), "x", base.addSecs(10));
    Write(logs + QStringLiteral("/notes.txt"), "x", base.addSecs(20));
    Write(logs + QStringLiteral("/Accelerator/a.log"), "x", base);
    Write(logs + QStringLiteral("/Administrator/c.LOG"), "x", base.addSecs(5));
    Write(root.path() + QStringLiteral("/elsewhere/secret.log"), "x", base.addSecs(30));
    QFile::link(root.path() + QStringLiteral("/elsewhere/secret.log"), logs + QStringLiteral("/linked.log"));
    QDir().mkpath(logs + QStringLiteral("/folder.log"));
    const QString bot = root.path() + QStringLiteral("/bot");
    Write(bot + QStringLiteral("/log.txt"), "x", base.addSecs(1));
    Write(bot + QStringLiteral("/logs/log.2.txt"), "x", base.addSecs(2));

    const auto result = LogFileReader::Discover(logs, bot, true);
    EXPECT_FALSE(result.IsIncomplete);
    EXPECT_EQ(Names(result), (QStringList{QStringLiteral("b.log"), QStringLiteral("Administrator/c.LOG"),
                                          QStringLiteral("VUZ/logs/log.2.txt"), QStringLiteral("VUZ/log.txt"),
                                          QStringLiteral("Accelerator/a.log"), QStringLiteral("a.log")}));
    EXPECT_EQ(result.Files.back().FullPath, QString(logs + QStringLiteral("/a.log")));

    EXPECT_EQ(Names(LogFileReader::Discover(logs, QString(), false)).size(), 2);

    // A log folder reached through a link, or below one, yields nothing.
    QFile::link(logs, root.path() + QStringLiteral("/LinkedLogs"));
    EXPECT_TRUE(LogFileReader::Discover(root.path() + QStringLiteral("/LinkedLogs"), QString(), true).Files.isEmpty());
    EXPECT_TRUE(LogFileReader::Discover(root.path() + QStringLiteral("/LinkedLogs/Accelerator"), QString(), false)
                    .Files.isEmpty());
    // Missing and relative folders are skipped quietly.
    const auto missing = LogFileReader::Discover(root.path() + QStringLiteral("/none"), QStringLiteral("rel"), true);
    EXPECT_TRUE(missing.Files.isEmpty());
    EXPECT_FALSE(missing.IsIncomplete);
}

TEST(LogFileReader, ScansAFolderOnceAndReturnsTheNewestHundred)
{
    QTemporaryDir root;
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-2);
    for (int i = 0; i < 101; ++i) {
        Write(root.path() + QStringLiteral("/f%1.log").arg(i, 3, 10, QLatin1Char('0')), "x", base.addSecs(i));
    }
    const auto result = LogFileReader::Discover(root.path(), root.path() + QStringLiteral("/"), true);
    ASSERT_EQ(result.Files.size(), 100);
    EXPECT_EQ(result.Files.front().DisplayName, QStringLiteral("f100.log"));
    EXPECT_EQ(result.Files.back().DisplayName, QStringLiteral("f001.log"));
}

TEST(LogFileReader, ReportsAFolderItCannotRead)
{
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
    QTemporaryDir root;
    Write(root.path() + QStringLiteral("/Accelerator/a.log"), "x");
    QFile::setPermissions(root.path() + QStringLiteral("/Accelerator"), QFileDevice::WriteOwner);
    const auto result = LogFileReader::Discover(root.path(), QString(), true);
    EXPECT_TRUE(result.IsIncomplete);
    QFile::setPermissions(root.path() + QStringLiteral("/Accelerator"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(LogFileReader, ReadsAtMostTheLastQuarterMebibyte)
{
    QTemporaryDir root;
    const auto tail = [&root](const QByteArray& bytes) {
        Write(root.path() + QStringLiteral("/t.log"), bytes);
        LogFileReader::LogFile file{root.path() + QStringLiteral("/t.log"), QStringLiteral("t.log"), {}};
        return LumoraTest::RunTask(LogFileReader::ReadTailAsync(file));
    };
    auto result = tail(QByteArray());
    EXPECT_EQ(result.Text, QString());
    EXPECT_FALSE(result.IsTruncated);

    result = tail(QByteArray(LogFileReader::MaxTailBytes, 'a'));
    EXPECT_EQ(result.Text.size(), LogFileReader::MaxTailBytes);
    EXPECT_FALSE(result.IsTruncated);

    result = tail(QByteArray("b") + QByteArray(LogFileReader::MaxTailBytes, 'a'));
    EXPECT_TRUE(result.IsTruncated);
    EXPECT_FALSE(result.Text.contains(QLatin1Char('b')));

    // The cut falls inside "中" (three bytes): its two continuation bytes are dropped.
    result = tail(QByteArray("\xE4\xB8\xAD") + QByteArray(LogFileReader::MaxTailBytes - 2, 'a'));
    EXPECT_TRUE(result.IsTruncated);
    EXPECT_EQ(result.Text, QString(LogFileReader::MaxTailBytes - 2, QLatin1Char('a')));

    // A byte-order mark goes only when the whole file is read; a half-written character at the
    // end is left out.
    result = tail(QByteArray("\xEF\xBB\xBFok\xE4\xB8"));
    EXPECT_EQ(result.Text, QStringLiteral("ok"));
    EXPECT_EQ(LogFileReader::DecodeTail(QByteArray("\xEF\xBB\xBFx"), 5), QString(QChar(0xFEFF)) + QLatin1Char('x'));
    EXPECT_EQ(LogFileReader::DecodeTail(QByteArray("a\xFF"
                                                   "b"),
                                        0),
              QString::fromUtf8("a\xEF\xBF\xBD"
                                "b"));
}

TEST(LogFileReader, TailOfAFileTurnedIntoALinkFails)
{
    QTemporaryDir root;
    Write(root.path() + QStringLiteral("/other.log"), "secret");
    QFile::link(root.path() + QStringLiteral("/other.log"), root.path() + QStringLiteral("/t.log"));
    LogFileReader::LogFile file{root.path() + QStringLiteral("/t.log"), QStringLiteral("t.log"), {}};
    try {
        LogFileReader::ReadTail(file);
        FAIL() << "a link was read";
    } catch (const Veyra::Common::IOException& failure) {
        EXPECT_STREQ(failure.what(), "The log path is no longer a regular file in a log directory.");
    }
    LogFileReader::LogFile missing{root.path() + QStringLiteral("/none/t.log"), QStringLiteral("t.log"), {}};
    EXPECT_THROW(LogFileReader::ReadTail(missing), Veyra::Common::FileNotFoundException);

    Veyra::Common::CancellationTokenSource cancel;
    cancel.Cancel();
    EXPECT_THROW(LogFileReader::Discover(root.path(), QString(), false, cancel.Token()),
                 Veyra::Common::OperationCanceledException);
}
