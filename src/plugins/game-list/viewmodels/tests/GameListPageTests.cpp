// SPDX-License-Identifier: GPL-3.0-or-later
// The library page's view model: filters and their persistence, the search wait, counts, the
// idle waitlist's limits, hiding and its failures, the details' follow-up, the per-app Steam
// actions, and the filter and count runs off the UI thread with only the newest one shown.
#include "GameListFixture.h"

#include "common/core/settings/ISettings.h"
#include "plugins/game-list/services/GameListTexts.h"
#include "plugins/game-list/viewmodels/AppWindowViewModels.h"
#include "plugins/game-list/viewmodels/EditAppInfoPageViewModel.h"
#include "plugins/game-list/viewmodels/GameAppListModel.h"
#include "plugins/game-list/viewmodels/GameDetailPageViewModel.h"
#include "plugins/game-list/viewmodels/GameListPageViewModel.h"
#include "plugins/game-list/viewmodels/SteamAppActions.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QPromise>
#include <QSignalSpy>

using namespace GameListTest;
using Veyra::SteamClient::SteamAppLaunchItem;
using Veyra::SteamClient::SteamAppObject;
using Veyra::SteamClient::SteamAppSaveFile;
using Veyra::SteamClient::SteamAppType;
using Veyra::Zentrix::Client::GameLibrarySettings;
using Veyra::Zentrix::UI::ViewModels::GridLayoutType;

namespace {

// Keeps the model's row order, so a comparison with a literal list checks the sorting as well as
// which apps passed the filter.
std::vector<std::uint32_t> Ids(GameAppListModel& model)
{
    std::vector<std::uint32_t> ids;
    for (const auto& app : model.Apps())
        ids.push_back(app->AppId());
    return ids;
}

using Runners = GameListPageViewModel::Runners;

// Builds a future that is already complete. The result must be added before finish(), and finish()
// must come before the promise goes out of scope, because a QPromise destroyed unfinished cancels
// its future. The returned future shares the promise's state, so it stays valid once the local
// promise is gone.
template <class T>
QFuture<T> Finished(T value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(std::move(value));
    promise.finish();
    return promise.future();
}

// Runs computed at once on the calling thread: the list follows each change before it returns.
Runners RunHere()
{
    // The two lambdas fill Runners in its member order, filter first and count second. Both call
    // the view model's own static functions, so these tests exercise the real filtering and
    // counting and replace just the thread they run on.
    return {[](GameListPageViewModel::FilterRequest request) {
                return Finished(GameListPageViewModel::FilterApps(request));
            },
            [](std::vector<SteamAppType> types) { return Finished(GameListPageViewModel::CountTypes(types)); }};
}

// Runs that end only when the test says so, each computed by the real filter and count.
struct ManualRuns {
    // Runs stand here in the order they were started, so index 0 is the one begun by the
    // constructor and a later index is a newer run. Each entry keeps its request beside the
    // promise, so a test can inspect what the run was asked to do.
    std::vector<
        std::pair<GameListPageViewModel::FilterRequest, std::shared_ptr<QPromise<GameListPageViewModel::FilterResult>>>>
        filters;
    std::vector<std::pair<std::vector<SteamAppType>, std::shared_ptr<QPromise<GameListPageViewModel::TypeCounts>>>>
        counts;

