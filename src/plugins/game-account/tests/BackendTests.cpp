// SPDX-License-Identifier: GPL-3.0-or-later
// Where the page's backend finds a table launcher's prefix: from the program the user chose.
#include "game-account/GameAccountBackend.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

using namespace Veyra::Zentrix::Plugins::GameAccount;
namespace fs = std::filesystem;

TEST(GameAccountBackend, TheLaunchersPrefixComesFromItsProgramPath)
{
    std::string pattern = (fs::temp_directory_path() / "ga-backend-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    fs::create_directories(root / "proton/pfx/drive_c/users/steamuser");
    fs::create_directories(root / "wine/drive_c/users/Public");
    fs::create_directories(root / "wine/drive_c/users/kim");

    const auto proton = PrefixOfProgram((root / "proton/pfx/drive_c/Program Files/Battle.net/Battle.net.exe").string());
    ASSERT_TRUE(proton);
    EXPECT_EQ(fs::path(proton->Folder), root / "proton/pfx");
    EXPECT_EQ(proton->UserName, "steamuser");
    const auto wine = PrefixOfProgram((root / "wine/drive_c/Riot Games/RiotClientServices.exe").string());
    ASSERT_TRUE(wine);
    EXPECT_EQ(wine->UserName, "kim");
    EXPECT_FALSE(PrefixOfProgram("/usr/bin/steam"));
    fs::remove_all(root);
}
