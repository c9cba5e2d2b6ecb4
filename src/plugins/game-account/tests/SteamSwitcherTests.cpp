// SPDX-License-Identifier: GPL-3.0-or-later
// Steam switching over a recording Steam service: which account the one-step switch is asked
// for, with which sign-in choice, the persona state, and when a switch refuses to go on.
#include "plugins/game-account/SteamPlatformSwitcher.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Plugins::GameAccount;
using Veyra::Zentrix::Client::SteamRememberedUser;

namespace {

class RecordingSteam final : public Veyra::Zentrix::Client::ISteamService
{
public:
    std::vector<SteamRememberedUser> Users;
    std::vector<SteamRememberedUser> Written;
    std::optional<QString> CurrentUser;
    Veyra::Zentrix::Client::SteamSignInChoice Choice;
    // What the switch answers: empty for done.
    QString SwitchFailure;
    std::vector<std::optional<QString>> Starts;
    QString Program = QStringLiteral("/home/u/.steam/steam.sh");
    QString ProgramAfterKill = Program;
    bool KillWorks = true;
    bool StartWorks = true;

    bool TryGetRememberUserList(std::vector<SteamRememberedUser>& users) override
    {
        users = Users;
        return true;
    }
    QCoro::Task<bool> TryKillSteamProcess() override
    {
        Program = ProgramAfterKill;
        co_return KillWorks;
    }
    void UpdateLocalUserData(const std::vector<SteamRememberedUser>& users) override { Written = users; }
    QCoro::Task<> SetSteamCurrentUserAsync(QString accountName) override
    {
        CurrentUser = accountName;
        co_return;
    }
    QCoro::Task<QString> SwitchCurrentAccountAsync(QString accountName,
                                                   Veyra::Zentrix::Client::SteamSignInChoice choice) override
    {
        if (SwitchFailure.isEmpty()) {
            CurrentUser = accountName;
            Choice = choice;
        }
        co_return QString(SwitchFailure); // (a copy: gcc 12 moves a returned member away)
    }
    bool StartSteam(const std::optional<QString>& arguments) override
    {
        Starts.push_back(arguments);
        return StartWorks;
    }
    QString SteamProgramPath() const override { return Program; }
};

} // namespace

TEST(SteamSwitcher, TheTargetIsSwitchedToInOneStepAndItsPersonaStateIsWritten)
{
    RecordingSteam steam;
    steam.Users = {{QStringLiteral("alice"), true, true},
                   {QStringLiteral("bob"), false, false},
                   {QStringLiteral("carol"), false, true}};
    std::vector<std::pair<std::string, std::int32_t>> personas;
    SteamPlatformSwitcher switcher(
        steam,
        [&](const std::string& number, std::int32_t state) {
            personas.emplace_back(number, state);
            return true;
        },
        [] { return std::optional<QString>(QStringLiteral("-silent")); });

    // An account id at or above 2^31 in its low half switches and writes the right number.
    const std::uint64_t bobId = 76561197960265728ull + 0xFFFFFFF0ull - 76561197960265728ull % (1ull << 32);
    ASSERT_TRUE(
        LumoraTest::Await(switcher.SwapToAccount(SteamSwitchTarget{QStringLiteral("bob"), bobId, 7, true, false})));
    EXPECT_EQ(steam.CurrentUser, QStringLiteral("bob"));
    EXPECT_EQ(steam.Choice.WantsOfflineMode, true);
    EXPECT_EQ(steam.Choice.SkipOfflineModeWarning, false);
    EXPECT_TRUE(steam.Written.empty()) << "the account list is not written apart from the auto-login user";
    EXPECT_EQ(personas, (std::vector<std::pair<std::string, std::int32_t>>{{"4294967280", 7}}));
    EXPECT_EQ(steam.Starts, (std::vector<std::optional<QString>>{QStringLiteral("-silent")}));

    // -1 leaves the persona state alone; no account clears the auto-login user and every flag.
    ASSERT_TRUE(LumoraTest::Await(switcher.SwapToAccount(SteamSwitchTarget{QStringLiteral("alice"), 5, -1})));
    EXPECT_EQ(personas.size(), 1u);
    ASSERT_TRUE(LumoraTest::Await(switcher.SwapToAccount(std::nullopt)));
    EXPECT_EQ(steam.CurrentUser, QString());
    EXPECT_FALSE(steam.Choice.WantsOfflineMode) << "no account has no sign-in choice";
}

