// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU page's logic over a stand-in process table, platform and topology (two cores with two
// threads each), with the real rule store in a temporary folder.
#include "plugins/game-tools/cpu-tool/page/CpuSchedulingPageViewModel.h"
#include "plugins/game-tools/cpu-tool/page/ProcessIcons.h"

#include "AwaitTask.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::UI::ViewModels {
namespace {

using LumoraTest::Await;
namespace Priority = Services::GameTools::PriorityClass;

// Processor-relationship records: one mask (with its group) at `masksAt`.
std::string Record(char relationship, std::size_t masksAt, std::uint64_t mask, std::uint16_t group = 0)
{
    // Zero-filled, so a field that a test doesn't set reads as zero. Sixteen bytes follow
    // `masksAt`: eight for the mask, two for its group, the rest left zero.
    std::string record(masksAt + 16, '\0');
    record[0] = relationship;
    // The record's own size leads a reader to the next record when several are joined: two core
    // records of 48 bytes make a 96-byte buffer. Just the low byte is written, which is enough for
    // the 48 and 56 bytes used here.
    record[4] = static_cast<char>(record.size());
    // The number of masks stands in the two bytes before the first mask. Left at zero, the record
    // would cover no processor.
    record[masksAt - 2] = 1;
    // Lowest byte first, as the buffer is read on a little-endian machine: mask 0xC puts 0x0C in
    // the first byte and zeros in the other seven.
    for (int i = 0; i < 8; ++i)
        record[masksAt + static_cast<std::size_t>(i)] = static_cast<char>((mask >> (8 * i)) & 0xFF);
    record[masksAt + 8] = static_cast<char>(group);
    return record;
}
// A core with the processors of `mask`, so 0x3 is a core with two threads and 0x10 a core with
// one. A higher `efficiency` marks the faster kind of core: the hybrid case below gives 1 to its
// performance cores and 0 to the efficiency core.
std::string Core(std::uint64_t mask, char efficiency = 0, std::uint16_t group = 0)
{
    std::string record = Record(0, 32, mask, group);
    record[9] = efficiency;
    return record;
}
// A level 3 cache shared by the processors of `mask`. Its mask begins at 40 instead of 32 because
// a cache record has more fields before it.
std::string L3(char size, std::uint64_t mask)
{
    std::string record = Record(2, 40, mask);
    record[8] = 3;
    // The size is a four-byte number from byte 12 on, so byte 14 counts in steps of 65536: 32
    // gives 2 MiB and 64 gives 4 MiB. Being one char, it must stay below 128.
    record[14] = size; // the size in units of 64 KiB
    return record;
}
// A memory node with its number and the processors that belong to it. The mask stands at the same
// place as in a core record.
std::string Numa(char node, std::uint64_t mask)
{
    std::string record = Record(1, 32, mask);
    record[8] = node;
    return record;
}

// Holds the fake machine that the page sees. Most callbacks given to the page read these fields
// when they are called, so a test changes a field and refreshes the page to play a later moment.
// The callbacks point back to the fixture, so a page must not outlive it; the tests keep theirs in
// local variables, which go first.
class CpuSchedulingPageTest : public ::testing::Test
{
protected:
    // Builds a page that has not sampled anything yet. Calling it again in one test replaces
    // `rulesStore_` and `tester_`, so both then belong to the newest page, while the rules folder
    // stays the same.
    std::unique_ptr<CpuSchedulingPageViewModel> Make(bool canRestore)
    {
        CpuSchedulingPageViewModel::Environment environment;
        environment.ListProcesses = [this] { return processes_; };
        // Gives every process the same path, priority and mask, whatever its id. The differing
        // paths that tests look for, such as /usr/bin/browser, therefore come from the process
        // list and not from here.
        environment.ReadProcess = [this](std::int64_t pid) {
            CpuProcessState state;
            // Id and creation time together tell one run from another. Process 2 starts as 1002,
            // and setting its restart value to 7 makes it 1009: the same id, but a new run. An id
            // without a value counts as zero.
            state.CreationTime = 1000 + pid + restarts_[pid];
            state.CpuTime = cpuTime_[pid];
            state.ImagePath = QStringLiteral("/games/game");
            state.Priority = Priority::Normal;
            state.AffinityMask = 0xF;
            // Process 3, Xorg in the default table, is the protected one; tests select it to check
            // the read-only behaviour.
            state.IsProtected = pid == 3;
            return state;
        };
        // An id without a value gives -1, which the rows show as a dash instead of as an amount of
        // memory.
        environment.ReadWorkingSet = [this](std::int64_t pid) {
            const auto found = workingSet_.find(pid);
            return found == workingSet_.end() ? std::int64_t{-1} : found->second;
        };
        environment.WindowedProcessIds = [this] { return windowed_; };
        environment.Clock = [this] { return now_; };
        environment.ProcessUnderPointer = [this] { return underPointer_; };
        // Id 500 is absent from the process table too. The page has to ask this question to tell
        // another user's window from a process that has exited, such as 77.
        environment.IsOtherUsersProcess = [](std::int64_t pid) { return pid == 500; };
        // Stores the request before the hook runs, so the hook sees the page in the middle of a
        // change. Nothing is changed on the real system; the outcome is whatever `result_` holds
        // at the end.
        environment.Apply = [this](CpuSchedulingRequest request) -> QCoro::Task<std::int32_t> {
            requests_.push_back(request);
            if (onApply_)
                onApply_();
            co_return result_;
        };
        // The rule store gets a clock that stands still and an empty process list, so the rules
        // saved by a test find no process to act on.
        CpuSchedulingRules::Environment watcher;
        watcher.Now = [] { return std::int64_t{1}; };
        watcher.ListProcesses = [] { return std::vector<GameProcess>{}; };
        rulesStore_ = std::make_shared<CpuSchedulingRules>(dir_.path(), watcher);
        environment.Rules = rulesStore_;
        // The topology and `mayRaiseTo_` are handed over here and not through a callback of the
        // fixture, so a test has to set them before it calls Make.
        environment.TopologyBuffer = topology_;
        environment.CanRestoreLoweredPriority = canRestore;
        environment.MayRaiseTo = mayRaiseTo_;
        // Returns the name and path joined by a bar instead of a real icon. A test can then see
        // from the icon which program was looked up, and from the counter how often.
        environment.IconFor = [this](const QString& name, const QString& path) -> QString {
            ++iconLookups_;
            return name + QLatin1Char('|') + path;
        };
        // Puts the kind's number straight before the text, so an expected toast such as "3The
        // process has exited..." checks both at once.
        environment.Toast = [this](int kind, const QString& text) { toasts_.append(QString::number(kind) + text); };
        auto model = std::make_unique<CpuSchedulingPageViewModel>(std::move(environment));
        // Watches the list model for the rest of the test and reports changes that break the rules
        // of Qt's item models, for example rows that appear without being announced.
        tester_ = std::make_unique<QAbstractItemModelTester>(model->ProcessesModel());
        return model;
    }

