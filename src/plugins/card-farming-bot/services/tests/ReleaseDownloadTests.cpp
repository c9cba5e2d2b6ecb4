// SPDX-License-Identifier: GPL-3.0-or-later
// The release download against a fake release server on 127.0.0.1: a verified archive is
// unpacked with its executable made executable; a wrong digest, a missing digest, a 404, an
// entry that climbs out of the folder and a plain-http address are refused and leave nothing.
#include "plugins/card-farming-bot/services/BotReleaseDownloader.h"

#include "common/base/system/File.h"

#include "common/core/http/CurlHttpHandler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "TestArchive.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Services;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::LocalHttpServer;

// A zip of (name, content) entries; a name ending in "/" is a folder.
QByteArray Zip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<LumoraTest::ArchiveEntry> items;
    for (const auto& [name, content] : entries) {
        // back() must not be called on an empty string, so the empty check comes first. "config/"
        // becomes a folder and "config/ASF.json" a file.
        const bool folder = !name.empty() && name.back() == '/';
        // The bot itself is stored as 0644 like any other file, so the executable bit that the
        // first test finds has to be set by the downloader and cannot come from the archive.
        items.push_back({folder ? LumoraTest::ArchiveEntry::Folder : LumoraTest::ArchiveEntry::File, name, content,
                         folder ? 0755 : 0644});
    }
    return QByteArray::fromStdString(LumoraTest::ArchiveBytes(items, LumoraTest::TestArchiveFormat::Zip));
}

// Any status but 200 gets the reason "Not Found", so this helper suits 200 and 404 only.
HttpTestReply Body(QByteArray body, int status = 200)
{
    HttpTestReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Not Found";
    reply.body = std::move(body);
    return reply;
}

