// SPDX-License-Identifier: GPL-3.0-or-later
// Family library sharing: the order of the shown list, and what a save writes into Steam's
// config.vdf and keeps in the settings.
#include "plugins/game-account/FamilySharing.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

using namespace Veyra::Zentrix::Plugins::GameAccount;
using Veyra::Zentrix::Client::GameAccountDisabledDevice;
namespace fs = std::filesystem;

namespace {

std::string Device(int id)
{
    const auto n = std::to_string(id);
    return "\t\t\"" + n + "\"\n\t\t{\n\t\t\t\"timeused\"\t\t\"170000000" + n + "\"\n\t\t\t\"description\"\t\t\"pc" + n +
           "\"\n\t\t\t\"tokenid\"\t\t\"t" + n + "\"\n\t\t}\n";
}

std::vector<std::int64_t> Ids(const std::vector<SharedLibraryEntry>& list)
{
    std::vector<std::int64_t> ids;
    for (const auto& entry : list) {
        ids.push_back(entry.SteamId3_Int);
    }
    return ids;
}

} // namespace

TEST(FamilySharing, SwitchedOffEntriesFollowTheFirstAndASaveKeepsTheChosenOrder)
{
    std::string pattern = (fs::temp_directory_path() / "ga-share-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path steam = pattern;
    // Lenders A=11, B=22, C=33 in config.vdf; D=44 switched off earlier. A is a remembered user.
    GameAccountTest::Write(steam / "config/config.vdf", "\"InstallConfigStore\"\n{\n\t\"Software\"\n\t{\n\t}\n"
                                                        "\t\"AuthorizedDevice\"\n\t{\n" +
                                                            Device(11) + Device(22) + Device(33) + "\t}\n}\n");
    GameAccountTest::Write(steam / "config/loginusers.vdf",
                           "\"users\"\n{\n\t\"" + std::to_string(76561197960265728ull + 11) +
                               "\"\n\t{\n\t\t\"AccountName\"\t\t\"alice\"\n\t\t\"PersonaName\"\t\t\"Alice\"\n\t}\n}\n");
    const std::vector<GameAccountDisabledDevice> stored{{44, 5, QStringLiteral("pc44"), QStringLiteral("t44")}};

    auto list = ReadSharedLibraryList(steam.string(), stored);
    EXPECT_EQ(Ids(list), (std::vector<std::int64_t>{11, 44, 22, 33}));
    EXPECT_TRUE(list[1].Disable);
    EXPECT_EQ(list[0].SteamNickName, "Alice");
    EXPECT_FALSE(list[2].SteamNickName);
    EXPECT_EQ(list[0].ProfileUrl(), "https://steamcommunity.com/profiles/76561197960265739");

    // C to the top, B switched off, then saved.
    std::rotate(list.begin(), list.begin() + 3, list.end());
    ASSERT_EQ(Ids(list), (std::vector<std::int64_t>{33, 11, 44, 22}));
    list[3].Disable = true;
    const auto written = WriteSharedLibraryList(steam.string(), list);
    EXPECT_TRUE(written.Written);
    ASSERT_EQ(written.SwitchedOff.size(), 2u);
    EXPECT_EQ(written.SwitchedOff[0].SteamId3_Int, 44);
    EXPECT_EQ(written.SwitchedOff[1],
              (GameAccountDisabledDevice{22, 17000000022, QStringLiteral("pc22"), QStringLiteral("t22")}));
    const auto devices = Veyra::SteamClient::GetAuthorizedDeviceList(steam.string());
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].SteamId3_Int, 33);
    EXPECT_EQ(devices[1].SteamId3_Int, 11);
    EXPECT_EQ(devices[1].Tokenid, "t11");
    EXPECT_NE(GameAccountTest::Read(steam / "config/config.vdf").find("\"Software\""), std::string::npos);

    // Read again: the switched-off ones come back after the first; a deleted one is gone.
    list = ReadSharedLibraryList(steam.string(), written.SwitchedOff);
    EXPECT_EQ(Ids(list), (std::vector<std::int64_t>{33, 44, 22, 11}));
    list.erase(list.begin() + 1);
    const auto afterDelete = WriteSharedLibraryList(steam.string(), list);
    EXPECT_EQ(afterDelete.SwitchedOff.size(), 1u);
    EXPECT_EQ(Ids(ReadSharedLibraryList(steam.string(), afterDelete.SwitchedOff)),
              (std::vector<std::int64_t>{33, 22, 11}));

    // Without config.vdf the switched-off entries are still listed and kept.
    fs::remove(steam / "config/config.vdf");
    list = ReadSharedLibraryList(steam.string(), stored);
    EXPECT_EQ(Ids(list), (std::vector<std::int64_t>{44}));
    const auto noFile = WriteSharedLibraryList(steam.string(), list);
    EXPECT_FALSE(noFile.Written);
    EXPECT_EQ(noFile.SwitchedOff, stored);
    fs::remove_all(steam);
}