    // The page shown with the picker open: the first snapshot taken.
    std::unique_ptr<CpuSchedulingPageViewModel> Shown(bool canRestore)
    {
        auto page = Make(canRestore);
        page->SetProcessListActive(true);
        // The page asks this callback whether it is visible. Clearing `active_` later therefore
        // acts like hiding the page, without stopping it.
        Await(page->Start([this] { return active_; }));
        return page;
    }

    // Adds the id to each name, as in "game/2", because some tests run two processes of the same
    // name and check their order.
    static QStringList Names(const CpuSchedulingPageViewModel& page)
    {
        QStringList names;
        for (const CpuProcessRow& row : page.ProcessRows())
            names.append(row.Process.Name + QLatin1Char('/') + QString::number(row.Process.ProcessId));
        return names;
    }

    // Declared before `rulesStore_`, so the fixture lets go of the store before the folder is
    // deleted.
    QTemporaryDir dir_;
    // Two cores with two threads each: processors 0 and 1 (mask 0x3), then 2 and 3 (mask 0xC).
    std::string topology_ = Core(0x3) + Core(0xC);
    // Deliberately not in the order of the page, which sorts by name with case ignored: browser,
    // game, Xorg. Row numbers in the tests follow the sorted list, so row 1 is the game.
    std::vector<GameProcess> processes_ = {
        {2, QStringLiteral("game"), QStringLiteral("/games/game"), QStringLiteral("/games/game")},
        {3, QStringLiteral("Xorg"), QStringLiteral("/usr/bin/Xorg"), QStringLiteral("/usr/bin/Xorg")},
        {4, QStringLiteral("browser"), QStringLiteral("/usr/bin/browser"), QStringLiteral("/usr/bin/browser")},
    };
    std::map<std::int64_t, std::int64_t> restarts_;
    std::map<std::int64_t, std::int64_t> cpuTime_;
    std::map<std::int64_t, std::int64_t> workingSet_;
    std::set<std::int64_t> windowed_;
    std::optional<std::int64_t> underPointer_;
    std::function<bool(std::int32_t)> mayRaiseTo_;
    // In the same unit as the processor times: 10'000'000 is one second.
    std::int64_t now_ = 1'000'000;
    bool active_ = true;
    std::vector<CpuSchedulingRequest> requests_;
    std::function<void()> onApply_;
    // What the next change reports: 0 is success, and the other codes used by the tests each lead
    // to their own message.
    std::int32_t result_ = 0;
    std::shared_ptr<CpuSchedulingRules> rulesStore_;
    QStringList toasts_;
    int iconLookups_ = 0;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

// Where a lowered priority cannot be raised again, the list starts at Normal, so a user cannot get
// stuck below it. With the right to restore, it starts at Idle. Real time is missing from both
// lists.
TEST_F(CpuSchedulingPageTest, LoweringIsOfferedOnlyWhereItCanBeUndone)
{
    const auto locked = Make(false);
    EXPECT_EQ(locked->OfferedPriorities(),
              (std::vector<std::int32_t>{Priority::Normal, Priority::AboveNormal, Priority::High}));
    const auto free = Make(true);
    EXPECT_EQ(free->OfferedPriorities().front(), Priority::Idle);
    EXPECT_EQ(std::count(free->OfferedPriorities().begin(), free->OfferedPriorities().end(), Priority::RealTime), 0);
    EXPECT_EQ(free->Topology().Cores().size(), 2u);
    EXPECT_EQ(free->Presets().size(), 3) << "all cores, one thread per core, leave the first core free";
}

TEST_F(CpuSchedulingPageTest, PrioritiesThisAccountMayNotSetSaySoBeforeAnyTry)
{
    // `mayRaiseTo_` is still empty here. Without an answer the page must not claim that rights are
    // missing.
    EXPECT_FALSE(Make(false)->PriorityNeedsRights()) << "nothing known: nothing marked";
    mayRaiseTo_ = [](std::int32_t priorityClass) { return priorityClass == Priority::AboveNormal; };
    const auto page = Make(false);
    EXPECT_TRUE(page->PriorityNeedsRights());
    // High is marked because the callback refuses it. Normal stays unmarked although the callback
    // would return false for it as well.
    EXPECT_EQ(page->PriorityLabels(), (QStringList{QStringLiteral("Normal"), QStringLiteral("Above normal"),
                                                   QStringLiteral("High (needs rights)")}));
    // The marks come from asking the callback alone; no change was sent to find out what is
    // allowed.
    EXPECT_TRUE(requests_.empty());
    mayRaiseTo_ = [](std::int32_t) { return true; };
    EXPECT_FALSE(Make(false)->PriorityNeedsRights());
}

// Follows one process from selection through editing to the request, then checks how each outcome
// is told to the user. With the right to restore, the priority list has five entries, so index 0
// is Idle, 1 below normal, 2 normal and 4 high.
TEST_F(CpuSchedulingPageTest, ApplySendsTheEditorsChoiceAndReportsTheOutcome)
{
    auto page = Shown(true);
    ASSERT_EQ(page->ProcessRows().size(), 3u);
    page->SetSearch(QStringLiteral("gam"));
    ASSERT_EQ(page->ProcessRows().size(), 1u);
    page->selectProcess(0);
    EXPECT_TRUE(page->CanEdit());
    EXPECT_EQ(page->AffinityMask(), 0xFu);
    // Edits are dropped by reloading the process's settings.
    page->toggleCpu(0);
    page->SetPriorityIndex(4);
    page->reloadEditor();
    EXPECT_EQ(page->AffinityMask(), 0xFu);
    EXPECT_EQ(page->PriorityIndex(), 2) << "normal";
    // Keeps the lowest processor of each core: 0x1 from 0x3 and 0x4 from 0xC give 0x5. Switching
    // processor 1 on afterwards adds 0x2, which makes 0x7.
    page->applyPreset(CpuTopology::OneThreadPerCore);
    EXPECT_EQ(page->AffinityMask(), 0x5u);
    page->toggleCpu(1);
    EXPECT_EQ(page->AffinityMask(), 0x7u);
    page->SetPriorityIndex(1); // below normal
    Await(page->ApplyAsync());
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].ProcessId, 2);
    // The request names the run and not just the id: 1000 + 2 for a process that has not
    // restarted. That lets the receiver refuse a change meant for a run that has ended.
    EXPECT_EQ(requests_[0].CreationTime, 1002);
    EXPECT_EQ(requests_[0].PriorityClass, Priority::BelowNormal);
    EXPECT_EQ(requests_[0].AffinityMask, 0x7u);
    // The test did not touch the efficiency mode, and -1 goes out for it.
    EXPECT_EQ(requests_[0].EfficiencyMode, -1);
    EXPECT_EQ(toasts_.last(), QStringLiteral("2Process scheduling updated."));

