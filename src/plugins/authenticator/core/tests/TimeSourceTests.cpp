// SPDX-License-Identifier: GPL-3.0-or-later
// The network time sources of the authenticator kinds against local stand-ins for Steam, the
// Google time server and Battle.net, on an injected clock: a code never waits for the network,
// the answer is cached and shared, and failures reach the kinds' own rules.
#include "plugins/authenticator/core/AuthenticatorTimeSources.h"

#include "authenticator-library/Errors.h"

#include "AwaitTask.h"
#include "SteamMobileStandIn.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace VovOzoz;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::WaitUntil;
using Veyra::Zentrix::Plugins::Authenticator::AuthenticatorTimeSources;

namespace {

// Milliseconds since the epoch, and a whole second, so a server time built as TimeNow / 1000 + 42
// differs from the clock by exactly 42'000 ms with no rounding remainder.
constexpr std::int64_t TimeNow = 1'700'000'000'000; // Tue, 14 Nov 2023 22:13:20 GMT

// At namespace scope the clock lambda in SetUp can read it without a capture. It is atomic so that
// a read from another thread while a test moves the time is no data race.
std::atomic<std::int64_t> timeSourceClock{TimeNow};

std::vector<std::uint8_t> TimeKey()
{
    return std::vector<std::uint8_t>(20, 0x31);
}

struct TimeStandIns : ::testing::Test {
    void SetUp() override
    {
        timeSourceClock = TimeNow;
        // The injected clock goes in before the sources are built, so they see no real time from
        // their construction on.
        Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting([] { return timeSourceClock.load(); });
        // The failure record is static and outlives a test. Without this reset, a failure in one
        // test could hold back the query that the next one expects.
        TimeSources::ResetFailuresForTesting();
        AuthenticatorTimeSources::Options options;
        options.Steam = steam.ClientOptions();
        options.GoogleTimeUrl = web.Url("/");
        // The two regions get different prefixes on one server, so the hit counts tell which
        // service was asked.
        options.BattleNetInternational = web.Url("/intl");
        options.BattleNetChina = web.Url("/cn");
        sources = std::make_unique<AuthenticatorTimeSources>(options);
        sources->Install();
    }
    void TearDown() override
    {
        // Uninstalled before the object is destroyed, so that no authenticator can reach sources
        // that are already gone.
        AuthenticatorTimeSources::Uninstall();
        sources.reset();
        TimeSources::ResetFailuresForTesting();
        Veyra::Zentrix::Models::AuthenticatorClock::SetForTesting({});
    }
    // Called after a Sync or CurrentCode that may have started a query. Tests wrap it in
    // ASSERT_TRUE because the offsets and request counts that follow mean nothing while a query is
    // still running.
    bool Settled()
    {
        return WaitUntil([&] { return sources->IsIdle(); }, 30000);
    }

    void AnswerDate(QByteArray date, int status = 200, QByteArray reason = "OK")
    {
        // The handler runs after this method has returned, so it holds copies of the date, status
        // and reason.
        web.On("/", [=](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.status = status;
            reply.reason = reason;
            // An empty date leaves the header out altogether, which is a different case from a
            // header with unreadable text.
            if (!date.isEmpty())
                reply.headers.append({"Date", date});
            reply.body = "<html></html>";
            return reply;
        });
    }
    void AnswerBattleNet(const char* path, QByteArray body)
    {
        web.On(path, [=](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.body = body;
            return reply;
        });
    }

