// SPDX-License-Identifier: GPL-3.0-or-later
// The community, card-price, artwork and mini-profile lookups against static pages and answers
// served from 127.0.0.1.
#include "steam-client/web/HtmlDocument.h"
#include "steam-client/web/SteamIdleCardService.h"
#include "steam-client/web/SteamSessionService.h"
#include "steam-client/web/SteamWebLookups.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Exceptions.h"

#include "AwaitTask.h"
#include "GrowthCheck.h"
#include "LocalHttpServer.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::SteamGridDB;
using LumoraTest::Await;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;

namespace {

QByteArray Fixture(const char* name)
{
    QFile file(QStringLiteral(LUMORA_STEAM_WEB_FIXTURES "/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

LumoraTest::LocalHttpServer::Route Serve(QByteArray body, int status = 200)
{
    return [body, status](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    };
}

constexpr const char* User = "76561198000000042";

struct Community {
    Community()
    {
        SteamSessionServiceImpl::Options options;
        options.Hosts.Community = QUrl(QString::fromLatin1(server.Base()));
        sessions = std::make_shared<SteamSessionServiceImpl>(nullptr, options);
        auto session = std::make_shared<Models::SteamSession>();
        session->SteamId = User;
        sessions->AddOrSetSeesion(session);
        SteamIdleCardServiceImpl::Options cardOptions;
        cardOptions.Hosts = options.Hosts;
        cardOptions.CardPriceService = QUrl(QString::fromLatin1(server.Base()));
        cards = std::make_shared<SteamIdleCardServiceImpl>(sessions, cardOptions);
    }

    LumoraTest::LocalHttpServer server;
    std::shared_ptr<SteamSessionServiceImpl> sessions;
    std::shared_ptr<ISteamIdleCardService> cards;
};

} // namespace

TEST(SteamBadgePages, TwoPagesWithBadRowsSkippedAndPrices)
{
    Community community;
    community.server.On("/profiles/76561198000000042/badges/", [](const HttpTestRequest& request) {
        HttpTestReply reply;
        reply.body = Fixture(request.target.endsWith("p=2") ? "badges-page2.html" : "badges-page1.html");
        return reply;
    });
    community.server.On("/market/cards/average-prices/v2", Serve(Fixture("card-prices.json")));

    const BadgesResult result = Await(community.cards->GetBadgesAsync(User, true, "CNY"));
    EXPECT_EQ(result.StatusCode, 200);
    ASSERT_TRUE(result.Badges);
    ASSERT_EQ(result.Badges->size(), 2U);
    const Badge& tf2 = (*result.Badges)[0];
    EXPECT_EQ(tf2.AppId, 440U);
    EXPECT_EQ(tf2.AppName, "Team Fortress 2 & Friends");
    EXPECT_EQ(tf2.BadgeName, "Mann Co. Badge");
    EXPECT_EQ(tf2.BadgeImageUrl, "https://cdn.example/440.png");
    EXPECT_DOUBLE_EQ(tf2.HoursPlayed, 1234.5);
    EXPECT_EQ(tf2.BadgeLevel, 3);
    EXPECT_EQ(tf2.BadgeXp, 300);
    EXPECT_EQ(tf2.CardsRemaining, 2);
    EXPECT_EQ(tf2.CardsCollected, 5);
    EXPECT_EQ(tf2.CardsTotal, 9);
    EXPECT_EQ(tf2.RegularAvgPrice.ToString(), "0.12");
    EXPECT_EQ(tf2.FoilAvgPrice.ToString(), "1.5");
    const Badge& cs = (*result.Badges)[1];
    EXPECT_EQ(cs.AppId, 730U);
    EXPECT_EQ(cs.BadgeName, "Unlock a badge");
    EXPECT_EQ(cs.CardsCollected, 4);
    EXPECT_EQ(cs.CardsTotal, 6);
    EXPECT_EQ(cs.RegularAvgPrice.ToString(), "0.3");
    EXPECT_EQ(cs.FoilAvgPrice.ToString(), "0");

    ASSERT_TRUE(result.Info);
    EXPECT_EQ(result.Info->UserName, "Alice");
    EXPECT_EQ(result.Info->AvatarUrl, "https://avatars.example/me_medium.jpg");
    EXPECT_EQ(result.Info->UserLevel, 12);
    EXPECT_EQ(result.Info->NextLevel(), 13);
    EXPECT_EQ(result.Info->CurrentExp, 1234);
    EXPECT_EQ(result.Info->UpExp, 166);
    EXPECT_EQ(result.Info->NextLevelExpPercentage, 45);
    EXPECT_EQ(community.server.Hits("/profiles/76561198000000042/badges/"), 2);
    const QByteArray priceQuery = community.server.Requests().back().target;
    EXPECT_TRUE(priceQuery.endsWith("?appids=440,730&currency=CNY")) << priceQuery.constData();
}

TEST(SteamBadgePages, LockedPageNoSessionAndAnEmptyHeader)
{
    Community community;
    community.server.On("/profiles/76561198000000042/badges/", Serve("locked", 403));
    const BadgesResult locked = Await(community.cards->GetBadgesAsync(User, true, "CNY"));
    EXPECT_EQ(locked.StatusCode, 403);
    EXPECT_FALSE(locked.Info || locked.Badges);
    EXPECT_THROW(Await(community.cards->GetBadgesAsync("1", false, "CNY")), Veyra::Common::InvalidOperationException);

    const HtmlDocument bare = HtmlDocument::Parse("<html><body><p>nothing</p></body></html>");
    EXPECT_EQ(SteamIdleCardServiceImpl::PageCount(bare), 1);
    const UserIdleInfo info = SteamIdleCardServiceImpl::ReadUserIdleInfo(bare);
    EXPECT_FALSE(info.UserName || info.AvatarUrl);
    EXPECT_EQ(info.UserLevel, 0);
    const HtmlDocument unreadable =
        HtmlDocument::Parse(R"(<a class="pagelink" href="?p=2">2</a><a class="pagelink" href="next">&gt;</a>)");
    EXPECT_EQ(SteamIdleCardServiceImpl::PageCount(unreadable), 3);
    // Only elements whose class is exactly "pagelink" are page links.
    const HtmlDocument mixed = HtmlDocument::Parse(R"(<a class="pagelink other" href="?p=5">5</a>)");
    EXPECT_EQ(SteamIdleCardServiceImpl::PageCount(mixed), 1);
}

TEST(SteamGamesPage, EntryMembersReadByTheirJsonKind)
{
    const struct {
        const char* json;
        bool isTrue;
    } flags[] = {{"true", true},        {"false", false},      {"1", true},         {"0", false},
                 {"2.5", false},        {"4294967296", false}, {R"("True")", true}, {R"(" true ")", true},
                 {R"("FALSE")", false}, {R"("1")", false},     {R"("")", false},    {"null", false},
                 {"[]", false}};
    for (const auto& flag : flags) {
        EXPECT_EQ(SteamIdleCardServiceImpl::IsTrueJsonValue(nlohmann::json::parse(flag.json)), flag.isTrue)
            << flag.json;
    }
    const struct {
        const char* json;
        bool read;
        std::uint32_t value;
    } ids[] = {{"440", true, 440},
               {R"("440")", true, 440},
               {R"(" 440 ")", true, 440},
               {R"("+7")", true, 7},
               {"4294967295", true, UINT32_MAX},
               {"-1", false, 0},
               {"4294967296", false, 0},
               {R"("4,400")", false, 0},
               {R"("4.0")", false, 0},
               {R"("-1")", false, 0},
               {"true", false, 0},
               {"44.0", false, 0}};
    for (const auto& id : ids) {
        std::uint32_t value = 12345;
        EXPECT_EQ(SteamIdleCardServiceImpl::TryGetUInt32(nlohmann::json::parse(id.json), value), id.read) << id.json;
        EXPECT_EQ(value, id.value) << id.json;
    }
}

TEST(SteamGamesPage, PrivateGamesFromTheScriptVariable)
{
    Community community;
    community.server.On("/profiles/76561198000000042/games/", Serve(Fixture("games.html")));
    const auto [ids, status] = Await(community.cards->GetPrivateGameAppIdsAsync(User));
    EXPECT_EQ(status, 200);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{20, 440, 730}));
    EXPECT_TRUE(SteamIdleCardServiceImpl::ParsePrivateGames("<html>no games</html>").empty());

    // The list from the first assignment to the first "];" after it, as a script's own text
    // holds it.
    const struct {
        const char* page;
        std::vector<std::uint32_t> ids;
    } pages[] = {
        {"var  rgGames\n=\t[{\"appid\": 7, \"is_private\": true}];", {7}},
        {"myvar rgGames = [{\"appid\": 8, \"is_private\": 1}]; var rgGames = [{\"appid\": 9, \"is_private\": 1}];",
         {8}},
        {"var rgGamesX = [1]; varrgGames = [2]; var rgGames = [{\"appid\": 5, \"is_private\": true}, "
         "{\"appid\": 6, \"is_private\": false}];",
         {5}},
        {"var rgGames = [{\"appid\": 4, \"is_private\": true}]", {}},
        {"var rgGames = [];", {}},
    };
    for (const auto& page : pages)
        EXPECT_EQ(SteamIdleCardServiceImpl::ParsePrivateGames(page.page), page.ids) << page.page;
    // Nesting is bounded while the list is read (brackets inside strings do not count).
    const std::string deep = "var rgGames = [" + std::string(100'000, '[') + std::string(100'000, ']') + "];";
    EXPECT_THROW((void)SteamIdleCardServiceImpl::ParsePrivateGames(deep), Veyra::Common::FormatException);
    EXPECT_EQ(
        SteamIdleCardServiceImpl::ParsePrivateGames("var rgGames = [{\"appid\": 3, \"is_private\": true, \"name\": \"" +
                                                    std::string(100, '[') + "\\\"\"}];"),
        (std::vector<std::uint32_t>{3}));
    EXPECT_GROWS_IN_STEP(
        "games list starts without an end", 4'000,
        [](std::size_t units) {
            std::string page;
            for (std::size_t n = 0; n < units; ++n)
                page += "var rgGames = [";
            return page;
        },
        [](const std::string& page) { (void)SteamIdleCardServiceImpl::ParsePrivateGames(page); });

    community.server.On("/profiles/76561198000000042/games/", Serve("var rgGames = [1, 2];"));
    const auto [none, failed] = Await(community.cards->GetPrivateGameAppIdsAsync(User));
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(failed, 500);
}

TEST(SteamCardPrices, FailuresGiveEmptyOrPartialLists)
{
    Community community;
    community.server.On("/market/cards/average-prices/v2", Serve("{\"440\":{\"regular\":1}}", 500));
    EXPECT_TRUE(Await(community.cards->GetAppCradsAvgPrice({440}, "CNY")).empty());
    community.server.On("/market/cards/average-prices/v2", Serve("[1]"));
    EXPECT_TRUE(Await(community.cards->GetAppCradsAvgPrice({}, "CNY")).empty());
    EXPECT_TRUE(community.server.Requests().back().target.contains("appids=&currency=CNY"));
    const auto prices = SteamIdleCardServiceImpl::ParseCardPrices(Fixture("card-prices.json").toStdString());
    ASSERT_EQ(prices.size(), 2U); // "abc" and "0" dropped
    EXPECT_EQ(prices[0].AppId, 440U);
    EXPECT_EQ(prices[1].AppId, 730U);
    // An answer nested past the limit is refused (the call answers with no prices), at the limit read.
    const auto nested = [](int levels) {
        return "{\"extra\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    EXPECT_TRUE(SteamIdleCardServiceImpl::ParseCardPrices(nested(64)).empty());
    EXPECT_THROW(SteamIdleCardServiceImpl::ParseCardPrices(nested(65)), Veyra::Common::JsonDepthException);
    community.server.On("/market/cards/average-prices/v2", Serve(QByteArray::fromStdString(nested(100'000))));
    EXPECT_TRUE(Await(community.cards->GetAppCradsAvgPrice({440}, "CNY")).empty());
}

TEST(SteamArtwork, KindsKeyAndCaseInsensitiveAnswers)
{
    LumoraTest::LocalHttpServer server;
    server.On("/api/v2/grids/game/42", Serve(Fixture("grids.json")));
    server.On("/api/v2/games/steam/440", Serve(R"({"success":false,"errors":["Game not found"]})"));
    SteamWebLookupOptions options;
    options.SteamGridDB = QUrl(QString::fromLatin1(server.Base()));
    std::string key;
    options.SteamGridDBApiKey = [&key] { return key; };
    SteamGridDBWebApiServiceImpl artwork(options);

    EXPECT_FALSE(Await(artwork.GetSteamGridItemsByGameId(42, SteamGridItemType::Header)));
    EXPECT_TRUE(server.Requests().empty()); // no key, no request

    key = "0123456789abcdef0123456789abcdef";
    const auto headers = Await(artwork.GetSteamGridItemsByGameId(42, SteamGridItemType::Header));
    ASSERT_TRUE(headers);
    ASSERT_EQ(headers->size(), 2U);
    EXPECT_EQ((*headers)[0].Author.Steam64, "76561198000000001");
    EXPECT_EQ((*headers)[1].Score, 7);
    for (const auto& item : *headers)
        EXPECT_EQ(item.GridType, SteamGridItemType::Header);
    const auto& request = server.Requests().back();
    EXPECT_EQ(request.target, "/api/v2/grids/game/42?types=static,animated&dimensions=460x215,920x430");
    EXPECT_EQ(request.Header("Authorization"), "Bearer 0123456789abcdef0123456789abcdef");
    EXPECT_EQ(request.Header("Accept"), "application/json");

    ASSERT_TRUE(Await(artwork.GetSteamGridItemsByGameId(42, SteamGridItemType::Grid)));
    EXPECT_EQ(server.Requests().back().target, "/api/v2/grids/game/42?types=static,animated&dimensions=600x900");
    EXPECT_EQ(SteamGridDBWebApiServiceImpl::ItemsPathAndQuery(42, SteamGridItemType::Hero).toStdString(),
              "/api/v2/heroes/game/42?types=static,animated");
    EXPECT_FALSE(Await(artwork.GetSteamGridAppBySteamAppId(440)));
    EXPECT_FALSE(Await(artwork.GetSteamGridItemsByGameId(7, SteamGridItemType::Logo))); // 404
}

TEST(SteamMiniProfileLookup, AccountNumberEntitiesAndFailures)
{
    LumoraTest::LocalHttpServer server;
    server.On("/miniprofile/39734314/json", Serve(Fixture("miniprofile.json")));
    SteamWebLookupOptions options;
    options.SteamChat = QUrl(QString::fromLatin1(server.Base()));
    SteamworksWebApiServiceImpl profiles(options);
    const SteamWebUser user = Await(profiles.GetUserInfo(76561198000000042ULL));
    ASSERT_TRUE(user.MiniProfile);
    EXPECT_EQ(user.MiniProfile->Level, 12);
    EXPECT_EQ(user.MiniProfile->PersonaName, "Tom &amp; Jerry&#39;s");
    EXPECT_EQ(user.PersonaName, "Tom & Jerry's");
    EXPECT_EQ(user.AvatarFull, "https://avatars.example/a.jpg");
    EXPECT_EQ(user.MiniProfile->Background->VideoMp4, "https://cdn.example/bg.mp4");
    EXPECT_EQ(user.MiniProfile->FavoriteBadge->Xp, "100");
    EXPECT_FALSE(user.MiniProfile->InGame->IsNonSteam);

    const SteamWebUser unknown = Await(profiles.GetUserInfo(76561198000000043ULL)); // 404
    EXPECT_FALSE(unknown.MiniProfile || unknown.PersonaName);
    EXPECT_EQ(unknown.SteamId64, 76561198000000043ULL);
    const auto before = server.Requests().size();
    EXPECT_THROW(Await(profiles.GetUserInfo(0x01100001'80000000ULL)), Veyra::Common::OverflowException);
    EXPECT_EQ(server.Requests().size(), before);
}

TEST(SteamHtmlEntities, Decoding)
{
    EXPECT_EQ(DecodeHtmlEntities("a&amp;b&lt;&#x4e2d;&#39;&bogus;&"), "a&b<中'&bogus;&");
    // A ";" further than any reference reaches ends none.
    EXPECT_EQ(DecodeHtmlEntities("&#x10ffff;&#x0010ffff;&amp;"), "\xF4\x8F\xBF\xBF&#x0010ffff;&");
    // A name of many "&" and one ";" at its end is read once, not once per "&".
    EXPECT_GROWS_IN_STEP(
        "ampersands before a far semicolon", 20'000, [](std::size_t units) { return std::string(units, '&') + ";"; },
        [](const std::string& name) { EXPECT_EQ(DecodeHtmlEntities(name), name); });
}
