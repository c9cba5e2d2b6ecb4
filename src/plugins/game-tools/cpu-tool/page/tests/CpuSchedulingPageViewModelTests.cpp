// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU page's logic over a stand-in process table, platform and topology (two cores with two
// threads each), with the real rule store in a temporary folder.
#include "cpu-tool-page/CpuSchedulingPageViewModel.h"

#include "AwaitTask.h"

#include <QAbstractItemModelTester>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::UI::ViewModels {
namespace {

using LumoraTest::Await;
namespace Priority = Services::GameTools::PriorityClass;

std::string Core(std::uint64_t mask)
{
    std::string record(48, '\0');
    record[0] = 0;
    record[4] = 48;
    record[30] = 1;
    for (int i = 0; i < 8; ++i)
        record[32 + static_cast<std::size_t>(i)] = static_cast<char>((mask >> (8 * i)) & 0xFF);
    return record;
}

class CpuSchedulingPageTest : public ::testing::Test
{
protected:
    std::unique_ptr<CpuSchedulingPageViewModel> Make(bool canRestore)
    {
        CpuSchedulingPageViewModel::Environment environment;
        environment.ListProcesses = [this] { return processes_; };
        environment.ReadProcess = [this](std::int64_t pid) {
            CpuProcessState state;
            state.CreationTime = 1000 + pid + restarts_[pid];
            state.CpuTime = cpuTime_[pid];
            state.ImagePath = QStringLiteral("/games/game");
            state.Priority = Priority::Normal;
            state.AffinityMask = 0xF;
            state.IsProtected = pid == 3;
            return state;
        };
        environment.ReadWorkingSet = [this](std::int64_t pid) {
            const auto found = workingSet_.find(pid);
            return found == workingSet_.end() ? std::int64_t{-1} : found->second;
        };
        environment.WindowedProcessIds = [this] { return windowed_; };
        environment.Clock = [this] { return now_; };
        environment.ProcessUnderPointer = [this] { return underPointer_; };
        environment.Apply = [this](CpuSchedulingRequest request) -> QCoro::Task<std::int32_t> {
            requests_.push_back(request);
            co_return result_;
        };
        CpuSchedulingRules::Environment watcher;
        watcher.Now = [] { return std::int64_t{1}; };
        watcher.ListProcesses = [] { return std::vector<GameProcess>{}; };
        rulesStore_ = std::make_shared<CpuSchedulingRules>(dir_.path(), watcher);
        environment.Rules = rulesStore_;
        environment.TopologyBuffer = Core(0x3) + Core(0xC);
        environment.CanRestoreLoweredPriority = canRestore;
        environment.Toast = [this](int kind, const QString& text) { toasts_.append(QString::number(kind) + text); };
        auto model = std::make_unique<CpuSchedulingPageViewModel>(std::move(environment));
        tester_ = std::make_unique<QAbstractItemModelTester>(model->ProcessesModel());
        return model;
    }

    // The page shown with the picker open: the first snapshot taken.
    std::unique_ptr<CpuSchedulingPageViewModel> Shown(bool canRestore)
    {
        auto page = Make(canRestore);
        page->SetProcessListActive(true);
        Await(page->Start([this] { return active_; }));
        return page;
    }

    static QStringList Names(const CpuSchedulingPageViewModel& page)
    {
        QStringList names;
        for (const CpuProcessRow& row : page.ProcessRows())
            names.append(row.Process.Name + QLatin1Char('/') + QString::number(row.Process.ProcessId));
        return names;
    }

