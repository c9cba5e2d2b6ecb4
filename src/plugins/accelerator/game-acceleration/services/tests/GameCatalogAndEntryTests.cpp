// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/testing/GameServiceTestSupport.h"

#include "plugins/accelerator/game-acceleration/services/GameAcceleratorCatalogHelper.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorDialogs.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorSettings.h"

#include "common/base/serialization/CompactSerializer.h"

#include <QDir>
#include <QTemporaryDir>

namespace GameServiceTest {
namespace {

using Helper = GameAcceleratorCatalogHelper;
using Tessaly::Models::XunYouGame;

// Checks the catalogue, search, entry texts, stored list, install question and area picker of the
// game accelerator. The plain tests call helpers and view models directly on small records built
// here, while the fixture tests start a service over a scripted fake library and settings in a
// temporary folder. The delay table and the install table reuse one object for all their rows, so
// each row starts from what the row before left. The picker tables build a new game and picker for
// each row instead. The last part pins the byte layout of the stored records.
XunYouGame G(int id, const char* name)
{
    // Values go by position: the id, the name, then five fields left unset. A test that needs one
    // of those, such as PicUrl, sets it on its own copy.
    return {id, std::string(name), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

TEST(GameAcceleratorDuration, HoursAreNotWrappedAndNegativeSpansAreZero)
{
    // Ten million ticks make one second, so a tick is 100 nanoseconds. The 64-bit type is needed:
    // 100 hours is 360,000 seconds, or 3.6 million million ticks, far beyond 32 bits.
    constexpr std::int64_t S = 10'000'000;
    // 3725 seconds is 3600 + 2 × 60 + 5, hence 01:02:05. The rows at 3599 and 3600 seconds sit on
    // both sides of the carry into hours, 100 hours shows that the hour field does not start again
    // after a day, and 999 ticks, less than a second, are cut to zero.
    const std::pair<std::int64_t, const char*> cases[] = {
        {3725 * S, "01:02:05"}, {100LL * 3600 * S, "100:00:00"},
        {3599 * S, "00:59:59"}, {3600 * S, "01:00:00"},
        {-5 * S, "00:00:00"},   {999, "00:00:00"},
    };
    for (const auto& [ticks, text] : cases) {
        EXPECT_EQ(GameAcceleratorService::FormatAccelerationDuration(ticks), QString::fromLatin1(text)) << ticks;
    }
}

// A query may match as plain text, as full pinyin, as one syllable or as initials, and neither
// letter case nor outer spaces count. The cache is optional: passing null must not change the
// answer.
TEST(GameAcceleratorSearch, MatchesNamesByTextPinyinSpellingAndInitials)
{
    PinyinCache cache;
    const QString china = QStringLiteral("中国");
    // The syllables of 中国 are zhong and guo. "zg" takes both initials, while "guo" and "g" fit
    // only the second syllable, so a match need not begin at the first character.
    for (const char* query : {"zhongguo", "ZhongGuo", "guo", "zg", "g", "  zhong  ", "中"}) {
        EXPECT_TRUE(Helper::MatchesQuery(china, QString::fromUtf8(query), &cache)) << query;
    }
    // The z fits zhong but the x does not fit guo, so one matching initial out of two is not
    // enough.
    EXPECT_FALSE(Helper::MatchesQuery(china, QStringLiteral("zx"), &cache));
    EXPECT_TRUE(cache.Syllables.contains(china)) << "syllables are kept for the next search";
    // Without a cache the syllables have to be worked out for this call alone.
    EXPECT_TRUE(Helper::MatchesQuery(QStringLiteral("原神"), QStringLiteral("yuanshen"), nullptr));
    EXPECT_TRUE(Helper::MatchesQuery(QStringLiteral("原神"), QStringLiteral("ys"), nullptr));

    // A Latin name matches by any unbroken part of its text with case ignored, so "PEX" is found
    // in "Apex". An empty query accepts a name that has text.
    for (const char* query : {"ap", "PEX", ""}) {
        EXPECT_TRUE(Helper::MatchesQuery(QStringLiteral("Apex"), QString::fromUtf8(query), &cache)) << query;
    }
    // Both letters occur in Apex but not side by side, and scattered letters of one Latin word do
    // not count as initials.
    EXPECT_FALSE(Helper::MatchesQuery(QStringLiteral("Apex"), QStringLiteral("ax"), &cache));
    // The empty query accepted Apex above, so the check for a blank name has to win over the rule
    // that no query accepts everything.
    EXPECT_FALSE(Helper::MatchesQuery(QStringLiteral("   "), QString(), &cache)) << "a blank name never matches";
}

// Some characters have several readings, and the place name around them decides: 重 is chong in 重庆,
// so the reading zhong, right in other words, must not find it. The false rows matter as much as
// the true ones, since accepting every reading of a character would pass all the true rows.
TEST(GameAcceleratorSearch, PlaceNamesAreFoundByTheirOwnReadings)
{
    // In 四川-重庆线路 the query cqxl takes c and q from 重庆 and x and l from 线路. The place reading
    // therefore holds in the middle of a longer name, and initials run on past the end of the
    // place name.
    struct Case {
        const char* Name;
        const char* Query;
        bool Match;
    } cases[] = {
        {"重庆", "chongqing", true},
        {"重庆", "cq", true},
        {"重庆", "zhongqing", false},
        {"长沙", "changsha", true},
        {"长沙", "cs", true},
        {"长沙", "zhangsha", false},
        {"厦门", "xiamen", true},
        {"厦门", "xm", true},
        {"厦门", "shamen", false},
        {"中国重庆电信", "chongqing", true},
        {"四川-重庆线路", "cqxl", true},
        {"长春", "changchun", true},
    };
    // One cache serves the whole table, so a name that comes again must get the right answer with
    // its syllables already kept, for matching and for failing queries alike.
    PinyinCache cache;
    for (const Case& each : cases) {
        EXPECT_EQ(Helper::MatchesQuery(QString::fromUtf8(each.Name), QString::fromUtf8(each.Query), &cache), each.Match)
            << each.Name << " / " << each.Query;
    }
}

// Follows the order the library dialog uses: merge the two lists, choose a category, then filter
// by search and added games.
TEST(GameAcceleratorCatalog, MergesHotGamesAndFiltersByCategoryAndAddedGames)
{
    // Id 1 is in both lists under different names and id 3 is in the hot list twice, so one input
    // covers both kinds of duplicate. The merged order is 1, 2, 3.
    const std::vector<XunYouGame> all{G(1, "Apex"), G(2, "原神")};
    const std::vector<XunYouGame> hot{G(3, "Dota"), G(3, "Dota"), G(1, "Apex (hot record)")};
    const auto entries = Helper::BuildCatalogEntries(&all, &hot);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Game.Name, "Apex") << "the all-games record wins";
    // The hot list 3, 3, 1 becomes 3, 1. Places count from zero, so Apex gets 1, where counting
    // the repeat would have given 2.
    EXPECT_EQ(entries[0].HotOrder, 1) << "counted after the duplicate was dropped";
    EXPECT_FALSE(entries[1].IsHot());
    EXPECT_EQ(entries[2].Game.Id, 3) << "hot-only games come last";
    // A null list counts as an empty one. The dialog passes null for a list the service does not
    // hold yet.
    EXPECT_TRUE(Helper::BuildCatalogEntries(nullptr, nullptr).empty());

    // Category 0 keeps the hot games and puts them in hot order, so id 3 comes before id 1
    // although the merged list has them the other way round.
    const auto hotOnly = Helper::SelectCategory(entries, 0);
    ASSERT_EQ(hotOnly.size(), 2u);
    EXPECT_EQ(hotOnly[0].Game.Id, 3);
    // Category 1 hands the entries back unchanged and in order. The dialog depends on this when it
    // passes an already chosen category through the filter with 1.
    EXPECT_EQ(Helper::SelectCategory(entries, 1), entries);

    // Two conditions work together here: id 1 is dropped because it is already added, and of the
    // remaining 2 and 3 only 原神 has the initials ys.
    const auto filtered = Helper::FilterCatalogEntries(entries, 1, true, {1}, QStringLiteral("ys"), nullptr);
    ASSERT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered[0].Game.Id, 2);

    // The stop is requested before the call, so the outcome does not depend on timing. A stopped
    // filter throws rather than returning an empty list, which the dialog would take for a search
    // without matches and show.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(Helper::FilterCatalogEntries(entries, 1, false, {}, QString(), nullptr, stop.get_token()),
                 std::runtime_error);
}

TEST(GameAcceleratorEntry, DelayAndLossTexts)
{
    XunYouGameViewModel entry(G(1, "Apex"));
    // 999 is kept, while 1000 and -1 are stored as 0 and flagged invalid. A ping of 0 is shown the
    // same way as those but is not flagged, so the stored number alone cannot tell the two
    // situations apart.
    const std::tuple<int, int, bool, const char*, const char*> cases[] = {
        {999, 999, false, "999 ms", "Accelerated · 999 ms"},
        {1000, 0, true, "-- ms", "Accelerated"},
        {-1, 0, true, "-- ms", "Accelerated"},
        {0, 0, false, "-- ms", "Accelerated"},
    };
    for (const auto& [ping, stored, invalid, text, badge] : cases) {
        // The same entry takes all the rows, so the last one also checks that a ping of 0 clears
        // the invalid flag set by the row before.
        entry.SetPingValue(ping);
        EXPECT_EQ(entry.PingValue(), stored) << ping;
        EXPECT_EQ(entry.PingValueIsInvalid(), invalid) << ping;
        EXPECT_EQ(entry.PingDisplayText(), QString::fromUtf8(text)) << ping;
        EXPECT_EQ(entry.StatusBadgeText(), QString::fromUtf8(badge)) << ping;
    }
    // This comes after the table because the connecting text takes the place of the "Accelerated"
    // badge that the rows expect.
    entry.SetIsAccelerating(true);
    EXPECT_EQ(entry.StatusBadgeText(), QStringLiteral("Connecting to acceleration node..."));
    // Loss is shown with at most one decimal and without a trailing zero: 12.34 gives 12.3% and
    // 12.0 gives 12%. Only the first pair names its type, and the list takes its element type from
    // it.
    for (const auto& [loss, text] : {std::pair{0.0f, "0%"}, {12.34f, "12.3%"}, {12.0f, "12%"}}) {
        entry.SetPingSpeedLoss(loss);
        EXPECT_EQ(entry.PingLossDisplayText(), QString::fromUtf8(text));
    }
}

TEST(GameAcceleratorEntry, PicturesAndRegionTextsFallBack)
{
    XunYouGame game = G(1, "Apex");
    game.PicUrl = "http://model/pic";
    XunYouGameViewModel entry(game);
    EXPECT_EQ(entry.CoverImageUrl(), QStringLiteral("http://model/pic"));
    Tessaly::Models::XunYouPicInfo pictures;
    // Small is set but its address is empty, and being set is what counts: the cover turns empty
    // instead of going back to the record's own picture.
    pictures.Small = Tessaly::Models::XunYouPicInfoUrl{std::nullopt, ""};
    pictures.Large = Tessaly::Models::XunYouPicInfoUrl{std::nullopt, "http://large"};
    entry.SetPicInfo(pictures);
    EXPECT_EQ(entry.CoverImageUrl(), QString()) << "an empty small picture is present";
    EXPECT_EQ(entry.HeroCoverImageUrl(), QStringLiteral("http://large"));

    EXPECT_EQ(entry.AreaDisplayText(), QStringLiteral("No region selected · Click to set"));
    // A server alone is not enough for a region text. As long as the area's name is blank, Tokyo
    // stays hidden and the prompt remains.
    entry.SetSelectedServer(XunYouGameViewModel::Server{5, "Tokyo"});
    entry.SetSelectedArea(XunYouGameViewModel::Area{1, " ", nullptr});
    EXPECT_EQ(entry.AreaDisplayText(), QStringLiteral("No region selected · Click to set"));
    entry.SetSelectedArea(XunYouGameViewModel::Area{1, "Asia", nullptr});
    EXPECT_EQ(entry.AreaDisplayText(), QStringLiteral("Asia · Tokyo"));

    // Two equal assignments in a row must both be announced. A setter that skipped equal values
    // would count one at most.
    int gameInfoChanges = 0;
    QObject::connect(&entry, &XunYouGameViewModel::propertyChanged,
                     [&](const QString& name) { gameInfoChanges += name == QLatin1String("GameInfo") ? 1 : 0; });
    entry.SetGameInfo(std::nullopt);
    entry.SetGameInfo(std::nullopt);
    EXPECT_EQ(gameInfoChanges, 2) << "announced on every assignment";
}

using Fixture = GameServiceTest::Fixture;

TEST_F(Fixture, GameListKeepsTheOrderOfAddingAndReadsBackAfterARestart)
{
    // Start returns after the start-up catalogue load has ended and pending events were handled,
    // so the checks below see a settled service.
    auto& service = Start(R"({"installed": true})");
    EXPECT_EQ(GameAcceleratorSettings::ZentraAcceleratorDirPath().Value(),
              GameAcceleratorSettingsDetail::DefaultInstallFolder());
    // Spaces rather than an empty string, so that the reading has to look at the content and not
    // just at the length.
    GameAcceleratorSettings::ZentraAcceleratorDirPath().SetValue(QStringLiteral("  "));
    EXPECT_EQ(GameAcceleratorSettings::ZentraAcceleratorDirPath().Value(),
              GameAcceleratorSettingsDetail::DefaultInstallFolder())
        << "blank reads as the default";

    // Seven goes in before Three so that adding order and id order disagree. The last argument
    // asks for a toast: Seven passes true and Three false, which is why only one toast is counted
    // below.
    auto* seven = service.AddOrGetMyGame(G(7, "Seven"), nullptr, true);
    auto* three = service.AddOrGetMyGame(G(3, "Three"), nullptr, false);
    EXPECT_TRUE(Toasted(QStringLiteral("Added to game list")));
    EXPECT_EQ(toast_->shown.size(), 1u);
    EXPECT_EQ(service.AddOrGetMyGame(G(7, "Seven"), nullptr, true), seven) << "already listed: no toast";
    EXPECT_EQ(toast_->shown.size(), 1u);
    // This area is written out by SaveGame and read back by the second service at the end of the
    // test.
    seven->SetSelectedArea(XunYouGameViewModel::Area{1, "Asia", nullptr});
    service.SaveGame(seven);
    const QByteArray file = SettingsFile();
    // Compares where the two keys stand in the JSON text itself. A map sorted by key would write
    // "3" first and lose the order of adding.
    EXPECT_LT(file.indexOf("\"7\""), file.indexOf("\"3\"")) << file.constData();
    // Unset values are written as explicit nulls, not left out, both for a key in this style and
    // for the one below.
    EXPECT_TRUE(file.contains("\"SelectedServer\": null"));
    EXPECT_TRUE(file.contains("\"game_server\": null"));

    // Both never accelerated: ordered by when they were added, not by id.
    LastAccelerateTimeComparer comparer;
    // A result below zero puts the left entry first, above zero the right one.
    EXPECT_LT(comparer.Compare(seven, three), 0);
    three->SetIsAccelerating(true);
    EXPECT_GT(comparer.Compare(seven, three), 0) << "a connecting game comes first";
    three->SetIsAccelerating(false);

    // The old service goes before the settings are read again from the same folder, so what the
    // new one shows can only come from the file. The pointers seven and three belong to the old
    // service and must not be used from here on.
    service_.reset();
    LoadSettings();
    auto& again = Start(R"({"installed": true})");
    // An assert rather than an expect, because the lines below index into the list.
    ASSERT_EQ(again.MyGames().size(), 2);
    EXPECT_EQ(again.MyGames()[0]->Id(), 7);
    EXPECT_EQ(again.MyGames()[0]->AreaDisplayText(), QStringLiteral("Asia"));
}

TEST_F(Fixture, CatalogueLoadKeepsWhatCameBackAndTriesAgainWhenAListFailed)
{
    // This script gives all games and fails the hot ones, and the later script does the reverse.
    // Both lists can be there at the end only if each load keeps what the other one brought.
    auto& service = Start(R"({"all_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "A"}]}},
                             "hot_games": {"fail": -1}})");
    // Start has already waited for one load of this script, so this call follows a half-failed
    // load and must end in the same state.
    LumoraTest::Await(service.EnsureCatalogLoadedAsync(false));
    ASSERT_TRUE(service.AllGames());
    EXPECT_EQ(service.AllGames()->size(), 1u);
    EXPECT_FALSE(service.HotGames());
    EXPECT_TRUE(service.CatalogFailed()) << "a list the library did not give is told to the person";
    fake_.Script(R"({"all_games": {"fail": -1},
                     "hot_games": {"data": {"gamelist": [{"game_id": 2, "game_name": "B"}]}}})");
    LumoraTest::Await(service.EnsureCatalogLoadedAsync(false));
    ASSERT_TRUE(service.HotGames()) << "the last load missed a list, so an unforced call loads again";
    EXPECT_EQ(service.AllGames()->size(), 1u) << "a failed list keeps the previous one";
    // The all-games request failed this time, yet the flag is clear: both lists are held by now,
    // the older one from the first load.
    EXPECT_FALSE(service.CatalogFailed());
}

