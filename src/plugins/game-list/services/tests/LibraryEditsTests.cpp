// SPDX-License-Identifier: GPL-3.0-or-later
// The library cache over a fake Steam tree, an edit of name and launch options through apply,
// Steam's own rewrite of its cache, export, undo and import; and the apply step's Steam handling.
#include "FakeSteamTree.h"

#include "AwaitTask.h"

#include "plugins/game-list/services/AppEditTransfer.h"
#include "plugins/game-list/services/GameLibraryService.h"

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Plugins::GameList;
using GameListTest::CacheApp;
using Veyra::SteamClient::SteamAppEdit;
using Veyra::SteamClient::SteamAppType;
using Veyra::SteamClient::SteamLaunchEdit;

namespace {

// The tests edit app 10, the only one with a launch item; the other two add further types and stay
// unedited. Writing this same list again stands for Steam's rewrite, as it holds no edits.
const std::vector<CacheApp> kCache{
    {10, "Alpha", "Game", {{"alpha.sh", ""}}},
    {20, "Workbench", "Tool", {}},
    {30, "Alpha Soundtrack", "DLC", {}},
};

// Changes both the name and the launch list. The "-vulkan" argument is not in the cache, where the
// arguments of app 10 are empty, so finding it later shows that the edit was used.
SteamAppEdit NameAndLaunchEdit()
{
    SteamAppEdit edit;
    edit.Name = "Alpha Remastered";
    edit.LaunchItems = std::make_shared<const std::vector<SteamLaunchEdit>>(std::vector<SteamLaunchEdit>{
        {"Play", "alpha.sh", "-vulkan", std::nullopt, "linux"},
    });
    return edit;
}

// Asks the Steam service and not the library, so it tells what the cache holds even while the
// library shows an edit over it. An unknown id gives an empty name.
std::string CachedName(Veyra::SteamClient::SteamServiceImpl& steam, std::uint32_t id)
{
    for (const auto& app : LumoraTest::Await(steam.GetAppInfos(true)).Apps)
        if (app.AppId == id)
            return app.Name;
    return {};
}

} // namespace

