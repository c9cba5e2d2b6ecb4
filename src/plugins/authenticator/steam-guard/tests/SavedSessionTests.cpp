// SPDX-License-Identifier: GPL-3.0-or-later
// The token check of both audiences, the saved-session listing with the live-authenticator table,
// and web-session creation against the Steam stand-in: a usable access token proved on the
// community site, a refreshed mobile token, a browser renewal through finalize-login and
// set-token, and the failures of each step.
#include "plugins/authenticator/steam-guard/AuthenticatorSavedSteamAccounts.h"

#include "AwaitTask.h"
#include "SteamGuardFixture.h"

#include <gtest/gtest.h>

using namespace SteamGuardTest;
using LumoraTest::Answer;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;

namespace {

std::string FailureOf(QCoro::Task<std::shared_ptr<WebSession>> task)
{
    try {
        Await(std::move(task));
    } catch (const Veyra::Common::InvalidOperationException& error) {
        return error.what();
    }
    return "<no failure>";
}

LumoraTest::LocalHttpServer::Route Redirect(QByteArray location)
{
    return [=](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.status = 302;
        reply.reason = "Found";
        reply.headers.push_back({"Location", location});
        return reply;
    };
}

} // namespace

TEST(SteamTokenCheck, AudiencesExpiryAndShapes)
{
    const auto web = SteamTokenAudience::Web;
    const auto mobile = SteamTokenAudience::Mobile;
    const struct {
        std::string token;
        bool refresh;
        SteamTokenAudience audience;
        bool usable;
        SteamTokenPlatform platform;
    } cases[] = {
        {Token({"web", "mobile"}), false, web, true, SteamTokenPlatform::Mobile},
        {Token({"web"}), false, web, true, SteamTokenPlatform::Browser},
        {Token({"web", "derive"}), false, web, false, SteamTokenPlatform::Browser},
        {Token({"mobile", "derive"}), true, web, true, SteamTokenPlatform::Mobile},
        {Token({"web", "derive"}), true, web, true, SteamTokenPlatform::Browser},
        {Token({"derive"}), true, web, false, SteamTokenPlatform::Browser},
        {Token({"mobile"}), false, web, false, SteamTokenPlatform::Browser},
        {Token({"mobile"}), false, mobile, true, SteamTokenPlatform::Mobile},
        {Token({"web"}), false, mobile, false, SteamTokenPlatform::Browser},
        {Token({"mobile", "derive"}), false, mobile, false, SteamTokenPlatform::Browser},
        {Token({"mobile", "derive"}), true, mobile, true, SteamTokenPlatform::Mobile},
        {Token({"web"}, Now), false, web, false, SteamTokenPlatform::Browser},
        {Token({"web"}, Now + 1), false, web, true, SteamTokenPlatform::Browser},
        {Token({"web"}, Now + 60, SteamId + 1), false, web, false, SteamTokenPlatform::Browser},
        {"", false, web, false, SteamTokenPlatform::Browser},
        {"a.b", false, web, false, SteamTokenPlatform::Browser},
        {"a.b.c.d", false, web, false, SteamTokenPlatform::Browser},
        {"." + Base64Url(R"({"sub":"76561198000000042","exp":1900000000,"aud":["web"]})") + ".x", false, web, false,
         SteamTokenPlatform::Browser},
        {"h." + Base64Url(R"({"sub":"76561198000000042","exp":1900000000,"aud":"web"})") + ".x", false, web, false,
         SteamTokenPlatform::Browser},
        {"h." + Base64Url(R"({"sub":"76561198000000042","exp":1900000000.5,"aud":["web"]})") + ".x", false, web, false,
         SteamTokenPlatform::Browser},
        {"h." + Base64Url(R"({"sub":"76561198000000042","exp":1900000000,"aud":["web",1]})") + ".x", false, web, false,
         SteamTokenPlatform::Browser},
        {"h.!!!.x", false, web, false, SteamTokenPlatform::Browser},
        {"h." + Base64Url("not json") + ".x", false, web, false, SteamTokenPlatform::Browser},
    };
    for (const auto& c : cases) {
        const auto verdict = CheckSteamToken(c.token, SteamId, c.refresh, c.audience, Now);
        EXPECT_EQ(verdict.Usable, c.usable) << c.token;
        EXPECT_EQ(verdict.Platform, c.platform) << c.token;
    }
    // A payload whose length is not a multiple of four decodes once padded.
    const std::string payload = Base64Url(R"({"sub":"76561198000000042","exp":1900000000,"aud":["web"] })");
    ASSERT_NE(payload.size() % 4, 0U);
    EXPECT_TRUE(CheckSteamToken("h." + payload + ".x", SteamId, false, SteamTokenAudience::Web, Now).Usable);
}