TEST_F(Fixture, WithoutTheLibraryNothingIsLoadedOrCalled)
{
    // A resolver returning null plays the part of a missing library. It has to replace the one
    // from SetUp before Start, because the service loads the catalogue as it starts.
    Tessaly::XunYouSDK::SetResolver([] { return nullptr; });
    Tessaly::XunYouSDK::ResetForTesting();
    auto& service = Start(R"({"installed": true})");
    EXPECT_FALSE(service.IsSupported());
    // Forced, so that the load is not skipped. Waiting for it shows that it ends even when there
    // is nothing to call.
    LumoraTest::Await(service.EnsureCatalogLoadedAsync(true));
    EXPECT_FALSE(service.AllGames());
    EXPECT_TRUE(service.CatalogFailed());
    auto* entry = service.AddOrGetMyGame(G(7, "Seven"), nullptr, false);
    LumoraTest::Await(service.GameAccelerator(entry));
    EXPECT_FALSE(entry->IsActive());
    // Checked last so that it covers the start-up, the forced load and the attempt to accelerate
    // together.
    EXPECT_TRUE(fake_.Calls().empty());
}

// The install question: a picked folder that exists is stored at once with "ZentraAccelerator"
// added; anything else changes nothing; "Download now" ends it with a yes.
TEST_F(Fixture, TheInstallQuestionStoresAPickedFolderAtOnceAndDownloadNowSaysYes)
{
    Start(R"({"installed": false})");
    QTemporaryDir games;
    ASSERT_TRUE(games.isValid());
    // The paths are compared as text below, so this one is brought into the cleaned form first.
    const QString stored = QDir::cleanPath(games.path() + QStringLiteral("/ZentraAccelerator"));
    std::optional<QString> picked;
    // The callback holds picked by reference, so each row only has to assign it before calling
    // selectPath. It answers without suspending, which is why the results can be checked on the
    // very next line.
    AcceleratorPathAskBoxViewModel ask(nullptr, [&]() -> QCoro::Task<std::optional<QString>> { co_return picked; });
    int changes = 0;
    QObject::connect(&ask, &AcceleratorPathAskBoxViewModel::installPathChanged, [&] { ++changes; });
    const QString before = ask.InstallPath();

    // Here changes is the running total over the table, not a count for one row: it stays at 1
    // when the same folder is picked again and reaches 2 in the last row. The rows therefore
    // cannot be reordered.
    struct Case {
        std::optional<QString> pick;
        QString expected;
        int changes;
    } cases[] = {
        {std::nullopt, before, 0}, // cancelled
        {games.path() + QStringLiteral("/missing"), before, 0}, // not a folder
        {QStringLiteral("relative/folder"), before, 0}, // not absolute
        {games.path(), stored, 1}, // stored with the folder name
        {games.path(), stored, 1}, // the same again: nothing new
        {stored, stored + QStringLiteral("/ZentraAccelerator"), 2} // a folder of that name gets one inside
    };
    // The last row picks this folder, and a folder that does not exist would change nothing. The
    // path stored then ends in the folder name twice, and that inner folder need not exist.
    QDir().mkpath(stored);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pick.value_or(QStringLiteral("(none)")).toStdString());
        picked = c.pick;
        ask.selectPath();
        EXPECT_EQ(ask.InstallPath(), c.expected);
        EXPECT_EQ(GameAcceleratorSettings::ZentraAcceleratorDirPath().Value(), c.expected);
        EXPECT_EQ(changes, c.changes);
    }

    EXPECT_FALSE(ask.ShowPath());
    ask.toggleCustom();
    EXPECT_TRUE(ask.ShowPath());
    ask.toggleCustom();
    EXPECT_FALSE(ask.ShowPath());

    int finished = 0;
    QObject::connect(&ask, &AcceleratorPathAskBoxViewModel::finished, [&] { ++finished; });
    ask.confirm();
    // A cancel after the question has ended is ignored: the answer stays yes and the signal is not
    // sent a second time.
    ask.cancel();
    EXPECT_TRUE(ask.Result());
    EXPECT_EQ(finished, 1);
}

