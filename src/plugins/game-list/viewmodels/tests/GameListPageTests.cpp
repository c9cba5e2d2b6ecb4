// SPDX-License-Identifier: GPL-3.0-or-later
// The library page's view model: filters and their persistence, the search wait, counts, the
// idle waitlist's limits, hiding, the details' follow-up, and the per-app Steam actions.
#include "ViewModelFixture.h"

#include "game-list-viewmodels/AppWindowViewModels.h"
#include "game-list-viewmodels/EditAppInfoPageViewModel.h"
#include "game-list-viewmodels/GameDetailPageViewModel.h"
#include "game-list-viewmodels/GameListPageViewModel.h"
#include "game-list-viewmodels/SteamAppActions.h"

#include <QAbstractItemModelTester>

using namespace GameListTest;
using Veyra::SteamClient::SteamAppType;
using Veyra::Zentrix::Client::GameLibrarySettings;
using Veyra::Zentrix::UI::ViewModels::GridLayoutType;

namespace {

std::vector<std::uint32_t> Ids(GameAppListModel& model)
{
    std::vector<std::uint32_t> ids;
    for (const auto& app : model.Apps())
        ids.push_back(app->AppId());
    return ids;
}

class GameListPage : public ViewModelFixture
{
protected:
    void SetUp() override
    {
        ViewModelFixture::SetUp();
        Load({MakeApp(570, "Dota 2", SteamAppType::Game, 4, 1), MakeApp(440, "Team Fortress 2", SteamAppType::Game),
              MakeApp(10, "Counter-Strike", SteamAppType::Game, 4),
              MakeApp(228980, "Steamworks Redist", SteamAppType::Tool, 4),
              MakeApp(1001, "Dota Soundtrack", SteamAppType::DLC)});
    }
};

} // namespace

TEST_F(GameListPage, FiltersSortAndTheSearchWait)
{
    GameListPageViewModel vm;
    QAbstractItemModelTester tester(&vm.SteamApps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Default types: games, software, demos, playtests; by name.
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 570, 440}));
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 3);
    EXPECT_EQ(vm.TypeCount(SteamAppType::DLC), 1);

    // Three quick keys filter once, after the wait.
    const int passes = vm.FilterPassesForTesting();
    for (const char* text : {"d", "do", "dot"})
        vm.SetSearchText(QString::fromLatin1(text));
    EXPECT_EQ(vm.FilterPassesForTesting(), passes);
    EXPECT_TRUE(vm.IsSearchPendingForTesting());
    vm.FlushPendingForTesting();
    EXPECT_EQ(vm.FilterPassesForTesting(), passes + 1);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{570}));

    vm.setTypeEnabled(static_cast<int>(SteamAppType::DLC), true);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{570, 1001}));
    vm.SetSearchText(QString());
    vm.FlushPendingForTesting();
    vm.SetIsInstalledFilter(true);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 570}));
    vm.SetIsCloudArchiveFilter(true);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{570}));
    vm.SetIsCloudArchiveFilter(false);
    vm.SetIsInstalledFilter(false);
    vm.SetSortIndex(1);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 440, 570, 1001}));

    for (int type = 0; type <= static_cast<int>(SteamAppType::Beta); ++type)
        vm.setTypeEnabled(type, false);
    EXPECT_TRUE(vm.SteamApps().Apps().empty()) << "no type enabled lists nothing";
    EXPECT_TRUE(GameLibrarySettings::GameTypeFiltres().Value()->Count() == 0);
}

TEST_F(GameListPage, ChoicesAreStoredOnlyWhenChanged)
{
    int layoutSignals = 0;
    {
        GameListPageViewModel vm;
        QObject::connect(&vm, &GameListPageViewModel::LayoutType, [&] { ++layoutSignals; });
        EXPECT_EQ(vm.LayoutIndex(), 2); // Grid
        EXPECT_FALSE(GameLibrarySettings::GameInstalledFilter().Value());
        vm.SetLayoutIndex(1);
        EXPECT_EQ(GameLibrarySettings::GameLibraryLayoutType().Value(), GridLayoutType::CompactGrid);
        vm.SetLayoutIndex(1);
        EXPECT_EQ(layoutSignals, 1);
        vm.SetIsInstalledFilter(true);
    }
    GameListPageViewModel again;
    EXPECT_EQ(again.LayoutIndex(), 1);
    EXPECT_TRUE(again.IsInstalledFilter());
}