TEST(LibraryEdits, EditIsAppliedSurvivesASteamRewriteAndTravelsThroughABackup)
{
    GameListTest::FakeSteamTree tree;
    tree.WriteCache(kCache);
    Veyra::SteamClient::SteamServiceImpl steam(tree.Settings());
    GameLibraryService library(GameLibraryService::DependenciesFor(steam));
    LumoraTest::Await(library.RefreshGamesListAsync(false));

    ASSERT_EQ(library.Count(), 3u);
    EXPECT_EQ(library.Find(10)->App().Name, "Alpha");
    EXPECT_EQ(library.Find(10)->App().Type, SteamAppType::Game);
    EXPECT_EQ(library.Find(20)->App().Type, SteamAppType::Tool);
    EXPECT_EQ(library.Find(30)->App().Type, SteamAppType::DLC);

    // Saving changes what the library shows at once. Putting the edit into Steam's cache is a
    // separate step, done by the applier below.
    LumoraTest::Await(library.SaveGameAppEditAsync(library.Find(10), NameAndLaunchEdit()));
    EXPECT_TRUE(library.Find(10)->IsEdited());
    EXPECT_EQ(library.Find(10)->App().Name, "Alpha Remastered");
    EXPECT_EQ(library.EditedApps().size(), 1u);

    AppEditApplier::Dependencies deps;
    // Steam counts as ended, so the callbacks for asking, ending and starting it can stay unset,
    // and the outcome is Applied and not AppliedAndRestarted.
    deps.IsSteamRunning = [] { return false; };
    deps.SaveToSteam = [&steam] { return steam.SaveAppInfosToSteam(); };
    AppEditApplier applier(deps);
    const auto applied = LumoraTest::Await(applier.ApplyAsync(1));
    EXPECT_EQ(applied.Kind, AppEditApplier::Outcome::Applied) << applied.Message.toStdString();
    EXPECT_EQ(CachedName(steam, 10), "Alpha Remastered");

    // Steam writes its cache again, without the edit: the library still shows it, and applying
    // once more puts it back.
    tree.WriteCache(kCache);
    EXPECT_EQ(CachedName(steam, 10), "Alpha");
    LumoraTest::Await(library.RefreshGamesListAsync(false));
    const auto app = library.Find(10);
    EXPECT_TRUE(app->IsEdited());
    EXPECT_EQ(app->App().Name, "Alpha Remastered");
    ASSERT_TRUE(app->App().LaunchItems);
    ASSERT_EQ(app->App().LaunchItems->size(), 1u);
    // Compared as an optional, so that a missing value and an empty text would both fail.
    EXPECT_EQ((*app->App().LaunchItems)[0].Arguments, std::optional<std::string>("-vulkan"));
    EXPECT_TRUE(LumoraTest::Await(applier.ApplyAsync(1)).Succeeded());
    EXPECT_EQ(CachedName(steam, 10), "Alpha Remastered");

    // Export, undo, import.
    const QString backup = QString::fromStdString((tree.Root() / "edits.stmbak").string());
    // The export has to come before the undo, which leaves the library with no edits to write.
    AppEditBackup::Export(backup, library.EditsOfLibrary());
    // Saving an empty edit is the undo. The cache still says "Alpha Remastered" from the last
    // apply, yet the library shows "Alpha" again without waiting for another one.
    LumoraTest::Await(library.SaveGameAppEditAsync(library.Find(10), SteamAppEdit{}));
    EXPECT_FALSE(library.Find(10)->IsEdited());
    EXPECT_EQ(library.Find(10)->App().Name, "Alpha");
    EXPECT_TRUE(library.EditsOfLibrary().empty());

    const auto imported = AppEditBackup::Read(backup);
    // The plan only sorts the edits and saves nothing. The undo left no local edits, so there is
    // nothing to overwrite.
    const auto plan = AppEditBackup::Plan(
        imported, [&](std::uint32_t id) { return library.Find(id) != nullptr; }, library.EditsOfLibrary());
    ASSERT_EQ(plan.ToImport.size(), 1u);
    EXPECT_TRUE(plan.Overwrites.empty());
    // Imported edits take the same path as one made by hand, one save for each app.
    for (const auto& [id, edit] : plan.ToImport)
        LumoraTest::Await(library.SaveGameAppEditAsync(library.Find(id), edit));
    EXPECT_TRUE(library.Find(10)->IsEdited());
    EXPECT_EQ(library.Find(10)->App().Name, "Alpha Remastered");
}

TEST(LibraryEdits, ImportPlanSkipsEmptyAndForeignEditsAndNamesOverwrites)
{
    SteamAppEdit named;
    named.Name = "X";
    // One app for each case, with ids below 10 in the library: 1 is new, 2 has an empty edit, 3 is
    // edited locally as well and 99 is not in the library. Apps 1 and 3 are imported, which makes
    // two, and 3 is also named as an overwrite.
    const Veyra::SteamClient::SteamAppEdits imported{{1, named}, {2, SteamAppEdit{}}, {3, named}, {99, named}};
    const Veyra::SteamClient::SteamAppEdits local{{3, named}};
    const auto plan = AppEditBackup::Plan(
        imported, [](std::uint32_t id) { return id < 10; }, local);
    EXPECT_EQ(plan.ToImport.size(), 2u);
    EXPECT_EQ(plan.Overwrites, (std::set<std::uint32_t>{3}));
    EXPECT_EQ(plan.EmptySkipped, 1);
    EXPECT_EQ(plan.NotInLibrary, 1);

    GameListTest::FakeSteamTree tree;
    const std::string damaged = (tree.Root() / "damaged.stmbak").string();
    // JSON that breaks off in the middle must throw and not pass as a backup without edits.
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(damaged, "{\"not\": ").Ok());
    EXPECT_ANY_THROW(AppEditBackup::Read(QString::fromStdString(damaged)));
    EXPECT_ANY_THROW(AppEditBackup::Read(QString::fromStdString(tree.Root().string()))); // a folder
    // Each part of the time is padded with zeros, so 7:05:09 becomes 070509 and names sort by
    // date.
    EXPECT_EQ(AppEditBackup::SuggestedFileName(QDateTime(QDate(2026, 12, 28), QTime(7, 5, 9))),
              QStringLiteral("steam-edited-apps-20261228070509.stmbak"));
}