TEST(SavedSteamSessions, ListsUsableSessionsPreferringTheLiveObject)
{
    GuardFixture f;
    auto stored = SteamEntryValue();
    stored->SessionData = SessionText(Token({"web"}), Token({"web", "derive"}));
    f.vault->Add("Steam(alice)", stored);
    auto noSteamId = SteamEntryValue(0);
    noSteamId->SessionData = stored->SessionData;
    f.vault->Add("no id", noSteamId);
    auto expired = SteamEntryValue(SteamId, " ");
    expired->SessionData = SessionText(Token({"web"}, Now), Token({"web", "derive"}, Now));
    f.vault->Add("expired", expired);
    auto unnamed = SteamEntryValue(SteamId, "");
    unnamed->SessionData = SessionText(Token({"web"}), "");
    f.vault->Add("entry name", unnamed);

    AuthenticatorSavedSteamAccounts provider(f.services);
    auto accounts = Await(provider.LoadAsync({}));
    ASSERT_EQ(accounts.size(), 2U);
    EXPECT_EQ(accounts[0].DisplayName(), QStringLiteral("alice (76561198000000042)"));
    EXPECT_EQ(accounts[1].AccountName, QStringLiteral("entry name"));

    // An expired stored session is listed while the list item's live object holds a usable one.
    auto live = SteamEntryValue(SteamId, "bob");
    live->SessionData = SessionText(Token({"web"}), "");
    AuthenticatorSavedSteamAccounts::TrackLiveAuthenticator(3, live);
    accounts = Await(provider.LoadAsync({}));
    ASSERT_EQ(accounts.size(), 3U);
    EXPECT_EQ(accounts[1].AccountName, QStringLiteral("expired"));
    // Another object under the id does not remove the entry; this one does.
    AuthenticatorSavedSteamAccounts::UntrackLiveAuthenticator(3, stored.get());
    EXPECT_EQ(AuthenticatorSavedSteamAccounts::FindLiveAuthenticator(3, SteamId), live);
    EXPECT_EQ(AuthenticatorSavedSteamAccounts::FindLiveAuthenticator(3, SteamId + 1), nullptr);
    AuthenticatorSavedSteamAccounts::UntrackLiveAuthenticator(3, live.get());
    EXPECT_EQ(AuthenticatorSavedSteamAccounts::FindLiveAuthenticator(3, SteamId), nullptr);
    // A collected object drops out.
    {
        auto gone = SteamEntryValue();
        AuthenticatorSavedSteamAccounts::TrackLiveAuthenticator(9, gone);
    }
    EXPECT_EQ(AuthenticatorSavedSteamAccounts::FindLiveAuthenticator(9, SteamId), nullptr);

    f.vault->unlock = false;
    try {
        Await(provider.LoadAsync({}));
        ADD_FAILURE() << "no failure";
    } catch (const Veyra::Common::InvalidOperationException& error) {
        EXPECT_EQ(std::string(error.what()), "Authenticator unlocking was canceled. Return to another login method or "
                                             "read the authenticator again.");
    }
}

TEST(SavedSteamSessions, FactoryProvesTheAccessTokenAndNoticesChanges)
{
    GuardFixture f;
    auto stored = SteamEntryValue();
    const std::string access = Token({"web"});
    stored->SessionData = SessionText(access, "");
    const auto id = f.vault->Add("Steam(alice)", stored).Id;
    f.steam.server.On("/my/", Redirect("/id/ALICE/"));

    AuthenticatorSavedSteamAccounts provider(f.services);
    auto accounts = Await(provider.LoadAsync({}));
    ASSERT_EQ(accounts.size(), 1U);
    auto session = Await(accounts[0].SessionProvider({}));
    ASSERT_TRUE(session);
    EXPECT_EQ(session->SteamId, "76561198000000042");
    EXPECT_EQ(session->AccessToken, access);
    const auto probe = f.steam.To("/my/").at(0);
    EXPECT_TRUE(probe.Header("Cookie").contains("steamLoginSecure=76561198000000042%7C%7C"));
    EXPECT_TRUE(probe.Header("Cookie").contains("sessionid="));

    f.vault->Touch(id);
    EXPECT_EQ(FailureOf(accounts[0].SessionProvider({})),
              "The authenticator login session has changed. Read the authenticator again and retry.");
}

TEST(SavedSteamSessions, CommunityProbeAcceptsOnlyTheAccountsProfile)
{
    GuardFixture f;
    AuthenticatorSavedSteamAccounts provider(f.services);
    const QByteArray base = f.steam.server.Base();
    const struct {
        QByteArray location;
        bool accepted;
    } cases[] = {{"/id/someone", true},          {"/ID/someone", true},
                 {"/profiles/123", true},        {"/profiles/123/home", true},
                 {"/profiles/1234", false},      {"/login/home/?goto=my", false},
                 {base + "/profiles/123", true}, {"https://elsewhere.example/id/x", false}};
    for (const auto& c : cases) {
        f.steam.server.On("/my/", Redirect(c.location));
        auto client = provider.CreateWebClient(std::make_shared<Veyra::Common::CookieJar>());
        EXPECT_EQ(Await(provider.VerifyCommunityAsync(*client, "123", {})), c.accepted) << c.location.constData();
    }
    f.steam.server.On("/my/", Answer("<html>profile</html>"));
    auto client = provider.CreateWebClient(std::make_shared<Veyra::Common::CookieJar>());
    EXPECT_FALSE(Await(provider.VerifyCommunityAsync(*client, "123", {})));
}