    const struct {
        std::int32_t code;
        const char* toast;
    } outcomes[] = {
        {-2, "3The process has exited or restarted. Select its new process entry."},
        {-5, "4The change stopped part-way and not every setting could be put back. Reload the process settings."},
        // Said under the chosen process's name on the page: no toast over its buttons.
        {5, nullptr},
        // Any other errno is named as the system names it.
        {95, "4Could not change process scheduling: Operation not supported."},
        {3, "4Could not change process scheduling: No such process."},
    };
    // Every code goes through a reset to defaults, which reports its outcome by the same messages
    // as an ordinary change. For the row without a toast the count must stay the same, since
    // comparing the last toast would only find the one before it.
    for (const auto& o : outcomes) {
        result_ = o.code;
        const auto shown = toasts_.size();
        Await(page->RestoreDefaultsAsync());
        EXPECT_TRUE(requests_.back().Reset);
        if (o.toast) {
            EXPECT_EQ(toasts_.last(), QString::fromUtf8(o.toast)) << o.code;
        } else {
            EXPECT_EQ(toasts_.size(), shown) << o.code;
            EXPECT_EQ(page->ProcessStatus(), QStringLiteral("Access denied")) << o.code;
        }
    }

    // A protected process is shown read-only and never sent.
    page->SetSearch(QStringLiteral("xorg"));
    page->selectProcess(0);
    EXPECT_FALSE(page->CanEdit());
    // Counted just before the attempt, as the earlier steps have already sent several requests.
    const std::size_t sent = requests_.size();
    Await(page->ApplyAsync());
    EXPECT_EQ(requests_.size(), sent);
}