    // Starts a promise without finishing it, so the view model sees a run in progress. The shared
    // pointer in the list keeps the promise alive after this function returns; if it were dropped
    // here, the future would be cancelled instead of staying open.
    template <class Request, class Result>
    static QFuture<Result> Hold(std::vector<std::pair<Request, std::shared_ptr<QPromise<Result>>>>& runs,
                                Request request)
    {
        auto promise = std::make_shared<QPromise<Result>>();
        promise->start();
        runs.emplace_back(std::move(request), promise);
        return promise->future();
    }
    // The lambdas capture this object by pointer, so it must outlive the view model that holds
    // them. The tests declare it before the view model for that reason.
    Runners Runner()
    {
        return {[this](GameListPageViewModel::FilterRequest request) { return Hold(filters, std::move(request)); },
                [this](std::vector<SteamAppType> types) { return Hold(counts, std::move(types)); }};
    }
    // Ends the run; its result reaches the view model through the UI thread's event queue.
    void FinishFilter(std::size_t index)
    {
        // at() throws for a run that was not started, rather than reading past the end. The result
        // is computed now and not at the start, but from the stored request, so it reflects the
        // choices of the start and also a stop flag raised since then.
        auto& [request, promise] = filters.at(index);
        promise->addResult(GameListPageViewModel::FilterApps(request));
        promise->finish();
        // No event loop runs between the statements of a test, so the queued delivery is pushed
        // through by hand. Without it the checks after a finished run would still see the old
        // list.
        QCoreApplication::sendPostedEvents();
    }
    void FinishCount(std::size_t index)
    {
        // Works like FinishFilter, but the request is a plain list of types with no stop flag, so
        // a superseded count still computes its full result and has to be dropped on arrival.
        auto& [types, promise] = counts.at(index);
        promise->addResult(GameListPageViewModel::CountTypes(types));
        promise->finish();
        QCoreApplication::sendPostedEvents();
    }
};

class GameListPage : public ViewModelFixture
{
protected:
    // The base set-up must come first, since Load works on the library it prepares. State 4 marks
    // an app as installed: 570, 10 and 228980 are, 440 and 1001 are not. Dota 2 alone has cloud
    // space. The tool and the DLC are of types the default filter leaves out, so a plain list
    // shows three of the five apps.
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
    // With the runs computed in place, each expectation can follow its change directly. The tester
    // is declared after the view model so that it is destroyed first, and in Fatal mode it aborts
    // the test when the model breaks the item model contract during a change.
    GameListPageViewModel vm(nullptr, RunHere());
    QAbstractItemModelTester tester(&vm.SteamApps(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Default types: games, software, demos, playtests; by name.
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 570, 440}));
    // The counts cover the whole library and not the filtered list: the DLC is counted although
    // its type is switched off and its row is not shown.
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 3);
    EXPECT_EQ(vm.TypeCount(SteamAppType::DLC), 1);

    // Three quick keys filter once, after the wait.
    const int passes = vm.FilterPassesForTesting();
    // Each key sets the text but leaves the pass counter alone, which shows that the filter is put
    // off and not merely cheap. The flush stands in for the end of the wait, so the test does not
    // depend on a timer.
    for (const char* text : {"d", "do", "dot"})
        vm.SetSearchText(QString::fromLatin1(text));
    EXPECT_EQ(vm.FilterPassesForTesting(), passes);
    EXPECT_TRUE(vm.IsSearchPendingForTesting());
    vm.FlushPendingForTesting();
    EXPECT_EQ(vm.FilterPassesForTesting(), passes + 1);
    // "dot" matches both "Dota 2" and "Dota Soundtrack", but 1001 is a DLC and that type is still
    // off. Search and type filter must both pass.
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{570}));

    // A type change filters at once, unlike typing, so no flush is needed before the next check.
    vm.setTypeEnabled(static_cast<int>(SteamAppType::DLC), true);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{570, 1001}));
    vm.SetSearchText(QString());
    vm.FlushPendingForTesting();
    // The installed filter adds to the type filter: 228980 is installed too, but stays out because
    // tools are not enabled.
    vm.SetIsInstalledFilter(true);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 570}));
    vm.SetIsCloudArchiveFilter(true);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{570}));
    vm.SetIsCloudArchiveFilter(false);
    vm.SetIsInstalledFilter(false);
    // Index 1 orders by app id. By name the same four apps would read 10, 570, 1001, 440, so the
    // expected list tells the two orders apart.
    vm.SetSortIndex(1);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 440, 570, 1001}));

    // Walks the numeric type values from 0 up to Beta, which covers the types enabled so far. The
    // check on the stored setting shows that an empty choice is saved as an empty set and is not
    // replaced by the defaults.
    for (int type = 0; type <= static_cast<int>(SteamAppType::Beta); ++type)
        vm.setTypeEnabled(type, false);
    EXPECT_TRUE(vm.SteamApps().Apps().empty()) << "no type enabled lists nothing";
    EXPECT_TRUE(GameLibrarySettings::GameTypeFiltres().Value()->Count() == 0);
}

