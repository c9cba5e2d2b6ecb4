// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/game-acceleration/viewmodels/GameAcceleratorViewModels.h"

#include "plugins/accelerator/game-acceleration/testing/GameServiceTestSupport.h"

#include <QPromise>

namespace GameServiceTest {
namespace {

// Runs the my-games page and the library dialog against a service that answers from the JSON
// below, and checks the card list model on its own. A dialog test changes an input, ends the
// typing pause, lets the filter run end and only then reads cards and counts. Runs go to the real
// thread pool or to a runner that holds them until the test ends them, which fixes the order of
// arrival. The data holds six distinct games: 1 to 3 in the full list, and 3, 2, 4, 5, 6 in the
// hot list, where 3 comes twice.
const std::string Script = R"({"installed": true, "running": true, "speed": [],
    "all_games": {"data": {"gamelist": [{"game_id": 1, "game_name": "原神"}, {"game_id": 2, "game_name": "Apex Legends"},
                                         {"game_id": 3, "game_name": "中国象棋"}]}},
    "hot_games": {"data": {"gamelist": [{"game_id": 3, "game_name": "中国象棋"}, {"game_id": 2, "game_name": "Apex"},
                                         {"game_id": 3, "game_name": "dup"}, {"game_id": 4, "game_name": "Dota 2"},
                                         {"game_id": 5, "game_name": "CS2"}, {"game_id": 6, "game_name": "Six"}]}},
    "gameinfo": {"1": {"gameinfo": {"game_id": 1, "game_area": [{"area_id": 8, "area_name": "Asia"}]}}}})";

using Fixture = GameServiceTest::Fixture;
using Library = GameLibraryDialogViewModel;

// Ends a waiting search's pause and waits for the library's filter run on the thread pool.
void Filtered(Library& library)
{
    // The pause has to end first: while a typed search still waits, no run exists for it, so the
    // wait below could end at once on the old result.
    library.EndSearchPause();
    // A failed ASSERT leaves only this helper, not the test that called it; the helper returns
    // void because the macro requires that.
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
}

// Filter runs that end only when the test says so, each computed by the real filter.
struct ManualRuns {
    struct Run {
        // The request is kept whole, so a test can read what the dialog asked for and compute the
        // result later, even after the dialog is gone.
        Library::FilterRequest Request;
        // A copied token shares its stop state with the source, so a stop the dialog requests
        // later is visible here.
        std::stop_token Stop;
        // QPromise can't be copied; sharing it lets the runner keep its own handle after the
        // record went into the vector.
        std::shared_ptr<QPromise<Library::FilterResult>> Promise;
    };
    std::vector<Run> runs;

    // The returned function holds this object's address, so a ManualRuns is declared before the
    // dialog that uses it and is destroyed after it.
    Library::FilterRunner Runner()
    {
        return [this](Library::FilterRequest request, std::stop_token stop) {
            auto promise = std::make_shared<QPromise<Library::FilterResult>>();
            promise->start();
            runs.push_back({std::move(request), stop, promise});
            // The future goes back unfinished, so the dialog stays in its filtering state until
            // Finish is called for this run.
            return promise->future();
        };
    }

    // Ends the run with the given index, counted from 0 in the order the dialog started them; at()
    // throws for a run that was never started.
    void Finish(std::size_t index)
    {
        // The empty token never asks to stop, so a run the dialog has already given up still
        // yields a full result. That is how a late, outdated result is produced. It must be added
        // before finish(), after which a promise takes no more results.
        runs.at(index).Promise->addResult(Library::FilterItems(runs.at(index).Request, {}));
        runs.at(index).Promise->finish();
    }
};

QStringList Names(const Library& library)
{
    QStringList names;
    for (const auto* item : library.FilteredItems()) {
        names.append(item->Name());
    }
    return names;
}

