// SPDX-License-Identifier: GPL-3.0-or-later
// The game library's display rules: layout positions, sort orders, search with pinyin, OS list
// text, localised-name rows and language labels.
#include "plugins/game-list/rules/GameListDisplayHelper.h"

#include "common/core/pinyin/Pinyin.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Veyra::Zentrix::UI::ViewModels;
using Veyra::SteamClient::SteamApp;

namespace {

// Checks the display rules through tables of inputs and expected results, with small apps built by
// a helper that fills only id, name, size and update time. The search tests pass their own
// PinyinCache, either with a stub converter, which keeps pinyin out of the result, or with the
// real one from RealPinyin. Tests that index into the returned rows assert the row count first, so
// a wrong count ends the test instead of reading past the end.
SteamApp App(std::uint32_t id, std::string name, std::int64_t size = 0, std::int64_t updated = 0)
{
    SteamApp app;
    app.AppId = id;
    app.Name = std::move(name);
    app.SizeOnDisk = size;
    app.LastUpdatedUnixSeconds = updated;
    return app;
}

// The converter is static, so the lambda can use it without a capture and it outlives each cache.
// The cache must be returned as an unnamed temporary: its mutex makes it neither copyable nor
// movable, so returning a named local would not compile.
PinyinCache RealPinyin()
{
    static Veyra::Common::PinyinImpl pinyin;
    return PinyinCache([](const QString& text) { return pinyin.GetPinyinArray(text); });
}

} // namespace

TEST(DisplayRules, LayoutPositionsAndTypes)
{
    // Positions and stored values are not the same numbers: position 1 is CompactGrid, stored as
    // 2, and position 2 is Grid, stored as 1. A plain cast would swap the two grids. Positions
    // outside 0 to 2 give Grid.
    const std::pair<int, GridLayoutType> toType[] = {
        {0, GridLayoutType::List}, {1, GridLayoutType::CompactGrid}, {2, GridLayoutType::Grid},
        {5, GridLayoutType::Grid}, {-1, GridLayoutType::Grid},
    };
    for (const auto& [index, type] : toType)
        EXPECT_EQ(GameListDisplayHelper::LayoutIndexToType(index), type) << index;
    EXPECT_EQ(GameListDisplayHelper::LayoutTypeToIndex(GridLayoutType::List), 0);
    EXPECT_EQ(GameListDisplayHelper::LayoutTypeToIndex(GridLayoutType::CompactGrid), 1);
    EXPECT_EQ(GameListDisplayHelper::LayoutTypeToIndex(GridLayoutType::Grid), 2);
    // The enum has a fixed underlying type, so 9 is a valid value without a name; it maps to the
    // position of Grid.
    EXPECT_EQ(GameListDisplayHelper::LayoutTypeToIndex(static_cast<GridLayoutType>(9)), 2);
}

TEST(DisplayRules, SortOrders)
{
    // The values hold ties on purpose of the second sort keys: 10 and 20 share a name and an
    // update time, 30 and 40 share a size.
    const std::vector<SteamApp> apps{App(30, "Beta", 100, 5), App(10, "Alpha", 50, 9), App(20, "Alpha", 70, 9),
                                     App(40, "Gamma", 100, 1)};
    const auto order = [&](int index) {
        std::vector<SteamApp> sorted = apps;
        const auto compare = GameListDisplayHelper::CreateSortComparer(index, "english");
        std::stable_sort(sorted.begin(), sorted.end(), [&](const SteamApp& a, const SteamApp& b) {
            const int c = compare(a, b);
            // When the comparer reports a tie, the smaller app id goes first, which makes the
            // expected order definite.
            return c != 0 ? c < 0 : a.AppId < b.AppId;
        });
        std::vector<std::uint32_t> ids;
        for (const SteamApp& app : sorted)
            ids.push_back(app.AppId);
        return ids;
    };
    // In order 2, apps 30 and 40 tie at size 100 and Beta precedes Gamma. In order 3, apps 10 and
    // 20 tie on both time and name, so the id puts 10 first.
    const std::pair<int, std::vector<std::uint32_t>> cases[] = {
        {0, {20, 10, 30, 40}}, // name, then larger first
        {1, {10, 20, 30, 40}}, // app id only
        {2, {30, 40, 20, 10}}, // size descending, then name
        {3, {10, 20, 30, 40}}, // last updated descending, then name
        {7, {20, 10, 30, 40}}, // unknown index sorts by name
    };
    for (const auto& [index, ids] : cases)
        EXPECT_EQ(order(index), ids) << index;
}