TEST_F(CpuSchedulingPageTest, RulesAreSavedToggledAndRemovedThroughTheStore)
{
    auto page = Shown(true);
    page->SetSearch(QStringLiteral("game"));
    page->selectProcess(0);
    // Index -1 means that no priority is chosen. The mask is still 0xF, all four processors, so
    // the rule would have nothing to set.
    page->SetPriorityIndex(-1);
    Await(page->SaveRuleAsync(false));
    EXPECT_EQ(toasts_.last(), QStringLiteral("3Choose at least one scheduling setting for this rule."))
        << "no priority and every core is no rule";
    EXPECT_FALSE(rulesStore_->Current().Rules);
    page->SetPriorityIndex(4); // high
    // Takes the first core's 0x3 out of 0xF and leaves 0xC, the mask expected in the saved rule
    // and in its summary.
    page->applyPreset(CpuTopology::LeaveFirstCoreFree);
    // With true the rule is tied to the full path of the program; with false it goes by the file
    // name alone.
    Await(page->SaveRuleAsync(true));
    ASSERT_TRUE(rulesStore_->Current().Rules);
    ASSERT_EQ(rulesStore_->Current().Rules->size(), 1u);
    const CpuSchedulingRule& rule = rulesStore_->Current().Rules->front();
    EXPECT_EQ(rule.ExeName, "game");
    EXPECT_EQ(rule.ImagePath, std::optional<std::string>("/games/game"));
    EXPECT_EQ(rule.Priority, Priority::High);
    EXPECT_EQ(rule.AffinityMask, 0xCu);
    ASSERT_EQ(page->RuleList().rowCount(), 1);
    EXPECT_EQ(page->RuleList().Row(0)[QStringLiteral("summary")].toString(),
              QStringLiteral("Priority High · CPU mask 0xC"));

    Await(page->SetRuleEnabledAsync(0, false));
    EXPECT_FALSE(rulesStore_->Current().Rules->front().Enabled);
    Await(page->SetRulesDisabledAsync(true));
    EXPECT_TRUE(page->RulesDisabled());
    // A rule can still be removed while all rules are switched off.
    Await(page->RemoveRuleAsync(0));
    EXPECT_EQ(page->RuleList().rowCount(), 0);
}

TEST_F(CpuSchedulingPageTest, RowsShowProcessorUseBetweenTwoSamplesAndMemory)
{
    // 52'428'800 bytes are 50 times 1'048'576, hence "50 MiB". The other two processes have no
    // value, so their memory cannot be read.
    workingSet_ = {{2, 52'428'800}};
    auto page = Shown(true);
    // A copy of the rows, which a refresh does not change; it has to be fetched again after each
    // sample.
    std::vector<CpuProcessRow> rows = page->ProcessRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].Process.Name, QStringLiteral("game"));
    EXPECT_EQ(rows[1].CpuUsageText(), QStringLiteral("—")) << "one sample is no rate";
    EXPECT_EQ(rows[1].MemoryText(), QStringLiteral("50 MiB"));
    EXPECT_EQ(rows[0].MemoryText(), QStringLiteral("—")) << "an unreadable working set";
    EXPECT_EQ(rows[1].AffinityText(), QStringLiteral("4 / 4 CPUs"));

    // One second later (10^7 ticks) the game used one second of one of four processors.
    now_ += 10'000'000;
    // Use is the processor time spent, divided by the time passed and the number of processors:
    // 10'000'000 / (10'000'000 * 4) = 0.25.
    cpuTime_[2] = 10'000'000;
    Await(page->RefreshAsync());
    rows = page->ProcessRows();
    ASSERT_TRUE(rows[1].CpuUsage.has_value());
    EXPECT_DOUBLE_EQ(*rows[1].CpuUsage, 0.25);
    // Spaces are taken out before comparing, so the check does not depend on whether one stands
    // before the percent sign.
    EXPECT_EQ(rows[1].CpuUsageText().remove(QLatin1Char(' ')), QStringLiteral("25.0%"));
    EXPECT_EQ(*rows[0].CpuUsage, 0.0);

    // While the page is hidden nothing is sampled; a refresh then leaves the rows as they are.
    active_ = false;
    now_ += 10'000'000;
    cpuTime_[2] = 50'000'000;
    Await(page->RefreshAsync());
    // Had the hidden page taken this sample, the result would be 40'000'000 / (10'000'000 * 4) =
    // 1.0. The old 0.25 shows that it did not.
    EXPECT_DOUBLE_EQ(*page->ProcessRows()[1].CpuUsage, 0.25);
}