TEST_F(GameListPage, TheTypeFilterListsTheChosenTypesAsTheLanguageWritesAList)
{
    using Veyra::Zentrix::Client::Resources::Strings;
    struct Case {
        QLocale culture;
        const char* text;
    };
    // The same four default types are joined with ", " in English and with the ideographic comma
    // in Chinese, so both the names and the separator have to come from the language.
    for (const Case& c : {Case{QLocale(QLocale::English), "Games, Software, Demo, Playtests"},
                          Case{QLocale(QLocale::Chinese, QLocale::China), "游戏、软件、演示、游戏测试"}}) {
        SCOPED_TRACE(c.culture.name().toStdString());
        // The culture is global to the process. It is set before the view model is built, and
        // English is put back after the loop, because later tests compare English texts.
        Strings::SetCulture(c.culture);
        GameListPageViewModel vm(nullptr, RunHere());
        EXPECT_EQ(vm.TypeFilterString(), QString::fromUtf8(c.text));
        vm.setTypeEnabled(static_cast<int>(SteamAppType::Application), false);
        vm.setTypeEnabled(static_cast<int>(SteamAppType::Demo), false);
        vm.setTypeEnabled(static_cast<int>(SteamAppType::Beta), false);
        EXPECT_EQ(vm.TypeFilterString(), GameAppListModel::TypeName(SteamAppType::Game)) << "one type, no separator";
        // With the last type off, the text is an empty string and not a stray separator or a
        // placeholder.
        vm.setTypeEnabled(static_cast<int>(SteamAppType::Game), false);
        EXPECT_EQ(vm.TypeFilterString(), QString());
        // Type choices are persisted, so the next round's view model would start with none
        // enabled. Switching the four back on restores the default choice that its first check
        // expects.
        for (SteamAppType type :
             {SteamAppType::Game, SteamAppType::Application, SteamAppType::Demo, SteamAppType::Beta})
            vm.setTypeEnabled(static_cast<int>(type), true);
    }
    Strings::SetCulture(QLocale(QLocale::English));
}

TEST_F(GameListPage, ANewerRunsResultWinsOverAnOlderOneArrivingLater)
{
    ManualRuns manual;
    // The constructor alone starts one filter and one count, which is why both lists hold one
    // entry before anything is changed.
    GameListPageViewModel vm(nullptr, manual.Runner());
    ASSERT_EQ(manual.filters.size(), 1U) << "the first filter at once";
    ASSERT_EQ(manual.counts.size(), 1U) << "the first count at once";
    EXPECT_TRUE(vm.IsFiltering());
    EXPECT_TRUE(vm.SteamApps().Apps().empty()) << "nothing shown before a run ends";
    manual.FinishFilter(0);
    manual.FinishCount(0);
    EXPECT_FALSE(vm.IsFiltering());
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 570, 440}));
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 3);

    // Two changes while the first is computing: the run reads the choices of its start.
    vm.SetIsInstalledFilter(true);
    vm.SetSortIndex(1);
    ASSERT_EQ(manual.filters.size(), 3U);
    EXPECT_TRUE(manual.filters[1].first.InstalledOnly);
    // Each request is a snapshot. Run 1 was started by the installed filter, before the sort
    // changed, so it holds sort index 0, while run 2 holds both choices.
    EXPECT_EQ(manual.filters[1].first.SortIndex, 0);
    EXPECT_EQ(manual.filters[2].first.SortIndex, 1);
    // Stop is an atomic flag shared between the view model and the run, so raising it reaches a
    // run that already has its request. Starting a new run raises the flag of the one before it,
    // even if that one has already finished, as run 0 has here.
    EXPECT_TRUE(manual.filters[0].first.Stop->load() && manual.filters[1].first.Stop->load())
        << "the superseded runs are told to stop";
    EXPECT_FALSE(manual.filters[2].first.Stop->load());
    EXPECT_TRUE(GameListPageViewModel::FilterApps(manual.filters[1].first).empty()) << "a stopped run ends early";
    int resets = 0;
    // Counting resets shows whether a result was applied at all. Comparing the ids alone would
    // miss an older result that happened to hold the same apps.
    QObject::connect(&vm.SteamApps(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    manual.FinishFilter(2);
    EXPECT_FALSE(vm.IsFiltering());
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 570}));
    // Taken after run 2 was applied and before run 1 ends. Run 1 was stopped and so delivers an
    // empty list; if it were applied, the resets would rise and the two rows would vanish.
    const int appliedResets = resets;
    manual.FinishFilter(1);
    EXPECT_EQ(resets, appliedResets) << "the older result is dropped";
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 570}));

    // The counts likewise: after hiding, an older count arriving last does not win.
    vm.addHideApp(570);
    vm.FlushPendingForTesting();
    ASSERT_EQ(manual.counts.size(), 2U);
    // Leaves 440 as the one game in the library. Count 1 was asked for while 10 was still there
    // and would give 2, count 2 gives 1, so the expected value shows which of them won.
    library->RemoveKey(10);
    vm.FlushPendingForTesting();
    ASSERT_EQ(manual.counts.size(), 3U);
    manual.FinishCount(2);
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 1);
    manual.FinishCount(1);
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 1) << "the older count is dropped";
    EXPECT_FALSE(vm.IsCounting());
}

