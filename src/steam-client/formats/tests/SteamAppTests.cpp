// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the SteamApp record built from a property table.
#include "TableBuilder.h"

#include "steam-client/formats/SteamApp.h"

#include <gtest/gtest.h>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Testing;

namespace {

SteamApp FromTable(const SteamAppPropertyTable& root, std::uint32_t appId, const SteamAppIdSet* installed)
{
    SteamApp app;
    app.AppId = appId;
    app.ExtractReaderProperty(&root, installed);
    return app;
}

SteamAppPropertyTable Launch(std::initializer_list<Entry> entries, const char* type = "Game")
{
    SteamAppPropertyTable root = Table({{"appinfo", {{"common", {{"name", "N"}, {"type", type}}}, {"config", {}}}}});
    root.Table("appinfo")->Table("config")->Properties.push_back(Entry("launch", entries).property);
    return root;
}

} // namespace

TEST(SteamApp, FieldsFromTheTable)
{
    const SteamAppPropertyTable root =
        Table({{"appinfo",
                {{"common",
                  {{"name", "Portal"}, {"sortas", "Portal"}, {"type", "TOOL"}, {"parent", -1}, {"oslist", "linux"}}},
                 {"extended", {{"developer", "Valve"}, {"publisher", "Valve Corp"}}},
                 {"ufs",
                  {{"quota", 1000},
                   {"maxnumfiles", 3},
                   {"savefiles",
                    {{"b", {{"root", "gameinstall"}, {"path", "save"}, {"pattern", "*"}, {"recursive", "1"}}},
                     {"A", {{"root", "WinMyDocuments"}}},
                     {"x", "not a table"}}}}}}}});
    const SteamAppIdSet installed = {400};
    const SteamApp app = FromTable(root, 400, &installed);
    EXPECT_EQ(app.Name, "Portal");
    EXPECT_EQ(app.SortAs, "Portal");
    EXPECT_EQ(app.BaseName, "Portal");
    EXPECT_EQ(app.Type, SteamAppType::Tool);
    EXPECT_EQ(app.ParentId, 0xFFFFFFFFu);
    EXPECT_EQ(app.Developer, "Valve");
    EXPECT_EQ(app.Publisher, "Valve Corp");
    EXPECT_EQ(app.OSList, "linux");
    EXPECT_TRUE(app.IsInstalled());
    EXPECT_EQ(app.CloudQuota, 1000);
    EXPECT_TRUE(app.IsCloudArchive());
    EXPECT_EQ(app.CloudMaxnumFiles, 3);
    ASSERT_TRUE(app.SaveFiles);
    ASSERT_EQ(app.SaveFiles->size(), 2u);
    EXPECT_EQ(app.SaveFiles->at(0).Root, "WinMyDocuments");
    EXPECT_TRUE(app.SaveFiles->at(1).Recursive);
    EXPECT_EQ(app.SaveFiles->at(1).AppId, 400u);
    EXPECT_FALSE(app.IsEdited);

    const SteamApp bare = FromTable(Table({{"other", 1}}), 5, nullptr);
    EXPECT_EQ(bare.Name, "");
    EXPECT_EQ(bare.Type, SteamAppType::Unknown);
    EXPECT_FALSE(bare.LaunchItems);
    EXPECT_EQ(bare.GetLocalizedDisplayName("english"), "5");
}