// Areas 1 Asia (Tokyo, Seoul), 2 Europe (Frankfurt, London), 3 America (no servers) and
// 4 中国 (上海), for one game whose saved choice each case sets.
std::unique_ptr<XunYouGameViewModel> PickerGame(std::optional<int> savedArea, std::optional<int> savedServer)
{
    using Tessaly::Models::XunYouGameArea;
    using Tessaly::Models::XunYouGameServer;
    auto servers = [](std::vector<XunYouGameServer> list) {
        return std::make_shared<std::vector<XunYouGameServer>>(std::move(list));
    };
    // The order matters: "#n" steps count along it, and Asia, being first, is what the picker
    // falls back to. America has a null list, not an empty one, so the picker has to cope with
    // null.
    auto areas = std::make_shared<std::vector<XunYouGameArea>>(std::vector<XunYouGameArea>{
        {1, "Asia", servers({{11, "Tokyo"}, {12, "Seoul"}})},
        {2, "Europe", servers({{21, "Frankfurt"}, {22, "London"}})},
        {3, "America", nullptr},
        {4, "中国", servers({{41, "上海"}})},
    });
    auto game = std::make_unique<XunYouGameViewModel>(G(7, "Game"));
    game->SetGameInfo(Tessaly::Models::XunYouGameInfo{7, 0, false, areas});
    if (savedArea) {
        // Only the id is real here; the name is a dummy and there are no servers. The picker has
        // to find the area by id in the loaded list, otherwise the summary would read "saved".
        game->SetSelectedArea(XunYouGameArea{*savedArea, "saved", nullptr});
    }
    if (savedServer) {
        game->SetSelectedServer(XunYouGameServer{*savedServer, "saved"});
    }
    return game;
}