TEST_F(Fixture, MyGamesTabFiltersSortsAndSummarises)
{
    auto& service = Start(Script);
    GameAcceleratorPageViewModel page(&service);
    EXPECT_TRUE(page.IsCompletelyEmpty());
    // The hot list reads 3, 2, 3, 4, 5, 6; without the repeated 3 its first four are 3, 2, 4, 5.
    ASSERT_EQ(page.QuickPickHotGames().size(), 4) << "the first four distinct hot games";
    EXPECT_EQ(page.QuickPickHotGames()[0].toMap().value(QStringLiteral("id")).toInt(), 3);

    page.quickAddHotGame(3);
    page.quickAddHotGame(4);
    auto* genshin = service.AddOrGetMyGame(Tessaly::Models::XunYouGame{1, "原神"}, nullptr, false);
    EXPECT_EQ(page.TotalGamesCount(), 3);
    EXPECT_EQ(page.SummaryText(), QStringLiteral("My Games · 3"));
    EXPECT_EQ(page.AllFilterLabel(), QStringLiteral("All (3)"));

    // The initials of zhong guo xiang qi, the pinyin of game 3's name; the other two games don't
    // match.
    page.SetSearchText(QStringLiteral("zgxq"));
    ASSERT_EQ(page.FilteredGameList().size(), 1);
    EXPECT_EQ(page.FilteredGameList()[0]->Id(), 3);
    EXPECT_EQ(page.SummaryText(), QStringLiteral("Found 1 of 3 for \"zgxq\""));
    page.SetSearchText(QStringLiteral("nothing"));
    EXPECT_TRUE(page.IsFilteredEmpty());
    page.clearFilter();
    EXPECT_EQ(page.FilteredGameList().size(), 3);

    page.SetSelectedFilterIndex(1);
    EXPECT_TRUE(page.FilteredGameList().isEmpty()) << "nothing accelerated yet";
    // The region is set beforehand, so the start awaited next needs no answer from a region
    // picker.
    genshin->SetSelectedArea(XunYouGameViewModel::Area{8, "Asia", nullptr});
    LumoraTest::Await(service.GameAccelerator(genshin));
    Settle();
    ASSERT_TRUE(genshin->IsAccelerated());
    EXPECT_EQ(page.RecentFilterLabel(), QStringLiteral("Recent (1)"));
    // The Recent filter is still chosen from above, so this also shows that the list refreshes
    // when a game is accelerated, without a new filter call.
    ASSERT_EQ(page.FilteredGameList().size(), 1);
    page.SetSelectedFilterIndex(0);
    EXPECT_EQ(page.FilteredGameList().front(), genshin) << "the accelerated game sorts first";
}

TEST_F(Fixture, LibraryAddAndAccelerateStartsTheChosenGame)
{
    auto& service = Start(Script);
    GameAcceleratorPageViewModel page(&service);
    page.openGameLibrary();
    auto* library = qobject_cast<GameLibraryDialogViewModel*>(page.GameLibrary());
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(library->CategoryIndex(), 0) << "no query: hot games";
    Filtered(*library);
    // Six hot entries give five cards, because game 3 is listed twice and shown once, under the
    // name of its first entry.
    ASSERT_EQ(library->FilteredItems().size(), 5);
    EXPECT_EQ(library->FilteredItems()[0]->Name(), QStringLiteral("中国象棋"));

    library->SetCategoryIndex(1);
    // Matches by pinyin: game 1's name reads yuan shen.
    library->SetSearchText(QStringLiteral("yuan"));
    Filtered(*library);
    ASSERT_EQ(library->FilteredItems().size(), 1);
    // Game 2 is not among the cards shown at this point; add works on ids of the catalogue, not on
    // the visible rows.
    library->add(2);
    library->SetSearchText(QString());
    Filtered(*library);
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 6 of 6 · 1 added"));
    library->SetHideAdded(true);
    Filtered(*library);
    EXPECT_EQ(library->FilteredItems().size(), 5) << "game 2 is hidden";
    // The total and the added count are taken before hide-added applies, so only the first number
    // drops, from 6 to 5.
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 5 of 6 · 1 added"));
    library->add(1);
    library->SetCategoryIndex(0);
    Filtered(*library);
    EXPECT_EQ(library->CountText(), QStringLiteral("Showing 4 of 5 · 1 added"))
        << "of the hot games only game 2 is added (game 1 is not hot)";
    library->SetCategoryIndex(1);
    library->SetHideAdded(false);
    Filtered(*library);
    EXPECT_TRUE(Toasted(QStringLiteral("Added to game list")));

    library->addAndAccelerate(1);
    // The choice is already made, so this call must not replace game 1 with game 3.
    library->addAndAccelerate(3);
    EXPECT_EQ(library->ChosenGame()->Id(), 1) << "the first choice closes the dialog";
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service.RegionPicker() != nullptr; }))
        << "a new game has no region yet";
    auto* picker = qobject_cast<GameInfoPageViewModel*>(service.RegionPicker());
    // Game 1's only region, area 8, which lists no servers; confirming must be possible without
    // choosing one.
    picker->SelectAreaAt(0);
    EXPECT_TRUE(picker->CanConfirm()) << "an area without servers";
    picker->complete(2);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return service.CurrentAcceleratorGame() != nullptr; }));
    EXPECT_EQ(page.GameLibrary(), nullptr);
    EXPECT_EQ(service.CurrentAcceleratorGame()->Id(), 1);
}