TEST_F(GameListPage, IdleWaitlistLimitsAndHiding)
{
    GameListPageViewModel vm;
    const auto fill = [](int count) {
        GameLibrarySettings::AFKAppList().Clear();
        for (int i = 0; i < count; ++i)
            GameLibrarySettings::AFKAppList().Add(static_cast<std::uint32_t>(100000 + i), QStringLiteral("x"));
    };
    struct Case {
        int before;
        std::deque<bool> answers;
        std::size_t after;
        std::size_t asked;
    };
    const Case cases[] = {{29, {}, 30, 0}, {30, {true}, 31, 1}, {30, {false}, 30, 1}, {31, {}, 32, 0}, {32, {}, 32, 1}};
    for (const Case& c : cases) {
        fill(c.before);
        questions.clear();
        answers = c.answers;
        LumoraTest::Await(vm.AddIdleAppAsync(570));
        EXPECT_EQ(GameLibrarySettings::AFKAppList().Count(), c.after) << c.before;
        EXPECT_EQ(questions.size(), c.asked) << c.before;
    }
    // Already waitlisted: nothing changes, the success toast still shows.
    fill(1);
    LumoraTest::Await(vm.AddIdleAppAsync(570));
    toasts.clear();
    LumoraTest::Await(vm.AddIdleAppAsync(570));
    EXPECT_EQ(GameLibrarySettings::AFKAppList().Count(), 2u);
    EXPECT_EQ(toasts.size(), 1u);
    EXPECT_EQ(GameLibrarySettings::AFKAppList().Get(570), QStringLiteral("Dota 2"));

    // Hiding takes the app out of the list and, after the wait, out of its type's count.
    vm.addHideApp(570);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 440}));
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 3);
    vm.FlushPendingForTesting();
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 2);
    EXPECT_TRUE(GameLibrarySettings::HideGameList().ContainsKey(570));
}

TEST_F(GameListPage, TheDetailsEditRequestOpensTheEditorAfterTheDetailsClose)
{
    GameListPageViewModel vm;
    vm.showAppDetail(440);
    ASSERT_TRUE(vm.Detail());
    EXPECT_EQ(vm.Detail()->CloudStatusText(), QStringLiteral("Not supported"));
    EXPECT_EQ(vm.Detail()->InstallStatusText(), QStringLiteral("Not Installed"));
    EXPECT_FALSE(vm.Detail()->HasParentId());
    vm.Detail()->editAppInfo();
    EXPECT_EQ(vm.Detail()->RequestedAction(), 1);
    EXPECT_FALSE(vm.Editor()) << "not before the details closed";
    vm.closeDetail();
    EXPECT_FALSE(vm.Detail());
    ASSERT_TRUE(vm.Editor());
    EXPECT_EQ(vm.Editor()->AppIdValue(), 440);
    LumoraTest::Await(vm.CloseEditorAsync(false));
    EXPECT_FALSE(vm.Editor());
}

TEST_F(GameListPage, SteamActions)
{
    const auto dota = MakeApp(570, "Dota 2", SteamAppType::Game, 4);
    const auto notInstalled = MakeApp(440, "TF2");
    SteamAppActions::InstallOrStartApp(dota);
    SteamAppActions::InstallOrStartApp(notInstalled);
    SteamAppActions::NavAppToSteamView(dota);
    SteamAppActions::NavAppScreenshotToSteamView(dota);
    EXPECT_EQ(opened,
              (std::vector<QString>{QStringLiteral("steam://rungameid/570"), QStringLiteral("steam://install/440"),
                                    QStringLiteral("steam://nav/games/details/570"),
                                    QStringLiteral("steam://open/screenshots/570")}));

    // Achievements of a DLC are refused; without Steam the Steam warning comes first.
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(MakeApp(1001, "DLC", SteamAppType::DLC)));
    EXPECT_EQ(LastToast(), QStringLiteral("Unsupported action"));
    steamRunning = false;
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(MakeApp(1001, "DLC", SteamAppType::DLC)));
    EXPECT_EQ(LastToast(), QStringLiteral("Steam is not running"));
    SteamAppActions::ManageCloudArchive(dota);
    EXPECT_TRUE(children.empty());

    steamRunning = true;
    answers = {false};
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(dota));
    EXPECT_TRUE(children.empty()) << "the risk warning was declined";
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(dota));
    SteamAppActions::ManageCloudArchive(dota);
    EXPECT_EQ(children, (std::vector<std::pair<std::uint32_t, int>>{{570, 1}, {570, 2}}));
}

TEST_F(GameListPage, AFailedSectionPageShowsOneErrorToast)
{
    MainFrameFaults faults;
    faults.pageFailed(QStringLiteral("DownloadPage"), QStringLiteral("the page could not be created"));
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts.front().first, ToastKind::Error);
    EXPECT_EQ(toasts.front().second, QStringLiteral("Something went wrong and this page can't be opened"));
}
