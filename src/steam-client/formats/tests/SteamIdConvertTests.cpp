// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the Steam id forms and the Steam library's texts.
#include "common/base/system/Exceptions.h"
#include "steam-client/formats/SteamIdConvert.h"
#include "steam-client/formats/SteamStrings.h"

#include <gtest/gtest.h>

using namespace Veyra::SteamClient;

TEST(SteamIdConvert, EveryFormGivesTheOthers)
{
    struct Case {
        const char* input;
        const char* steam2;
        const char* steam3;
        const char* account;
        const char* id64;
    };
    const Case cases[] = {
        {"76561197960287930", "STEAM_0:0:11101", "[U:1:22202]", "22202", "76561197960287930"},
        {"STEAM_0:0:11101", "STEAM_0:0:11101", "[U:1:22202]", "22202", "76561197960287930"},
        {"U:1:22202", "STEAM_0:0:11101", "[U:1:22202]", "22202", "76561197960287930"},
        {"22202", "STEAM_0:0:11101", "[U:1:22202]", "22202", "76561197960287930"},
        {"22203", "STEAM_0:1:11101", "[U:1:22203]", "22203", "76561197960287931"},
        // Account ids at and above 2^31 stay unsigned.
        {"2147483648", "STEAM_0:0:1073741824", "[U:1:2147483648]", "2147483648", "76561200107749376"},
        {"76561202255233023", "STEAM_0:1:2147483647", "[U:1:4294967295]", "4294967295", "76561202255233023"},
        {"STEAM_0:1:2147483647", "STEAM_0:1:2147483647", "[U:1:4294967295]", "4294967295", "76561202255233023"},
    };
    for (const Case& c : cases) {
        const SteamIdConvert id(c.input);
        EXPECT_FALSE(id.Failed()) << c.input << ": " << id.Failed().value_or("");
        EXPECT_EQ(id.SteamId, c.steam2) << c.input;
        EXPECT_EQ(id.SteamId3, c.steam3) << c.input;
        EXPECT_EQ(id.SteamId32, c.account) << c.input;
        EXPECT_EQ(id.SteamId64, c.id64) << c.input;
    }
}

TEST(SteamIdConvert, UnrecognisedInputKeepsTheInitialResults)
{
    for (const char* input :
         {"765611979602879301", "[U:1:22202]", "", "STEAM_0:0:x", "4294967296", "STEAM_0:0:2147483648"}) {
        const SteamIdConvert id(input);
        EXPECT_TRUE(id.Failed()) << input;
        EXPECT_EQ(id.SteamId, "STEAM_0:") << input;
        EXPECT_EQ(id.SteamId3, "U:1:") << input;
        EXPECT_EQ(id.SteamId32, "") << input;
        EXPECT_EQ(id.SteamId64, "") << input;
    }
    EXPECT_EQ(AccountIdOf(76561202255233023ull), 4294967295u);
}

TEST(SteamStrings, CultureSetsAndFormatting)
{
    EXPECT_EQ(SteamStrings::Format("LoginError", "en-US", {"x"}), "Login error: x");
    EXPECT_EQ(SteamStrings::Format("LoginError", "de-DE", {"x"}), "登录错误: x");
    EXPECT_EQ(SteamStrings::Format("QrResultError", "en", {"a", "5"}), "a (EResult 5)");
    EXPECT_EQ(SteamStrings::Get("QrCanceled", "en-GB"), "QR code login was canceled.");
    try {
        SteamStrings::Get("Nope", "en");
        ADD_FAILURE();
    } catch (const Veyra::Common::InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), "Missing Steam resource: Nope");
    }
}