TEST_F(GameListPage, ARunStillComputingWhenTheViewModelEndsIsStoppedAndReachesNothing)
{
    ManualRuns manual;
    // Held by pointer so that the test can end the view model while its first runs are open. The
    // promises belong to the manual runs, which live on and can still be finished afterwards.
    auto vm = std::make_unique<GameListPageViewModel>(nullptr, manual.Runner());
    ASSERT_EQ(manual.filters.size(), 1U);
    vm.reset();
    EXPECT_TRUE(manual.filters[0].first.Stop->load());
    // Their ends find no view model to apply to (the sanitizer sees a use of the ended one).
    manual.FinishFilter(0);
    manual.FinishCount(0);
}

TEST_F(GameListPage, TheRunsComputeOnTheThreadPool)
{
    GameListPageViewModel vm;
    // The default runners work on other threads, so the list and the counts may arrive in either
    // order. Both are awaited before either is checked.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !vm.IsFiltering() && !vm.IsCounting(); }));
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 570, 440}));
    EXPECT_EQ(vm.TypeCount(SteamAppType::Tool), 1);
    vm.SetSearchText(QStringLiteral("dota"));
    vm.FlushPendingForTesting();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !vm.IsFiltering(); }));
    // Lower-case "dota" finds "Dota 2", so the search ignores case. The soundtrack matches as
    // well, but its type is not enabled.
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{570}));
}

// A settings file that can no longer be written: the change holds for this run and the settings
// store tells the person once per save (its handler, a toast in the program); nothing throws.
TEST_F(GameListPage, AFailedSaveOfTheHiddenOrIdleListHoldsForTheRunAndIsToldOnce)
{
    GameListPageViewModel vm(nullptr, RunHere());
    // This first addition succeeds and makes the store write its file. The search below needs that
    // file to exist, since it looks up the path in the test's folder instead of assuming it.
    LumoraTest::Await(vm.AddIdleAppAsync(440));
    ASSERT_EQ(GameLibrarySettings::AFKAppList().Count(), 1U);
    // The settings file can no longer be written: a directory with content takes its place.
    QString file;
    for (QDirIterator it(dir_.path(), {QStringLiteral("GameLibrarySettings.json")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        file = it.next();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_TRUE(QFile::remove(file));
    // A directory at the file's path cannot be opened for writing as a file, and the child inside
    // keeps it from being removed as an empty one, so the following saves fail.
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/blocked")));
    QStringList told;
    // The handler is global and captures a local list by reference. It must be cleared before the
    // test returns, or a later failed save would write into a destroyed list.
    Veyra::Zentrix::Client::SettingsStoreDetail::SetSaveFailureHandler(
        [&](const QString& path, const QString&) { told.append(path); });

    toasts.clear();
    LumoraTest::Await(vm.AddIdleAppAsync(570));
    EXPECT_EQ(told, QStringList{file});
    EXPECT_TRUE(GameLibrarySettings::AFKAppList().ContainsKey(570));
    EXPECT_EQ(GameLibrarySettings::AFKAppList().Count(), 2U);

    vm.addHideApp(570);
    // One path per failed save: the idle list gave the first entry and hiding gave the second.
    // Both lists still hold the app in memory, and the library has dropped it although the choice
    // could not be written.
    EXPECT_EQ(told, (QStringList{file, file}));
    EXPECT_TRUE(GameLibrarySettings::HideGameList().ContainsKey(570));
    EXPECT_FALSE(library->Find(570));
    for (const auto& [kind, text] : toasts) {
        EXPECT_NE(kind, ToastKind::Error) << text.toStdString();
    }
    Veyra::Zentrix::Client::SettingsStoreDetail::SetSaveFailureHandler({});
}

TEST_F(GameListPage, ChoicesAreStoredOnlyWhenChanged)
{
    // Declared outside the block because the connected lambda refers to it. The block ends the
    // first view model before the second is built, so the second can know the choices only from
    // the stored settings.
    int layoutSignals = 0;
    {
        GameListPageViewModel vm(nullptr, RunHere());
        QObject::connect(&vm, &GameListPageViewModel::LayoutType, [&] { ++layoutSignals; });
        EXPECT_EQ(vm.LayoutIndex(), 2); // Grid
        EXPECT_FALSE(GameLibrarySettings::GameInstalledFilter().Value());
        vm.SetLayoutIndex(1);
        EXPECT_EQ(GameLibrarySettings::GameLibraryLayoutType().Value(), GridLayoutType::CompactGrid);
        // Setting the same index again must emit nothing, which is why the signal count below
        // stays at 1.
        vm.SetLayoutIndex(1);
        EXPECT_EQ(layoutSignals, 1);
        vm.SetIsInstalledFilter(true);
    }
    GameListPageViewModel again(nullptr, RunHere());
    EXPECT_EQ(again.LayoutIndex(), 1);
    EXPECT_TRUE(again.IsInstalledFilter());
}

TEST_F(GameListPage, IdleWaitlistLimitsAndHiding)
{
    GameListPageViewModel vm(nullptr, RunHere());
    // Clears the list before filling it, so an app added by the previous case is gone. The ids
    // start at 100000 and cannot collide with 570, whose addition then makes the list grow by one.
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
    // With 29 apps the 30th goes in unasked. With 30 a question decides: yes gives 31, no leaves
    // 30. With 31 the app is added without a new question. With 32 the list is full: one dialog
    // appears and the count stays at 32.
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
    // The waitlist stores the app's name beside its id, and the repeated addition left it
    // unchanged.
    EXPECT_EQ(GameLibrarySettings::AFKAppList().Get(570), QStringLiteral("Dota 2"));

    // Hiding takes the app out of the list and, after the wait, out of its type's count.
    vm.addHideApp(570);
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{10, 440}));
    // The row is gone at once, but the count still says 3, because counting waits as searching
    // does. After the flush it says 2.
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 3);
    vm.FlushPendingForTesting();
    EXPECT_EQ(vm.TypeCount(SteamAppType::Game), 2);
    EXPECT_TRUE(GameLibrarySettings::HideGameList().ContainsKey(570));
}

