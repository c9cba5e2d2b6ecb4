// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded platform table and the reading rules of its rows.
#include "plugins/game-account/PlatformTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace Veyra::Zentrix::Plugins::GameAccount;

namespace {

const PlatformAccount& Row(const std::vector<PlatformAccount>& rows, std::string_view name)
{
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.FullName == name; });
    if (it == rows.end()) {
        throw std::runtime_error("no row " + std::string(name));
    }
    return *it;
}

} // namespace

TEST(PlatformTable, EmbeddedTableHoldsTheNineLaunchersInOrder)
{
    const auto rows = LoadEmbeddedPlatforms();
    std::vector<std::string> names;
    for (const auto& row : rows) {
        names.push_back(row.FullName);
        EXPECT_FALSE(row.IsSteamPlatform()) << row.FullName;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Epic Games", "Epic Games (New)", "Ubisoft", "EA Desktop", "Riot Games",
                                               "Rockstar", "BattleNet", "GOG Galaxy", "Discord"}));

    // "SAME_AS_LOGIN_FILES" is replaced in place by the login sources.
    EXPECT_EQ(*Row(rows, "Epic Games (New)").ClearPaths,
              (std::vector<std::string>{R"(%LocalAppData%\com.epicgames.eglv2\auth)",
                                        R"(%LocalAppData%\com.epicgames.eglv2\EBWebView)"}));
    const auto& rockstar = Row(rows, "Rockstar");
    ASSERT_TRUE(rockstar.LoginFiles);
    EXPECT_EQ(rockstar.ClearPaths->size(), rockstar.LoginFiles->size());
    EXPECT_EQ(rockstar.LoginFiles->at(4).second, "pdta_svc_events.json"); // file order kept

    const auto& bnet = Row(rows, "BattleNet");
    EXPECT_EQ(bnet.Platform, ThirdpartyPlatform::BattleNet);
    EXPECT_EQ(bnet.UniqueIdType, UniqueIdType::JSON_SELECT_FIRST);
    EXPECT_EQ(GetProcessNames(bnet), std::vector<std::string>{"Battle.net"});
    EXPECT_EQ(GetProcessNames(Row(rows, "Epic Games (New)")),
              (std::vector<std::string>{"EpicGamesLauncher", "EpicWebHelper"}));
    const auto& session = Row(rows, "Epic Games (New)").CredentialSession;
    ASSERT_TRUE(session);
    EXPECT_EQ(session->SnapshotFile, "epic-new-launcher-session.dpapi");
    EXPECT_EQ(Row(rows, "Discord").ExeExtraArgs, "--processStart Discord.exe");
}

TEST(PlatformTable, RowDefaultsUnknownKeysAndMarkers)
{
    const auto rows = ParsePlatformTable(R"([
        {"Platform": 8192, "ProfilePicPath": "x", "ClearPaths": ["SAME_AS_LOGIN_FILES"]},
        {"FullName": "Twice", "Platform": 7, "LoginFiles": {"b": "1", "a": "2"},
         "ClearPaths": ["SAME_AS_LOGIN_FILES", "keep", "SAME_AS_LOGIN_FILES"],
         "ExesToEnd": [".exe", "  ", "a.exe.exe", "x.EXE"],
         "CredentialSession": {}}
    ])");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].FullName, "RiotGames");
    EXPECT_EQ(rows[0].UniqueIdType, UniqueIdType::None);
    // Without LoginFiles the marker stays as written.
    EXPECT_EQ(*rows[0].ClearPaths, std::vector<std::string>{"SAME_AS_LOGIN_FILES"});
    EXPECT_EQ(*rows[1].ClearPaths, (std::vector<std::string>{"b", "a", "keep", "b", "a"}));
    EXPECT_EQ(static_cast<int>(rows[1].Platform), 7);
    EXPECT_EQ(GetProcessNames(rows[1]), (std::vector<std::string>{"a", "x.EXE"}));
    EXPECT_EQ(rows[1].CredentialSession->SnapshotFile, "session.dpapi");
    EXPECT_EQ(rows[1].CredentialSession->RecoveryCopies, 3);
}

TEST(PlatformTable, MalformedTablesAreRefusedWithTheRowAndKey)
{
    for (const char* text : {"{}", "[1]", "not json", R"([{"FullName": "A", "LoginFiles": {"x": 1}}])",
                             R"([{"FullName": "A", "AllFilesRequired": "yes"}])", R"([{"Platform": 4294967296}])"}) {
        EXPECT_THROW(ParsePlatformTable(text), std::runtime_error) << text;
    }
    try {
        ParsePlatformTable(R"([{"FullName": "A", "ExesToEnd": "x.exe"}])");
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("'A': \"ExesToEnd\""), std::string::npos) << error.what();
    }
}
