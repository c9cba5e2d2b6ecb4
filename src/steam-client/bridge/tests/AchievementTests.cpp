// SPDX-License-Identifier: GPL-3.0-or-later
// Achievement and stat records, staging and saving through the fake steamclient.so.
#include "FakeSteam.h"

#include "steam-client/bridge/AchievementModels.h"
#include "steam-client/bridge/SteamworksLocalApiService.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Veyra::SteamClient::Bridge;
using BridgeTest::FakeSteam;
using nlohmann::json;

namespace {

// The app id matches the one Bind() initializes the service with, and the one expected in the icon
// address. Checked starts out equal to achieved, so a record asks for no change until a test flips
// IsChecked.
AchievementInfo Achievement(std::string id, bool achieved = false, int permission = 0)
{
    AchievementInfo info;
    info.AppId = 440;
    info.Id = std::move(id);
    info.IsAchieved = achieved;
    info.IsChecked = achieved;
    info.Permission = permission;
    return info;
}

TEST(AchievementRecordTest, DerivedValues)
{
    // Permission 4 must not block editing, whereas the staging and saving tests below use 2 and 1
    // as values that do.
    AchievementInfo a = Achievement("A", true, 4);
    EXPECT_TRUE(a.CanEdit()) << "permission 4 stays editable";
    EXPECT_FALSE(a.HasUnlockTime()) << "unlocked at time 0";
    a.UnlockTimeSeconds = 1600000000;
    EXPECT_TRUE(a.HasUnlockTime());
    // The time is still 1600000000 here, so a time alone is not enough: the achievement must be
    // achieved as well.
    a.IsAchieved = false;
    EXPECT_FALSE(a.HasUnlockTime());
    a.IconNormal = "n.jpg";
    EXPECT_EQ(a.IconUrl("cdn.example"), "https://cdn.example/community_assets/images/apps/440/n.jpg");
    a.IconNormal.clear();
    EXPECT_EQ(a.IconUrl("cdn.example"), std::nullopt);
    EXPECT_EQ(a.ToString(), "A: 4");
    // A set without a name prints nothing between "Name = " and the comma, rather than some word
    // for a missing value.
    EXPECT_EQ((AchievementSet{1, std::nullopt, 0, 5}).ToString(),
              "AchievementSet { Id = 1, Name = , DlcAppId = 0, Order = 5 }");
}

TEST(StatRecordTest, ProtectedStatsKeepTheirValueAndTextThatDoesNotParseChangesNothing)
{
    IntStatInfo kills;
    kills.Permission = 2;
    kills.CurrentValue = kills.OriginalValue = 5;
    // The same number with blanks around it and a different number both leave a protected stat at
    // 5.
    kills.SetValue(" 5 ");
    kills.SetValue("6");
    EXPECT_EQ(kills.CurrentValue, 5);
    EXPECT_EQ(kills.Extra(), "Protected");

    IntStatInfo open;
    // For a stat, permission 1 only adds a label: the value can still be set, as the change to 42
    // shows. Value 2 is what protects, and 3 gives both labels.
    open.Permission = 1;
    EXPECT_EQ(open.Extra(), "UnknownPermission");
    open.SetValue("+42");
    EXPECT_EQ(open.CurrentValue, 42);
    // The first text has a trailing letter and the second exceeds the 32-bit maximum of
    // 2147483647. Both are dropped whole, so the earlier 42 survives instead of a partial 4 or a
    // clamped number.
    open.SetValue("4x");
    open.SetValue("99999999999");
    EXPECT_EQ(open.CurrentValue, 42);
    EXPECT_TRUE(open.IsModified());
    open.IsIncrementOnly = true;
    open.Permission = 3;
    EXPECT_EQ(open.Extra(), "IncrementOnly, Protected, UnknownPermission");

    FloatStatInfo rate;
    // Not-a-number never equals itself, so a plain comparison of the two values would report a
    // change that nobody made.
    rate.OriginalValue = rate.CurrentValue = std::nanf("");
    EXPECT_FALSE(rate.IsModified()) << "both not-a-number";
    rate.SetValue("-1.5e2");
    EXPECT_FLOAT_EQ(rate.CurrentValue, -150.0F);
    EXPECT_TRUE(rate.IsModified());
}

// Binds a real service to the fake library. The member order matters: the service's resolver reads
// the fake Steam folder, so that folder is declared first and destroyed last.
class StagingTest : public ::testing::Test
{
protected:
    StagingTest() : service([this] { return std::optional<std::string>(steam.SteamFolder().string()); })
    {
        Steam::ResetForTesting(); // the library of this test's Steam folder, not an earlier one's
    }
    // The resolver is set on Steam itself and so can outlive a test. Clearing it keeps a lambda
    // that captured this fixture from being called after the fixture is gone.
    ~StagingTest() override { Steam::SetInstallPathResolver({}); }

    // Adds four locked achievements and the stat "kills" at 1 to the script, replacing entries
    // under those two keys. The script must be written before Initialize(), because the fake reads
    // it when the client interface is created.
    void Bind(json script)
    {
        json achievements = json::object();
        for (const char* id : {"A", "B", "C", "D"})
            achievements[id] = {{"achieved", false}};
        script["achievements"] = achievements;
        script["intStats"] = {{"kills", 1}};
        steam.Write(script);
        ASSERT_TRUE(service.Initialize(440));
    }