TEST_F(Fixture, LibraryTypingFiltersOnceAfterThePauseAndOnlyTheNewestRunIsShown)
{
    auto& service = Start(Script);
    ManualRuns manual;
    Library library(&service, QString(), 1, nullptr, manual.Runner());
    Settle();
    ASSERT_EQ(manual.runs.size(), 1U) << "the first run at once";
    manual.Finish(0);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
    EXPECT_EQ(library.FilteredItems().size(), 6);

    // Five keys within the pause: the search text shows at once, the filter runs once after.
    int searchChanges = 0;
    // Connected after the first result was shown, so only the five edits below are counted.
    QObject::connect(&library, &Library::searchChanged, [&] { ++searchChanges; });
    // Nothing in this loop runs the event loop, so the pause timer can't fire between keys however
    // slowly the test runs. The last text differs from the one before only by a space and still
    // counts as a change.
    for (const char* text : {"a", "ap", "ape", "apex", "apex "}) {
        library.SetSearchText(QString::fromLatin1(text));
        EXPECT_TRUE(library.HasSearchText());
        EXPECT_TRUE(library.IsSearchPending());
    }
    EXPECT_EQ(searchChanges, 5);
    EXPECT_EQ(manual.runs.size(), 1U) << "no run while typing";
    EXPECT_EQ(Library::SearchPause, std::chrono::milliseconds(120));
    library.EndSearchPause();
    ASSERT_EQ(manual.runs.size(), 2U);
    // The search is handed over as typed, with its trailing space.
    EXPECT_EQ(manual.runs[1].Request.Search, QStringLiteral("apex "));
    EXPECT_FALSE(library.IsSearchPending());

    // A switch filters at once and stops the run in progress; its late result is never shown,
    // in either order of arrival.
    int applied = 0;
    QObject::connect(&library, &Library::itemsChanged, [&] { ++applied; });
    library.SetHideAdded(true);
    ASSERT_EQ(manual.runs.size(), 3U);
    EXPECT_TRUE(manual.runs[1].Stop.stop_requested());
    EXPECT_FALSE(manual.runs[2].Stop.stop_requested());
    // The stopped run delivers first; IsFiltering must stay true until run 2, the newest, has
    // ended.
    manual.Finish(1);
    manual.Finish(2);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
    EXPECT_EQ(applied, 1) << "only the newest result";
    EXPECT_EQ(Names(library), QStringList{QStringLiteral("Apex Legends")});

    library.SetSearchText(QStringLiteral("zgxq"));
    library.EndSearchPause();
    library.SetCategoryIndex(0);
    // Run 3 is the search in all games, run 4 the same search in hot games after the switch.
    ASSERT_EQ(manual.runs.size(), 5U);
    manual.Finish(4);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
    EXPECT_EQ(Names(library), QStringList{QStringLiteral("中国象棋")}) << "the hot list's entry";
    // Now the older run ends last, when its successor is already on screen.
    manual.Finish(3);
    library.SetSearchText(QString());
    library.EndSearchPause();
    ASSERT_EQ(manual.runs.size(), 6U);
    manual.Finish(5);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !library.IsFiltering(); }));
    // Runs 2, 4 and 5 were shown, one notice each; runs 1 and 3 gave none.
    EXPECT_EQ(applied, 3) << "the older run that ended last was dropped";
    // Hide-added is still on, but no game has been added, so all five hot games remain.
    EXPECT_EQ(library.FilteredItems().size(), 5);
}

TEST_F(Fixture, LibraryCategoryIsClamped)
{
    auto& service = Start(Script);
    struct Case {
        int initial, later, expected;
    };
    // The first two cases pass an out-of-range value to the constructor; the last two start in
    // range and leave it at either end, as 2 becomes 1 and -1 becomes 0.
    for (const Case& c : {Case{-5, -5, 0}, Case{7, 7, 1}, Case{0, 2, 1}, Case{1, -1, 0}}) {
        ManualRuns manual;
        Library library(&service, QString(), c.initial, nullptr, manual.Runner());
        EXPECT_EQ(library.CategoryIndex(), std::clamp(c.initial, 0, 1)) << c.initial;
        library.SetCategoryIndex(c.later);
        EXPECT_EQ(library.CategoryIndex(), c.expected) << c.initial << " then " << c.later;
        // The constructor starts a run itself, so there is a newest request even where the second
        // value clamps to the category already chosen.
        EXPECT_EQ(manual.runs.back().Request.Category, c.expected);
    }
}