TEST_F(CpuSchedulingPageTest, ARestartedProcessIsANewRunAndTheOldOneIsLetGo)
{
    // Shares its name with process 2 but has another path and id, so each search below can single
    // it out: "12" is found in 4123, "OTHER" in /opt/other/game.
    processes_.push_back({4123, QStringLiteral("game"), QStringLiteral("/opt/other/game"), QStringLiteral("/x")});
    windowed_ = {4123};
    auto page = Shown(true);
    EXPECT_EQ(Names(*page), (QStringList{QStringLiteral("browser/4"), QStringLiteral("game/2"),
                                         QStringLiteral("game/4123"), QStringLiteral("Xorg/3")}))
        << "by name, then by id";

    page->SetSearch(QStringLiteral("   "));
    EXPECT_EQ(page->ProcessRows().size(), 4u) << "blanks filter nothing";
    page->SetSearch(QStringLiteral("12"));
    EXPECT_EQ(Names(*page), QStringList{QStringLiteral("game/4123")}) << "a part of the id";
    page->SetSearch(QStringLiteral("OTHER"));
    EXPECT_EQ(Names(*page), QStringList{QStringLiteral("game/4123")}) << "a part of the path, case ignored";
    page->SetSearch({});
    page->SetWindowedOnly(true);
    EXPECT_EQ(Names(*page), QStringList{QStringLiteral("game/4123")});
    page->SetWindowedOnly(false);

    // The index counts rows of the visible list, which is why the filters are cleared first. Row 1
    // is then game/2.
    page->selectProcess(1);
    ASSERT_TRUE(page->HasProcess());
    EXPECT_EQ(page->ProcessPid(), 2);
    EXPECT_EQ(page->SelectedProcessIndex(), 1);
    restarts_[2] = 7; // the same id, another run
    Await(page->RefreshAsync());
    EXPECT_FALSE(page->HasProcess()) << "the chosen run has ended";
    EXPECT_EQ(page->ProcessRows().size(), 4u);
    // The table's key is the creation time followed by the id. After the restart the new run
    // stands under 1009 and the entry under 1002 is gone, so old runs do not pile up.
    EXPECT_EQ(page->RowTable().count({1009, 2}), 1u);
    EXPECT_EQ(page->RowTable().count({1002, 2}), 0u);

    // Closing the picker empties its list; the rows live on for the chosen process.
    page->SetProcessListActive(false);
    EXPECT_TRUE(page->HasNoProcesses());
    // The visible list and the table of rows are separate: closing the picker clears the first,
    // and it takes Stop to clear the second.
    EXPECT_EQ(page->RowTable().size(), 4u);
    page->Stop();
    EXPECT_TRUE(page->RowTable().empty());
}

TEST_F(CpuSchedulingPageTest, PickingAWindowChoosesItsProcess)
{
    auto page = Shown(true);
    EXPECT_TRUE(page->IsWindowPickingSupported());
    underPointer_ = 4;
    // Returns no task to await, so the test waits until the choice shows up, with a time limit
    // that makes a failure end.
    page->pickProcessUnderPointer();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return page->HasProcess(); }, 30000));
    EXPECT_EQ(page->ProcessName(), QStringLiteral("browser"));

    // A process gone by the time of the refresh is not chosen.
    underPointer_ = 77;
    // Id 77 is not in the process table. The refresh made while selecting finds nothing, and the
    // earlier choice of the browser stays in place.
    Await(page->SelectProcessAsync(77));
    EXPECT_EQ(toasts_.last(), QStringLiteral("3The process has exited or restarted. Select its new process entry."));
    EXPECT_EQ(page->ProcessName(), QStringLiteral("browser"));
    // Another user's window is named as such, not as a process that went away.
    Await(page->SelectProcessAsync(500));
    EXPECT_EQ(toasts_.last(), QStringLiteral("3This window belongs to another user's process. This account cannot "
                                             "change its scheduling."));
    EXPECT_EQ(page->ProcessName(), QStringLiteral("browser"));

    // A protected process is chosen read-only.
    Await(page->SelectProcessAsync(3));
    EXPECT_EQ(page->ProcessStatus(), QStringLiteral("Protected · read-only"));
    EXPECT_FALSE(page->CanEdit());
}

// The second argument picks a template, true for a game and false for a background program, in
// place of the editor's own settings. The background rule may ask for below normal even though
// this page does not offer lowering in its editor.
TEST_F(CpuSchedulingPageTest, TemplatesSaveGameAndBackgroundRules)
{
    auto page = Shown(false);
    page->SetSearch(QStringLiteral("browser"));
    page->selectProcess(0);
    Await(page->SaveRuleAsync(false, true));
    Await(page->SaveRuleAsync(true, false));
    ASSERT_EQ(page->RuleList().rowCount(), 2);
    const QVariantMap game = page->RuleList().Row(0);
    const QVariantMap background = page->RuleList().Row(1);
    // Neither hybrid nor with two L3 groups: every core for both.
    EXPECT_EQ(game[QStringLiteral("summary")].toString(), QStringLiteral("Priority Above normal · CPU mask 0xF"));
    EXPECT_EQ(game[QStringLiteral("imagePath")].toString(), QString());
    EXPECT_EQ(background[QStringLiteral("summary")].toString(), QStringLiteral("Priority Below normal · CPU mask 0xF"));
    EXPECT_EQ(background[QStringLiteral("imagePath")].toString(), QStringLiteral("/usr/bin/browser"));
    EXPECT_EQ(game[QStringLiteral("toggleLabel")].toString(), QStringLiteral("Disable"));

    // False switches the rule on or off, true removes it. The change moves the game rule behind
    // the background rule, so it is read from row 1 afterwards.
    Await(page->ChangeRuleAsync(0, false));
    // The store keeps a changed rule last; rules of one executable keep the store's order.
    const QVariantMap toggled = page->RuleList().Row(1);
    EXPECT_EQ(toggled[QStringLiteral("imagePath")].toString(), QString());
    EXPECT_EQ(toggled[QStringLiteral("toggleLabel")].toString(), QStringLiteral("Enable"));
    Await(page->ChangeRuleAsync(0, true));
    // Index 0 again, because the remaining rule moved up when the first was removed.
    Await(page->ChangeRuleAsync(0, true));
    EXPECT_TRUE(page->HasNoRules());
}

