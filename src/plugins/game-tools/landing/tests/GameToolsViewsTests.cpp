// SPDX-License-Identifier: GPL-3.0-or-later
// The landing page, the CPU scheduling page and the game cache cleaner page built from their compiled modules with
// real view models: what each shows follows the view model's state, and the CPU page's process
// dialog opens once, fills from the view model's list and leaves nothing behind when it closes.
#include "plugins/game-tools/cpu-tool/page/CpuSchedulingPageViewModel.h"
#include "plugins/game-tools/cpu-tool/page/ProcessIcons.h"
#include "plugins/game-tools/shader-cache/page/ShaderCachePageViewModel.h"
#include "ui-kit/controls/ThemeVariant.h"

#include "AwaitTask.h"
#include "ProgramTexts.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "QuickTestSupport.h"
#include "WordBreaks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace Veyra::Zentrix::UI::ViewModels {
namespace {

using LumoraTest::WaitUntil;

// A page in a window of its own.
class PageHost
{
public:
    // Loads the page, gives it the view model as an initial property and shows it in the window.
    // On failure the constructor returns early and Root stays null, with the reason in Failure, so
    // a test must check Root before it calls Named. The view model is borrowed and must outlive
    // the host.
    PageHost(const char* source, QObject* viewModel, int width = 1100, int height = 900, const char* theme = "light")
    {
        engine_.addImportPath(QStringLiteral("qrc:/"));
        Veyra::Zentrix::Client::SetThemeVariant(engine_,
                                                Veyra::Zentrix::Client::ThemeVariantNamed(QString::fromLatin1(theme)));
        QQmlComponent component(&engine_, QUrl(QString::fromLatin1(source)));
        if (!component.isReady()) {
            // The component did not compile or load; nothing has been created and the window is
            // never shown.
            failure_ = component.errorString();
            return;
        }
        // A page without a view model (the landing page) is made as it is.
        object_.reset(viewModel ? component.createWithInitialProperties(
                                      {{QStringLiteral("viewModel"), QVariant::fromValue(viewModel)}})
                                : component.create());
        // Taken again after creation, because a component that is ready can still fail while its
        // object is made. On success the text is empty.
        failure_ = component.errorString();
        root_ = qobject_cast<QQuickItem*>(object_.get());
        if (!root_)
            return;
        window_.resize(width, height);
        // This sets the visual parent only; object_ remains the owner of the page.
        root_->setParentItem(window_.contentItem());
        // The size is given once and not bound, so resizing the window later would not resize the
        // page.
        root_->setSize(QSizeF(width, height));
        window_.show();
    }
    ~PageHost()
    {
        // The page goes first, while its window still holds it.
        object_.reset();
    }
    QQuickItem* Root() const { return root_; }
    const QString& Failure() const { return failure_; }
    QQuickWindow& Window() { return window_; }
    // Looks for an object of type T by its object name, first below the page and then below the
    // window's content item. The result is null when neither holds one, and Root must not be null.
    template <typename T = QQuickItem>
    T* Named(const char* name) const
    {
        if (T* direct = root_->findChild<T*>(QString::fromLatin1(name)))
            return direct;
        // Popups (the process dialog) live in the window's overlay.
        return window_.contentItem()->findChild<T*>(QString::fromLatin1(name));
    }

private:
    // Members are destroyed in reverse order, so the engine outlives both the window and whatever
    // was created from it.
    QQmlEngine engine_;
    QQuickWindow window_;
    std::unique_ptr<QObject> object_;
    // Points into object_ and owns nothing; null when the page could not be made or is no
    // QQuickItem.
    QQuickItem* root_ = nullptr;
    QString failure_;
};

// How far the text of a button on the window stands out from the button's fill: the fill just
// inside its corner against the colour of its text that stands out most.
double TextContrastOnFill(QQuickWindow& window, QQuickItem* button)
{
    // Only the last of the three grabs is measured; the earlier ones make the window render before
    // it.
    QImage image;
    for (int i = 0; i < 3; ++i)
        image = window.grabWindow();
    const QRectF box = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
    // The grabbed picture is in device pixels and the items are in window units. A picture 2200
    // wide of a window 1100 wide gives 2, and points are multiplied by it.
    const qreal scale = image.width() / qreal(window.width());
    const QColor fill = image.pixelColor(QPointF(box.left() + 3, box.top() + 3).toPoint() * scale);
    // 1 is the ratio of two equal colours, so a button with no visible text ends with 1.
    double best = 1;
    // Only the middle half of the height is read, and the sides are left out by 4, so that the
    // border is not taken for text. A button 32 high is read from 8 to 24 below its top.
    for (int y = int(box.top() + box.height() / 4); y < int(box.bottom() - box.height() / 4); ++y)
        for (int x = int(box.left() + 4); x < int(box.right() - 4); ++x)
            best = std::max(best, LumoraTest::ContrastRatio(fill, image.pixelColor(QPoint(x, y) * scale)));
    return best;
}

// Builds CPU page view models over made-up processes, so no test depends on what runs on the
// machine. Make hands over topology_, so a test that wants cores fills it before the call, and it
// creates rules_, so Rules() may be used only after it. Earlier() can be changed at any time.
class CpuPageView : public ::testing::Test
{
protected:
    // The page's view model over two processes, and `more` after them (and `Earlier()` more
    // listed before them by name).
    std::unique_ptr<CpuSchedulingPageViewModel> Make(int more = 0)
    {
        CpuSchedulingPageViewModel::Environment environment;
        // The count of extra processes is fixed here, but the earlier ones are read through a
        // shared pointer at each listing. A test can thus start processes while a dialog is open.
        environment.ListProcesses = [more, earlier = earlier_] {
            std::vector<GameProcess> processes{
                {20, QStringLiteral("game"), QStringLiteral("/games/game"), QStringLiteral("/games/game")},
                {30, QStringLiteral("tool"), QString(), QStringLiteral("/x/tool")},
            };
            // The number is padded to two digits, worker-00, worker-01 and so on, so that sorting
            // by name and by number agree. The pids begin at 100, apart from 20 and 30 above and
            // from the 200s below.
            for (int i = 0; i < more; ++i) {
                const QString name = QStringLiteral("worker-%1").arg(i, 2, 10, QLatin1Char('0'));
                processes.push_back({100 + i, name, QStringLiteral("/x/") + name, QStringLiteral("/x/") + name});
            }
            // Names that begin with aaa sort before game.
            for (int i = 0; i < *earlier; ++i) {
                const QString name = QStringLiteral("aaa-%1").arg(i);
                processes.push_back({200 + i, name, QStringLiteral("/x/") + name, QStringLiteral("/x/") + name});
            }
            return processes;
        };
        // The creation time depends on the pid alone, so a process reads the same at every sample
        // and differs from the others.
        environment.ReadProcess = [](std::int64_t pid) {
            CpuProcessState state;
            state.CreationTime = pid;
            state.Priority = Services::GameTools::PriorityClass::Normal;
            return state;
        };
        // The rules get a clock that stands still and an empty process list, so saved rules find
        // no process to act on.
        Services::GameTools::CpuSchedulingRules::Environment watcher;
        watcher.Now = [] { return std::int64_t{1}; };
        watcher.ListProcesses = [] { return std::vector<GameProcess>{}; };
        // The rules file lies in the fixture's temporary folder. The pointer is kept so that a
        // test can save rules into the same object that the page shows.
        rules_ = std::make_shared<CpuSchedulingRules>(dir_.path(), watcher);
        environment.Rules = rules_;
        environment.TopologyBuffer = topology_;
        // The name itself serves as the icon, which makes the icon's URL predictable: the process
        // game must end up as the image id game.
        environment.IconFor = [](const QString& name, const QString&) { return name; };
        // The game takes far more memory than the rest: its value is the widest.
        environment.ReadWorkingSet = [](std::int64_t pid) -> std::int64_t {
            // Shifting by 20 turns mebibytes into bytes: 2 GiB for the game with pid 20, and 7 MiB
            // for the others.
            return pid == 20 ? std::int64_t{2048} << 20 : std::int64_t{7} << 20;
        };
        return std::make_unique<CpuSchedulingPageViewModel>(std::move(environment));
    }
    CpuSchedulingRules& Rules() { return *rules_; }
    int& Earlier() { return *earlier_; }
    std::shared_ptr<int> earlier_ = std::make_shared<int>(0);
    // Declared before rules_, so the folder is removed only after the fixture has let go of the
    // rules that are stored in it.
    QTemporaryDir dir_;
    std::string topology_;
    std::shared_ptr<CpuSchedulingRules> rules_;
};

// Walks the dialog through a whole life: opened, filtered to nothing, filled again, accepted,
// opened a second time and cancelled. The steps build on one another, as the second opening relies
// on the process chosen in the first.
TEST_F(CpuPageView, TheProcessDialogOpensOnceFillsAndLeavesNothingBehind)
{
    // Declared before the host, so that the page is gone before the view model it reads from.
    auto viewModel = Make();
    PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get());
    ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
    ASSERT_TRUE(WaitUntil([&] { return viewModel->RowTable().size() == 2; }, 30000)) << "the page starts sampling";
    auto* choose = page.Named("ChooseProcessButton");
    ASSERT_NE(choose, nullptr);
    EXPECT_TRUE(choose->property("highlighted").toBool()) << "the accent while no process is chosen";
    EXPECT_FALSE(page.Named("ProcessEditor")->isEnabled());
    auto* priority = page.Named("priority");
    ASSERT_NE(priority, nullptr);
    EXPECT_EQ(priority->property("displayText").toString(), QStringLiteral("—"))
        << "the priority box is not blank while no process is chosen";

