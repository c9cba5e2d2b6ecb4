// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/RequestCacheRepository.h"

#include "AwaitTask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::WebService {
namespace {

using namespace Veyra::Common;
using LumoraTest::Await;

// 48 bytes: 16 that identify the type and 32 of filler. It is not a complete image, which is
// enough here because the repository judges a body by how it starts.
const QByteArray Png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") + QByteArray(32, 'x');

// Runs the repository over a temporary folder with a clock that is a plain number. Tests save
// answers, move the clock forward by adding to it, and then look at the files on disk, the row
// count and what a fetch returns.
class RequestCacheTest : public ::testing::Test
{
protected:
    // The connections are reset through a static call and so are shared between tests. Resetting
    // before and after keeps one test from using a database in the folder of another, and TearDown
    // runs before the temporary folder is deleted.
    void SetUp() override { Repository<>::ResetConnectionsForTesting(); }
    void TearDown() override { Repository<>::ResetConnectionsForTesting(); }

    // Each request gets the same two headers, so two requests built from the same address and
    // method lead to the same cache entry. Tests that want a miss change one of these parts.
    static HttpRequestPtr Get(const char* address, QByteArray method = "GET")
    {
        auto request = std::make_shared<HttpRequestMessage>(std::move(method), QUrl(QString::fromLatin1(address)));
        request->Headers.Add("Accept", "image/*");
        request->Headers.Add("User-Agent", "Lumora/1.0");
        return request;
    }
    static HttpResponsePtr Answer(int status, QByteArray body)
    {
        auto response = std::make_shared<HttpResponseMessage>();
        response->StatusCode = status;
        response->Content = std::move(body);
        // An empty body is marked as having no content, which is the case that the test of refused
        // answers uses.
        response->HasContent = !response->Content.isEmpty();
        return response;
    }
    // Lists body files relative to the folder, so the result can be compared without the random
    // folder name. Without an Http directory the list is empty. The sort is needed because the
    // directory iterator promises no order.
    QStringList Files() const
    {
        QStringList files;
        QDirIterator it(folder.path() + QStringLiteral("/Http"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder.path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    // Turns a miss, which is a null response, into an empty array. That is unambiguous here
    // because empty bodies are not stored.
    QByteArray Fetched(const HttpRequestPtr& request)
    {
        const auto response = Await(cache.FetchAsync(request, {}, {}));
        return response ? response->Content : QByteArray();
    }

    QTemporaryDir folder;
    // The clock in ticks of 100 nanoseconds, 10,000,000 to a second.
    std::int64_t ticks = 638'000'000'000'000'000;
    // Declared after folder and ticks because it is initialised from both. The lambda reads ticks
    // at each call, so a changed value takes effect at once.
    RequestCacheRepository cache{folder.path(), [this] { return ticks; }};
};

TEST_F(RequestCacheTest, StoresEachBodyOnceAndFindsItByRequest)
{
    // Two addresses with the same body must give one file but two rows.
    Await(cache.SaveAsync(Get("https://cdn.example/a.png"), Answer(200, Png), {}, {}));
    Await(cache.SaveAsync(Get("https://mirror.example/b.png"), Answer(200, Png), {}, {}));
    // The file name is the SHA-384 of the body in upper-case hex, below two directory levels taken
    // from its first four digits. A hash beginning with AB12 lies in Http/Images/AB/12/.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(Png, QCryptographicHash::Sha384).toHex().toUpper());
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Http/Images/") + hash.left(2) + u'/' + hash.mid(2, 2) + u'/' + hash +
                                   QStringLiteral(".png")});
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("cache.dbf"))));
    EXPECT_EQ(Fetched(Get("https://cdn.example/a.png")), Png);
    EXPECT_EQ(Fetched(Get("https://mirror.example/b.png")), Png);

    // Another method, another header that belongs to the key, or an unknown address: nothing.
    EXPECT_TRUE(Fetched(Get("https://cdn.example/a.png", "HEAD")).isEmpty());
    auto otherAgent = Get("https://cdn.example/a.png");
    // Set replaces the value that Get has put there, so the request differs from the stored one in
    // this header alone.
    otherAgent->Headers.Set("User-Agent", "Other");
    EXPECT_TRUE(Fetched(otherAgent).isEmpty());
    EXPECT_TRUE(Fetched(Get("https://cdn.example/unknown.png")).isEmpty());

    // A body file removed by hand: the fetch answers nothing and keeps the row.
    ASSERT_TRUE(QFile::remove(folder.filePath(Files().front())));
    EXPECT_TRUE(Fetched(Get("https://cdn.example/a.png")).isEmpty());
    // The count covers the rows of both addresses, which shared the removed file.
    EXPECT_EQ(Await(cache.CountAsync()), 2);
}