TEST_F(CpuSchedulingPageTest, ProcessorsAreEditableOnlyForAnEditableProcess)
{
    auto page = Shown(true);
    EXPECT_FALSE(page->CanEditAffinity()) << "no process chosen";
    const struct {
        const char* search;
        bool editable;
    } cases[] = {
        {"game", true}, {"xorg", false}, // protected
    };
    for (const auto& c : cases) {
        page->SetSearch(QString::fromLatin1(c.search));
        page->selectProcess(0);
        EXPECT_EQ(page->CanEditAffinity(), c.editable) << c.search;
        // Neither presets nor tiles touch the mask of a process that cannot be edited.
        const std::uint64_t mask = page->AffinityMask();
        page->applyPreset(CpuTopology::OneThreadPerCore);
        page->toggleCpu(1);
        // For the game the two edits turn 0xF into 0x5 and then 0x7, so the mask differs; for the
        // protected process both calls must leave it as it was.
        EXPECT_EQ(page->AffinityMask() != mask, c.editable) << c.search;
    }

    // While a change is being applied the processors are not editable either.
    page->SetSearch(QStringLiteral("game"));
    page->selectProcess(0);
    page->toggleCpu(0);
    // Starts empty, so the comparison below also fails if the hook did not run at all.
    std::optional<bool> whileApplying;
    onApply_ = [&] { whileApplying = page->CanEditAffinity(); };
    Await(page->ApplyAsync());
    EXPECT_EQ(whileApplying, std::optional<bool>(false));
    EXPECT_TRUE(page->CanEditAffinity());
}

// Rules come with no path, an empty one, a blank one and a real one; only the real one counts as a
// path to show. The table also covers the texts of the efficiency modes 0, 1 and 2, and of a rule
// without one.
TEST_F(CpuSchedulingPageTest, ARuleRowShowsItsPathOrElseItsName)
{
    auto page = Make(true);
    const struct {
        std::optional<std::string> path;
        std::optional<std::int32_t> eco;
        bool hasPath;
        const char* summary;
    } cases[] = {
        {std::nullopt, std::nullopt, false, "Priority High"},
        {"", 2, false, "Priority High · EcoQoS On"},
        {"   ", 0, false, "Priority High · EcoQoS System managed"},
        {"/games/game", 1, true, "Priority High · EcoQoS Off"},
    };
    for (const auto& c : cases) {
        CpuSchedulingRule rule;
        rule.ExeName = "game";
        rule.ImagePath = c.path;
        rule.Priority = Priority::High;
        rule.EcoMode = c.eco;
        Await(rulesStore_->RemoveRuleAsync(rule));
        Await(rulesStore_->SaveRuleAsync(rule));
        // The rules were written straight to the store, past the page, so the page has to read
        // them again before its rows are checked.
        page->ReloadRules();
        ASSERT_GT(page->RuleList().rowCount(), 0);
        // The newest rule is looked for in the last row, where the store puts a changed rule.
        const QVariantMap row = page->RuleList().Row(page->RuleList().rowCount() - 1);
        const std::string shown = c.path.value_or("<none>");
        EXPECT_EQ(row[QStringLiteral("name")].toString(), QStringLiteral("game")) << shown;
        EXPECT_EQ(row[QStringLiteral("imagePath")].toString(), QString::fromStdString(c.path.value_or(""))) << shown;
        EXPECT_EQ(row[QStringLiteral("hasImagePath")].toBool(), c.hasPath) << shown;
        EXPECT_EQ(row[QStringLiteral("summary")].toString(), QString::fromUtf8(c.summary)) << shown;
    }
}

// Uses a page with just the callbacks that opening a folder needs. It is not started, so the
// missing process callbacks are not called.
TEST_F(CpuSchedulingPageTest, APathLinkOpensTheFolderOfAPathThatExists)
{
    // Declared before the page, as its callback keeps references to these two variables.
    std::vector<QString> opened;
    bool opens = true;
    CpuSchedulingPageViewModel::Environment environment;
    environment.OpenFolder = [&](const QString& path) {
        opened.push_back(path);
        return opens;
    };
    environment.TopologyBuffer = topology_;
    environment.Toast = [this](int kind, const QString& text) { toasts_.append(QString::number(kind) + text); };
    CpuSchedulingPageViewModel page(std::move(environment));
    const QString file = dir_.filePath(QStringLiteral("game"));
    // An empty file is enough, since only its existence matters.
    QFile(file).open(QIODevice::WriteOnly);
    const struct {
        QString path;
        bool opens;
        const char* toast; // none when nothing is said
    } cases[] = {
        {file, true, nullptr},
        {file, false, "4Could not open the folder."},
        {dir_.filePath(QStringLiteral("gone")), true, "3The file path does not exist"},
        {QStringLiteral("games/game"), true, nullptr}, // not absolute: not a link
        {QStringLiteral("  "), true, nullptr},
    };
    for (const auto& c : cases) {
        opened.clear();
        toasts_.clear();
        opens = c.opens;
        page.openLocation(c.path);
        // Both conditions are needed: a relative path is passed over silently, while an absolute
        // path that is gone gives a toast. In neither case is the folder callback called.
        const bool exists = QFileInfo::exists(c.path) && QDir::isAbsolutePath(c.path);
        EXPECT_EQ(opened, exists ? std::vector<QString>{c.path} : std::vector<QString>{}) << c.path.toStdString();
        EXPECT_EQ(toasts_, c.toast ? QStringList{QString::fromUtf8(c.toast)} : QStringList{}) << c.path.toStdString();
    }
}