    QMetaObject::invokeMethod(page.Root(), "chooseProcess");
    ASSERT_TRUE(viewModel->ProcessListActive());
    // The page keeps its open dialog in this property. It becomes null again when the dialog has
    // closed, which is how the tests wait for the end.
    QObject* dialog = page.Root()->property("openPicker").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(page.Root(), "chooseProcess");
    EXPECT_EQ(page.Root()->property("openPicker").value<QObject*>(), dialog) << "a second click opens nothing";
    auto* list = dialog->findChild<QQuickItem*>(QStringLiteral("ProcessList"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return list->property("count").toInt() == 2; }, 30000));
    auto* accept = dialog->findChild<QQuickItem*>(QStringLiteral("chooseProcess"));
    ASSERT_NE(accept, nullptr);
    EXPECT_FALSE(accept->isEnabled()) << "no row chosen yet";
    // The footer's buttons stand apart, once the dialog's footer has settled.
    auto* cancel = dialog->findChild<QQuickItem*>(QStringLiteral("cancelProcess"));
    ASSERT_NE(cancel, nullptr);
    // Gives the free space between the buttons whichever of them stands on the left. With accept
    // at 10-110 and cancel at 118-200 the differences are 8 and -190, so the gap is 8. Overlapping
    // buttons give a negative number.
    const auto gap = [&] {
        const QRectF a = accept->mapRectToScene(QRectF(0, 0, accept->width(), accept->height()));
        const QRectF b = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
        return std::max(b.left() - a.right(), a.left() - b.right());
    };
    // The result is not checked here; if the footer never settles, the next line fails and prints
    // the gap.
    WaitUntil([&] { return gap() >= 0; }, 30000);
    EXPECT_GE(gap(), 8.0);

    // Nothing matches: the list is empty and says so.
    viewModel->SetSearch(QStringLiteral("nothing like it"));
    // Read without waiting: the filter must reach the list within the call to SetSearch.
    EXPECT_EQ(list->property("count").toInt(), 0);
    EXPECT_TRUE(dialog->findChild<QQuickItem*>(QStringLiteral("noProcesses"))->isVisible());
    viewModel->SetSearch(QString());
    ASSERT_EQ(list->property("count").toInt(), 2);
    // Rows that come (back) choose nothing by themselves.
    EXPECT_EQ(list->property("currentIndex").toInt(), -1);
    EXPECT_FALSE(accept->isEnabled());

    // Row 0 is the game, the process with pid 20.
    list->setProperty("currentIndex", 0);
    EXPECT_TRUE(accept->isEnabled());
    QMetaObject::invokeMethod(dialog, "accept");
    // Closing takes time, so the checks on the page's state come after the dialog is gone.
    ASSERT_TRUE(WaitUntil([&] { return !page.Root()->property("openPicker").value<QObject*>(); }, 30000));
    EXPECT_TRUE(viewModel->HasProcess());
    EXPECT_EQ(viewModel->ProcessName(), QStringLiteral("game"));
    // This is the priority that the fixture's ReadProcess reports, now shown in place of the dash.
    EXPECT_EQ(priority->property("displayText").toString(), QStringLiteral("Normal"));
    EXPECT_FALSE(viewModel->ProcessListActive());
    EXPECT_TRUE(viewModel->HasNoProcesses()) << "the dialog's list is emptied";
    EXPECT_FALSE(choose->property("highlighted").toBool());
    EXPECT_TRUE(page.Named("ProcessEditor")->isEnabled());
    EXPECT_TRUE(page.Named("MatchFullPath")->isEnabled()) << "the game has a path";

    // Opened again, the chosen process is preselected; a cancelled dialog keeps it.
    QMetaObject::invokeMethod(page.Root(), "chooseProcess");
    // The dialog is a new one, so the pointers to it and to its list are fetched again; the old
    // ones belong to the dialog that was closed.
    dialog = page.Root()->property("openPicker").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    list = dialog->findChild<QQuickItem*>(QStringLiteral("ProcessList"));
    EXPECT_TRUE(WaitUntil([&] { return list->property("currentIndex").toInt() == 0; }, 30000));
    EXPECT_TRUE(dialog->findChild<QQuickItem*>(QStringLiteral("chooseProcess"))->isEnabled());
    QMetaObject::invokeMethod(dialog, "reject");
    ASSERT_TRUE(WaitUntil([&] { return !page.Root()->property("openPicker").value<QObject*>(); }, 30000));
    // The cancelled dialog must neither clear nor replace the choice, and it stops the process
    // list as an accepted one does.
    EXPECT_EQ(viewModel->ProcessName(), QStringLiteral("game"));
    EXPECT_FALSE(viewModel->ProcessListActive());
}