// GoogleTest builds a new fixture for each test, so each starts with its own server and an empty
// data folder. Inside one test both are shared: repeated Serve and Download calls see what earlier
// ones left.
class ReleaseDownload : public ::testing::Test
{
protected:
    // declaredSize: the size the release declares (-1: the archive's own, 0: none).
    void Serve(const QByteArray& archive, const QString& digest, bool archiveMissing = false,
               qsizetype declaredSize = -1)
    {
        const QByteArray base = server.Base();
        // The fragment carries its own trailing comma, so leaving it out keeps the JSON valid.
        // With declaredSize 0 the whole member is missing, which is not the same as "size":0; -1
        // writes archive.size(), and any other positive value is written as given.
        const QByteArray size =
            declaredSize == 0
                ? QByteArray()
                : R"("size":)" + QByteArray::number(declaredSize < 0 ? archive.size() : declaredSize) + ',';
        // The Windows asset comes first and has neither size nor digest, so taking the first asset
        // instead of matching the platform would fail. An empty digest argument still writes the
        // member, as "sha256:" with nothing after it.
        const QByteArray release = R"({"tag_name":"5.5.0.11","assets":[{"name":"ASF-win-x64.zip",)"
                                   R"("browser_download_url":")" +
                                   base + R"(/win.zip"},{"name":"ASF-linux-x64.zip",)" + size + R"("digest":"sha256:)" +
                                   digest.toLatin1() + R"(","browser_download_url":")" + base + R"(/linux.zip"}]})";
        // The handlers run after Serve has returned, so they capture copies and not references.
        // Serve is called several times on one server, so the handler registered last for a path
        // has to be the one that answers.
        server.On("/latest", [release](const HttpTestRequest&) { return Body(release); });
        server.On("/linux.zip", [archive, archiveMissing](const HttpTestRequest&) {
            return archiveMissing ? Body("gone", 404) : Body(archive);
        });
    }

    QString Download(std::vector<int>* progress = nullptr, bool loopbackHttp = true)
    {
        Veyra::Common::CurlHttpHandlerOptions http;
        http.UseProxy = false;
        auto client =
            std::make_shared<Veyra::Common::HttpClient>(std::make_shared<Veyra::Common::CurlHttpHandler>(http));
        BotDownloadOptions options;
        options.LatestReleaseUrl = server.Url("/latest");
        // The fake server speaks plain http, so a download can succeed only with this switch on.
        // Passing false tests the refusal itself.
        options.AllowLoopbackHttpForTesting = loopbackHttp;
        BotReleaseDownloader downloader(client, data.path(), options);
        // The callback captures the pointer by value; a null pointer means the caller does not
        // want the percentages. Exceptions of the task come out of Download, which the refusal
        // test relies on.
        return Await(downloader.DownloadAsync(QStringLiteral("linux-x64"), [progress](int percent) {
            if (progress) {
                progress->push_back(percent);
            }
        }));
    }

    // Nothing but what was there before the download.
    QStringList Left() const
    {
        return QDir(data.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    LocalHttpServer server;
    // The data folder's parent is private too: an entry that climbs out ("../x") is looked for
    // where only this test writes, not in the shared temporary folder.
    QTemporaryDir outer;
    // Built from outer, so it must stay declared after it. Members are destroyed in reverse order,
    // which removes this folder before its parent. QTemporaryDir replaces the XXXXXX with random
    // characters.
    QTemporaryDir data{outer.filePath(QStringLiteral("data-XXXXXX"))};
};

TEST_F(ReleaseDownload, AVerifiedArchiveIsUnpackedWithAnExecutableBot)
{
    const QByteArray archive = Zip({{"ArchiSteamFarm", "#!/bin/sh\n"}, {"config/", ""}, {"config/ASF.json", "{}"}});
    // The digest is published in lower case here, while the refusal cases publish it just as
    // Sha256Hex returns it. Both spellings have to pass the comparison.
    Serve(archive, BotReleaseDownloader::Sha256Hex(archive).toLower());
    std::vector<int> progress;
    const QString executable = Download(&progress);
    EXPECT_EQ(executable, data.path() + QStringLiteral("/VUZ-5.5.0.11/ArchiSteamFarm"));
    const QFileInfo info(executable);
    EXPECT_TRUE(info.isFile() && info.isExecutable());
    EXPECT_TRUE(QFileInfo::exists(data.path() + QStringLiteral("/VUZ-5.5.0.11/config/ASF.json")));
    // An ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // 100 may be reported once, as the last value; everything before it stays at 99 or below.
    // Writing i + 1 < size avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_LE(progress[i], 99);
    }
    // The exact list also shows that neither the downloaded archive nor a work folder stays
    // behind.
    EXPECT_EQ(Left(), QStringList{u"VUZ-5.5.0.11"_qs});

    // The check before a start: the unpacked executable passes, a changed one does not.
    EXPECT_TRUE(BotReleaseDownloader::VerifyExecutable(executable));
    {
        // The inner scope closes the file, so the added byte is on disk before the executable is
        // checked again.
        QFile file(executable);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("x");
    }
    EXPECT_FALSE(BotReleaseDownloader::VerifyExecutable(executable));
    // A path where nothing was unpacked gives false, not an exception.
    EXPECT_FALSE(BotReleaseDownloader::VerifyExecutable(data.filePath(u"elsewhere"_qs)));
    EXPECT_EQ(server.Hits("/win.zip"), 0) << "the Linux asset, not the Windows one";
}