    QTemporaryDir dir_;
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
    std::int64_t now_ = 1'000'000;
    bool active_ = true;
    std::vector<CpuSchedulingRequest> requests_;
    std::int32_t result_ = 0;
    std::shared_ptr<CpuSchedulingRules> rulesStore_;
    QStringList toasts_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
};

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
    page->applyPreset(CpuTopology::OneThreadPerCore);
    EXPECT_EQ(page->AffinityMask(), 0x5u);
    page->toggleCpu(1);
    EXPECT_EQ(page->AffinityMask(), 0x7u);
    page->SetPriorityIndex(1); // below normal
    Await(page->ApplyAsync());
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].ProcessId, 2);
    EXPECT_EQ(requests_[0].CreationTime, 1002);
    EXPECT_EQ(requests_[0].PriorityClass, Priority::BelowNormal);
    EXPECT_EQ(requests_[0].AffinityMask, 0x7u);
    EXPECT_EQ(requests_[0].EfficiencyMode, -1);
    EXPECT_EQ(toasts_.last(), QStringLiteral("2Process scheduling updated."));

    const struct {
        std::int32_t code;
        const char* toast;
    } outcomes[] = {
        {-2, "3The process has exited or restarted. Select its new process entry."},
        {-5,
         "4Windows failed to complete the change and could not restore every setting. Reload the process settings."},
        {5, "4Access denied"},
        {95, "4Could not change process scheduling (Windows error 95)."},
    };
    for (const auto& o : outcomes) {
        result_ = o.code;
        Await(page->RestoreDefaultsAsync());
        EXPECT_TRUE(requests_.back().Reset);
        EXPECT_EQ(toasts_.last(), QString::fromUtf8(o.toast)) << o.code;
    }

    // A protected process is shown read-only and never sent.
    page->SetSearch(QStringLiteral("xorg"));
    page->selectProcess(0);
    EXPECT_FALSE(page->CanEdit());
    const std::size_t sent = requests_.size();
    Await(page->ApplyAsync());
    EXPECT_EQ(requests_.size(), sent);
}

TEST_F(CpuSchedulingPageTest, RulesAreSavedToggledAndRemovedThroughTheStore)
{
    auto page = Shown(true);
    page->SetSearch(QStringLiteral("game"));
    page->selectProcess(0);
    page->SetPriorityIndex(-1);
    Await(page->SaveRuleAsync(false));
    EXPECT_EQ(toasts_.last(), QStringLiteral("3Choose at least one scheduling setting for this rule."))
        << "no priority and every core is no rule";
    EXPECT_FALSE(rulesStore_->Current().Rules);
    page->SetPriorityIndex(4); // high
    page->applyPreset(CpuTopology::LeaveFirstCoreFree);
    Await(page->SaveRuleAsync(true));
    ASSERT_TRUE(rulesStore_->Current().Rules);
    ASSERT_EQ(rulesStore_->Current().Rules->size(), 1u);
    const CpuSchedulingRule& rule = rulesStore_->Current().Rules->front();
    EXPECT_EQ(rule.ExeName, "game");
    EXPECT_EQ(rule.ImagePath, std::optional<std::string>("/games/game"));
    EXPECT_EQ(rule.Priority, Priority::High);
    EXPECT_EQ(rule.AffinityMask, 0xCu);
    ASSERT_EQ(page->RuleItems().size(), 1);
    EXPECT_EQ(page->RuleItems()[0].toMap()[QStringLiteral("settings")].toString(),
              QStringLiteral("Priority High · CPU mask 0xC"));

    Await(page->SetRuleEnabledAsync(0, false));
    EXPECT_FALSE(rulesStore_->Current().Rules->front().Enabled);
    Await(page->SetRulesDisabledAsync(true));
    EXPECT_TRUE(page->RulesDisabled());
    Await(page->RemoveRuleAsync(0));
    EXPECT_TRUE(page->RuleItems().isEmpty());
}

TEST_F(CpuSchedulingPageTest, RowsShowProcessorUseBetweenTwoSamplesAndMemory)
{
    workingSet_ = {{2, 52'428'800}};
    auto page = Shown(true);
    std::vector<CpuProcessRow> rows = page->ProcessRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].Process.Name, QStringLiteral("game"));
    EXPECT_EQ(rows[1].CpuUsageText(), QStringLiteral("—")) << "one sample is no rate";
    EXPECT_EQ(rows[1].MemoryText(), QStringLiteral("50 MiB"));
    EXPECT_EQ(rows[0].MemoryText(), QStringLiteral("—")) << "an unreadable working set";
    EXPECT_EQ(rows[1].AffinityText(), QStringLiteral("4 / 4 CPUs"));

    // One second later (10^7 ticks) the game used one second of one of four processors.
    now_ += 10'000'000;
    cpuTime_[2] = 10'000'000;
    Await(page->RefreshAsync());
    rows = page->ProcessRows();
    ASSERT_TRUE(rows[1].CpuUsage.has_value());
    EXPECT_DOUBLE_EQ(*rows[1].CpuUsage, 0.25);
    EXPECT_EQ(rows[1].CpuUsageText().remove(QLatin1Char(' ')), QStringLiteral("25.0%"));
    EXPECT_EQ(*rows[0].CpuUsage, 0.0);

    // While the page is hidden nothing is sampled; a refresh then leaves the rows as they are.
    active_ = false;
    now_ += 10'000'000;
    cpuTime_[2] = 50'000'000;
    Await(page->RefreshAsync());
    EXPECT_DOUBLE_EQ(*page->ProcessRows()[1].CpuUsage, 0.25);
}