// The dialog's CPU and memory columns start at one place in every row, whatever the values.
TEST_F(CpuPageView, TheDialogsValueColumnsLineUpWhateverTheirValues)
{
    // Three more processes make five rows, of which only the game has a wide memory value. A
    // column sized by its own row's text would start elsewhere in that row.
    auto viewModel = Make(3);
    PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get());
    ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
    QMetaObject::invokeMethod(page.Root(), "chooseProcess");
    QObject* dialog = page.Root()->property("openPicker").value<QObject*>();
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QQuickItem*>(QStringLiteral("ProcessList"));
    ASSERT_NE(list, nullptr);
    // Collects the distinct left edges, rounded to whole pixels, of the visible items with this
    // name. One entry means the column lines up; none means nothing is shown yet, which the wait
    // below does not accept either.
    const auto lefts = [&](const char* name) {
        std::set<int> found;
        for (QQuickItem* item : LumoraTest::ItemsNamed(list, QString::fromLatin1(name)))
            if (item->isVisible() && item->width() > 0)
                found.insert(qRound(item->mapToScene(QPointF()).x()));
        return found;
    };
    ASSERT_TRUE(
        WaitUntil([&] { return LumoraTest::ItemsNamed(list, QStringLiteral("processMemory")).size() == 5; }, 30000));
    ASSERT_TRUE(WaitUntil([&] { return viewModel->RowTable().size() == 5; }, 30000));
    // Both columns are tested in one condition, so they must line up at the same moment and not
    // one after the other.
    EXPECT_TRUE(WaitUntil([&] { return lefts("processCpu").size() == 1 && lefts("processMemory").size() == 1; }, 5000))
        << "CPU at " << testing::PrintToString(lefts("processCpu")) << ", memory at "
        << testing::PrintToString(lefts("processMemory"));
}

