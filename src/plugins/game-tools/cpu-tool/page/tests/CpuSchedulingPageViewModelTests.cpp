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
            state.CreationTime = 1000 + pid;
            state.ImagePath = QStringLiteral("/games/game");
            state.Priority = Priority::Normal;
            state.AffinityMask = 0xF;
            state.IsProtected = pid == 3;
            return state;
        };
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

    QTemporaryDir dir_;
    std::vector<GameProcess> processes_ = {
        {2, QStringLiteral("game"), QStringLiteral("/games/game"), QStringLiteral("/games/game")},
        {3, QStringLiteral("Xorg"), QStringLiteral("/usr/bin/Xorg"), QStringLiteral("/usr/bin/Xorg")},
        {4, QStringLiteral("browser"), QStringLiteral("/usr/bin/browser"), QStringLiteral("/usr/bin/browser")},
    };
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
    auto page = Make(true);
    Await(page->RefreshAsync());
    ASSERT_EQ(page->ProcessRows().size(), 3u);
    page->SetSearch(QStringLiteral("gam"));
    ASSERT_EQ(page->ProcessRows().size(), 1u);
    page->selectProcess(0);
    EXPECT_TRUE(page->CanEdit());
    EXPECT_EQ(page->AffinityMask(), 0xFu);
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
    auto page = Make(true);
    Await(page->RefreshAsync());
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

} // namespace
} // namespace Veyra::Zentrix::UI::ViewModels