TEST(DisplayRules, SearchOverIdNamesAndLocalisedNames)
{
    // None of the queries below contains an x, so this stub cannot cause a match; the matches come
    // from the id or the names themselves.
    PinyinCache cache([](const QString&) { return QStringList{QStringLiteral("X")}; });
    SteamApp app = App(570, "Dota 2");
    app.BaseName = "Dota Original";
    // The search runs with "english", yet the query 刀 has to match: names in other languages are
    // searched too.
    app.LocalizedNames.Set("schinese", "刀塔");
    struct Case {
        const char* query;
        bool matches;
    };
    // Blank queries match, and spaces around a query are ignored. The id matches on a part of its
    // digits, so "57" finds 570 while "5701" does not.
    const Case cases[] = {
        {"", true},         {"   ", true}, {" 570 ", true},   {"57", true},    {"dota", true},
        {"ORIGINAL", true}, {"刀", true},  {"portal", false}, {"5701", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameListDisplayHelper::MatchesSearch(&app, QString::fromUtf8(c.query), cache, "english"), c.matches)
            << c.query;
    // A null app fails even with the empty query, which matches a real app.
    EXPECT_FALSE(GameListDisplayHelper::MatchesSearch(nullptr, QString(), cache, "english"));

    SteamApp unnamed = App(1234, "");
    EXPECT_TRUE(GameListDisplayHelper::MatchesSearch(&unnamed, QString(), cache, "english"));
    // 1234 has no digit 0 but 1024 below does, so an unnamed app is still found by its id alone.
    EXPECT_FALSE(GameListDisplayHelper::MatchesSearch(&unnamed, QStringLiteral("0"), cache, "english"));
    SteamApp zero = App(1024, "");
    EXPECT_TRUE(GameListDisplayHelper::MatchesSearch(&zero, QStringLiteral("0"), cache, "english"));

    // An ASCII-only name never reaches the pinyin converter.
    EXPECT_EQ(cache.Size(), 1u); // only the Chinese name was converted
}

TEST(DisplayRules, PinyinInitialsAndSyllables)
{
    PinyinCache cache = RealPinyin();
    const QString name = QStringLiteral("原神abc");
    struct Case {
        const char* query;
        bool matches;
    };
    // A query may give the initials (y, s, then the letters a, b, c) or whole syllables, in either
    // case and with an apostrophe between syllables. Matching starts at the first character, so
    // "yuan" is found but "shen" is not.
    const Case cases[] = {
        {"ys", true},   {"YS", true},    {"ysabc", true}, {"yuanshen", true},  {"yuan'shen", true},
        {"yuan", true}, {"shen", false}, {"xy", false},   {"ysabcdef", false}, // longer than the array: no initials
                                                                               // match, and no syllables left
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameListDisplayHelper::MatchesName(name, QString::fromUtf8(c.query), cache), c.matches) << c.query;
    // The letters p and t both occur in Portal, but not side by side, and an ASCII name gets no
    // match by initials.
    EXPECT_FALSE(GameListDisplayHelper::MatchesName(QStringLiteral("Portal"), QStringLiteral("pt"), cache));
    // Two letters against an array of one entry must fail rather than read beyond it.
    EXPECT_FALSE(GameListDisplayHelper::MatchesPinyinInitials({QStringLiteral("A")}, QStringLiteral("ab")));
    // Each name is converted once.
    const std::size_t size = cache.Size();
    // A different query for the same name adds no entry, because entries are keyed by name.
    GameListDisplayHelper::MatchesName(name, QStringLiteral("zz"), cache);
    EXPECT_EQ(cache.Size(), size);
}

TEST(DisplayRules, OSListText)
{
    // Commas, semicolons and spaces all separate entries. Repeats are dropped without regard to
    // case, "mac" and "macos" share one label, and an unknown system such as steamos keeps its own
    // text.
    const std::pair<const char*, const char*> cases[] = {
        {"windows,macos,linux", "Windows / macOS / Linux"},
        {"windows;WINDOWS, mac", "Windows / macOS"},
        {"   ", ""},
        {"", ""},
        {"linux steamos", "Linux / steamos"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(GameListDisplayHelper::FormatOSList(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(DisplayRules, LanguageLabelsRanksAndPairs)
{
    // A known key is found in any case and shown in lower case within the brackets; an unknown key
    // comes back as it was given.
    EXPECT_EQ(GameListDisplayHelper::FormatSteamLanguageLabel(QStringLiteral("ENGLISH")),
              QStringLiteral("English (english)"));
    EXPECT_EQ(GameListDisplayHelper::FormatSteamLanguageLabel(QStringLiteral("Klingon")), QStringLiteral("Klingon"));
    EXPECT_EQ(GameListDisplayHelper::FormatSteamLanguageLabel(QStringLiteral("sc_schinese")),
              QString::fromUtf8("简体中文 - 蒸汽平台 (sc_schinese)"));
    EXPECT_EQ(GameListDisplayHelper::GetLanguageSortRank(QStringLiteral("LATAM")), 9);
    EXPECT_EQ(GameListDisplayHelper::GetLanguageSortRank(QStringLiteral("default")), 0);
    EXPECT_EQ(GameListDisplayHelper::GetLanguageSortRank(QStringLiteral("thai")), 50);
    // Related languages match in both directions, as latam and spanish show, but traditional and
    // simplified Chinese stay apart.
    const std::tuple<const char*, const char*, bool> pairs[] = {
        {"latam", "spanish", true},        {"spanish", "latam", true},      {"SCHINESE", "sc_schinese", true},
        {"brazilian", "portuguese", true}, {"tchinese", "schinese", false}, {"English", "english", true},
    };
    for (const auto& [key, language, same] : pairs)
        EXPECT_EQ(GameListDisplayHelper::IsMatchingSteamLanguage(QString::fromUtf8(key), QString::fromUtf8(language)),
                  same)
            << key << " " << language;
}

TEST(DisplayRules, LocalisedNameRows)
{
    SteamApp app = App(1, "Own");
    // The names are set as german, schinese, english, yet the rows come out as english, default,
    // schinese, german: the current language leads, whatever the order of setting.
    app.LocalizedNames.Set("german", "Deutsch Name");
    app.LocalizedNames.Set("schinese", "中文名");
    app.LocalizedNames.Set("english", "English Name");
    const auto rows =
        GameListDisplayHelper::BuildLocalizedNameItems(app, QStringLiteral("english"), QStringLiteral("Default"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].LanguageKey, QStringLiteral("english"));
    EXPECT_TRUE(rows[0].IsCurrentLanguage);
    EXPECT_EQ(rows[1].LanguageKey, QStringLiteral("default"));
    EXPECT_FALSE(rows[1].IsCurrentLanguage);
    EXPECT_EQ(rows[2].LanguageKey, QStringLiteral("schinese"));
    EXPECT_EQ(rows[3].LanguageKey, QStringLiteral("german"));
    EXPECT_EQ(rows[0].ToString(), QStringLiteral("SteamAppLocalizedNameItem { LanguageKey = english, LanguageLabel = "
                                                 "English (english), Name = English Name, IsCurrentLanguage = True }"));

    // No localised names: only the default row, marked current.
    const auto only = GameListDisplayHelper::BuildLocalizedNameItems(App(2, "Solo"), QStringLiteral("english"),
                                                                     QStringLiteral("Default"));
    ASSERT_EQ(only.size(), 1u);
    EXPECT_TRUE(only[0].IsCurrentLanguage);
    EXPECT_EQ(only[0].Name, QStringLiteral("Solo"));

    // A base name equal to a localised name gives no default row; spanish counts latam as current.
    SteamApp paired = App(3, "Edited");
    paired.BaseName = "Nombre";
    paired.LocalizedNames.Set("latam", "Nombre");
    const auto latam =
        GameListDisplayHelper::BuildLocalizedNameItems(paired, QStringLiteral("spanish"), QStringLiteral("Default"));
    ASSERT_EQ(latam.size(), 1u);
    EXPECT_TRUE(latam[0].IsCurrentLanguage);
}

TEST(DisplayRules, AppLinksByTag)
{
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("https://store.steampowered.com/app/730")},
        {QStringLiteral("steamdb"), QStringLiteral("https://steamdb.info/app/730")},
        {QStringLiteral("SteamDB"), QStringLiteral("https://store.steampowered.com/app/730")},
        {QStringLiteral("steamcardexchange"),
         QStringLiteral("https://www.steamcardexchange.net/index.php?gamepage-appid-730")},
        {QStringLiteral("other"), QStringLiteral("https://store.steampowered.com/app/730")},
    };
    for (const auto& [tag, url] : cases)
        EXPECT_EQ(GameListDisplayHelper::AppLinkUrl(tag, 730), url) << tag.toStdString();
    // The largest 32-bit id must be printed as unsigned; as a signed number it would read -1.
    EXPECT_EQ(GameListDisplayHelper::AppLinkUrl(QStringLiteral("steamdb"), 4294967295U),
              QStringLiteral("https://steamdb.info/app/4294967295"));
}