    FakeSteam steam;
    SteamworksLocalApiServiceImpl service;
};

TEST_F(StagingTest, AnAchievementThatMayNotChangeStopsEverythingBeforeTheFirstChange)
{
    Bind(json::object());
    std::vector<AchievementInfo> list{Achievement("A"), Achievement("B", false, 2), Achievement("C")};
    std::vector<std::pair<AchievementInfo*, bool>> changes{{&list[0], true}, {&list[1], true}, {&list[2], true}};
    AchievementAccess access(service);
    AchievementInfo* failed = nullptr;
    EXPECT_EQ(access.StageChanges(changes, failed), AchievementAccess::StageResult::NotEditable);
    EXPECT_EQ(failed, &list[1]);
    // A comes before the blocked B in the list, so a missing log line for A proves that the whole
    // list is checked before anything is sent.
    EXPECT_FALSE(steam.Logged("SetAchievement A"));
}

// The first script owns DLC 1000 and the second owns none. A asks under the first script, and B
// shares that DLC and gets the kept answer. C needs 2000, which has not been asked yet, so it gets
// a fresh "no".
TEST_F(StagingTest, DlcOwnershipIsAskedOncePerDlcAndGatesTheChange)
{
    Bind({{"apps", {{"1000", {{"subscribed", true}}}}}});
    AchievementInfo a = Achievement("A");
    AchievementInfo b = Achievement("B");
    AchievementInfo c = Achievement("C");
    a.Set = b.Set = AchievementSet{1, "DLC", 1000, 1};
    c.Set = AchievementSet{2, "Other DLC", 2000, 2};
    AchievementAccess access(service);
    EXPECT_TRUE(access.OwnsRequiredDlc(a));
    steam.Write(json::object()); // answers would change now, but the first one is kept
    service.Initialize(440);
    EXPECT_TRUE(access.OwnsRequiredDlc(b));
    EXPECT_FALSE(access.OwnsRequiredDlc(c));
    AchievementInfo* failed = nullptr;
    EXPECT_EQ(access.StageChanges({{&c, true}}, failed), AchievementAccess::StageResult::NotEditable);
    EXPECT_EQ(failed, &c);
}

TEST_F(StagingTest, SavingUnlocksAchievementsChangesStatsAndStores)
{
    Bind(json::object());
    std::vector<AchievementInfo> list{Achievement("A"), Achievement("B"), Achievement("C", false, 1)};
    list[0].IsChecked = true;
    list[2].IsChecked = true; // protected: left out of the save
    std::vector<std::unique_ptr<StatInfo>> stats;
    auto kills = std::make_unique<IntStatInfo>();
    kills->Id = "kills";
    kills->OriginalValue = kills->CurrentValue = 1;
    // Moves the value from 1 to 7 while the original stays 1, which marks the stat as modified.
    // The fake accepts the change because Bind() scripted a stat of that name.
    kills->SetValue("7");
    stats.push_back(std::move(kills));

    const SaveOutcome outcome = SaveAchievementsAndStats(service, list, stats, 3, {});
    EXPECT_EQ(outcome.Result, SaveOutcome::Kind::Stored);
    EXPECT_TRUE(steam.Logged("SetAchievement A"));
    EXPECT_FALSE(steam.Logged("SetAchievement C"));
    EXPECT_TRUE(steam.Logged("SetStat kills 7"));
    EXPECT_TRUE(steam.Logged("StoreStats"));
    EXPECT_TRUE(list[0].IsAchieved);
    // After a successful store the saved values become the new baseline, so a second save would
    // find nothing to send.
    EXPECT_FALSE(stats[0]->IsModified());
}

// Unlike a record that is known not to be editable, this refusal comes from the client midway: A
// and B are already staged, C fails and D is not tried.
TEST_F(StagingTest, ARefusedChangeIsNotStoredAndTheStatsAreReadAgain)
{
    Bind({{"refuse", {"C"}}});
    std::vector<AchievementInfo> list{Achievement("A"), Achievement("B"), Achievement("C"), Achievement("D")};
    for (auto& a : list)
        a.IsChecked = true;
    std::vector<std::unique_ptr<StatInfo>> stats;
    const SaveOutcome outcome = SaveAchievementsAndStats(service, list, stats, 3, {});
    EXPECT_EQ(outcome.Result, SaveOutcome::Kind::Refused);
    EXPECT_EQ(outcome.FailedId, "C");
    const auto log = steam.Log();
    EXPECT_TRUE(steam.Logged("SetAchievement A"));
    EXPECT_TRUE(steam.Logged("SetAchievement B"));
    EXPECT_FALSE(steam.Logged("SetAchievement D"));
    EXPECT_FALSE(steam.Logged("StoreStats")) << "half the changes must not be stored blindly";
    EXPECT_EQ(log.back(), "RequestCurrentStats");
    // A was accepted by the client but never stored, so its record must still say locked.
    EXPECT_FALSE(list[0].IsAchieved);
}

// With "storeFails" the fake returns false before it queues a reply, so waiting for one could only
// run out. The pause counter proves that no wait was started.
TEST_F(StagingTest, AStoreTheClientRefusesIsReportedWithoutWaiting)
{
    Bind({{"storeFails", true}});
    std::vector<AchievementInfo> list{Achievement("A")};
    list[0].IsChecked = true;
    std::vector<std::unique_ptr<StatInfo>> stats;
    int pauses = 0;
    EXPECT_EQ(SaveAchievementsAndStats(service, list, stats, 3, [&] { ++pauses; }).Result,
              SaveOutcome::Kind::StoreFailed);
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(list[0].IsAchieved);
}

} // namespace