TEST_F(GameListPage, TheDetailsEditRequestOpensTheEditorAfterTheDetailsClose)
{
    GameListPageViewModel vm(nullptr, RunHere());
    EXPECT_EQ(vm.DetailHeader(), QStringLiteral("Game details"));
    vm.showAppDetail(440);
    ASSERT_TRUE(vm.Detail());
    EXPECT_EQ(vm.Detail()->CloudStatusText(), QStringLiteral("Not supported"));
    EXPECT_EQ(vm.Detail()->InstallStatusText(), QStringLiteral("Not Installed"));
    EXPECT_FALSE(vm.Detail()->HasParentId());
    // The edit command just records a request on the details, here the value 1. closeDetail reads
    // it and then opens the editor for the same app, so the two are not open together.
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

TEST_F(GameListPage, TheDetailsStatusTextsAndRows)
{
    // Installed or not, with cloud space or none: the two badge texts and the cloud flag.
    struct Status {
        // State 4 means installed and 0 means not. Cloud space counts when it is above zero, so
        // both 0 and -1 read as not supported.
        int state;
        std::int64_t cloud;
        const char* install;
        const char* cloudText;
    };
    for (const Status& c :
         {Status{4, 1, "Installed", "Cloud supported"}, Status{0, 0, "Not Installed", "Not supported"},
          Status{4, -1, "Installed", "Not supported"}}) {
        SCOPED_TRACE(c.cloud);
        GameDetailPageViewModel detail(
            std::make_shared<SteamAppObject>(MakeApp(570, "Dota 2", SteamAppType::Game, c.state, c.cloud)));
        EXPECT_EQ(detail.IsInstalled(), c.state == 4);
        EXPECT_EQ(detail.InstallStatusText(), QString::fromLatin1(c.install));
        EXPECT_EQ(detail.CloudStatusText(), QString::fromLatin1(c.cloudText));
        EXPECT_EQ(detail.IsCloudArchive(), c.cloud > 0);
    }

    auto app = MakeApp(570, "Dota 2", SteamAppType::Game, 4, 1 << 20);
    app.CloudMaxnumFiles = 12;
    // Year-month-day with 24-hour hours, in local time; zero hides the row.
    app.LastUpdatedUnixSeconds = QDateTime(QDate(2024, 3, 5), QTime(17, 4, 9)).toSecsSinceEpoch();
    // The first item has no label and no arguments, which must come out as empty strings. It is
    // marked "windows" and is still expected in the list, so the rows are not cut down to the
    // running platform.
    app.LaunchItems = std::vector<SteamAppLaunchItem>{{std::nullopt, "game.exe", std::nullopt, std::nullopt, "windows"},
                                                      {"Tools", "tools.exe", "-dev", std::nullopt, std::nullopt}};
    // Rules as Steam's data holds them: the folder is worked out here, and a rule without a
    // pattern or with a root of no known place gets none.
    app.InstalledDir = "/games/dota";
    // The complete rule. Its root stands for the installed folder, so "/games/dota" and "saves"
    // join to "/games/dota/saves".
    SteamAppSaveFile save;
    save.Root = "gameinstall";
    save.Path = "saves";
    save.Pattern = "*.sav";
    SteamAppSaveFile patternless;
    patternless.Root = "gameinstall";
    patternless.Path = "cfg";
    // Has a pattern but an unknown root. Its folder text must stay empty, because "saves" alone
    // would be a path relative to wherever the program runs.
    SteamAppSaveFile elsewhere;
    elsewhere.Root = "SomewhereElse";
    elsewhere.Path = "saves";
    elsewhere.Pattern = "*";
    app.SaveFiles = std::vector<SteamAppSaveFile>{save, patternless, elsewhere};
    GameDetailPageViewModel detail(std::make_shared<SteamAppObject>(app));
    EXPECT_TRUE(detail.HasLastUpdated());
    EXPECT_EQ(detail.LastUpdatedText(), QStringLiteral("2024-03-05 17:04:09"));
    EXPECT_EQ(detail.CloudQuotaText(), GameAppListModel::FormatSize(1 << 20));
    EXPECT_EQ(detail.CloudMaxnumFiles(), 12);
    const QVariantList launch = detail.LaunchItems();
    // A fatal check, since the following lines index into the list and would read past its end if
    // rows were missing.
    ASSERT_EQ(launch.size(), 2);
    const auto unnamed = launch[0].toMap();
    EXPECT_EQ(unnamed[QStringLiteral("label")].toString(), QString());
    EXPECT_EQ(unnamed[QStringLiteral("executable")].toString(), QStringLiteral("game.exe"));
    EXPECT_EQ(unnamed[QStringLiteral("arguments")].toString(), QString());
    EXPECT_EQ(launch[1].toMap()[QStringLiteral("arguments")].toString(), QStringLiteral("-dev"));
    ASSERT_TRUE(detail.HasSaveFiles());
    const QVariantList rules = detail.SaveFiles();
    ASSERT_EQ(rules.size(), 3);
    const auto rule = rules.at(0).toMap();
    EXPECT_EQ(rule[QStringLiteral("root")].toString(), QStringLiteral("gameinstall"));
    EXPECT_EQ(rule[QStringLiteral("formatDirPath")].toString(), QStringLiteral("/games/dota/saves"));
    EXPECT_EQ(rule[QStringLiteral("pattern")].toString(), QStringLiteral("*.sav"));
    EXPECT_EQ(rules.at(1).toMap()[QStringLiteral("pattern")].toString(), QString()) << "a rule without a pattern";
    EXPECT_EQ(rules.at(1).toMap()[QStringLiteral("formatDirPath")].toString(), QString());
    EXPECT_EQ(rules.at(2).toMap()[QStringLiteral("formatDirPath")].toString(), QString()) << "never a relative folder";

    // The page's texts: the table's by key, the English text for a key it lacks.
    EXPECT_EQ(GameListTexts::Get(QStringLiteral("GameList_QuickActions"), QStringLiteral("x")),
              QStringLiteral("Quick actions"));
    EXPECT_EQ(GameListTexts::Get(QStringLiteral("GameList_NoSuchKey"), QStringLiteral("Fallback")),
              QStringLiteral("Fallback"));
}

TEST_F(GameListPage, TheSizeBadgeNamesTheDiskOnlyWhereItTellsSomething)
{
    // An app on the root file system shows its size alone ("/ 49 GB" reads as a fraction); one
    // on a file system of its own names its mount point; one without a folder names none.
    struct Case {
        const char* folder;
        const char* drive;
    };
    // None of the library folders needs to exist. The lookup climbs to a file system that does:
    // the first path ends at the root and names nothing, the second at the mount point /proc. The
    // second case therefore needs a system with /proc mounted.
    for (const Case& c :
         {Case{"/no/such/library/common/Dota 2", ""}, Case{"/proc/no/such/library", "/proc"}, Case{"", ""}}) {
        SCOPED_TRACE(c.folder);
        auto app = MakeApp(570, "Dota 2", SteamAppType::Game, 4);
        app.InstalledDir = c.folder;
        // 49 times 2 to the power of 30 bytes, shown as "49 GB", so the unit is counted in steps
        // of 1024. The LL suffix is needed because the value does not fit in a 32-bit int.
        app.SizeOnDisk = 49LL << 30;
        const auto object = std::make_shared<SteamAppObject>(app);
        GameAppListModel rows;
        rows.SetApps({object});
        EXPECT_EQ(rows.data(rows.index(0), GameAppListModel::InstalledDriveRole).toString(), QLatin1String(c.drive));
        EXPECT_EQ(rows.data(rows.index(0), GameAppListModel::SizeTextRole).toString(), QStringLiteral("49 GB"));
        GameDetailPageViewModel detail(object);
        EXPECT_EQ(detail.InstalledDrive(), QLatin1String(c.drive));
        EXPECT_EQ(detail.HasInstalledDrive(), *c.drive != 0);
    }
}

TEST_F(GameListPage, SteamActions)
{
    const auto dota = MakeApp(570, "Dota 2", SteamAppType::Game, 4);
    const auto notInstalled = MakeApp(440, "TF2");
    // The same call picks its link by the installed state: 570 is installed and is run, 440 is not
    // and gets the install link.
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
    // The same DLC call now gives a different message, which proves that the Steam check runs
    // before the type check.
    steamRunning = false;
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(MakeApp(1001, "DLC", SteamAppType::DLC)));
    EXPECT_EQ(LastToast(), QStringLiteral("Steam is not running"));
    SteamAppActions::ManageCloudArchive(dota);
    EXPECT_TRUE(children.empty());

    steamRunning = true;
    // Queues one "no" for the risk warning. The first call uses it up and starts nothing; the
    // second call goes through.
    answers = {false};
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(dota));
    EXPECT_TRUE(children.empty()) << "the risk warning was declined";
    LumoraTest::Await(SteamAppActions::UnlockAchievementAsync(dota));
    SteamAppActions::ManageCloudArchive(dota);
    // Each pair is the app id and the number of the window to open, 1 from the achievements call
    // and 2 from the cloud call. Comparing the whole list also shows that the refused and declined
    // calls started no process.
    EXPECT_EQ(children, (std::vector<std::pair<std::uint32_t, int>>{{570, 1}, {570, 2}}));
}

