// SPDX-License-Identifier: GPL-3.0-or-later
// Where the page's backend finds a table launcher's prefix: from the program the user chose.
#include "game-account/GameAccountBackend.h"

#include "game-account/AccountShortcut.h"

#include "TestFiles.h"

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

TEST(GameAccountBackend, AnAccountShortcutStartsTheProgramWithTheNameAsOneArgument)
{
    std::string pattern = (fs::temp_directory_path() / "ga-shortcut-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const QString folder = QString::fromStdString(pattern);
    QString error;
    const QString path =
        CreateSteamAccountShortcut(folder, QStringLiteral("/opt/lumora/lumora"), QStringLiteral("bob \"x\" --evil"),
                                   QStringLiteral("Bob/../Main\nExec=rm"), error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_EQ(fs::path(path.toStdString()).parent_path(), fs::path(pattern));
    const auto text = GameAccountTest::Read(path.toStdString());
    EXPECT_NE(text.find("Exec=/opt/lumora/lumora -clt steam -account \"bob \\\\\"x\\\\\" --evil\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("\nExec=rm"), std::string::npos) << "the title cannot add a key";
    EXPECT_TRUE((fs::status(path.toStdString()).permissions() & fs::perms::owner_exec) != fs::perms::none);

    EXPECT_TRUE(CreateSteamAccountShortcut(folder, QStringLiteral("/opt/lumora/lumora"), QStringLiteral(" "),
                                           QStringLiteral("x"), error)
                    .isEmpty());
    fs::remove_all(pattern);
}