TEST(SavedSteamSessions, MobileRefreshAndBrowserRenewal)
{
    GuardFixture f;
    AuthenticatorSavedSteamAccounts provider(f.services);
    const std::string renewedMobile = Token({"web", "mobile"});
    f.steam.server.On("/IAuthenticationService/GenerateAccessTokenForApp/v1/",
                      Answer(QByteArray::fromStdString(R"({"response":{"access_token":")" + renewedMobile + R"("}})")));
    f.steam.server.On("/my/", Redirect("/id/alice"));
    auto session =
        Await(provider.CreateWebSessionAsync(SteamId, Token({"web"}, Now - 5), Token({"mobile", "derive"}), {}));
    EXPECT_EQ(session->AccessToken, renewedMobile);

    // A mobile token that the community refuses is not renewed as a browser session.
    f.steam.server.On("/my/", Redirect("/login/"));
    EXPECT_EQ(FailureOf(provider.CreateWebSessionAsync(SteamId, renewedMobile, std::nullopt, {})),
              "Steam did not accept this web session. Sign in to Trade Confirmations again in the Authenticator "
              "plugin.");
    EXPECT_EQ(FailureOf(provider.CreateWebSessionAsync(SteamId, std::nullopt, Token({"derive"}), {})),
              "The Trade Confirmations session has expired. Sign in to Trade Confirmations again in the "
              "Authenticator plugin.");

    // Browser renewal: finalize-login, then the set-token step that sets the new cookie.
    const std::string browserRefresh = Token({"web", "derive"});
    const std::string renewed = Token({"web"});
    const QByteArray base = f.steam.server.Base();
    nlohmann::json finalize = {{"steamID", "76561198000000042"},
                               {"transfer_info",
                                {{{"url", QByteArray(base + "/login/settoken#frag").toStdString()},
                                  {"params", {{"nonce", "bad"}, {"auth", "bad"}}}},
                                 {{"url", QByteArray(base + "/login/settoken").toStdString()},
                                  {"params", {{"nonce", "N1"}, {"auth", "A1"}}}}}}};
    f.steam.server.On("/jwt/finalizelogin", Answer(QByteArray::fromStdString(finalize.dump())));
    f.steam.server.On("/login/settoken", [&](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.headers.push_back({"Set-Cookie", QByteArray::fromStdString("steamLoginSecure=76561198000000042%7C%7C" +
                                                                         renewed + "; Path=/")});
        return reply;
    });
    int probes = 0;
    f.steam.server.On("/my/", [&](const HttpTestRequest& request) {
        HttpTestReply reply;
        reply.status = 302;
        reply.reason = "Found";
        reply.headers.push_back({"Location", ++probes == 1 || !request.Header("Cookie").contains("steamLoginSecure")
                                                 ? QByteArray("/login/")
                                                 : QByteArray("/profiles/76561198000000042")});
        return reply;
    });
    session = Await(provider.CreateWebSessionAsync(SteamId, Token({"web"}), browserRefresh, {}));
    EXPECT_EQ(session->AccessToken, renewed);
    const auto posted = f.steam.To("/jwt/finalizelogin").at(0);
    EXPECT_EQ(LumoraTest::Field(posted.body, "nonce"), browserRefresh);
    EXPECT_EQ(posted.Header("Origin"), base);
    const auto set = f.steam.To("/login/settoken").at(0);
    EXPECT_EQ(LumoraTest::Field(set.body, "nonce"), "N1");
    EXPECT_EQ(LumoraTest::Field(set.body, "auth"), "A1");
    EXPECT_EQ(LumoraTest::Field(set.body, "steamID"), "76561198000000042");

    // A finalize answer for another account is refused before any set-token step.
    finalize["steamID"] = "1";
    f.steam.server.On("/jwt/finalizelogin", Answer(QByteArray::fromStdString(finalize.dump())));
    const auto setTokens = f.steam.To("/login/settoken").size();
    EXPECT_EQ(FailureOf(provider.CreateWebSessionAsync(SteamId, std::nullopt, browserRefresh, {})),
              "Steam did not accept this web session. Sign in to Trade Confirmations again in the Authenticator "
              "plugin.");
    EXPECT_EQ(f.steam.To("/login/settoken").size(), setTokens);
}