// Checks the scroll position as well as the selection: the chosen row must lie at the top edge of
// the list when the dialog opens again. The second half adds rows above the chosen one while the
// dialog is open.
TEST_F(CpuPageView, TheChosenProcessHeadsTheDialogsListWholeWhenItOpensAgain)
{
    auto viewModel = Make(20);
    PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get());
    ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
    // Opens the dialog and returns its list, or null when no dialog came. A list from an earlier
    // opening must not be used after that dialog closes.
    const auto open = [&]() -> QQuickItem* {
        QMetaObject::invokeMethod(page.Root(), "chooseProcess");
        QObject* dialog = page.Root()->property("openPicker").value<QObject*>();
        return dialog ? dialog->findChild<QQuickItem*>(QStringLiteral("ProcessList")) : nullptr;
    };
    QQuickItem* list = open();
    ASSERT_NE(list, nullptr);
    // The two fixed processes and the 20 workers.
    ASSERT_TRUE(WaitUntil([&] { return list->property("count").toInt() == 22; }, 30000));
    // With game and tool in rows 0 and 1, row 14 is worker-12.
    const int chosen = 14;
    list->setProperty("currentIndex", chosen);
    QMetaObject::invokeMethod(page.Root()->property("openPicker").value<QObject*>(), "accept");
    ASSERT_TRUE(WaitUntil([&] { return !page.Root()->property("openPicker").value<QObject*>(); }, 30000));
    const QString name = viewModel->ProcessName();

    list = open();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return list->property("currentIndex").toInt() == chosen; }, 30000));
    auto* row = list->property("currentItem").value<QQuickItem*>();
    ASSERT_NE(row, nullptr);
    // Holds when the top of the current row is less than one pixel from the top of the visible
    // part. The current item is read anew at each try, because the list may replace it while it is
    // being laid out.
    const auto heads = [&] {
        row = list->property("currentItem").value<QQuickItem*>();
        return row && std::abs(row->y() - list->property("contentY").toReal()) < 1;
    };
    EXPECT_TRUE(WaitUntil(heads, 10000)) << name.toStdString() << " at " << row->y() << ", the list shows from "
                                         << list->property("contentY").toReal();
    // The first row chosen, and processes that start meanwhile come before it: it keeps its place
    // at the head rather than sliding down below them.
    list->setProperty("currentIndex", 0);
    QMetaObject::invokeMethod(page.Root()->property("openPicker").value<QObject*>(), "accept");
    ASSERT_TRUE(WaitUntil([&] { return !page.Root()->property("openPicker").value<QObject*>(); }, 30000));
    list = open();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return list->property("currentIndex").toInt() == 0; }, 30000));
    // The next listing brings aaa-0 to aaa-2. The count goes from 22 to 25 and the game moves from
    // row 0 to row 3, still as the current row.
    Earlier() = 3;
    ASSERT_TRUE(WaitUntil([&] { return list->property("count").toInt() == 25; }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return list->property("currentIndex").toInt() == 3; }, 10000));
    // The current item can be missing when the wait gives up, so the message prints -1 in that
    // case.
    EXPECT_TRUE(WaitUntil(heads, 10000)) << "the first row chosen at " << (row ? row->y() : -1)
                                         << ", the list shows from " << list->property("contentY").toReal();
    // The dialog is closed before the test ends, so that none is open when the host is destroyed.
    QMetaObject::invokeMethod(page.Root()->property("openPicker").value<QObject*>(), "reject");
    ASSERT_TRUE(WaitUntil([&] { return !page.Root()->property("openPicker").value<QObject*>(); }, 30000));
}

// Lays the page out once at each of two widths and compares where the three cards stand, not only
// the number of columns.
TEST_F(CpuPageView, ANarrowPageStacksItsCardsInOneColumn)
{
    auto viewModel = Make();
    for (const int width : {1100, 700}) {
        PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get(), width);
        ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
        auto* layout = page.Named("ProcessLayout");
        ASSERT_NE(layout, nullptr);
        // A width of 1100 leaves 1052 and two columns; a width of 700 leaves 652 and one.
        const bool narrow = width - 48 <= 700;
        EXPECT_EQ(layout->property("columns").toInt(), narrow ? 1 : 2) << width;
        // Once laid out: the editor beside the picker with the rules below the picker, or all
        // three one below the other.
        const auto* picker = page.Named("ProcessPicker");
        const auto* editor = page.Named("ProcessEditor");
        const auto* rules = page.Named("ProcessRules");
        // In one column the order from the top is picker, editor, rules, with picker and editor at
        // the same left edge. In two columns the editor is to the right, and the rules lie under
        // the picker.
        const auto placed = [&] {
            if (narrow)
                return editor->y() > picker->y() && rules->y() > editor->y() && editor->x() == picker->x();
            return editor->x() > picker->x() && rules->y() > picker->y() && rules->x() == picker->x();
        };
        EXPECT_TRUE(WaitUntil(placed, 30000)) << width;
        // One view model serves both widths; it is stopped at the end of each pass, while that
        // pass's page still exists.
        viewModel->Stop();
    }
}

using LumoraTest::ItemsNamed;

// The first item of a name under `item` in the visual tree, else none.
QQuickItem* FirstNamed(QQuickItem* item, const QString& name)
{
    const auto found = ItemsNamed(item, name);
    // Null when nothing has the name, so a caller that uses the result directly relies on the item
    // being there.
    return found.empty() ? nullptr : found.front();
}

// A core of `mask` as a processor-relationship record.
std::string CoreRecord(std::uint64_t mask)
{
    // One core with 8-byte pointers: 32 bytes before the mask and an element of 16. The
    // relationship, the efficiency class and the group number are left at zero.
    std::string record(48, '\0');
    // 48 fits in the lowest byte of the size field, and the count of 1 below fits in its own low
    // byte, so the higher bytes stay zero.
    record[4] = 48;
    record[30] = 1;
    // Writes the mask low byte first: 0xC0 puts 0xC0 at 32 and zeros after it.
    for (int i = 0; i < 8; ++i)
        record[32 + static_cast<std::size_t>(i)] = static_cast<char>((mask >> (8 * i)) & 0xFF);
    return record;
}