TEST_F(CpuSchedulingPageTest, ARestartedProcessIsANewRunAndTheOldOneIsLetGo)
{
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

    page->selectProcess(1);
    ASSERT_TRUE(page->HasProcess());
    EXPECT_EQ(page->ProcessPid(), 2);
    EXPECT_EQ(page->SelectedProcessIndex(), 1);
    restarts_[2] = 7; // the same id, another run
    Await(page->RefreshAsync());
    EXPECT_FALSE(page->HasProcess()) << "the chosen run has ended";
    EXPECT_EQ(page->ProcessRows().size(), 4u);
    EXPECT_EQ(page->RowTable().count({1009, 2}), 1u);
    EXPECT_EQ(page->RowTable().count({1002, 2}), 0u);

    // Closing the picker empties its list; the rows live on for the chosen process.
    page->SetProcessListActive(false);
    EXPECT_TRUE(page->HasNoProcesses());
    EXPECT_EQ(page->RowTable().size(), 4u);
    page->Stop();
    EXPECT_TRUE(page->RowTable().empty());
}

TEST_F(CpuSchedulingPageTest, PickingAWindowChoosesItsProcess)
{
    auto page = Shown(true);
    EXPECT_TRUE(page->IsWindowPickingSupported());
    underPointer_ = 4;
    page->pickProcessUnderPointer();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return page->HasProcess(); }, 30000));
    EXPECT_EQ(page->ProcessName(), QStringLiteral("browser"));

    // A process gone by the time of the refresh is not chosen.
    underPointer_ = 77;
    Await(page->SelectProcessAsync(77));
    EXPECT_EQ(toasts_.last(), QStringLiteral("3The process has exited or restarted. Select its new process entry."));
    EXPECT_EQ(page->ProcessName(), QStringLiteral("browser"));

    // A protected process is chosen read-only.
    Await(page->SelectProcessAsync(3));
    EXPECT_EQ(page->ProcessStatus(), QStringLiteral("Protected · read-only"));
    EXPECT_FALSE(page->CanEdit());
}

TEST_F(CpuSchedulingPageTest, TemplatesSaveGameAndBackgroundRules)
{
    auto page = Shown(false);
    page->SetSearch(QStringLiteral("browser"));
    page->selectProcess(0);
    Await(page->SaveRuleAsync(false, true));
    Await(page->SaveRuleAsync(true, false));
    ASSERT_EQ(page->RuleItems().size(), 2);
    const QVariantMap game = page->RuleItems()[0].toMap();
    const QVariantMap background = page->RuleItems()[1].toMap();
    // Neither hybrid nor with two L3 groups: every core for both.
    EXPECT_EQ(game[QStringLiteral("settings")].toString(), QStringLiteral("Priority Above normal · CPU mask 0xF"));
    EXPECT_EQ(game[QStringLiteral("path")].toString(), QString());
    EXPECT_EQ(background[QStringLiteral("settings")].toString(),
              QStringLiteral("Priority Below normal · CPU mask 0xF"));
    EXPECT_EQ(background[QStringLiteral("path")].toString(), QStringLiteral("/usr/bin/browser"));
    EXPECT_EQ(game[QStringLiteral("toggleLabel")].toString(), QStringLiteral("Disable"));

    Await(page->ChangeRuleAsync(0, false));
    // The store keeps a changed rule last; rules of one executable keep the store's order.
    const QVariantMap toggled = page->RuleItems()[1].toMap();
    EXPECT_EQ(toggled[QStringLiteral("path")].toString(), QString());
    EXPECT_EQ(toggled[QStringLiteral("toggleLabel")].toString(), QStringLiteral("Enable"));
    Await(page->ChangeRuleAsync(0, true));
    Await(page->ChangeRuleAsync(0, true));
    EXPECT_TRUE(page->HasNoRules());
}

} // namespace
} // namespace Veyra::Zentrix::UI::ViewModels