// The saved server counts only inside the saved area. After "?zzz" nothing is chosen, and clearing
// the search takes the first area, Asia. With 1 and 12 saved that is the saved area, so Seoul is
// chosen; with 2 and 22 saved it is not, so Asia's first server, Tokyo, is.
TEST(GameAreaPicker, SelectionFollowsTheSavedChoiceAndTheSearch)
{
    struct Case {
        const char* name;
        // These are ids, not positions. Area 9 and server 99 are in no list and stand for a saved
        // choice that has since disappeared.
        std::optional<int> savedArea, savedServer;
        // Steps: "?text" searches for text, "#n" picks the n-th area shown, "@n" the n-th server.
        std::vector<const char*> steps;
        const char* summary;
        bool canConfirm;
        // The count is of the servers shown under the search: "?lon" leaves one of Europe's two,
        // while "?eur" matches the area's own name and keeps both.
        const char* header;
    };
    // After "?t" the areas shown are Asia, for Tokyo, and Europe, for Frankfurt, so "#1" means
    // Europe and its one node is Frankfurt. With "?o" both Tokyo and Seoul remain, so the saved
    // Seoul is not replaced by the first in the list.
    const Case cases[] = {
        {"saved area and server", 2, 22, {}, "Selected: Europe · London", true, "Europe · Nodes (2)"},
        {"saved server missing", 2, 99, {}, "Selected: Europe · Frankfurt", true, "Europe · Nodes (2)"},
        {"saved area missing", 9, 22, {}, "Selected: Asia · Tokyo", true, "Asia · Nodes (2)"},
        {"nothing saved", {}, {}, {}, "Selected: Asia · Tokyo", true, "Asia · Nodes (2)"},
        {"area without servers", 3, {}, {}, "Selected: America", true, "America · Nodes (0)"},
        {"search hides the chosen area", 1, 12, {"?lon"}, "Selected: Europe · London", true, "Europe · Nodes (1)"},
        {"clearing keeps a choice still shown",
         1,
         12,
         {"?lon", "?"},
         "Selected: Europe · London",
         true,
         "Europe · Nodes (2)"},
        {"clearing after no match selects the first area",
         1,
         12,
         {"?zzz", "?"},
         "Selected: Asia · Seoul",
         true,
         "Asia · Nodes (2)"},
        {"only the saved area prefers the saved server",
         2,
         22,
         {"?zzz", "?"},
         "Selected: Asia · Tokyo",
         true,
         "Asia · Nodes (2)"},
        {"no match", 1, 12, {"?zzz"}, "Please select a region", false, "Nodes"},
        {"surrounding spaces ignored", {}, {}, {"?  seo  "}, "Selected: Asia · Seoul", true, "Asia · Nodes (1)"},
        {"spaces only are no search", 2, 22, {"?   "}, "Selected: Europe · London", true, "Europe · Nodes (2)"},
        {"the chosen server stays while shown", 1, 12, {"?o"}, "Selected: Asia · Seoul", true, "Asia · Nodes (2)"},
        {"the area's own name shows all its servers",
         1,
         11,
         {"?eur"},
         "Selected: Europe · Frankfurt",
         true,
         "Europe · Nodes (2)"},
        {"pinyin initials of a server", {}, {}, {"?sh"}, "Selected: 中国 · 上海", true, "中国 · Nodes (1)"},
        {"another area keeps the search",
         {},
         {},
         {"?t", "#1"},
         "Selected: Europe · Frankfurt",
         true,
         "Europe · Nodes (1)"},
        {"picking the saved area prefers its server",
         2,
         22,
         {"#0", "#1"},
         "Selected: Europe · London",
         true,
         "Europe · Nodes (2)"},
        {"picking a server", {}, {}, {"@1"}, "Selected: Asia · Seoul", true, "Asia · Nodes (2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The game is declared before the picker, so it is destroyed after it and the raw pointer
        // given to the picker stays valid.
        auto game = PickerGame(c.savedArea, c.savedServer);
        GameInfoPageViewModel picker(game.get(), true);
        for (const char* step : c.steps) {
            // Skips the marker character. For a plain "?" this leaves an empty text, which clears
            // the search.
            const QString argument = QString::fromUtf8(step + 1);
            if (step[0] == '?') {
                picker.SetSearchText(argument);
            } else if (step[0] == '#') {
                picker.SelectAreaAt(argument.toInt());
            } else {
                picker.SelectServerAt(argument.toInt());
            }
        }
        EXPECT_EQ(picker.SelectedText(), QString::fromUtf8(c.summary));
        EXPECT_EQ(picker.CanConfirm(), c.canConfirm);
        EXPECT_EQ(picker.ServersHeaderText(), QString::fromUtf8(c.header));
        EXPECT_EQ(picker.SelectedAreaIndex() >= 0, c.canConfirm) << "the chosen area is among those shown";
        // America can be confirmed but has no servers to show, so a confirmable choice does not
        // always come with a server index.
        EXPECT_EQ(picker.SelectedServerIndex() >= 0, picker.ShowServersPane() && c.canConfirm);
    }
}

TEST(GameAreaPicker, OnlyAConfirmableChoiceIsSaved)
{
    struct Case {
        const char* name;
        bool allowSaveOnly;
        const char* search;
        // Code 2 saves and accelerates and 1 saves only, if that is offered. Other values, here 0
        // and 5, cancel: the dialog finishes with result 0 and the saved choice stays as it was.
        int code;
        // False means the request was refused and the dialog stays open, as when the search leaves
        // nothing to confirm.
        bool finished;
        int result;
        // The game starts with area 3, so a 3 here means nothing was written, except in the last
        // row, where America itself is confirmed.
        std::optional<int> area, server;
    };
    const Case cases[] = {
        {"save and accelerate", false, "tok", 2, true, 2, 1, 11},
        {"save only", true, "lon", 1, true, 1, 2, 22},
        {"save only not offered", false, "", 1, false, 0, 3, std::nullopt},
        {"nothing to confirm", true, "zzz", 2, false, 0, 3, std::nullopt},
        {"cancel", true, "lon", 0, true, 0, 3, std::nullopt},
        {"an unknown code cancels", true, "", 5, true, 0, 3, std::nullopt},
        {"an area without servers clears the server", true, "america", 2, true, 2, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto game = PickerGame(3, std::nullopt);
        GameInfoPageViewModel picker(game.get(), c.allowSaveOnly);
        // The other rows start without a saved server, so finding none afterwards would prove
        // little. This row starts with Tokyo, and its absence at the end shows that confirming
        // America removed it.
        if (std::string_view(c.name) == "an area without servers clears the server") {
            game->SetSelectedServer(Tessaly::Models::XunYouGameServer{11, "Tokyo"});
        }
        picker.SetSearchText(QString::fromLatin1(c.search));
        bool finished = false;
        // Connected before complete, because the signal comes during that call and would otherwise
        // be missed.
        QObject::connect(&picker, &GameInfoPageViewModel::finished, [&] { finished = true; });
        picker.complete(c.code);
        EXPECT_EQ(finished, c.finished);
        EXPECT_EQ(picker.ResultAction(), c.result);
        EXPECT_EQ(game->SelectedArea() ? std::optional<int>(game->SelectedArea()->Id) : std::nullopt, c.area);
        if (std::string_view(c.name) != "an area without servers clears the server" || c.finished) {
            EXPECT_EQ(game->SelectedServer() ? std::optional<int>(game->SelectedServer()->Id) : std::nullopt, c.server);
        }
    }
}

} // namespace
} // namespace GameServiceTest