TEST_F(GameListPage, AFailedSectionPageShowsOneErrorToast)
{
    MainFrameFaults faults;
    // Neither the page name nor the technical reason passed here appears in the toast, which shows
    // one general text.
    faults.pageFailed(QStringLiteral("DownloadPage"), QStringLiteral("the page could not be created"));
    ASSERT_EQ(toasts.size(), 1U);
    EXPECT_EQ(toasts.front().first, ToastKind::Error);
    EXPECT_EQ(toasts.front().second, QStringLiteral("Something went wrong and this page can't be opened"));
}

TEST_F(GameListPage, ACacheReadOnlyInPartShowsItsNoticeUntilAWholeRead)
{
    GameListPageViewModel vm(nullptr, RunHere());
    QSignalSpy notices(&vm, &GameListPageViewModel::ReadFailureChanged);
    EXPECT_TRUE(vm.ReadFailureText().isEmpty());

    // The notice names the file, the apps read and the first damaged app, in the UI's language:
    // the reader's English message goes to the log only. A refresh asked for by the person says
    // so in the notice, with no "Library refreshed" beside it.
    cacheRead.Complete = false;
    cacheRead.File = "/home/u/.steam/steam/appcache/appinfo.vdf";
    cacheRead.FailedRecords = 2;
    cacheRead.FirstFailedApp = 47210;
    cacheRead.Error = "Steam appinfo record 47210: Invalid Steam appinfo length for 47210.";
    cache = {MakeApp(570, "Dota 2", SteamAppType::Game), MakeApp(440, "Team Fortress 2", SteamAppType::Game)};
    LumoraTest::Await(library->RefreshGamesListAsync(true));
    // The message after the check is evaluated just when the check fails, that is, when there is a
    // toast. front() is therefore not called on an empty list.
    EXPECT_TRUE(toasts.empty()) << toasts.front().second.toStdString();
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(vm.ReadFailureText(), QStringLiteral("Steam's app cache /home/u/.steam/steam/appcache/appinfo.vdf could "
                                                   "not be read completely: 2 applications were read, 2 damaged "
                                                   "entries were left out (the first of app 47210)."));
    // The apps read are listed all the same.
    EXPECT_EQ(Ids(vm.SteamApps()), (std::vector<std::uint32_t>{570, 440}));
    // One app and one damaged entry select the singular wording, which names the app directly
    // instead of "the first of".
    cacheRead.FailedRecords = 1;
    Load({MakeApp(570, "Dota 2", SteamAppType::Game)});
    EXPECT_EQ(vm.ReadFailureText(), QStringLiteral("Steam's app cache /home/u/.steam/steam/appcache/appinfo.vdf could "
                                                   "not be read completely: 1 application was read, 1 damaged entry "
                                                   "(of app 47210) was left out."));

    // A file cut short: what was read.
    cacheRead.FailedRecords = 0;
    cacheRead.FirstFailedApp = 0;
    cacheRead.Error = "Unable to read beyond the end of the stream.";
    Load({MakeApp(570, "Dota 2", SteamAppType::Game)});
    EXPECT_FALSE(vm.ReadFailureText().contains(QStringLiteral("beyond the end"))) << vm.ReadFailureText().toStdString();
    EXPECT_TRUE(vm.ReadFailureText().contains(QStringLiteral("could not be read to its end: 1 application was read.")));

    cacheRead = {};
    LumoraTest::Await(library->RefreshGamesListAsync(true));
    // One change for each new text: the first refresh, the two loads, and the whole read that
    // clears the notice.
    EXPECT_EQ(notices.count(), 4);
    EXPECT_TRUE(vm.ReadFailureText().isEmpty());
    EXPECT_EQ(LastToast(), QStringLiteral("Library refreshed"));
}