TEST_F(CpuSchedulingPageTest, CoresAreGroupedAndLabelledByCacheNodeAndGroup)
{
    // Turns the groups into text lines, one per group with its number of cores and one per core
    // with its tiles, so that a failed comparison shows the whole layout.
    const auto describe = [](const CpuSchedulingPageViewModel& page) {
        QStringList lines;
        for (const CpuCoreGroup& group : page.CoreGroups()) {
            lines.append(group.Label + QStringLiteral(" (%1)").arg(group.Cores.size()));
            for (const CpuCoreRow& core : group.Cores) {
                QStringList tiles;
                for (const int tile : core.Tiles)
                    tiles.append(QString::number(tile));
                lines.append(QStringLiteral("  ") + core.Label + QStringLiteral(": ") + tiles.join(QLatin1Char(',')));
            }
        }
        return lines;
    };
    // Tiles are places in the list of all processors, not bits of a mask: with two processor
    // groups both cores have mask 0x1, yet their tiles are 0 and 1. In the hybrid case the
    // efficiency core comes first in the buffer, and the page must still list the performance
    // cores first and number the larger cache 0.
    const struct {
        const char* name;
        std::string buffer;
        QStringList expected;
        bool editable;
    } cases[] = {
        {"one L3, one node",
         Core(0x3, 0) + Core(0xC, 0) + L3(32, 0xF) + Numa(0, 0xF),
         {QStringLiteral("All cores (2)"), QStringLiteral("  Core 0 · L3/CCD 0 · NUMA 0: 0,1"),
          QStringLiteral("  Core 1 · L3/CCD 0 · NUMA 0: 2,3")},
         true},
        {"hybrid with two L3 caches, the larger first",
         Core(0x10, 0) + Core(0x3, 1) + Core(0xC, 1) + L3(16, 0x10) + L3(64, 0xF) + Numa(0, 0x1F),
         {QStringLiteral("Performance cores (P) (2)"), QStringLiteral("  Core 0 · L3/CCD 0 · NUMA 0: 0,1"),
          QStringLiteral("  Core 1 · L3/CCD 0 · NUMA 0: 2,3"), QStringLiteral("Efficiency cores (E) (1)"),
          QStringLiteral("  Core 2 · L3/CCD 1 · NUMA 0: 4")},
         true},
        {"two processor groups",
         Core(0x1, 0) + Core(0x1, 0, 1),
         {QStringLiteral("All cores (2)"), QStringLiteral("  Core 0 · Group 0: 0"),
          QStringLiteral("  Core 1 · Group 1: 1")},
         false},
        {"no topology", std::string(), {}, false},
    };
    for (const auto& c : cases) {
        topology_ = c.buffer;
        const auto page = Shown(true);
        EXPECT_EQ(describe(*page), c.expected) << c.name;
        page->SetSearch(QStringLiteral("game"));
        page->selectProcess(0);
        // Only the choice of processors depends on the topology. With two groups or none, the
        // process itself remains editable, for instance its priority.
        ASSERT_TRUE(page->CanEdit()) << c.name;
        EXPECT_EQ(page->CanEditAffinity(), c.editable) << c.name;
        // Two cases are not editable, but just one because of several groups; the empty buffer has
        // no groups at all.
        EXPECT_EQ(page->HasMultipleGroups(), !c.editable && !c.buffer.empty()) << c.name;
        EXPECT_EQ(page->CoreGroupItems().size(), static_cast<qsizetype>(page->CoreGroups().size())) << c.name;
    }

    // The tiles follow the editor's mask by their processor's place in the topology.
    topology_ = Core(0x3, 0) + Core(0xC, 0);
    auto page = Shown(true);
    page->SetSearch(QStringLiteral("game"));
    page->selectProcess(0);
    page->applyPreset(CpuTopology::OneThreadPerCore);
    EXPECT_EQ(page->SelectedCpus(), (QVariantList{true, false, true, false}));
    // Core 1 holds processors 2 and 3, so its second tile is CPU 3. Switching it on adds 0x8 to
    // the preset's 0x5 and gives 0xD.
    const QVariantMap core1 = page->CoreGroupItems()[0].toMap()[QStringLiteral("cores")].toList()[1].toMap();
    const QVariantMap tile = core1[QStringLiteral("tiles")].toList()[1].toMap();
    EXPECT_EQ(tile[QStringLiteral("label")].toString(), QStringLiteral("CPU 3"));
    page->toggleCpu(tile[QStringLiteral("cpu")].toInt());
    EXPECT_EQ(page->AffinityMask(), 0xDu);
}