// Opens, closes and opens a core group again and measures the page's height at each step, then
// checks that the tiles and the affinity mask follow each other. The heights are compared only
// after the choice of a process has settled, as that choice changes the cards too.
TEST_F(CpuPageView, CoreGroupsOpenOnClickAndTheirTilesFollowTheEditor)
{
    // Eight cores of two threads: open, their group is the tallest card of the page.
    for (int core = 0; core < 8; ++core)
        topology_ += CoreRecord(std::uint64_t{0x3} << (2 * core));
    // The records must be in topology_ by now, because Make passes it on. Core 3, for example, has
    // mask 0xC0, CPUs 6 and 7.
    auto viewModel = Make();
    PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get(), 960, 680);
    ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
    const auto groups = ItemsNamed(page.Root(), QStringLiteral("coreGroup"));
    // The eight cores have the same efficiency class, so they form one group; its count is of
    // cores, not of the 16 threads.
    ASSERT_EQ(groups.size(), 1);
    EXPECT_EQ(FirstNamed(groups[0], QStringLiteral("coreGroupCount"))->property("text").toString(),
              QStringLiteral("(8)"));
    auto* rows = FirstNamed(groups[0], QStringLiteral("coreRows"));
    ASSERT_NE(rows, nullptr);
    EXPECT_FALSE(rows->isVisible()) << "a group starts collapsed";
    // The page is as tall as what it shows: below the last card only the page's margin, also
    // after a group closes again.
    auto* flickable = page.Named("pageScroller");
    ASSERT_NE(flickable, nullptr);
    // The cards are measured in the coordinates of the scrolled content, so the result does not
    // depend on how far the page is scrolled.
    auto* scrolled = flickable->property("contentItem").value<QQuickItem*>();
    const auto pageHeight = [&] { return flickable->property("contentHeight").toReal(); };
    // Takes the lowest bottom edge among the three cards and subtracts it from the content height.
    // Too large a result means that empty room is left below the cards, too small a one that a
    // card is cut off.
    const auto gapBelow = [&] {
        qreal bottom = 0;
        for (const char* card : {"ProcessPicker", "ProcessEditor", "ProcessRules"}) {
            const auto* item = page.Named(card);
            bottom = std::max(bottom, item->mapToItem(scrolled, QPointF(0, item->height())).y());
        }
        return pageHeight() - bottom;
    };
    constexpr qreal margin = 20; // the page template's bottom margin
    ASSERT_TRUE(WaitUntil([&] { return gapBelow() == margin; }, 10000)) << gapBelow();
    // With a process chosen, as a person opens a group.
    EXPECT_FALSE(rows->isEnabled()) << "no process chosen: the tiles are read-only";
    ASSERT_TRUE(WaitUntil([&] { return viewModel->RowTable().size() == 2; }, 30000));
    // The process list is switched on first, so that there is a row 0 to select.
    viewModel->SetProcessListActive(true);
    viewModel->selectProcess(0);
    ASSERT_EQ(viewModel->ProcessName(), QStringLiteral("game"));
    // Choosing a process shows its path, which can change the height of a card. The page must
    // settle before its height is taken as the closed height.
    ASSERT_TRUE(WaitUntil([&] { return page.Named("processPath")->isVisible() && gapBelow() == margin; }, 10000))
        << gapBelow() << " below the cards with a process chosen";
    const qreal closed = pageHeight();
    // No card is held taller than what it holds.
    const auto snug = [&] {
        for (const char* card : {"ProcessEditor", "cores"})
            if (page.Named(card)->height() != page.Named(card)->implicitHeight())
                return false;
        const qreal left = page.Named("ProcessPicker")->height() + 10 + page.Named("ProcessRules")->height();
        return page.Named("ProcessLayout")->height() == std::max(left, page.Named("ProcessEditor")->height());
    };
    auto* header = FirstNamed(groups[0], QStringLiteral("coreGroupHeader"));
    // The signal is raised directly instead of by a mouse click, so the test does not depend on
    // where the header lies.
    QMetaObject::invokeMethod(header, "clicked");
    EXPECT_TRUE(rows->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return pageHeight() > closed && gapBelow() == margin; }, 10000))
        << "the open group's cores take room";
    // A second click closes the group, and the page must give back the room it took.
    QMetaObject::invokeMethod(header, "clicked");
    EXPECT_TRUE(WaitUntil([&] { return !rows->isVisible() && gapBelow() == margin && snug(); }, 10000))
        << "closed again: " << gapBelow() << " below the cards, the editor " << page.Named("ProcessEditor")->height()
        << " for " << page.Named("ProcessEditor")->implicitHeight();
    QMetaObject::invokeMethod(header, "clicked");
    EXPECT_TRUE(rows->isVisible());
    auto tiles = ItemsNamed(rows, QStringLiteral("cpuTile"));
    // Eight cores of two threads each.
    ASSERT_EQ(tiles.size(), 16);
    EXPECT_EQ(tiles[3]->property("text").toString(), QStringLiteral("CPU 3"));
    // The rest looks only at the tiles of the first two cores. Shortening the list drops pointers
    // and leaves the tiles alone.
    tiles.resize(4);

    EXPECT_TRUE(rows->isEnabled());
    EXPECT_TRUE(page.Named("presets")->isEnabled());
    EXPECT_EQ(page.Named("selectedProcessIcon")->property("source").toUrl(),
              QUrl(QStringLiteral("image://lumora-process-icon/game")));
    // The preset takes the lower thread of each core, CPUs 0, 2, 4 and so on up to 14, which is
    // mask 0x5555.
    viewModel->applyPreset(Services::GameTools::CpuTopology::OneThreadPerCore);
    // Writes one digit for each tile, CPU 0 on the left, so the text reads in the opposite order
    // to the bits of a mask.
    const auto checked = [&] {
        QString bits;
        for (const auto* tile : tiles)
            bits += tile->property("checked").toBool() ? QLatin1Char('1') : QLatin1Char('0');
        return bits;
    };
    EXPECT_EQ(checked(), QStringLiteral("1010"));
    QMetaObject::invokeMethod(tiles[1], "clicked");
    // Tile 1 adds bit 1 to the preset's mask: 0x5555 | 0x2 = 0x5557. A click changes one processor
    // and keeps the others.
    EXPECT_EQ(viewModel->AffinityMask(), 0x5557u);
    EXPECT_EQ(checked(), QStringLiteral("1110"));
    viewModel->Stop();
}

