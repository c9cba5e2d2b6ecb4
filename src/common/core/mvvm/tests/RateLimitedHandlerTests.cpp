// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/CurlMultiDriver.h"
#include "common/core/mvvm/FusilladeHttpClientFactory.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::LocalHttpServer;

namespace {

// Tests the merging handler, its request keys, the byte budget, cancellation, and the factory that
// hands out clients by name and category. Most tests pair a local server with a direct curl
// handler and compare what callers receive with the number of requests the server saw. Tasks meant
// to overlap are all started before the first is awaited, since awaiting one first would let it
// finish and leave nothing to merge.
std::shared_ptr<HttpMessageHandler> DirectHandler()
{
    CurlHttpHandlerOptions options;
    options.UseCookies = false;
    options.UseProxy = false;
    return std::make_shared<CurlHttpHandler>(std::move(options));
}

// Accept is part of the request key, so passing another value here yields a request that does not
// merge with the default one.
HttpRequestPtr Get(const QUrl& url, QByteArray accept = "image/png")
{
    auto request = std::make_shared<HttpRequestMessage>("GET", url);
    request->Headers.Add("Accept", accept);
    return request;
}

// Installs a request cache for one test.
struct InstalledCache {
    // Kept as the concrete type so that a test can read Count(), which the cache interface does
    // not offer.
    std::shared_ptr<MemoryRequestCache> cache = std::make_shared<MemoryRequestCache>();
    InstalledCache() { NetCache::SetRequestCache(cache); }
    ~InstalledCache() { NetCache::SetRequestCache(nullptr); }
};

} // namespace

TEST(RateLimitedHandlerTests, IdenticalConcurrentReadsShareOneRequest)
{
    LocalHttpServer server;
    server.On("/img", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.body = "picture";
        return reply;
    });
    auto handler = std::make_shared<RateLimitedHttpMessageHandler>(DirectHandler(), 100);
    HttpClient client(handler);

    auto first = client.SendAsync(Get(server.Url("/img")));
    auto second = client.SendAsync(Get(server.Url("/img")));
    auto otherAccept = client.SendAsync(Get(server.Url("/img"), "text/html"));
    // Three callers but two keys: the image/png pair shares an entry and text/html has its own.
    EXPECT_EQ(handler->InflightCount(), 2u);
    HttpResponsePtr a = Await(std::move(first));
    HttpResponsePtr b = Await(std::move(second));
    Await(std::move(otherAccept));
    EXPECT_EQ(a, b); // the same response object
    EXPECT_EQ(a->Content, "picture");
    EXPECT_EQ(server.Hits("/img"), 2); // one per Accept value
    EXPECT_EQ(handler->InflightCount(), 0u);

    // Once done, the same read is sent again; writes are never merged.
    Await(client.SendAsync(Get(server.Url("/img"))));
    EXPECT_EQ(server.Hits("/img"), 3);
    // Both posts are identical and overlap, so merging them would show as one hit; sent separately
    // they take the count from 3 to 5.
    auto postA = std::make_shared<HttpRequestMessage>("POST", server.Url("/img"));
    auto postB = std::make_shared<HttpRequestMessage>("POST", server.Url("/img"));
    auto p1 = client.SendAsync(postA);
    auto p2 = client.SendAsync(postB);
    Await(std::move(p1));
    Await(std::move(p2));
    EXPECT_EQ(server.Hits("/img"), 5);
}

TEST(RateLimitedHandlerTests, KeyTreatsMissingReferrerAsThePlaceholder)
{
    HttpRequestMessage plain("GET", QUrl(QStringLiteral("http://host/a")));
    HttpRequestMessage placeholder = plain;
    placeholder.Headers.Add("Referer", "http://example.com/");
    HttpRequestMessage authorised = plain;
    authorised.Headers.Add("Authorization", "Bearer token");
    const QString key = RateLimitedHttpMessageHandler::UniqueKeyForRequest(plain);
    // SHA-384 gives 48 bytes, which is 96 hex digits.
    EXPECT_EQ(key.size(), 96);
    EXPECT_EQ(key, key.toUpper());
    // A request without a referrer gets the same key as one naming this address, so the two can
    // merge and share a cache entry.
    EXPECT_EQ(key, RateLimitedHttpMessageHandler::UniqueKeyForRequest(placeholder));
    // The Authorization field changes the key, so an answer fetched with credentials is not shared
    // with a caller that sent none.
    EXPECT_NE(key, RateLimitedHttpMessageHandler::UniqueKeyForRequest(authorised));

    // Image requests are keyed by the address as the caller wrote it.
    ImageHttpRequestMessage image("GET", QUrl(QStringLiteral("http://host/a%20b")));
    // The parsed address has %20 where this one has a space. The one-argument overload must pick
    // this text for an image request, as the comparison with the explicit address shows.
    image.OriginalRequestUri = QStringLiteral("http://host/a b");
    EXPECT_EQ(RateLimitedHttpMessageHandler::UniqueKeyForRequest(image),
              RateLimitedHttpMessageHandler::UniqueKeyForRequest(QStringLiteral("http://host/a b"), image));
}