TEST_F(ReleaseDownload, WhatAKilledUnpackLeftGoesAndNothingElse)
{
    // 32 lower-case hex digits, the ending by which an unpack's own work folder is recognised.
    const QString hex = u"0123456789abcdef0123456789abcdef"_qs;
    const auto folderWithFile = [this](const QString& name) {
        // A failed ASSERT leaves only this lambda, not the test. The nested config folder with a
        // file in it means a leftover can go only by a recursive removal.
        ASSERT_TRUE(QDir(data.path()).mkpath(name + u"/config"_qs));
        QFile file(data.filePath(name + u"/config/ASF.json"_qs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    };
    folderWithFile(u".VUZ-5.5.0.10-"_qs + hex); // a run killed while it unpacked
    folderWithFile(u".VUZ-5.5.0.10-"_qs + hex.toUpper()); // not an unpack's own name
    folderWithFile(u".VUZ-notes"_qs); // the person's own
    // The name has the same valid shape as the first one, so only the lock taken below keeps this
    // folder from being removed.
    folderWithFile(u".VUZ-5.5.0.9-fedcba98765432100123456789abcdef"_qs);
    // An unpack that is still running holds its folder.
    const auto running =
        Veyra::Common::LockFolder(data.filePath(u".VUZ-5.5.0.9-fedcba98765432100123456789abcdef"_qs).toStdString());
    // The lock has to be held while Download runs, so running stays in scope until the end of the
    // test.
    ASSERT_TRUE(running);
    // A link of the same shape is never followed.
    QTemporaryDir elsewhere;
    {
        QFile file(elsewhere.filePath(u"ASF.json"_qs));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The link must survive as an entry, and the file behind it must survive too; the last check
    // of this test looks at that file.
    ASSERT_TRUE(QFile::link(elsewhere.path(), data.filePath(u".VUZ-5.5.0.8-"_qs + hex)));

    const QByteArray archive = Zip({{"ArchiSteamFarm", "#!/bin/sh\n"}});
    Serve(archive, BotReleaseDownloader::Sha256Hex(archive).toLower());
    EXPECT_EQ(Download(), data.path() + QStringLiteral("/VUZ-5.5.0.11/ArchiSteamFarm"));
    QStringList expected{u".VUZ-5.5.0.10-"_qs + hex.toUpper(), u".VUZ-5.5.0.8-"_qs + hex,
                         u".VUZ-5.5.0.9-fedcba98765432100123456789abcdef"_qs, u".VUZ-notes"_qs, u"VUZ-5.5.0.11"_qs};
    QStringList left = Left();
    // QDir's name order and QStringList::sort can differ over case and punctuation, so both lists
    // are sorted the same way before they are compared.
    left.sort();
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(u"ASF.json"_qs)));
}

TEST_F(ReleaseDownload, UnsafeOrUnverifiedDownloadsAreRefusedAndLeaveNothing)
{
    const QByteArray good = Zip({{"ArchiSteamFarm", "bot"}});
    // message is a part of the expected exception text, so that a case cannot pass by being
    // refused for another reason.
    struct Case {
        const char* name;
        QByteArray archive;
        QString digest;
        bool missing;
        const char* message;
        qsizetype declaredSize = -1;
    };
    // The good entry comes first, so the refusal must leave nothing even when a valid file
    // precedes the bad one.
    const QByteArray climbing = Zip({{"ArchiSteamFarm", "bot"}, {"../x", "evil"}});
    const QByteArray absolute = Zip({{"ArchiSteamFarm", "bot"}, {"/tmp/lumora-vuz-absolute", "evil"}});
    // The archives with bad entries carry their own correct digest, so they get past the checksum
    // and are refused for the entry. The bad checksum has the full 64 digits and fails by its
    // value, not its length. "other size" declares one byte more than is served.
    const Case cases[] = {
        {"bad checksum", good, QString(64, u'0'), false, "does not match its published SHA-256"},
        {"no digest", good, QString(), false, "publishes no SHA-256 digest"},
        {"404", good, BotReleaseDownloader::Sha256Hex(good), true, "answered 404"},
        {"entry ../x", climbing, BotReleaseDownloader::Sha256Hex(climbing), false, "unsafe entry: ../x"},
        {"absolute entry", absolute, BotReleaseDownloader::Sha256Hex(absolute), false, "unsafe entry"},
        {"other size", good, BotReleaseDownloader::Sha256Hex(good), false, "the release declares", good.size() + 1},
        {"no size", good, BotReleaseDownloader::Sha256Hex(good), false, "declares no size", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.archive, c.digest, c.missing, c.declaredSize);
        try {
            static_cast<void>(Download());
            // Reached only if Download did not throw. ADD_FAILURE records the failure and the loop
            // goes on with the next case.
            ADD_FAILURE() << "downloaded";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The cases share one data folder, so this is checked after each of them and a leftover is
        // reported under the case that made it.
        EXPECT_TRUE(Left().isEmpty()) << Left().join(u',').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/lumora-vuz-absolute")));
    // An "../x" resolved against the data folder would land beside it, where Left() does not look.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(data.path()).absolutePath() + QStringLiteral("/x")));

    // The valid release is served again, so the http switch is the only thing that can cause the
    // refusal.
    Serve(good, BotReleaseDownloader::Sha256Hex(good));
    // The hit count runs on over the cases above, so it is compared with its value before the
    // call, not with zero.
    const int hits = server.Hits("/linux.zip");
    EXPECT_THROW(static_cast<void>(Download(nullptr, false)), BotDownloadException) << "plain http is refused";
    EXPECT_EQ(server.Hits("/linux.zip"), hits);
}

TEST_F(ReleaseDownload, AReleaseWithoutAssetsDoesNothing)
{
    // A release with no assets member is not an error: the result is an empty path and no
    // exception.
    server.On("/latest", [](const HttpTestRequest&) { return Body(R"({"tag_name":"1.0"})"); });
    EXPECT_EQ(Download(), QString());
    EXPECT_TRUE(Left().isEmpty());
}

} // namespace