// The rows a list model's views see, kept only from its row signals: equal to the model's own
// list exactly when the signals told every change, and never a reset.
struct RowMirror {
    QList<GameLibraryItemViewModel*> rows;
    int resets = 0;
    // Counts signals, not rows: removing three neighbouring rows in one step is one change.
    int changes = 0;

    // Starts from the list's present rows and follows signals from there. The connections hold
    // this object's address, so the mirror must not be copied or moved, and the list must not
    // change after it is gone.
    explicit RowMirror(const GameLibraryItemList& list) : rows(list.Items())
    {
        const auto at = [&list](int row) { return list.Items().at(row); };
        QObject::connect(&list, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int first, int last) {
            // The last row is inclusive: rows 2 to 5 are four rows.
            rows.remove(first, last - first + 1);
            ++changes;
        });
        // The signal comes after the model's list has grown, so the new items can be read from it
        // at their final rows; going upwards keeps the later positions right.
        QObject::connect(&list, &QAbstractItemModel::rowsInserted, [this, at](const QModelIndex&, int first, int last) {
            for (int row = first; row <= last; ++row)
                rows.insert(row, at(row));
            ++changes;
        });
        // The list moves one row at a time.
        QObject::connect(&list, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
                             EXPECT_EQ(start, end);
                             // Qt gives the target as the row to insert before, counted before the
                             // move, while QList::move wants the final index. Moving row 0 before
                             // row 3 therefore ends at 2; moving row 3 before row 0 ends at 0.
                             rows.move(start, row > start ? row - 1 : row);
                             ++changes;
                         });
        QObject::connect(&list, &QAbstractItemModel::modelReset, [this] { ++resets; });
        // A layout change counts as a reset because it doesn't say which rows were added or
        // removed.
        QObject::connect(&list, &QAbstractItemModel::layoutChanged, [this] { ++resets; });
    }
};

TEST(GameLibraryItemList, ChangesOnlyTheRowsThatDiffer)
{
    QObject owner;
    QList<GameLibraryItemViewModel*> items;
    for (int id = 1; id <= 6; ++id)
        items.append(
            new GameLibraryItemViewModel({Tessaly::Models::XunYouGame{.Id = id}, std::nullopt}, false, &owner));
    // Builds a list from ids; ids start at 1, so id 4 is the item at index 3. The same id gives
    // the same object in every list, which lets Assign recognise it.
    const auto of = [&](std::initializer_list<int> ids) {
        QList<GameLibraryItemViewModel*> list;
        for (const int id : ids)
            list.append(items.at(id - 1));
        return list;
    };
    // Compared as ids: easier to read, and Qt's own comparison of two empty lists trips the
    // sanitizer.
    const auto ids = [](const QList<GameLibraryItemViewModel*>& list) {
        std::vector<int> out;
        for (const auto* item : list)
            out.push_back(item->Id());
        return out;
    };
    struct Case {
        const char* name;
        QList<GameLibraryItemViewModel*> from, to;
        int changes;
    };
    // The last number is the count of row signals. Narrowing 1 to 6 down to 2 and 5 removes three
    // ranges: 1, then 3 and 4, then 6. The reorder takes two moves: 4 to the front gives 4, 1, 2,
    // 3, then 2 before 1 gives 4, 2, 1, 3.
    const Case cases[] = {
        {"same list", of({1, 2, 3}), of({1, 2, 3}), 0},
        {"a search narrows", of({1, 2, 3, 4, 5, 6}), of({2, 5}), 3},
        {"the search is cleared", of({2, 5}), of({1, 2, 3, 4, 5, 6}), 3},
        {"one leaves (hide added)", of({1, 2, 3}), of({1, 3}), 1},
        {"another order (category)", of({1, 2, 3, 4}), of({4, 2, 1, 3}), 2},
        {"all new", of({1, 2}), of({5, 6}), 2},
        {"emptied", of({1, 2, 3}), {}, 1},
        {"from empty", {}, of({3, 1}), 1},
    };
    for (const Case& c : cases) {
        GameLibraryItemList list;
        list.Assign(c.from);
        // Attached after the first Assign, so filling the list is not counted.
        RowMirror mirror(list);
        list.Assign(c.to);
        EXPECT_EQ(ids(list.Items()), ids(c.to)) << c.name;
        EXPECT_EQ(ids(mirror.rows), ids(c.to)) << c.name << ": what the views were told";
        EXPECT_EQ(mirror.resets, 0) << c.name;
        EXPECT_EQ(mirror.changes, c.changes) << c.name;
        EXPECT_EQ(list.rowCount(), c.to.size()) << c.name;
    }
    GameLibraryItemList list;
    list.Assign(of({4}));
    EXPECT_EQ(list.data(list.index(0), GameLibraryItemList::ItemRole).value<QObject*>(), items.at(3));
    EXPECT_EQ(list.roleNames().value(GameLibraryItemList::ItemRole), QByteArrayLiteral("item"));
}