TEST(RateLimitedHandlerTests, OfflineAnswersFromTheCacheWithTheStatusThatWasFetched)
{
    InstalledCache installed;
    LocalHttpServer server;
    server.On("/ok", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.body = "fresh";
        return reply;
    });
    FusilladeHttpClientFactory factory(DirectHandler());
    auto online = factory.CreateClient(QStringLiteral("ImageHttpClient"), HttpHandlerCategory::UserInitiated);
    auto offline = factory.CreateClient(QStringLiteral("ImageHttpClient"), HttpHandlerCategory::Offline);

    // The online requests come first because they fill the cache that the offline client reads
    // below.
    EXPECT_EQ(Await(online->SendAsync(Get(server.Url("/ok"))))->Content, "fresh");
    HttpResponsePtr missing = Await(online->SendAsync(Get(server.Url("/gone"))));
    EXPECT_EQ(missing->StatusCode, 404);
    // Both the Accept value and the Authorization field give this request a key of its own, so a
    // saved answer would be a third entry instead of overwriting the first.
    auto authorised = Get(server.Url("/ok"), "text/plain");
    authorised->Headers.Add("Authorization", "Bearer secret");
    Await(online->SendAsync(authorised));
    EXPECT_EQ(installed.cache->Count(), 2u); // the authorised answer is not kept

    // Taken after the last online request, so any later growth would come from the offline client.
    const int hits = static_cast<int>(server.Requests().size());
    HttpResponsePtr cached = Await(offline->SendAsync(Get(server.Url("/ok"))));
    EXPECT_EQ(cached->StatusCode, 200);
    EXPECT_EQ(cached->Content, "fresh");
    HttpResponsePtr cachedMissing = Await(offline->SendAsync(Get(server.Url("/gone"))));
    EXPECT_EQ(cachedMissing->StatusCode, 404); // a failure stays a failure
    EXPECT_EQ(cachedMissing->Content, "not found");
    // Nothing was saved under this key, so the offline handler answers 503 itself.
    EXPECT_EQ(Await(offline->SendAsync(Get(server.Url("/never"))))->StatusCode, 503);
    EXPECT_EQ(static_cast<int>(server.Requests().size()), hits); // offline never reached the network
}

TEST(RateLimitedHandlerTests, FactorySharesClientsPerNameAndCategory)
{
    FusilladeHttpClientFactory factory(DirectHandler());
    const QString name = QStringLiteral("ImageHttpClient");
    auto user = factory.CreateClient(name, HttpHandlerCategory::UserInitiated);
    EXPECT_EQ(user, factory.CreateClient(name, HttpHandlerCategory::UserInitiated));
    EXPECT_NE(user, factory.CreateClient(name, HttpHandlerCategory::Offline));
    // 9 stands for a value without a category of its own; it must fall back to the very client
    // that Default gets, not to a new one.
    EXPECT_EQ(factory.CreateClient(name, static_cast<HttpHandlerCategory>(9)),
              factory.CreateClient(name, HttpHandlerCategory::Default));
    EXPECT_EQ(user->Timeout(), std::chrono::seconds(45));
    auto speculative =
        std::dynamic_pointer_cast<RateLimitedHttpMessageHandler>(factory.HandlerFor(HttpHandlerCategory::Speculative));
    // Stops the test on a failed cast, before the null pointer would be used.
    ASSERT_TRUE(speculative);
    // No fetch has run yet, so the whole budget is still there.
    EXPECT_EQ(speculative->RemainingBytes(), FusilladeHttpClientFactory::SpeculativeBudgetBytes);
}

TEST(RateLimitedHandlerTests, SpentBudgetCancelsBeforeSending)
{
    LocalHttpServer server;
    server.On("/big", [](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.body = QByteArray(300, 'b');
        return reply;
    });
    auto handler = std::make_shared<RateLimitedHttpMessageHandler>(DirectHandler(), 10, 200);
    HttpClient client(handler);
    Await(client.SendAsync(Get(server.Url("/big"))));
    // The budget is not a cap on a single body: with 200 left the fetch may start, its 300 bytes
    // arrive in full, and 200 - 300 leaves -100.
    EXPECT_EQ(handler->RemainingBytes(), -100);
    // With the budget below zero the next fetch is cancelled before it reaches the server, which
    // is why the hit count stays at 1.
    EXPECT_THROW(Await(client.SendAsync(Get(server.Url("/big"), "other"))), TaskCanceledException);
    EXPECT_EQ(server.Hits("/big"), 1);
}

TEST(RateLimitedHandlerTests, RequestEndsWhenTheLastMergedCallerCancels)
{
    LocalHttpServer server;
    server.On("/hold", [](const HttpTestRequest&) {
        HttpTestReply reply;
        // The reply is held back, so the request stays in flight until the callers cancel.
        reply.hold = true;
        return reply;
    });
    auto handler = std::make_shared<RateLimitedHttpMessageHandler>(DirectHandler(), 100);
    HttpClient client(handler);
    // Separate sources let one merged caller leave while the other stays.
    CancellationTokenSource first;
    CancellationTokenSource second;
    auto a = client.SendAsync(Get(server.Url("/hold")), first.Token());
    auto b = client.SendAsync(Get(server.Url("/hold")), second.Token());
    first.Cancel();
    EXPECT_THROW(Await(std::move(a)), TaskCanceledException);
    EXPECT_EQ(handler->InflightCount(), 1u); // the other caller still waits
    second.Cancel();
    EXPECT_THROW(Await(std::move(b)), TaskCanceledException);
    // Polled, because a cancelled caller is released without waiting for the shared fetch to
    // finish and remove its entry.
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return handler->InflightCount() == 0; }));
    // The network transfer itself is ended, not left to run.
    EXPECT_TRUE(LumoraTest::WaitUntil([] { return CurlMultiDriver::ForCurrentThread().ActiveTransfers() == 0; }));
    // One hit confirms that the two callers had been merged.
    EXPECT_EQ(server.Hits("/hold"), 1);
}