TEST_F(RequestCacheTest, NeverStoresFailuresEncryptedExchangesOrEmptyBodies)
{
    // The answer has a body, so it is the status that keeps it out.
    Await(cache.SaveAsync(Get("https://cdn.example/missing"), Answer(404, "{}"), {}, {}));
    auto encrypted = Get("https://api.example/x");
    // The request header marks the exchange as encrypted. Its answer is a normal 200 with a JSON
    // body and would be stored without that header.
    encrypted->Headers.Add("App-SKey-Hex", "00ff");
    Await(cache.SaveAsync(encrypted, Answer(200, "{\"a\":1}"), {}, {}));
    Await(cache.SaveAsync(Get("https://cdn.example/empty"), Answer(200, {}), {}, {}));
    CancellationTokenSource cancelled;
    // Cancelled before the save begins; the answer itself could be stored.
    cancelled.Cancel();
    Await(cache.SaveAsync(Get("https://cdn.example/late.json"), Answer(200, "{}"), {}, cancelled.Token()));
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_EQ(Await(cache.CountAsync()), 0);
}

TEST_F(RequestCacheTest, OldEntriesAndTheLeastRecentlyUsedBeyondTheSizeAreEvicted)
{
    // One day in clock ticks: 86,400 seconds times 10,000,000, which is 864,000,000,000.
    const std::int64_t day = 24LL * 3600 * 10'000'000;
    // Bodies of equal size but different content give three files of 1000 bytes, so the size
    // limits below can be checked in the head.
    const QByteArray a(1000, 'a');
    const QByteArray b(1000, 'b');
    const QByteArray c(1000, 'c');
    Await(cache.SaveAsync(Get("https://cdn.example/a"), Answer(200, a), {}, {}));
    ticks += day;
    Await(cache.SaveAsync(Get("https://cdn.example/b"), Answer(200, b), {}, {}));
    // The same body from a second address at the same time adds a fourth row but no fourth file.
    Await(cache.SaveAsync(Get("https://mirror.example/b"), Answer(200, b), {}, {}));
    ticks += day;
    Await(cache.SaveAsync(Get("https://cdn.example/c"), Answer(200, c), {}, {}));
    EXPECT_EQ(Files().size(), 3);

    // Not used for more than a day and a half: a goes.
    ticks += day / 2;
    // At this point a is 2.5 days old, b exactly 1.5 and c half a day. The limit is 1.5 days, so
    // an entry that is exactly as old as the limit stays. The size limit is the regular one and
    // plays no part.
    EXPECT_EQ(Await(cache.TrimAsync(day + day / 2, RequestCacheRepository::MaxTotalBytes)), 1);
    EXPECT_EQ(Await(cache.CountAsync()), 3);
    EXPECT_EQ(Files().size(), 2);

    // Room for one body: the most recently used stays (c); both rows of b go with their body.
    EXPECT_EQ(Await(cache.TrimAsync(RequestCacheRepository::MaxAgeTicks, 1500)), 2);
    EXPECT_EQ(Files().size(), 1);
    EXPECT_EQ(Await(cache.CountAsync()), 1);
    EXPECT_EQ(Fetched(Get("https://cdn.example/c")), c);
    EXPECT_TRUE(Fetched(Get("https://mirror.example/b")).isEmpty());
    EXPECT_TRUE(Fetched(Get("https://cdn.example/a")).isEmpty());
}