TEST(SteamApp, LaunchItemsForInstalledPlayableAppsInNameOrder)
{
    const SteamAppPropertyTable root =
        Launch({{"2", {{"executable", "two"}}},
                {"10", {{"executable", "ten"}, {"config", {{"oslist", "linux"}}}}},
                {"0", {{"executable", "zero"}, {"description", "Play"}, {"arguments", "-x"}, {"workingdir", "w"}}},
                {"1", "not a table"}});
    const SteamAppIdSet installed = {7};
    const SteamApp app = FromTable(root, 7, &installed);
    ASSERT_TRUE(app.LaunchItems);
    std::vector<std::string> order;
    for (const SteamAppLaunchItem& item : *app.LaunchItems)
        order.push_back(*item.Executable);
    EXPECT_EQ(order, (std::vector<std::string>{"zero", "ten", "two"}));
    EXPECT_EQ(app.LaunchItems->at(0), (SteamAppLaunchItem{"Play", "zero", "-x", "w", std::nullopt}));
    EXPECT_EQ(app.LaunchItems->at(1).Platform, "linux");
    EXPECT_FALSE(FromTable(root, 8, &installed).LaunchItems);
    EXPECT_FALSE(FromTable(Launch({{"0", {{"executable", "x"}}}}, "DLC"), 7, &installed).LaunchItems);
}

// The reader sets an app's names in one go: as setting them one by one does (blank ones left
// out, a repeated language's later name in its first place, languages compared ignoring case).
TEST(SteamApp, LocalizedNamesSetAtOnceAsOneByOne)
{
    std::vector<std::pair<std::string_view, std::string_view>> pairs = {
        {"english", "One"}, {"german", " "},    {"", "x"},          {"French", "Un"},
        {"ENGLISH", "Two"}, {"french", "Deux"}, {"polish", "Jeden"}};
    SteamLocalizedNames oneByOne;
    for (const auto& [language, name] : pairs)
        oneByOne.SetIfNotBlank(language, name);
    SteamLocalizedNames atOnce;
    atOnce.AssignIfNotBlank(pairs);
    const auto entries = [](const SteamLocalizedNames& names) {
        std::vector<std::pair<std::string, std::string>> out;
        names.ForEach([&](std::string_view language, std::string_view name) { out.emplace_back(language, name); });
        return out;
    };
    EXPECT_EQ(entries(atOnce), entries(oneByOne));
    EXPECT_EQ(entries(atOnce), (std::vector<std::pair<std::string, std::string>>{
                                   {"english", "Two"}, {"French", "Deux"}, {"polish", "Jeden"}}));
}

TEST(SteamApp, LocalizedNamesAndLanguages)
{
    const SteamAppPropertyTable root = Table(
        {{"appinfo",
          {{"common",
            {{"name", "Name"}, {"name_localized", {{"schinese", "名字"}, {"german", " "}, {"french", "Nom"}}}}}}}});
    SteamApp app = FromTable(root, 1, nullptr);
    EXPECT_EQ(app.LocalizedNames.size(), 2u);
    EXPECT_EQ(app.GetLocalizedDisplayName("SChinese"), "名字");
    EXPECT_EQ(app.GetLocalizedDisplayName("sc_schinese"), "名字");
    EXPECT_EQ(app.GetLocalizedDisplayName("tchinese"), "Name");
    EXPECT_EQ(app.GetLocalizedDisplayName("german"), "Name");
    // A replaced name hides the localised names.
    SteamAppEdit edit;
    edit.Name = "Mine";
    app.ApplyAppInfoEdit(edit);
    EXPECT_EQ(app.GetLocalizedDisplayName("schinese"), "Mine");

    const std::pair<const char*, const char*> cultures[] = {
        {"zh-TW", "tchinese"},   {"zh-Hant", "tchinese"}, {"zh-CN", "schinese"}, {"pt-BR", "brazilian"},
        {"pt-PT", "portuguese"}, {"es-419", "latam"},     {"es-ES", "spanish"},  {"nb-NO", "norwegian"},
        {"ko-KR", "koreana"},    {"en-US", "english"},    {"xx", "english"},     {"", "english"},
        {"deu", "english"}};
    for (const auto& [culture, language] : cultures)
        EXPECT_EQ(SteamApp::ResolveSteamLanguage(culture), language) << culture;
}