// "Library refreshed" belongs to the page it was asked on: a refresh that ends once the person
// has left the page says nothing over the page they went to.
TEST_F(GameListPage, ARefreshEndedAfterThePersonLeftThePageShowsNoToast)
{
    // Held by pointer because the last case destroys the view model while its refresh is still
    // waiting.
    auto vm = std::make_unique<GameListPageViewModel>(nullptr, RunHere());
    cache = {MakeApp(570, "Dota 2", SteamAppType::Game)};
    // Runs one refresh with a step in the middle. The open gate holds the cache read, moveOn acts
    // while the library is still loading, then the gate is finished and dropped so that later
    // reads do not wait. After moveOn the lambda touches the library but not the view model, which
    // may be gone.
    const auto refreshHeld = [&](auto moveOn) {
        readGate = std::make_shared<QPromise<void>>();
        readGate->start();
        vm->refresh();
        ASSERT_TRUE(library->IsLoadingGameList());
        moveOn();
        readGate->finish();
        readGate.reset();
        ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library->IsLoadingGameList(); }));
    };
    vm->setShown(true);
    // The control case: the person stays and the toast appears, so the silence in the next two
    // cases means something. An ASSERT inside the lambda leaves just the lambda, and the wrapper
    // is what makes the test stop as well.
    ASSERT_NO_FATAL_FAILURE(refreshHeld([] {}));
    EXPECT_EQ(LastToast(), QStringLiteral("Library refreshed"));
    toasts.clear();

    ASSERT_NO_FATAL_FAILURE(refreshHeld([&] { vm->setShown(false); })); // the page hidden or going
    EXPECT_TRUE(toasts.empty()) << toasts.front().second.toStdString();
    EXPECT_EQ(Ids(vm->SteamApps()), std::vector<std::uint32_t>{570}) << "the library is refreshed all the same";
    // Shown again before the last case, so that its silence comes from the ended view model and
    // not from a page that was already hidden.
    vm->setShown(true);
    ASSERT_NO_FATAL_FAILURE(refreshHeld([&] { vm.reset(); })); // the page and its view model gone
    EXPECT_TRUE(toasts.empty()) << toasts.front().second.toStdString();
}