TEST(LibraryEdits, ApplyingWhileSteamRunsAsksEndsWritesAndStartsSteam)
{
    // The first three members are what the fake callbacks answer; the last three are what the
    // applier must make of it.
    struct Run {
        bool confirm;
        bool ends;
        bool writes;
        AppEditApplier::Outcome outcome;
        int writesSeen;
        int startsSeen;
    };
    // A refused question or a Steam that does not end stops before the write, so nothing is
    // written or started. After a failed write Steam is started all the same, because it had been
    // ended for it.
    const Run runs[] = {
        {true, true, true, AppEditApplier::Outcome::AppliedAndRestarted, 1, 1},
        {false, true, true, AppEditApplier::Outcome::Cancelled, 0, 0},
        {true, false, true, AppEditApplier::Outcome::SteamStillRunning, 0, 0},
        {true, true, false, AppEditApplier::Outcome::WriteFailed, 1, 1},
    };
    for (const Run& run : runs) {
        bool running = true;
        int writes = 0;
        int starts = 0;
        QStringList questions;
        AppEditApplier::Dependencies deps;
        deps.IsSteamRunning = [&] { return running; };
        // A coroutine lambda reaches its captures through the closure, so the callbacks and these
        // locals must live until Await returns.
        deps.Confirm = [&](QString text) -> QCoro::Task<bool> {
            questions.append(text);
            co_return run.confirm;
        };
        // Also changes what IsSteamRunning answers from now on, so a second look by the applier
        // agrees with the result given here.
        deps.EndSteam = [&]() -> QCoro::Task<bool> {
            running = !run.ends;
            co_return run.ends;
        };
        deps.SaveToSteam = [&] {
            ++writes;
            return run.writes;
        };
        deps.StartSteam = [&] { ++starts; };
        AppEditApplier applier(deps);
        const auto result = LumoraTest::Await(applier.ApplyAsync(2));
        EXPECT_EQ(result.Kind, run.outcome);
        EXPECT_EQ(writes, run.writesSeen);
        EXPECT_EQ(starts, run.startsSeen);
        // Exactly one question in every row, whatever happens after it.
        EXPECT_EQ(questions.size(), 1);
        // The message is empty when the user cancelled and in no other row.
        EXPECT_EQ(result.Kind == AppEditApplier::Outcome::Cancelled, result.Message.isEmpty());
    }
    // With zero edits no callback is needed, so empty dependencies are enough.
    AppEditApplier nothing({});
    EXPECT_EQ(LumoraTest::Await(nothing.ApplyAsync(0)).Kind, AppEditApplier::Outcome::NothingToApply);
}

TEST(LibraryEdits, InstalledAppsTakeFolderSizeAndLastUpdateFromTheirManifests)
{
    GameListTest::FakeSteamTree tree;
    tree.WriteCache(kCache);
    const std::string steamapps = tree.SteamDir() + "/steamapps";
    // The folder "Alpha Game" differs from the app's name "Alpha" on purpose of the check below:
    // the path has to come from "installdir", which holds just the folder name, and is completed
    // with steamapps/common.
    ASSERT_TRUE(Veyra::Common::ReplaceFileAtomically(steamapps + "/appmanifest_10.acf",
                                                     "\"AppState\"\n{\n\t\"appid\"\t\t\"10\"\n\t\"name\"\t\t\"Alpha\"\n"
                                                     "\t\"StateFlags\"\t\t\"4\"\n\t\"installdir\"\t\t\"Alpha Game\"\n"
                                                     "\t\"SizeOnDisk\"\t\t\"734003200\"\n"
                                                     "\t\"LastUpdated\"\t\t\"1767225600\"\n}\n")
                    .Ok());
    Veyra::SteamClient::SteamServiceImpl steam(tree.Settings());
    GameLibraryService library(GameLibraryService::DependenciesFor(steam));
    LumoraTest::Await(library.RefreshGamesListAsync(false));

    const auto installed = library.Find(10);
    ASSERT_TRUE(installed);
    EXPECT_TRUE(installed->App().IsInstalled());
    EXPECT_EQ(installed->App().SizeOnDisk, 734003200);
    EXPECT_EQ(installed->App().LastUpdatedUnixSeconds, 1767225600);
    EXPECT_EQ(installed->App().InstalledDir, steamapps + "/common/Alpha Game");
    // Apps without a manifest keep nothing of one.
    EXPECT_EQ(library.Find(20)->App().SizeOnDisk, 0);
    EXPECT_TRUE(library.Find(20)->App().InstalledDir.empty());
}