    LumoraTest::SteamMobileStandIn steam;
    LumoraTest::LocalHttpServer web;
    // Declared after the two servers, so it would still be destroyed before them if TearDown had
    // not already reset it.
    std::unique_ptr<AuthenticatorTimeSources> sources;
};

TEST_F(TimeStandIns, SteamCodesNeverWaitAndShareOneCachedAnswer)
{
    steam.AnswerQueryTime(TimeNow / 1000 + 42);
    SteamAuthenticator first;
    first.SetSecretKey(TimeKey());
    first.CurrentCode(); // answered at once, before the query is even sent
    // Still zero because the answer is applied by a later call, not by the one that started the
    // query.
    EXPECT_EQ(first.ServerTimeDiff(), 0);
    ASSERT_TRUE(Settled());
    ASSERT_EQ(steam.To(steam.QueryTimePath).size(), 1U);
    const HttpTestRequest sent = steam.To(steam.QueryTimePath)[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_TRUE(sent.body.isEmpty());
    EXPECT_FALSE(sent.target.contains("access_token"));

    // The clock moves on between the answer and the next code: the offset holds.
    timeSourceClock += 7'000;
    // The clock is now 7 s further on. Comparing the cached server time with it would give 35'000,
    // so 42'000 shows that the offset is what is cached.
    first.CurrentCode();
    EXPECT_EQ(first.ServerTimeDiff(), 42'000);
    SteamAuthenticator second;
    second.SetSecretKey(TimeKey());
    second.CurrentCode();
    EXPECT_EQ(second.ServerTimeDiff(), 42'000);
    // Checked without waiting: the second authenticator was served from the shared cache and
    // started no query.
    EXPECT_TRUE(sources->IsIdle());
    EXPECT_EQ(steam.To(steam.QueryTimePath).size(), 1U);

    // An old answer is still used while a fresh one is asked for.
    timeSourceClock += 31 * 60 * 1000;
    steam.AnswerQueryTime(timeSourceClock / 1000 + 5);
    second.Sync();
    // This Sync hands out the old offset and starts the refresh. The new 5'000 arrives with the
    // Sync after the query has settled.
    EXPECT_EQ(second.ServerTimeDiff(), 42'000);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(steam.To(steam.QueryTimePath).size(), 2U);
    second.Sync();
    EXPECT_EQ(second.ServerTimeDiff(), 5'000);
}

TEST_F(TimeStandIns, FailedSteamQueryKeepsTheDifferenceAndWaitsAnHour)
{
    steam.AnswerQueryTime(0, 500, "Internal Server Error");
    SteamAuthenticator steamValue;
    steamValue.SetSecretKey(TimeKey());
    // A value other than zero tells a difference that was kept from one that was reset.
    steamValue.SetServerTimeDiff(1'234);
    steamValue.Sync();
    ASSERT_TRUE(Settled());
    steamValue.Sync(); // the failure reaches the kind here
    EXPECT_EQ(steamValue.ServerTimeDiff(), 1'234);
    // 59 minutes after the failure is still inside the wait. The two minutes added further down
    // make 61 and end it.
    timeSourceClock += 59 * 60 * 1000;
    steamValue.Sync();
    EXPECT_TRUE(sources->IsIdle());
    EXPECT_EQ(steam.To(steam.QueryTimePath).size(), 1U);

    // A hour after the failure the query goes out again.
    timeSourceClock += 2 * 60 * 1000;
    // A server 3 s behind the local clock must give a negative difference, -3'000.
    steam.AnswerQueryTime(timeSourceClock / 1000 - 3);
    steamValue.Sync();
    ASSERT_TRUE(Settled());
    steamValue.Sync();
    EXPECT_EQ(steamValue.ServerTimeDiff(), -3'000);
    EXPECT_EQ(steam.To(steam.QueryTimePath).size(), 2U);
}

TEST_F(TimeStandIns, GoogleDateHeaderGivesTheOffset)
{
    // The local clock is 2 s behind the server.
    timeSourceClock = TimeNow - 2'000;
    // The header names TimeNow itself, and the local clock stands at TimeNow - 2'000, so the
    // offset is +2'000.
    AnswerDate("Tue, 14 Nov 2023 22:13:20 GMT");
    GoogleAuthenticator google;
    google.Period = 30;
    google.CodeDigits = 6;
    google.SetSecretKey(TimeKey());
    google.CurrentCode();
    ASSERT_TRUE(Settled());
    google.CurrentCode();
    EXPECT_EQ(google.ServerTimeDiff(), 2'000);
    ASSERT_EQ(web.Hits("/"), 1);
    EXPECT_EQ(web.Requests()[0].method, "GET");

    // Microsoft shares the Google source and its cache.
    MicrosoftAuthenticator microsoft;
    microsoft.SetSecretKey(TimeKey());
    // One Sync is enough here, since the answer fetched for the other kind is already in the
    // cache. The hit count stays at 1.
    microsoft.Sync();
    EXPECT_EQ(microsoft.ServerTimeDiff(), 2'000);
    EXPECT_EQ(web.Hits("/"), 1);
}

TEST_F(TimeStandIns, GoogleFailuresResetTheOffsetAndAnUnreadableDateChangesNothing)
{
    // Each case starts from a difference of 900: 0 afterwards means a failure reset it, 900 that
    // it was left alone. The first case carries a good date under status 302, so a readable header
    // does not rescue a failed status.
    const struct {
        QByteArray date;
        int status;
        QByteArray reason;
        std::int64_t diffAfter;
        bool failed; // a failure: asked again only five minutes later
    } cases[] = {
        {"Tue, 14 Nov 2023 22:13:20 GMT", 302, "Found", 0, true},
        {"", 200, "OK", 0, true},
        {"yesterday at noon", 200, "OK", 900, false},
        // A clock two hours off is no clock to follow: refused like a failed answer.
        {"Tue, 14 Nov 2023 20:13:20 GMT", 200, "OK", 0, true},
    };
    // Every source is read over HTTPS.
    for (const char* url :
         {AuthenticatorTimeSources::DefaultGoogleTimeUrl, AuthenticatorTimeSources::BattleNetInternationalUrl,
          AuthenticatorTimeSources::BattleNetChinaUrl})
        EXPECT_TRUE(QString::fromLatin1(url).startsWith(QStringLiteral("https://"))) << url;
    // The clock is not set back between cases. Each moves it on by six minutes, so the last runs
    // at TimeNow + 18 min and its date lies 2 h 18 min behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason.toStdString() + " " + c.date.toStdString());
        TimeSources::ResetFailuresForTesting();
        // A new object starts with an empty cache, and the reset above clears the retry wait, so
        // no case sees the outcome of the one before it.
        sources = std::make_unique<AuthenticatorTimeSources>([&] {
            AuthenticatorTimeSources::Options options;
            options.GoogleTimeUrl = web.Url("/");
            return options;
        }());
        sources->Install();
        AnswerDate(c.date, c.status, c.reason);
        // The server lives through the whole loop and keeps counting, so hits are compared with
        // the number before the case.
        const int hitsBefore = web.Hits("/");
        GoogleAuthenticator google;
        google.SetSecretKey(TimeKey());
        google.SetServerTimeDiff(900);
        google.Sync();
        ASSERT_TRUE(Settled());
        google.Sync();
        EXPECT_EQ(google.ServerTimeDiff(), c.diffAfter);
        google.Sync();
        ASSERT_TRUE(Settled());
        timeSourceClock += 4 * 60 * 1000;
        google.Sync();
        ASSERT_TRUE(Settled());
        EXPECT_EQ(web.Hits("/"), hitsBefore + 1) << "a failed or fresh answer is not asked for again";
        // Six minutes after the answer, past the five-minute wait: a failed case asks a second
        // time, while the unreadable date still counts as a fresh answer and does not.
        timeSourceClock += 2 * 60 * 1000;
        google.Sync();
        ASSERT_TRUE(Settled());
        EXPECT_EQ(web.Hits("/"), hitsBefore + (c.failed ? 2 : 1));
    }
}

TEST_F(TimeStandIns, BattleNetTimeByRegionAndBodySize)
{
    const std::int64_t server = TimeNow + 61'000;
    QByteArray body(8, 0);
    // Big-endian: i = 0 takes the lowest eight bits and puts them in body[7], i = 7 takes the
    // highest and puts them in body[0].
    for (int i = 0; i < 8; ++i)
        body[7 - i] = static_cast<char>((server >> (8 * i)) & 0xFF);
    AnswerBattleNet("/cn/enrollment/time.htm", body);
    AnswerBattleNet("/intl/enrollment/time.htm", body.left(7));

    BattleNetAuthenticator china;
    // The lower-case prefix still selects the Chinese service.
    china.Serial = "cn-1234-5678-9012";
    china.SetSecretKey(TimeKey());
    china.Sync();
    ASSERT_TRUE(Settled());
    china.Sync();
    EXPECT_EQ(china.ServerTimeDiff(), 61'000);
    EXPECT_EQ(web.Hits("/cn/enrollment/time.htm"), 1);

    // The international service answers 7 bytes: that Battle.net sync fails for its caller.
    BattleNetAuthenticator europe;
    europe.Serial = "EU-1234-5678-9012";
    europe.SetSecretKey(TimeKey());
    europe.SetServerTimeDiff(5);
    europe.Sync();
    ASSERT_TRUE(Settled());
    try {
        // The first Sync returned before the answer was there, so the failure can reach the caller
        // only in this one.
        europe.Sync();
        FAIL() << "the wrong body size is a failure";
    } catch (const VovOzozInvalidSyncResponseException& e) {
        EXPECT_EQ(e.Message(), "Invalid response data size (expected 8 got 7");
    }
    // The preset 5 is gone: this failure resets the difference as well as throwing.
    EXPECT_EQ(europe.ServerTimeDiff(), 0);
    EXPECT_EQ(web.Hits("/intl/enrollment/time.htm"), 1);
    // An unknown region falls back to the international address, and so does "kr".
    EXPECT_EQ(sources->BattleNetMobileUrl("xx"), web.Url("/intl"));
    EXPECT_EQ(sources->BattleNetMobileUrl("kr"), web.Url("/intl"));
}

TEST(HttpDate, StandardFormsParseAndOthersDoNot)
{
    const std::int64_t expected = 784'111'777'000; // Sun, 06 Nov 1994 08:49:37 GMT
    EXPECT_EQ(AuthenticatorTimeSources::ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), expected);
    // The two-digit year 94 must be read as 1994, and the next form pads a one-digit day with a
    // second space.
    EXPECT_EQ(AuthenticatorTimeSources::ParseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), expected);
    EXPECT_EQ(AuthenticatorTimeSources::ParseHttpDate("Sun Nov  6 08:49:37 1994"), expected);
    // Failure is an empty optional, so it cannot be mistaken for a time of zero.
    EXPECT_EQ(AuthenticatorTimeSources::ParseHttpDate("not a date"), std::nullopt);
    EXPECT_EQ(AuthenticatorTimeSources::ParseHttpDate(""), std::nullopt);
}

} // namespace