TEST(SteamSwitcher, ASwitchThatCannotWriteSteamsFilesFailsWithItsReasonAndStartsSteamAgain)
{
    RecordingSteam steam;
    std::vector<std::string> personas;
    SteamPlatformSwitcher switcher(
        steam,
        [&](const std::string& number, std::int32_t) {
            personas.push_back(number);
            return true;
        },
        nullptr);
    steam.SwitchFailure = QStringLiteral("registry.vdf cannot be replaced: Permission denied");
    EXPECT_FALSE(LumoraTest::Await(switcher.SwapToAccount(SteamSwitchTarget{QStringLiteral("bob"), 5, 7})));
    EXPECT_EQ(switcher.LastMessage(), steam.SwitchFailure);
    EXPECT_TRUE(personas.empty()) << "nothing of the account is written when the switch failed";
    EXPECT_EQ(steam.Starts.size(), 1u) << "Steam was ended for the switch and comes back";
}

TEST(SteamSwitcher, ASteamThatCannotBeStartedAgainIsSaid)
{
    RecordingSteam steam;
    steam.StartWorks = false;
    SteamPlatformSwitcher switcher(steam, nullptr, nullptr);
    EXPECT_FALSE(LumoraTest::Await(switcher.SwapToAccount(SteamSwitchTarget{QStringLiteral("bob"), 5, -1})));
    EXPECT_EQ(switcher.LastMessage(), QStringLiteral("Failed to start the Steam process"));
    EXPECT_EQ(steam.CurrentUser, QStringLiteral("bob")) << "the files are switched for Steam's next start";
    EXPECT_EQ(steam.Starts.size(), 1u);

    // A switch that failed keeps its own reason.
    steam.SwitchFailure = QStringLiteral("registry.vdf cannot be replaced: Permission denied");
    EXPECT_FALSE(LumoraTest::Await(switcher.SwapToAccount(SteamSwitchTarget{QStringLiteral("alice"), 5, -1})));
    EXPECT_EQ(switcher.LastMessage(), steam.SwitchFailure);
}

TEST(SteamSwitcher, StopsWhenSteamCannotBeEndedOrItsProgramChanged)
{
    RecordingSteam steam;
    steam.Users = {{QStringLiteral("alice"), true, true}};
    SteamPlatformSwitcher switcher(steam, nullptr, nullptr);
    steam.KillWorks = false;
    EXPECT_FALSE(LumoraTest::Await(switcher.SwapToAccount(SteamSwitchTarget{QStringLiteral("alice"), 1, -1})));
    steam.KillWorks = true;
    steam.ProgramAfterKill = QStringLiteral("/other/steam.sh");
    EXPECT_FALSE(LumoraTest::Await(switcher.SwapToAccount(SteamSwitchTarget{QStringLiteral("alice"), 1, -1})));
    EXPECT_FALSE(steam.CurrentUser);
    EXPECT_TRUE(steam.Written.empty());
    EXPECT_TRUE(steam.Starts.empty());
}

TEST(SteamSwitcher, ATrayRowThatWentStaleIsRefusedBeforeOrAfterSteamEnds)
{
    RecordingSteam steam;
    steam.Users = {{QStringLiteral("alice"), true, true}, {QStringLiteral("bob"), false, false}};
    SteamPlatformSwitcher switcher(steam, {}, [] { return std::optional<QString>(); });
    const SteamSwitchTarget bob{QStringLiteral("bob"), 76561197960265730ull, -1};

    // Stale at the click: Steam is not even ended.
    int asked = 0;
    steam.Program = QStringLiteral("/home/u/.steam/steam.sh");
    steam.ProgramAfterKill = QStringLiteral("/home/u/.steam/steam.sh");
    EXPECT_FALSE(LumoraTest::Await(switcher.SwapToAccount(bob, [&] { return ++asked > 1; })));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(steam.Written.empty());
    EXPECT_TRUE(steam.Starts.empty());

    // Stale once Steam has ended: nothing is written and Steam stays ended.
    asked = 0;
    EXPECT_FALSE(LumoraTest::Await(switcher.SwapToAccount(bob, [&] { return ++asked == 1; })));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(steam.CurrentUser);
    EXPECT_TRUE(steam.Written.empty());
    EXPECT_TRUE(steam.Starts.empty());

    // Still valid both times: the switch goes through, and the flag was reset each time.
    EXPECT_TRUE(LumoraTest::Await(switcher.SwapToAccount(bob, [] { return true; })));
    EXPECT_EQ(steam.CurrentUser, QStringLiteral("bob"));
    EXPECT_EQ(steam.Starts.size(), 1u);
}