// Adding or removing a game changes its item at once, with one notice and no change to the list;
// the items are the same objects in every filter result, and hide-added only removes or puts back
// the one row.
TEST_F(Fixture, LibraryItemsStayAcrossFilterResultsAndFollowMyGamesAtOnce)
{
    auto& service = Start(Script);
    Library library(&service, QString(), 1);
    Filtered(library);
    // A copy, not a reference: FilteredItems returns the live list, which would change along with
    // what it is compared to.
    const QList<GameLibraryItemViewModel*> all = library.FilteredItems();
    ASSERT_EQ(all.size(), 6);
    for (auto* item : all)
        EXPECT_EQ(library.Item(item->Id()), item);
    auto& list = *qobject_cast<GameLibraryItemList*>(library.FilteredItemsModel());
    RowMirror mirror(list);

    auto* apex = library.Item(2);
    ASSERT_NE(apex, nullptr);
    EXPECT_TRUE(apex->IsHot());
    // The hot list calls this game Apex; the item carries the full list's name and is still marked
    // hot.
    EXPECT_EQ(apex->Name(), QStringLiteral("Apex Legends"));
    int notices = 0;
    QObject::connect(apex, &GameLibraryItemViewModel::isAddedChanged, [&] { ++notices; });
    const auto toasts = [&] { return toast_->shown.size(); };
    const auto before = toasts();
    library.add(2);
    EXPECT_TRUE(apex->IsAdded()) << "at once, before any filter result";
    EXPECT_FALSE(apex->IsNotAdded());
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(toasts(), before + 1);
    Filtered(library);
    EXPECT_EQ(library.FilteredItems(), all) << "the same items";
    // The result of the new run has the same ids in the same order, so assigning it must send no
    // row signal.
    EXPECT_EQ(mirror.changes + mirror.resets, 0) << "no row changed";
    EXPECT_EQ(library.CountText(), QStringLiteral("Showing 6 of 6 · 1 added"));
    library.add(2);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(toasts(), before + 1) << "no second toast";

    library.SetSearchText(QStringLiteral("yuan"));
    Filtered(library);
    EXPECT_EQ(library.FilteredItems(), QList<GameLibraryItemViewModel*>{library.Item(1)});
    library.SetSearchText(QString());
    Filtered(library);
    EXPECT_EQ(library.FilteredItems(), all) << "the same objects after a search";

    library.SetHideAdded(true);
    Filtered(library);
    auto withoutApex = all;
    withoutApex.removeOne(apex);
    EXPECT_EQ(library.FilteredItems(), withoutApex);
    EXPECT_EQ(mirror.rows, withoutApex);
    EXPECT_EQ(mirror.resets, 0);

    // Removed on the my-games tab while the dialog is open: the card turns back and returns.
    LumoraTest::Await(service.DeleteMyGameAsync(service.FindGame(2)));
    EXPECT_FALSE(apex->IsAdded());
    EXPECT_EQ(notices, 2);
    Filtered(library);
    // Hide-added is still on, but nothing is added any more, so game 2 passes again and returns to
    // its old place.
    EXPECT_EQ(library.FilteredItems(), all);
    EXPECT_EQ(mirror.rows, all);
    EXPECT_EQ(mirror.resets, 0);
    EXPECT_EQ(library.CountText(), QStringLiteral("Showing 6 of 6 · 0 added"));
}

// A filter run reads only the plain values it was handed: one that ends after its dialog is gone
// still computes its result.
TEST_F(Fixture, LibraryFilterRunsOutliveTheirDialog)
{
    auto& service = Start(Script);
    ManualRuns manual;
    {
        Library library(&service, QStringLiteral("apex"), 1, nullptr, manual.Runner());
        // A query given at construction is filtered at once, without the typing pause.
        ASSERT_EQ(manual.runs.size(), 1U);
    }
    EXPECT_TRUE(manual.runs[0].Stop.stop_requested());
    // The request shares ownership of the catalogue, the added ids and the pinyin cache, so they
    // outlive the dialog destroyed above.
    EXPECT_EQ(Library::FilterItems(manual.runs[0].Request, {}).Ids, std::vector<int>{2});
}

} // namespace
} // namespace GameServiceTest