TEST_F(GameListPage, ADamagedEditsStoreIsSaidOnThePage)
{
    GameListPageViewModel vm(nullptr, RunHere());
    Load({MakeApp(570, "Dota 2", SteamAppType::Game)});
    EXPECT_TRUE(vm.EditsStoreText().isEmpty());
    // Tells the fixture that the edits store was set aside under this path. The notice has to
    // quote the path, so that the person can find the file.
    editsSetAside = "/home/u/.local/share/Lumora/steam-app-edits.json.load.bak";
    // Met by a refresh the person asked for: the notice alone says it, no "Library refreshed".
    LumoraTest::Await(library->RefreshGamesListAsync(true));
    EXPECT_TRUE(vm.EditsStoreText().contains(QString::fromStdString(editsSetAside)))
        << vm.EditsStoreText().toStdString();
    EXPECT_TRUE(toasts.empty()) << toasts.front().second.toStdString();
    // A later refresh, nothing new met: it says so as usual, the notice stays.
    LumoraTest::Await(library->RefreshGamesListAsync(true));
    // The toast returns although the notice is still up: it is held back by a newly met problem,
    // not by a notice already on the page.
    EXPECT_EQ(LastToast(), QStringLiteral("Library refreshed"));
    EXPECT_FALSE(vm.EditsStoreText().isEmpty());
}