// While no process is chosen, "Apply changes" waits as a plain button whose text reads as its
// neighbours' do, in either theme: not faded light text on a faded accent fill.
TEST_F(CpuPageView, TheWaitingApplyButtonIsPlainAndReadsInEitherTheme)
{
    for (const char* theme : {"light", "dark"}) {
        // Each theme gets a view model and a page of its own, so no process is chosen in either
        // pass.
        auto viewModel = Make();
        PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get(), 1100, 900, theme);
        ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
        // A faded item lets the window show through. The window must have the theme's ground
        // colour, or the measured contrast would be that of another background.
        page.Window().setColor(QString::fromLatin1(theme) == u"dark" ? QColor(0x20, 0x20, 0x20)
                                                                     : QColor(0xF3, 0xF3, 0xF3));
        auto* apply = page.Named("apply");
        ASSERT_NE(apply, nullptr);
        // The grabs below read real pixels, so the window must be exposed and the button laid out
        // first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.Window()));
        ASSERT_TRUE(WaitUntil([&] { return apply->width() > 0 && apply->isVisible(); }, 30000));
        ASSERT_FALSE(apply->isEnabled());
        auto* background = apply->property("background").value<QQuickItem*>();
        ASSERT_NE(background, nullptr);
        const QColor fill = background->property("color").value<QColor>();
        // A grey has saturation 0, so a value below 0.1 allows a slight tint but no accent colour.
        EXPECT_LT(fill.saturationF(), 0.1) << theme << ": the waiting button is filled with the accent";
        // The editor fades as a whole while it waits; the button reads as its neighbours do.
        auto* reload = page.Named("reloadEditor");
        ASSERT_NE(reload, nullptr);
        // The neighbour sets the bar, because the editor's fading lowers the contrast of both. If
        // the reload button reaches 3, this one needs at least 2.7.
        EXPECT_GE(TextContrastOnFill(page.Window(), apply), 0.9 * TextContrastOnFill(page.Window(), reload))
            << theme << ": \"Apply changes\" on its fill";
    }
}

TEST_F(CpuPageView, ARuleRowShowsItsPathLinkOrElseItsName)
{
    // Comes before the rules are saved, because Rules() refers to the object that Make creates.
    auto viewModel = Make();
    Services::GameTools::CpuSchedulingRule withPath;
    withPath.ExeName = "game";
    withPath.ImagePath = "/games/game";
    withPath.Priority = Services::GameTools::PriorityClass::High;
    // A copy, so the priority is the same and both rows must show the same summary.
    Services::GameTools::CpuSchedulingRule blankPath = withPath;
    blankPath.ExeName = "tool";
    // A path of blanks alone must count as no path, so this row falls back to its name.
    blankPath.ImagePath = " ";
    // Each save is awaited, so both rules are stored before the page is built.
    LumoraTest::Await(Rules().SaveRuleAsync(withPath));
    LumoraTest::Await(Rules().SaveRuleAsync(blankPath));
    PageHost page("qrc:/Lumora/GameTools/CpuTool/CpuSchedulingPage.qml", viewModel.get());
    ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
    // The rule rows are on the second tab.
    page.Named("tabs")->setProperty("currentIndex", 1);
    // The list makes its rows once it is laid out.
    ASSERT_TRUE(WaitUntil([&] { return ItemsNamed(page.Root(), QStringLiteral("ruleRow")).size() == 2; }, 30000));
    const auto rows = ItemsNamed(page.Root(), QStringLiteral("ruleRow"));
    // A row shows either its name or its link and not both; a null path means that no link is
    // expected. The name's text is checked in both rows, even where the name is hidden.
    const struct {
        const char* name;
        bool showsName;
        const char* path;
    } expected[] = {{"game", false, "/games/game"}, {"tool", true, nullptr}};
    for (int i = 0; i < 2; ++i) {
        auto* name = FirstNamed(rows[i], QStringLiteral("ruleName"));
        auto* link = FirstNamed(rows[i], QStringLiteral("rulePath"));
        ASSERT_TRUE(name && link) << i;
        EXPECT_EQ(name->property("text").toString(), QString::fromLatin1(expected[i].name)) << i;
        EXPECT_EQ(name->isVisible(), expected[i].showsName) << i;
        EXPECT_EQ(link->isVisible(), !expected[i].showsName) << i;
        if (expected[i].path) {
            EXPECT_EQ(link->property("path").toString(), QString::fromLatin1(expected[i].path));
            EXPECT_TRUE(link->isEnabled());
            // The shown text carries invisible marks. U+2060 forbids a line break after the
            // leading slash, and U+200B allows one after games/, so a long path wraps between
            // folders. The path property stays without marks, as it names the real file.
            EXPECT_EQ(link->property("shownPath").toString(), QStringLiteral("/\u2060games/\u200Bgame"));
        }
        EXPECT_EQ(FirstNamed(rows[i], QStringLiteral("ruleSummary"))->property("text").toString(),
                  QStringLiteral("Priority High"));
    }
    viewModel->Stop();
}