TEST(SteamApp, ApplyingEditsRestoresTheEarlierOne)
{
    SteamApp app;
    app.AppId = 1;
    app.SetName("Orig");
    app.SortAs = "Sort";
    app.Developer = "Dev";
    SteamAppEdit first;
    first.Name = "First";
    first.Developer = "D1";
    app.ApplyAppInfoEdit(first);
    EXPECT_EQ(app.Name, "First");
    EXPECT_EQ(app.SortAs, "Sort"); // a name alone keeps the sort name
    EXPECT_TRUE(app.IsEdited);
    SteamAppEdit second;
    second.SortAs = "S2";
    app.ApplyAppInfoEdit(second);
    EXPECT_EQ(app.Name, "Orig");
    EXPECT_EQ(app.Developer, "Dev");
    EXPECT_EQ(app.SortAs, "S2");
    app.ApplyAppInfoEdit(SteamAppEdit{});
    EXPECT_EQ(app.SortAs, "Sort");
    EXPECT_FALSE(app.IsEdited);
    EXPECT_TRUE(SteamApp::CheckDownloading(0x402));
    EXPECT_FALSE(SteamApp::CheckDownloading(0x602));
    EXPECT_FALSE(SteamApp::CheckDownloading(4));
}

TEST(SteamApp, SaveRulePathsOnLinux)
{
    SaveFileContext context;
    context.InstalledDir = "/games/steamapps/common/Game";
    context.ProtonPrefix = "/games/steamapps/compatdata/70/pfx";
    context.Home = "/home/u";
    context.SteamId64 = 76561197960287930ull;
    struct Case {
        const char* root;
        const char* path;
        std::optional<std::string> dir;
    };
    const Case cases[] = {
        {"WinAppDataLocalLow", "{64BitSteamID}/Saves",
         "/games/steamapps/compatdata/70/pfx/drive_c/users/steamuser/AppData/LocalLow/76561197960287930/Saves"},
        {"winmydocuments", "C:\\My Games\\{Steam3AccountID}",
         "/games/steamapps/compatdata/70/pfx/drive_c/users/steamuser/Documents/My Games/22202"},
        {"gameinstall", "/save", "/games/steamapps/common/Game/save"},
        {"LinuxHome", ".game", "/home/u/.game"},
        {"Elsewhere", "x", "unknown/x"},
        {"gameinstall", "../../../etc", std::nullopt},
        {"LinuxXdgDataHome", "x", std::nullopt}, // no folder known for the root
    };
    for (const Case& c : cases) {
        SteamAppSaveFile rule{c.root, c.path, "*.sav", false, 70, {}, {}};
        rule.FormatPathGenerate(context);
        EXPECT_EQ(rule.FormatDirPath, c.dir) << c.root << " " << c.path;
        if (c.dir) {
            EXPECT_EQ(rule.FormatFilePath, *c.dir + "/*.sav");
        }
    }
    SteamAppSaveFile missing{"gameinstall", std::nullopt, "*", false, 70, {}, {}};
    missing.FormatPathGenerate(context);
    EXPECT_FALSE(missing.FormatDirPath);
}

TEST(SteamApp, ArtworkAddressesOnTheCdnHost)
{
    SteamApp app;
    app.AppId = 570;
    const std::string_view host = "cdn.example";
    EXPECT_EQ(app.HeaderLogoUrl(host), "https://cdn.example/steam/apps/570/header.jpg");
    EXPECT_EQ(app.LibraryGridUrl(host), "https://cdn.example/steam/apps/570/library_600x900.jpg");
    EXPECT_EQ(app.LibraryHeroUrl(host), "https://cdn.example/steam/apps/570/library_hero.jpg");
    EXPECT_EQ(app.LibraryHeroBlurUrl(host), "https://cdn.example/steam/apps/570/library_hero_blur.jpg");
    EXPECT_EQ(app.LibraryLogoUrl(host), "https://cdn.example/steam/apps/570/logo.png");
    EXPECT_EQ(app.IconUrl(host), "");
    app.IconHash = "0bbb630d63262dd66d2fdd0f7d37e8661a410075";
    EXPECT_EQ(app.IconUrl(host),
              "https://cdn.example/steamcommunity/public/images/apps/570/0bbb630d63262dd66d2fdd0f7d37e8661a410075.jpg");
}
