// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/ImageHttpClientService.h"
#include "common/core/mvvm/FusilladeHttpClientFactory.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Veyra::Common;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::LocalHttpServer;

namespace {

// Drives the image service against a local HTTP server, covering retries, refused addresses and
// bodies, and the cache. The fixture installs a memory cache for the process and builds the
// service over a direct curl handler, with a helper whose fixed user agent can be checked in the
// received headers. Because that cache is process-wide, two fixtures must not be alive at once.
class TestHelper final : public HttpPlatformHelperService
{
public:
    QString UserAgent() const override { return QStringLiteral("lumora-test"); }
    QString AcceptLanguage() const override { return QStringLiteral("en"); }
    bool IsConnected() const override { return true; }
};

// 16 leading bytes and 64 zeros make an 80-byte body, which the service accepts as an image.
const QByteArray Png = QByteArray::fromHex("89504E470D0A1A0A0000000D49484452") + QByteArray(64, '\0');

HttpTestReply Reply(QByteArray body)
{
    HttpTestReply reply;
    reply.body = std::move(body);
    return reply;
}

// The service over a real factory (no cookies, direct connection) with recorded retry waits.
struct ImageFixture {
    std::shared_ptr<MemoryRequestCache> cache = std::make_shared<MemoryRequestCache>();
    std::shared_ptr<FusilladeHttpClientFactory> factory;
    std::shared_ptr<ImageHttpClientService> service;
    std::vector<std::chrono::milliseconds> waits;

    ImageFixture()
    {
        // Installed before any request is sent; the destructor clears it so that the next test
        // starts without a cache.
        NetCache::SetRequestCache(cache);
        CurlHttpHandlerOptions options;
        options.UseCookies = false;
        options.UseProxy = false;
        factory = std::make_shared<FusilladeHttpClientFactory>(std::make_shared<CurlHttpHandler>(std::move(options)));
        service = std::make_shared<ImageHttpClientService>(nullptr, std::make_shared<TestHelper>(), factory);
        // Records the wait and finishes at once, so a 1001 ms pause costs the test nothing. The
        // callback holds a raw this, so the service must not run it after the fixture is gone.
        service->SetDelayForTesting([this](std::chrono::milliseconds wait) -> QCoro::Task<void> {
            waits.push_back(wait);
            co_return;
        });
    }
    ~ImageFixture() { NetCache::SetRequestCache(nullptr); }

    std::optional<QByteArray> Get(const QString& url, bool useRetry, bool useCache, bool cacheFirst,
                                  HttpHandlerCategory category = HttpHandlerCategory::UserInitiated)
    {
        return Await(service->GetImageMemoryStreamAsync(url, useRetry, useCache, cacheFirst, category));
    }
};

QString Url(const LocalHttpServer& server, const char* path)
{
    return QString::fromLatin1(server.Base() + path);
}

} // namespace

TEST(ImageHttpClientTests, MissingImageIsTriedThreeTimesWithTheRetryWaits)
{
    LocalHttpServer server;
    ImageFixture fixture;
    EXPECT_FALSE(fixture.Get(Url(server, "/missing.png"), true, false, false));
    EXPECT_EQ(server.Hits("/missing.png"), 3);
    // Three attempts have two gaps between them, so there are two waits and none after the last
    // failure.
    EXPECT_EQ(fixture.waits,
              (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2), std::chrono::milliseconds(1001)}));
    EXPECT_EQ(server.Requests().front().Header("Accept"), "image/png, image/*; q=0.8");
    EXPECT_EQ(server.Requests().front().Header("User-Agent"), "lumora-test");
}

TEST(ImageHttpClientTests, OnlyHttpAddressesAndOnlyImageBodies)
{
    LocalHttpServer server;
    server.On("/a.png", [](const HttpTestRequest&) { return Reply(Png); });
    server.On("/tiny", [](const HttpTestRequest&) { return Reply(QByteArray::fromHex("FFD8FFE0")); });
    server.On("/page", [](const HttpTestRequest&) { return Reply("<html>" + QByteArray(194, ' ')); });
    ImageFixture fixture;
    EXPECT_FALSE(fixture.Get(QStringLiteral("ftp://127.0.0.1/a.png"), true, false, false));
    EXPECT_FALSE(fixture.Get(QStringLiteral("file:///etc/passwd"), true, false, false));
    // mid(4) drops the lower-case "http" and leaves "://...", so this address passes only if the
    // scheme check ignores case.
    const QString mixed = QStringLiteral("HtTp") + Url(server, "/a.png").mid(4);
    EXPECT_EQ(fixture.Get(mixed, true, false, false), Png);
    EXPECT_FALSE(fixture.Get(Url(server, "/tiny"), false, false, false));
    // 6 + 194 = 200 bytes, longer than the accepted 80-byte picture, so it is not refused for
    // being short.
    EXPECT_FALSE(fixture.Get(Url(server, "/page"), false, false, false));
    // Without the cache the category is ignored: the Default client answered.
    EXPECT_EQ(fixture.cache->Count(), 0u);
}

TEST(ImageHttpClientTests, CacheFirstAndCacheFallback)
{
    auto server = std::make_unique<LocalHttpServer>();
    bool errorPage = false;
    // errorPage is captured by reference, so flipping it changes the next reply at the same
    // address.
    server->On("/art.png", [&](const HttpTestRequest&) { return Reply(errorPage ? QByteArray(300, '<') : Png); });
    ImageFixture fixture;
    const QString url = Url(*server, "/art.png");
    EXPECT_EQ(fixture.Get(url, true, true, false), Png); // fetched and cached
    EXPECT_EQ(fixture.Get(url, true, true, true), Png); // from the cache
    EXPECT_EQ(server->Hits("/art.png"), 1);

    // A 200 error page is an answer: the cache is not consulted and there is no image.
    errorPage = true;
    EXPECT_FALSE(fixture.Get(url, true, true, false));
    errorPage = false;
    // Puts the picture back under the key while the server still runs, since the last step relies
    // on a good cached copy.
    EXPECT_EQ(fixture.Get(url, true, true, false), Png); // cached again

    server.reset(); // the network is gone: the cached copy answers
    // cacheFirst is false, so the network is tried first and its failure leads to the cached copy.
    EXPECT_EQ(fixture.Get(url, true, true, false), Png);
    EXPECT_TRUE(fixture.waits.empty()); // no retries when the cache is used
}