// Asks the provider for a theme icon, for an image file, for a name that does not exist and for a
// pipe. The theme has one red icon and the file is blue, so the colour of a single pixel tells
// which source was drawn.
TEST(ProcessIconProvider, DrawsThemeIconsImageFilesAndAGenericIcon)
{
    QTemporaryDir dir;
    // The folder is made first, as saving an image does not create missing folders. The result is
    // false when the picture could not be written.
    const auto image = [](const QString& path, QColor colour) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(colour);
        return picture.save(path);
    };
    ASSERT_TRUE(image(dir.filePath(QStringLiteral("lumora-test/16x16/apps/game.png")), Qt::red));
    ASSERT_TRUE(image(dir.filePath(QStringLiteral("blue.png")), Qt::blue));
    QFile index(dir.filePath(QStringLiteral("lumora-test/index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    // A folder counts as an icon theme only with this index, and icons are looked up only in the
    // directories it lists.
    index.write("[Icon Theme]\nName=Test\nDirectories=16x16/apps\n[16x16/apps]\nSize=16\nType=Fixed\n");
    // Closing writes the buffered text out, so the theme is complete on disk before it is chosen.
    index.close();
    // Opening a pipe for reading normally blocks until a writer comes, so an attempt to read this
    // one would hang the test rather than fail a check.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.png"))).constData(), 0600), 0);
    // The icon theme belongs to the whole process. From the change to the restore at the end only
    // EXPECT checks are used, which do not leave the test early, so a failed check does not carry
    // the test theme into later tests.
    const QStringList oldPaths = QIcon::themeSearchPaths();
    const QString oldTheme = QIcon::themeName();
    QIcon::setThemeSearchPaths({dir.path()});
    QIcon::setThemeName(QStringLiteral("lumora-test"));

    ProcessIconProvider provider;
    QSize size;
    const QImage themed = provider.requestImage(QStringLiteral("game"), &size, QSize(16, 16));
    EXPECT_EQ(size, QSize(16, 16));
    EXPECT_EQ(themed.pixelColor(8, 8), QColor(Qt::red));
    // The id as QML passes it: the URL's escapes may still be in it.
    const QString url = ProcessIconProvider::Url(dir.filePath(QStringLiteral("blue.png")));
    // Cuts the URL after the provider's name and the slash behind it, which leaves the id that the
    // engine would hand to the provider.
    const QString id = url.mid(url.indexOf(QLatin1String(ProcessIconProvider::ProviderId)) +
                               static_cast<int>(std::strlen(ProcessIconProvider::ProviderId)) + 1);
    // The file is 16 pixels wide, so pixel 16, 16 lies outside its own size. It is blue only if
    // the picture was brought to the requested 32.
    EXPECT_EQ(provider.requestImage(id, &size, QSize(32, 32)).pixelColor(16, 16), QColor(Qt::blue));
    const QImage generic = ProcessIconProvider::Draw(QStringLiteral("no-such-icon"), 24);
    EXPECT_EQ(generic.size(), QSize(24, 24));
    // The middle of the generic icon is not transparent, so an unknown name gives a visible
    // picture and not an empty one.
    EXPECT_NE(generic.pixelColor(12, 12).alpha(), 0);
    // A pipe named like an image is not waited on.
    EXPECT_EQ(ProcessIconProvider::Draw(dir.filePath(QStringLiteral("pipe.png")), 24), generic);

    QIcon::setThemeSearchPaths(oldPaths);
    QIcon::setThemeName(oldTheme);
}

// Looks at one entry of the landing page at a wide and a narrow width. The page has no view model,
// so its entries come from the page alone.
TEST(GameToolsPageView, EachToolShowsItsPlatformsAsBadgesBesideOrBelowItsText)
{
    for (const int width : {1100, 520}) {
        SCOPED_TRACE(width);
        PageHost page("qrc:/Lumora/GameTools/GameToolsPage.qml", nullptr, width);
        ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
        const auto entries = ItemsNamed(page.Root(), QStringLiteral("toolEntry3"));
        ASSERT_EQ(entries.size(), 1u);
        QQuickItem* cleaner = entries.front();
        const auto badges = ItemsNamed(cleaner, QStringLiteral("toolPlatform"));
        ASSERT_EQ(badges.size(), 3u);
        const auto row = ItemsNamed(cleaner, QStringLiteral("toolPlatforms"));
        ASSERT_EQ(row.size(), 1u);
        QQuickItem* title = FirstNamed(cleaner, QStringLiteral("toolTitle"));
        ASSERT_NE(title, nullptr);
        // Wide: the badges in a column of their own beside the text; narrow: under the text.
        ASSERT_TRUE(WaitUntil(
            [&] {
                // Both positions are taken relative to the entry, so they can be compared although
                // the items have different parents.
                const QPointF badgesAt = row.front()->mapToItem(cleaner, QPointF());
                const QPointF titleAt = title->mapToItem(cleaner, QPointF());
                return width > 600 ? badgesAt.x() > titleAt.x() + title->width()
                                   : badgesAt.y() > titleAt.y() + title->height() && badgesAt.x() == titleAt.x();
            },
            10000));
        for (QQuickItem* badge : badges) {
            // The size is the same at both widths: the badges move but do not shrink.
            EXPECT_EQ(badge->width(), 14);
            EXPECT_EQ(badge->height(), 14);
            // Clear of the line under the entry.
            // Under the text, clear of the line under the entry.
            if (width < 600)
                EXPECT_TRUE(WaitUntil(
                    [&] { return badge->mapToItem(cleaner, QPointF(0, badge->height())).y() <= cleaner->height() - 8; },
                    5000))
                    << badge->mapToItem(cleaner, QPointF(0, badge->height())).y() << " in " << cleaner->height();
        }
    }
}

// Scans an empty home folder, adds one cache file and scans again with the same page open. The
// later steps use the single row of that second scan: selection, thresholds and the click on the
// path.
TEST(ShaderCachePageView, TheListShowsExactlyWhenTheScanFoundCaches)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    // Set before the view model is made. The variables removed below could otherwise lead the scan
    // out of the temporary home to this user's real caches.
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_CACHE_HOME");
    qunsetenv("MESA_SHADER_CACHE_DIR");
    // Declared before the view model, whose OpenFolder writes into it by reference.
    QStringList opened;
    ShaderCachePageViewModel::Environment environment;
    // Records the folder and reports success, so no file manager is started.
    environment.OpenFolder = [&opened](const QString& folder) {
        opened.append(folder);
        return true;
    };
    ShaderCachePageViewModel viewModel(std::move(environment));
    {
        PageHost page("qrc:/Lumora/GameTools/ShaderCache/ShaderCachePage.qml", &viewModel);
        ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
        QCoro::Task<> scan = viewModel.RescanAsync();
        // Not being busy is also true before a scan has begun, so a status text is required as
        // well.
        ASSERT_TRUE(WaitUntil([&] { return !viewModel.IsBusy() && !viewModel.StatusText().isEmpty(); }, 30000));
        EXPECT_EQ(viewModel.StatusText(), QStringLiteral("No game caches found."));
        auto* rows = page.Named("cacheRows");
        ASSERT_NE(rows, nullptr);
        EXPECT_FALSE(rows->isVisible());
        // Without rows there is nothing to select, so cleaning must not be offered.
        EXPECT_FALSE(page.Named("clean")->isEnabled());
        EXPECT_EQ(page.Named("status")->property("text").toString(), viewModel.StatusText());

        QDir().mkpath(home.path() + QStringLiteral("/.cache/mesa_shader_cache"));
        QFile file(home.path() + QStringLiteral("/.cache/mesa_shader_cache/index"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("cache");
        // Closed before the scan, so that the five bytes are in the file and not still in a
        // buffer.
        file.close();
        QCoro::Task<> again = viewModel.RescanAsync();
        ASSERT_TRUE(WaitUntil([&] { return !viewModel.IsBusy() && viewModel.Rows().size() == 1; }, 30000));
        EXPECT_TRUE(rows->isVisible());
        // The two selection buttons stand one above the other, as wide as each other.
        auto* selectOld = page.Named("selectOld");
        auto* selectLarge = page.Named("selectLarge");
        ASSERT_TRUE(selectOld && selectLarge);
        EXPECT_TRUE(WaitUntil([&] { return selectOld->width() > 0 && selectOld->width() == selectLarge->width(); }))
            << selectOld->width() << " and " << selectLarge->width();
        viewModel.selectAll();
        EXPECT_TRUE(page.Named("clean")->isEnabled());

        // The thresholds are shown and written back, kept within their range.
        auto* age = page.Named("minimumAgeDays");
        ASSERT_NE(age, nullptr);
        // 30 days and 100 MB are what the view model starts with, as the test has set neither.
        EXPECT_EQ(age->property("value").toInt(), 30);
        EXPECT_EQ(page.Named("minimumSizeMb")->property("value").toInt(), 100);
        // Far above the limit on purpose: 99999 must come back as 36500.
        age->setProperty("value", 99999);
        // Setting the value from code does not raise this signal, which stands for a change by the
        // user, so the test raises it to have the value written back.
        QMetaObject::invokeMethod(age, "valueModified");
        EXPECT_EQ(viewModel.MinimumAgeDays, 36500);

        // A click on the row's path opens that cache's folder.
        auto* path = FirstNamed(page.Root(), QStringLiteral("cachePath0"));
        ASSERT_NE(path, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return path->isVisible() && path->width() > 0; }, 10000));
        // Clicked again only while nothing was opened: a window that is still settling can let the
        // first click go by (or move the row under it, so each click aims where the path lies now),
        // but no click may open the folder twice.
        ASSERT_TRUE(WaitUntil(
            [&] {
                if (opened.empty()) {
                    // Aims 20 units from the left edge and at half height; a path narrower than
                    // that is clicked at its right edge.
                    const QPointF at = path->mapToScene(QPointF(std::min(path->width(), 20.0), path->height() / 2));
                    QTest::mouseClick(&page.Window(), Qt::LeftButton, {}, at.toPoint());
                }
                return !opened.empty();
            },
            10000));
        ASSERT_EQ(opened.size(), 1);
        // The folder of the cache is opened, not the index file inside it.
        EXPECT_EQ(opened[0], home.path() + QStringLiteral("/.cache/mesa_shader_cache"));
    }
    // The environment is shared by the tests of this process, so the real home is put back.
    qputenv("HOME", oldHome);
    // A null value means that the variable was not set before. Writing it back would define it as
    // empty, which is not the same as unset.
    if (!oldConfig.isNull())
        qputenv("XDG_CONFIG_HOME", oldConfig);
}

// Chinese text has no spaces between words, so a line may break inside one. The test looks for a
// width at which the word for priority would be split, in both scripts.
TEST(CpuPageTexts, ThePriorityHelpKeepsItsWordWholeWhenItWraps)
{
    QFont font;
    // A fixed pixel size keeps the measured widths independent of the screen's resolution.
    font.setPixelSize(12);
    for (const auto& [language, word] : {std::pair{"zh-Hans", u"优先级"}, std::pair{"zh-Hant", u"優先級"}}) {
        // A named object and not a temporary, so that it lives through the lookup and the
        // measuring below.
        const LumoraTest::ProgramTexts texts(language);
        const QString help = Plugins::PluginTexts::Get(u"GameTools_Cpu_PriorityHelp", u"");
        // 0 stands for no width that breaks the word; another result is the width at which it
        // happens.
        EXPECT_EQ(LumoraTest::WidthThatBreaksWord(help, QString::fromUtf16(word), font), 0) << language;
    }
}

// The home folder is empty, so there is no cache to choose and the button stays disabled while its
// contrast is measured.
TEST(ShaderCachePageView, TheCleanButtonReadsInEitherThemeWhileItWaitsForAChoice)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* theme : {"light", "dark"}) {
        ShaderCachePageViewModel viewModel({});
        PageHost page("qrc:/Lumora/GameTools/ShaderCache/ShaderCachePage.qml", &viewModel, 1100, 900, theme);
        ASSERT_TRUE(page.Root()) << qPrintable(page.Failure());
        page.Window().setColor(QString::fromLatin1(theme) == u"dark" ? QColor(0x20, 0x20, 0x20)
                                                                     : QColor(0xF3, 0xF3, 0xF3));
        auto* clean = page.Named("clean");
        ASSERT_NE(clean, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.Window()));
        ASSERT_TRUE(WaitUntil([&] { return clean->width() > 0 && !clean->isEnabled(); }, 30000));
        // A fixed bar, unlike the apply button's test, which compares with a neighbour. A ratio of
        // 1 would be text in the colour of the fill.
        EXPECT_GE(TextContrastOnFill(page.Window(), clean), 2.2) << theme << ": \"Clean selected\" on its fill";
    }
    qputenv("HOME", oldHome);
}

} // namespace
} // namespace Veyra::Zentrix::UI::ViewModels

// The scene graph keeps its textures and images for the life of the process and frees none of
// them at exit; the leak checker of the sanitizer build is told so for Qt's own libraries only.
extern "C" const char* __lsan_default_suppressions()
{
    // The leak checker calls this function by its C name. Each line names a library, and a leak is
    // left out of the report when that name occurs in its call stack, so leaks with none of the
    // three in their stack are still reported.
    return "leak:libQt6Quick.so\nleak:libQt6Gui.so\nleak:libQt6Qml.so\n";
}

// Views need a GUI application; the offscreen platform serves. A widgets application, because
// this program links the widgets module and QTest's mouse helpers then take qApp for one.
int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives until the tests have run, because their windows, fonts and icons need it. It takes
    // Qt's own arguments out of argv before GoogleTest reads the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