namespace GameServiceTest {
namespace {

using Veyra::Common::CompactSerializer;
// "07 04030201 ..." as bytes.
std::vector<std::byte> Hex(std::string_view text)
{
    // Spaces are dropped first, so the groups in the expected texts can follow the fields of a
    // record. Then each pair of digits makes one byte.
    std::vector<std::byte> bytes;
    std::string digits;
    for (const char c : text) {
        if (c != ' ')
            digits += c;
    }
    // The bound needs a full pair, so a single digit left at the end is ignored.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::byte>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The settings compare a stored entry with the current one through its compact form: the game,
// area and server records keep the partner records' member counts, orders and widths.
TEST(StoredGameForms, CompactFormsKeepTheRecordsLayout)
{
    StoredGame game;
    // All four bytes differ, so the expected 04030201 proves that the low byte is written first.
    game.Id = 0x01020304;
    game.Name = QStringLiteral("AB");
    game.IconUrl = QString();
    EXPECT_EQ(CompactSerializer::Serialize(game),
              Hex("07 04030201  FDFFFFFF 02000000 4142  00000000  FFFFFFFF FFFFFFFF FFFFFFFF FFFFFFFF"));

    // Servers is still null here. The same area is written again below with one server, and only
    // the bytes after the name differ.
    StoredGameArea area;
    area.Id = 7;
    area.Name = QStringLiteral("x");
    EXPECT_EQ(CompactSerializer::Serialize(area), Hex("03 07000000 FEFFFFFF 01000000 78 FFFFFFFF"));
    // A null server list reads back null; a list of one server keeps it.
    EXPECT_EQ(CompactSerializer::Deserialize<StoredGameArea>(CompactSerializer::Serialize(area)).Servers, nullptr);
    area.Servers =
        std::make_shared<std::vector<StoredGameServer>>(std::vector{StoredGameServer{9, QStringLiteral("s")}});
    EXPECT_EQ(CompactSerializer::Serialize(area),
              Hex("03 07000000 FEFFFFFF 01000000 78 01000000 02 09000000 FEFFFFFF 01000000 73"));
    // The list read back is a new object, so this equality cannot rest on comparing the shared
    // pointers.
    EXPECT_EQ(CompactSerializer::Deserialize<StoredGameArea>(CompactSerializer::Serialize(area)), area);

    // The entry: four members; a fifth is refused, fewer leave the rest at their defaults.
    StoredGameEntry entry;
    entry.Model = std::make_shared<StoredGame>(game);
    EXPECT_EQ(CompactSerializer::Deserialize<StoredGameEntry>(CompactSerializer::Serialize(entry)), entry);
    EXPECT_ANY_THROW(CompactSerializer::Deserialize<StoredGameEntry>(Hex("05 FF FF FF FF")));
    EXPECT_EQ(CompactSerializer::Deserialize<StoredGameEntry>(Hex("00")), StoredGameEntry{});
}

} // namespace
} // namespace GameServiceTest