// Saving stamps the row with the clock, and the update stamps it again after the clock has moved
// on by one second. The update answers with the number of rows it changed.
TEST_F(RequestCacheTest, TouchingARowWritesTheClockNow)
{
    auto request = Get("https://cdn.example/a.png");
    Await(cache.SaveAsync(request, Answer(200, Png), {}, {}));
    const QString id =
        RequestCacheRepository::UniqueKeyForRequest(QStringLiteral("https://cdn.example/a.png"), *request);
    // The key is the hex text of a 384-bit hash: 48 bytes, two digits each.
    EXPECT_EQ(id.size(), 96);
    EXPECT_EQ(Await(cache.FindAsync(id))->UsageTime, ticks);
    ticks += 10'000'000;
    EXPECT_EQ(Await(cache.UpdateUsageTimeByIdAsync(id, {})), 1);
    EXPECT_EQ(Await(cache.FindAsync(id))->UsageTime, ticks);
    // The id is compared as plain text. This one equals no stored key, so no row changes.
    EXPECT_EQ(Await(cache.UpdateUsageTimeByIdAsync(QStringLiteral("' or 1=1 --"), {})), 0);
}

TEST(RequestCacheBodyType, FollowsTheFirstBytes)
{
    // Signatures are compared without regard to case, by clearing bit 5 of each byte. This lets
    // "<HTML" match "<html", and it also turns "{" (0x7B) into "[" (0x5B), so both count as JSON.
    // The SQLite case passes its length of 20 because the text contains a zero byte, at which the
    // constructor would otherwise stop. What matches nothing falls back to .bin among the
    // binaries.
    struct Case {
        QByteArray body;
        const char* extension;
        const char* kind;
    } cases[] = {
        {Png, ".png", "Images"},
        {QByteArray("SQLite format 3\0rest", 20), ".sqlite", "Binaries"},
        {"<HTML><body>", ".html", "Binaries"},
        {"<!doctype html>", ".html", "Binaries"},
        {"<body>", ".html", "Binaries"},
        {"<?xml version", ".xml", "Binaries"},
        {"{\"a\":1}", ".json", "Binaries"},
        {"[1]", ".json", "Binaries"}, // bit 5 cleared: "[" matches "{"
        {"<abc", ".bin", "Binaries"},
        {"<ht", ".bin", "Binaries"}, // shorter than the signature
        {"plain", ".bin", "Binaries"},
    };
    for (const auto& c : cases) {
        const auto [extension, kind] = RequestCacheRepository::BodyType(c.body);
        EXPECT_EQ(extension, QString::fromLatin1(c.extension)) << c.body.toStdString();
        EXPECT_EQ(kind, QString::fromLatin1(c.kind)) << c.body.toStdString();
    }
}

// Each variant is a copy of the base request with one part changed, so a different key can be
// traced to that part.
TEST(RequestCacheKey, DependsOnWhatIdentifiesTheRequest)
{
    HttpRequestMessage a("GET", QUrl(QStringLiteral("https://x.example/a")));
    a.Headers.Add("Accept", "text/html");
    const QString base = RequestCacheRepository::UniqueKeyForRequest(QStringLiteral("https://x.example/a"), a);
    // Asking twice gives the same key, so nothing random and no time goes into it. Otherwise a
    // stored answer could not be found again.
    EXPECT_EQ(base, RequestCacheRepository::UniqueKeyForRequest(QStringLiteral("https://x.example/a"), a));
    HttpRequestMessage encoded = a;
    encoded.Headers.Add("Accept-Encoding", "identity"); // replaced by a fixed text
    EXPECT_EQ(base, RequestCacheRepository::UniqueKeyForRequest(QStringLiteral("https://x.example/a"), encoded));
    HttpRequestMessage referred = a;
    referred.Headers.Add("Referer", "https://x.example/");
    HttpRequestMessage signedIn = a;
    signedIn.Headers.Add("Authorization", "Bearer abc");
    HttpRequestMessage otherUser = a;
    otherUser.Headers.Add("Authorization", "Bearer abd");
    // The first key changes only the address argument while the request still holds the old one,
    // which shows that the argument itself counts.
    const QString keys[] = {
        RequestCacheRepository::UniqueKeyForRequest(QStringLiteral("https://x.example/b"), a),
        RequestCacheRepository::UniqueKeyForRequest(QStringLiteral("https://x.example/a"), referred),
        RequestCacheRepository::UniqueKeyForRequest(QStringLiteral("https://x.example/a"), signedIn),
        RequestCacheRepository::UniqueKeyForRequest(QStringLiteral("https://x.example/a"), otherUser)};
    for (const auto& key : keys)
        EXPECT_NE(key, base);
    // Two different credentials must not share an entry: the value of the header goes into the
    // key, not just its presence.
    EXPECT_NE(keys[2], keys[3]);
}

} // namespace
} // namespace Veyra::Zentrix::WebService