TEST_F(CpuSchedulingPageTest, RowsCarryTheirProgramsIconLookedUpOncePerProgram)
{
    // A second run of the game with the same path: four processes, but three different programs to
    // look up.
    processes_.push_back({5, QStringLiteral("game"), QStringLiteral("/games/game"), QStringLiteral("/games/game")});
    auto page = Shown(true);
    EXPECT_EQ(iconLookups_, 3) << "two runs of one program share a lookup";
    Await(page->RefreshAsync());
    EXPECT_EQ(iconLookups_, 3);
    page->SetSearch(QStringLiteral("browser"));
    const QModelIndex first = page->ProcessesModel()->index(0, 0);
    // The bar and the slashes of the icon text are percent-encoded, so that the whole text stays
    // one piece of the address and a path in it isn't taken for parts of the URL.
    EXPECT_EQ(page->ProcessesModel()->data(first, CpuProcessListModel::IconRole).toString(),
              QStringLiteral("image://lumora-process-icon/browser%7C%2Fusr%2Fbin%2Fbrowser"));
    page->selectProcess(0);
    EXPECT_EQ(page->ProcessIcon(), QStringLiteral("image://lumora-process-icon/browser%7C%2Fusr%2Fbin%2Fbrowser"));

    // The run turns into another program (an exec): the row's icon address follows it.
    processes_[2] = {4, QStringLiteral("browser"), QStringLiteral("/usr/bin/web view"),
                     QStringLiteral("/usr/bin/web view")};
    // The id and creation time are unchanged, so this is still the same run and stays selected.
    // Only its path differs, which costs one more lookup.
    Await(page->RefreshAsync());
    EXPECT_EQ(iconLookups_, 4);
    const QString changed = QStringLiteral("image://lumora-process-icon/browser%7C%2Fusr%2Fbin%2Fweb%20view");
    EXPECT_EQ(page->ProcessesModel()->data(first, CpuProcessListModel::IconRole).toString(), changed);
    EXPECT_EQ(page->ProcessIcon(), changed);

    // A stopped page forgets the icons: entries installed meanwhile are found next time.
    page->Stop();
    Await(page->Start([this] { return active_; }));
    // Four lookups before the stop and three new ones, one for each program now running.
    EXPECT_EQ(iconLookups_, 7);
}

// Writes entries into two folders, the home one ahead of the system one, and checks each way an
// icon can be found as well as the fallback to the program's own name.
TEST(ProcessIconIndex, FindsTheIconOfAProgramInTheDesktopEntries)
{
    QTemporaryDir home, system;
    const auto write = [](const QString& path, const char* text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(home.filePath(QStringLiteral("firefox-esr.desktop")),
          "[Desktop Entry]\nName=Firefox\nExec=/usr/lib/firefox-esr/firefox-esr %u\nIcon=firefox-esr-home\n");
    write(system.filePath(QStringLiteral("firefox-esr.desktop")),
          "[Desktop Entry]\nExec=firefox-esr\nIcon=hidden-by-the-home-entry\n");
    // The env word and its assignment are skipped, and the quotes keep "steam launcher" together
    // as one program name. The action's group below must not replace the Exec and Icon read before
    // it.
    write(system.filePath(QStringLiteral("games/steam.desktop")),
          "[Desktop Entry]\nExec=env STEAM_RUNTIME=1 \"/usr/games/steam launcher\" %U\nIcon=steam.png\n"
          "[Desktop Action Big]\nExec=other\nIcon=wrong\n");
    // Its Exec starts nautilus-wrapper, so a search for "nautilus" fails among the programs and
    // succeeds by the last part of the entry's file name.
    write(system.filePath(QStringLiteral("org.gnome.Nautilus.desktop")),
          "[Desktop Entry]\nExec=nautilus-wrapper --new-window\nIcon=/usr/share/icons/nautilus.svg\n");
    // The localised key "Icon[de]" is a different key from "Icon" and is ignored. The window class
    // is the one thing that links "toolwindow" to this entry.
    write(system.filePath(QStringLiteral("tool.desktop")),
          "[Desktop Entry]\nExec=tool-launcher\nIcon[de]=werkzeug\nIcon=tool\nStartupWMClass=ToolWindow\n");
    write(system.filePath(QStringLiteral("gone.desktop")), "[Desktop Entry]\nExec=gone\nIcon=gone-icon\nHidden=true\n");
    // A pipe where an entry was expected is passed over without waiting for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(system.filePath(QStringLiteral("pipe.desktop"))).constData(), 0600), 0);

    // Nothing is read yet: the folders are scanned once, at the first IconFor, so all entries have
    // to be written before the loop starts.
    ProcessIconIndex index({home.path(), system.path()});
    const struct {
        const char* name;
        const char* path;
        const char* icon;
    } cases[] = {
        {"firefox-esr", "/usr/lib/firefox-esr/firefox-esr", "firefox-esr-home"},
        {"steam launcher", "", "steam"}, // quoted program after env, extension dropped
        {"NAUTILUS", "", "/usr/share/icons/nautilus.svg"}, // by the last part of the entry's name
        {"toolwindow", "/opt/tool/toolwindow", "tool"}, // by the window class, case ignored
        {"other", "", "other"}, // an action's Exec is not the program's
        {"gone", "", "gone"}, // a deleted entry names nothing
        {"wine64-preloader", "/opt/wine/bin/game.exe", "wine64-preloader"},
    };
    // The last case tries both the given name and game.exe from the path. Neither is in a table,
    // so the name itself comes back.
    for (const auto& c : cases)
        EXPECT_EQ(index.IconFor(QString::fromUtf8(c.name), QString::fromUtf8(c.path)), QString::fromUtf8(c.icon))
            << c.name;
}

} // namespace
} // namespace Veyra::Zentrix::UI::ViewModels
