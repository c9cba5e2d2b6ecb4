// SPDX-License-Identifier: GPL-3.0-or-later
// Path expansion into a Wine/Proton prefix, and the cleaning of names.
#include "plugins/game-account/PlatformPaths.h"

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Plugins::GameAccount;

TEST(PlatformPaths, WindowsFoldersMapIntoThePrefix)
{
    PathContext context;
    context.Prefix = PrefixRoot{"/h/pfx", "steamuser"};
    context.PlatformFolder = "/h/pfx/drive_c/Ubi";
    context.AppDataFolder = "/h/data";
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"(%LocalAppData%\EpicGamesLauncher\a.ini)",
         "/h/pfx/drive_c/users/steamuser/AppData/Local/EpicGamesLauncher/a.ini"},
        {R"(%appdata%\Battle.net\Battle.net.config)",
         "/h/pfx/drive_c/users/steamuser/AppData/Roaming/Battle.net/Battle.net.config"},
        {R"(%ProgramData%\Rockstar Games\x)", "/h/pfx/drive_c/ProgramData/Rockstar Games/x"},
        {R"(%Documents%\Rockstar Games\Profiles\*)",
         "/h/pfx/drive_c/users/steamuser/Documents/Rockstar Games/Profiles/*"},
        {R"(%ProgramFiles(x86)%\Battle.net\Battle.net.exe)",
         "/h/pfx/drive_c/Program Files (x86)/Battle.net/Battle.net.exe"},
        {R"(C:\Riot Games\Riot Client\RiotClientServices.exe)",
         "/h/pfx/drive_c/Riot Games/Riot Client/RiotClientServices.exe"},
        {R"(%Platform_Folder%\logs\launcher_log.txt)", "/h/pfx/drive_c/Ubi/logs/launcher_log.txt"},
        {R"(%LMR_AppData%\x)", "/h/data/x"},
        {R"(%Unknown%\x%)", "%Unknown%/x%"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandPlatformPath(c.in, context), c.out) << c.in;
    }

    // Without a prefix or a launcher folder the variables stay and the path names nothing real.
    EXPECT_EQ(ExpandPlatformPath(R"(%LocalAppData%\%Platform_Folder%\C:)", PathContext{}),
              "%LocalAppData%/%Platform_Folder%/C:");
}

TEST(PlatformPaths, RegistryPrefixAndNameCleaning)
{
    EXPECT_EQ(StripRegistryPrefix(R"(REG:HKCU\a:b)"), R"(HKCU\a:b)");
    EXPECT_EQ(StripRegistryPrefix(R"(reg:HKCU\a:b)"), R"(reg:HKCU\a:b)");
    EXPECT_EQ(SanitizeName(std::string("a\x01<b>|c:d*e?f\\g/h\"i")), "abcdefghi");

    EXPECT_EQ(SafeFolderName("  alice  "), "alice");
    EXPECT_EQ(SafeFolderName("../../etc"), "etc");
    EXPECT_EQ(SafeFolderName("a/../b"), "a..b");
    for (const char* unusable : {"", ".", "..", " . ", "//", "..\\.."}) {
        EXPECT_EQ(SafeFolderName(unusable), std::nullopt) << unusable;
    }
}
