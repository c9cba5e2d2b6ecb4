// SPDX-License-Identifier: GPL-3.0-or-later
// The rule store over a real file in a temporary folder, and its watcher over a stand-in process
// table, clock and platform.
#include "plugins/game-tools/cpu-tool/CpuSchedulingRules.h"

#include "common/core/common/Log.h"

#include "AwaitTask.h"
#include "RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <functional>

namespace Veyra::Zentrix::Services::GameTools {
namespace {

using LumoraTest::Await;

CpuSchedulingRule Rule(const char* name, std::optional<std::string> path = std::nullopt)
{
    CpuSchedulingRule rule;
    rule.ExeName = name;
    rule.ImagePath = std::move(path);
    rule.Priority = PriorityClass::High;
    return rule;
}

class CpuSchedulingRulesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        logs_ = std::make_shared<LumoraTest::RecordingLoggerFactory>();
        Veyra::Common::Log::ResetForTesting();
        Veyra::Common::Log::FactorySource = [logs = logs_] { return logs; };
    }
    void TearDown() override { Veyra::Common::Log::ResetForTesting(); }

    CpuSchedulingRules::Environment Fake()
    {
        CpuSchedulingRules::Environment environment;
        environment.Now = [this] { return now_; };
        environment.ListProcesses = [this] { return processes_; };
        environment.ReadProcess = [this](std::int64_t pid) {
            CpuProcessState state;
            for (const auto& [process, created] : running_) {
                if (process.ProcessId == pid) {
                    state.CreationTime = created;
                    state.ImagePath = process.ImagePath;
                }
            }
            return state;
        };
        environment.IsProtectedName = [](std::int64_t, const QString& name) { return name == QLatin1String("Xorg"); };
        environment.Apply = [this](CpuSchedulingRequest request) -> QCoro::Task<std::int32_t> {
            applied_.push_back(request);
            std::int32_t result = 0;
            if (!results_.empty()) {
                result = results_.front();
                results_.pop_front();
            }
            co_return result;
        };
        return environment;
    }
    std::unique_ptr<CpuSchedulingRules> Make() { return std::make_unique<CpuSchedulingRules>(dir_.path(), Fake()); }
    // A process started at `created` from `path`.
    void Run(std::int64_t pid, const QString& path, std::int64_t created)
    {
        GameProcess process{pid, GameProcesses::FileNameOf(path), path, path};
        processes_.push_back(process);
        running_.emplace_back(process, created);
    }
    void End(std::int64_t pid)
    {
        std::erase_if(processes_, [pid](const GameProcess& p) { return p.ProcessId == pid; });
        std::erase_if(running_, [pid](const auto& p) { return p.first.ProcessId == pid; });
    }
    QString File() const { return dir_.filePath(QStringLiteral("CpuSchedulingRules.json")); }
    void WriteFile(const QByteArray& text)
    {
        QFile file(File());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    int Logged(const QString& text) const
    {
        int count = 0;
        for (const auto& entry : logs_->Entries())
            count += entry.rendered.contains(text) ? 1 : 0;
        return count;
    }

    QTemporaryDir dir_;
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs_;
    std::int64_t now_ = 1000;
    std::vector<GameProcess> processes_;
    std::vector<std::pair<GameProcess, std::int64_t>> running_;
    std::vector<CpuSchedulingRequest> applied_;
    std::deque<std::int32_t> results_;
};

TEST_F(CpuSchedulingRulesTest, SavingReplacesTheSameKeyAndWritesTheFileFirst)
{
    auto store = Make();
    EXPECT_FALSE(store->Current().Rules);
    Await(store->SaveRuleAsync(Rule("Game.EXE")));
    Await(store->SaveRuleAsync(Rule("other.exe")));
    Await(store->SaveRuleAsync(Rule("game.exe", "/games/game.exe")));
    CpuSchedulingRule replaced = Rule("game.exe");
    replaced.AffinityMask = 3;
    Await(store->SaveRuleAsync(replaced));
    ASSERT_TRUE(store->Current().Rules);
    const std::vector<CpuSchedulingRule> expected = {Rule("other.exe"), Rule("game.exe", "/games/game.exe"), replaced};
    EXPECT_EQ(*store->Current().Rules, expected);
    EXPECT_EQ(CpuSchedulingRules(dir_.path(), Fake()).Current(), store->Current()) << "the file holds what memory does";

    CpuSchedulingRule invalid = Rule("bin/game");
    EXPECT_THROW(Await(store->SaveRuleAsync(invalid)), std::invalid_argument);
    Await(store->RemoveRuleAsync(Rule("OTHER.exe")));
    Await(store->RemoveRuleAsync(Rule("missing")));
    EXPECT_EQ(store->Current().Rules->size(), 2u);
    struct stat info = {};
    ASSERT_EQ(::stat(File().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CpuSchedulingRulesTest, AFileThatCannotBeReadIsHeldUntilThePersonDecides)
{
    const std::string path = File().toStdString();
    struct Case {
        const char* what;
        std::function<void()> make;
        RulesFileProblem problem;
    };
    std::vector<Case> cases = {
        {"damaged", [this] { WriteFile("{ \"Rules\": ["); }, RulesFileProblem::Damaged},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, RulesFileProblem::NotAFile},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(File())); }, RulesFileProblem::NotAFile},
        {"too large", [this] { WriteFile(QByteArray(MaxReadRulesFileBytes + 1, ' ')); }, RulesFileProblem::TooLarge},
    };
    if (::geteuid() != 0) {
        // As a root-owned file looks to a normal user (root reads every file).
        cases.push_back({"not ours to read",
                         [&] {
                             WriteFile("{}");
                             ASSERT_EQ(::chmod(path.c_str(), 0), 0);
                         },
                         RulesFileProblem::Denied});
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        cases[i].make();
        struct stat before = {};
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        auto store = Make();
        EXPECT_EQ(store->Problem(), cases[i].problem);
        EXPECT_EQ(store->Current(), CpuSchedulingRuleSettings{});
        // Every change is refused and the file stays exactly as it was.
        EXPECT_THROW(Await(store->SaveRuleAsync(Rule("game.exe"))), RulesFileHeld);
        EXPECT_THROW(Await(store->SetDisabledAsync(true)), RulesFileHeld);
        struct stat after = {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_FALSE(store->ReadAgain());

        // A new rules file: the old one kept under a name of its own, never over an earlier one.
        store->StartNewRulesFile();
        const QString kept =
            File() + (i == 0 ? QStringLiteral(".load.bak") : QStringLiteral(".load.%1.bak").arg(i + 1));
        EXPECT_EQ(store->KeptAs(), kept);
        EXPECT_TRUE(QFileInfo::exists(kept));
        EXPECT_EQ(store->Problem(), RulesFileProblem::None);
        Await(store->SaveRuleAsync(Rule("game.exe")));
        EXPECT_EQ(Make()->Current().Rules->size(), 1u);
        ASSERT_TRUE(QFile::remove(File()));
    }
    // Each read, at load and again, says why in the log.
    EXPECT_EQ(Logged(QStringLiteral("Could not read CPU scheduling rules.")), 2 * static_cast<int>(cases.size()));
    QFile first(File() + QStringLiteral(".load.bak"));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    EXPECT_EQ(first.readAll(), QByteArray("{ \"Rules\": [")) << "the first damaged copy is kept as it was";

    // Mended by the person while the store holds it: read again, and its rules are in use.
    WriteFile("{ \"Rules\": [");
    auto held = Make();
    WriteFile(R"({"Disabled":false,"Rules":[{"ExeName":"game.exe","Priority":"High"}]})");
    EXPECT_TRUE(held->ReadAgain());
    EXPECT_EQ(held->Problem(), RulesFileProblem::None);
    ASSERT_TRUE(held->Current().Rules);
    EXPECT_EQ(held->Current().Rules->size(), 1u);
    Await(held->StartAsync());
    EXPECT_TRUE(held->IsWatching());
}

TEST_F(CpuSchedulingRulesTest, NullRulesStayAndFailedWritesChangeNothing)
{
    WriteFile(R"({"Disabled":false,"Rules":null})");
    auto store = Make();
    Await(store->SetDisabledAsync(true));
    EXPECT_FALSE(store->Current().Rules) << "null rules stay null";

    if (::geteuid() != 0) {
        // The folder cannot take the temporary file: the error reaches the caller.
        ASSERT_EQ(::chmod(dir_.path().toLocal8Bit().constData(), 0500), 0);
        EXPECT_THROW(Await(store->SaveRuleAsync(Rule("game.exe"))), std::runtime_error);
        ::chmod(dir_.path().toLocal8Bit().constData(), 0700);
    } else {
        // Root writes anywhere: a folder in place of the file makes the rename fail instead.
        ASSERT_TRUE(QFile::remove(File()));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("CpuSchedulingRules.json/x")));
        EXPECT_THROW(Await(store->SaveRuleAsync(Rule("game.exe"))), std::runtime_error);
    }
    EXPECT_FALSE(store->Current().Rules);
    EXPECT_FALSE(store->IsWatching());
}

// Every file the store writes, it reads back: thousands of rules as the page saves them, and no
// set of rules larger than the read cap is written at all.
TEST_F(CpuSchedulingRulesTest, EveryFileTheStoreWritesIsReadBack)
{
    const auto many = [](std::size_t count, std::size_t pathLength) {
        CpuSchedulingRuleSettings settings;
        settings.Rules.emplace();
        for (std::size_t i = 0; i < count; ++i) {
            CpuSchedulingRule rule = Rule("game.exe", "/home/person/Games/" + std::string(pathLength, 'p') + "/" +
                                                          std::to_string(i) + "/game.exe");
            rule.AffinityMask = 0xFFFF;
            settings.Rules->push_back(std::move(rule));
        }
        return settings;
    };
    // 20,000 rules of a long path each, read at under 4 MiB compact: one more saved, all of them
    // read again at the next start.
    WriteFile(QByteArray::fromStdString(SerializeCpuSchedulingRules(many(20'000, 100))));
    {
        auto store = Make();
        ASSERT_EQ(store->Problem(), RulesFileProblem::None) << store->ProblemDetail().toStdString();
        Await(store->SaveRuleAsync(Rule("other.exe")));
    }
    auto next = Make();
    ASSERT_EQ(next->Problem(), RulesFileProblem::None) << next->ProblemDetail().toStdString();
    ASSERT_TRUE(next->Current().Rules);
    EXPECT_EQ(next->Current().Rules->size(), 20'001u);

    // Rules near the cap: one more would pass it, and is refused with the file as it was.
    // As many rules as fit (a rule's number takes up to three more digits than the second's).
    const std::size_t one = SerializeCpuSchedulingRules(many(1, 4'000)).size();
    const std::size_t each = SerializeCpuSchedulingRules(many(2, 4'000)).size() - one;
    const std::size_t count = (MaxRulesFileBytes - one) / (each + 3);
    const std::string full = SerializeCpuSchedulingRules(many(count, 4'000));
    const CpuSchedulingRule big = Rule("big.exe", "/" + std::string(20'000, 'b') + "/big.exe");
    ASSERT_LT(full.size(), MaxRulesFileBytes);
    ASSERT_GT(full.size() + 20'000, MaxRulesFileBytes);
    WriteFile(QByteArray::fromStdString(full));
    auto nearTheCap = Make();
    ASSERT_EQ(nearTheCap->Problem(), RulesFileProblem::None);
    EXPECT_THROW(Await(nearTheCap->SaveRuleAsync(big)), RulesFileFull);
    EXPECT_EQ(nearTheCap->Current().Rules->size(), count);
    QFile file(File());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), full);
}

// A file of as many short rules as the person (or a script) can write under the cap is read, and
// every change that removes rules or turns them off is written and read back: rules are written
// in no more room than they were read in.
TEST_F(CpuSchedulingRulesTest, RulesReadCanAlwaysBeRemovedAndTurnedOff)
{
    constexpr std::size_t count = 200'000;
    std::string text = R"({"Disabled":false,"Rules":[)";
    for (std::size_t i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "g%06zu", i);
        text += (i > 1 ? "," : "") + std::string(R"({"ExeName":")") + name + R"(","Priority":"Idle"})";
    }
    text += "]}";
    WriteFile(QByteArray::fromStdString(text));
    auto store = Make();
    ASSERT_EQ(store->Problem(), RulesFileProblem::None) << store->ProblemDetail().toStdString();
    ASSERT_EQ(store->Current().Rules->size(), count);

    CpuSchedulingRule first;
    first.ExeName = "g000001";
    first.Priority = PriorityClass::Idle;
    Await(store->RemoveRuleAsync(first));
    EXPECT_LT(QFileInfo(File()).size(), static_cast<qint64>(text.size()));
    CpuSchedulingRule second = first;
    second.ExeName = "g000002";
    Await(store->SetRuleEnabledAsync(second, false));
    Await(store->SetDisabledAsync(true));

    auto next = Make();
    ASSERT_EQ(next->Problem(), RulesFileProblem::None) << next->ProblemDetail().toStdString();
    EXPECT_TRUE(next->Current().Disabled);
    ASSERT_EQ(next->Current().Rules->size(), count - 1);
    EXPECT_EQ(next->Current().Rules->back().ExeName, "g000002");
    EXPECT_FALSE(next->Current().Rules->back().Enabled);
    EXPECT_TRUE(next->Current().Rules->front().Enabled);

    // A file within a few bytes of the cap of changes that add: turning rules off writes it past
    // that cap, and the next start still reads it and uses it, with those rules off.
    std::string edge = R"({"Disabled":false,"Rules":[)";
    std::size_t rules = 0;
    while (edge.size() + 64 < MaxRulesFileBytes) {
        char name[16];
        std::snprintf(name, sizeof name, "g%07zu", ++rules);
        edge += (rules > 1 ? "," : "") + std::string(R"({"ExeName":")") + name + R"(","Priority":"Idle"})";
    }
    edge += std::string(MaxRulesFileBytes - 2 - edge.size(), ' ') + "]}";
    ASSERT_EQ(edge.size(), MaxRulesFileBytes);
    WriteFile(QByteArray::fromStdString(edge));
    auto atTheEdge = Make();
    ASSERT_EQ(atTheEdge->Problem(), RulesFileProblem::None) << atTheEdge->ProblemDetail().toStdString();
    for (const char* name : {"g0000001", "g0000002", "g0000003", "g0000004", "g0000005", "g0000006"}) {
        CpuSchedulingRule off = first;
        off.ExeName = name;
        Await(atTheEdge->SetRuleEnabledAsync(off, false));
    }
    EXPECT_GT(QFileInfo(File()).size(), static_cast<qint64>(MaxRulesFileBytes));
    auto afterTheEdge = Make();
    ASSERT_EQ(afterTheEdge->Problem(), RulesFileProblem::None) << afterTheEdge->ProblemDetail().toStdString();
    ASSERT_EQ(afterTheEdge->Current().Rules->size(), rules);
    EXPECT_FALSE(afterTheEdge->Current().Rules->back().Enabled);
    EXPECT_EQ(afterTheEdge->Current().Rules->back().ExeName, "g0000006");
}

// Turning a rule on or off takes it as the file holds it now: another program's change of its
// settings stays, and a rule the file no longer holds is not brought back.
TEST_F(CpuSchedulingRulesTest, TurningARuleOffKeepsWhatAnotherProgramChangedOfIt)
{
    auto store = Make();
    CpuSchedulingRule game = Rule("cpugame");
    game.Priority = PriorityClass::BelowNormal;
    Await(store->SaveRuleAsync(game));
    Await(store->SaveRuleAsync(Rule("other")));
    WriteFile(
        R"({"Disabled":false,"Rules":[{"ExeName":"cpugame","Priority":"Idle"},{"ExeName":"other","Priority":"High"}]})");

    Await(store->SetRuleEnabledAsync(game, false));
    CpuSchedulingRule expected = game;
    expected.Priority = PriorityClass::Idle;
    expected.Enabled = false;
    EXPECT_EQ(store->Current().Rules->back(), expected) << "stored again, with the other program's priority";
    EXPECT_EQ(CpuSchedulingRules(dir_.path(), Fake()).Current().Rules->back(), expected);

    WriteFile(R"({"Disabled":false,"Rules":[{"ExeName":"other","Priority":"High"}]})");
    Await(store->SetRuleEnabledAsync(game, true));
    ASSERT_EQ(store->Current().Rules->size(), 1u);
    EXPECT_EQ(store->Current().Rules->front().ExeName, "other");
}

// A write killed halfway leaves its temporary file beside the rules file: the next start and
// the next write remove ours, and nothing else.
TEST_F(CpuSchedulingRulesTest, WhatAnInterruptedWriteLeftIsRemoved)
{
    const QString prefix = dir_.filePath(QStringLiteral(".CpuSchedulingRules.json.tmp-"));
    const auto make = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("{\"Disabled\":") > 0;
    };
    ASSERT_TRUE(make(prefix + QStringLiteral("a1B2c3")));
    ASSERT_TRUE(make(prefix + QStringLiteral("Zz9Yy8")));
    // Not ours: another name, another length, a link (to a file of the person's), a folder.
    const QString theirs = dir_.filePath(QStringLiteral("theirs.json"));
    ASSERT_TRUE(make(theirs));
    ASSERT_TRUE(make(prefix + QStringLiteral("longer7")));
    ASSERT_TRUE(make(dir_.filePath(QStringLiteral(".Other.json.tmp-a1B2c3"))));
    ASSERT_TRUE(QFile::link(theirs, prefix + QStringLiteral("link00")));
    ASSERT_TRUE(QDir().mkpath(prefix + QStringLiteral("dir000")));

    auto store = Make();
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("a1B2c3")));
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("Zz9Yy8")));
    ASSERT_TRUE(make(prefix + QStringLiteral("k1lled")));
    Await(store->SaveRuleAsync(Rule("game.exe")));
    EXPECT_FALSE(QFileInfo::exists(prefix + QStringLiteral("k1lled")));

    EXPECT_TRUE(QFileInfo::exists(theirs));
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("longer7")));
    EXPECT_TRUE(QFileInfo::exists(dir_.filePath(QStringLiteral(".Other.json.tmp-a1B2c3"))));
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("link00")).isSymLink());
    EXPECT_TRUE(QFileInfo(prefix + QStringLiteral("dir000")).isDir());
    const QStringList left = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left.filter(QStringLiteral(".CpuSchedulingRules.json.tmp-")).size(), 2) << left.join(u' ').toStdString();
}

// A rules file that is a link into the person's own folder: a change rewrites the file it ends
// in and keeps the link, and what a killed write left there, under that file's name, is removed
// at the next start as it is beside a plain rules file.
TEST_F(CpuSchedulingRulesTest, ARulesFileThatIsALinkStaysOneAndItsFolderIsTidied)
{
    QTemporaryDir dotfiles;
    ASSERT_TRUE(dotfiles.isValid());
    const QString theirs = dotfiles.filePath(QStringLiteral("cpu-rules.json"));
    {
        QFile file(theirs);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"Disabled":false,"Rules":[{"ExeName":"mine","Priority":"Idle"}]})");
    }
    ASSERT_TRUE(QFile::link(theirs, File()));
    const QString killed = dotfiles.filePath(QStringLiteral(".cpu-rules.json.tmp-k1lled"));
    const QString notOurs = dotfiles.filePath(QStringLiteral(".cpu-rules.json.tmp-longer7"));
    for (const QString& path : {killed, notOurs}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("{\"Disabled\":") > 0);
    }

    auto store = Make();
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_TRUE(QFileInfo::exists(notOurs));
    ASSERT_TRUE(store->Current().Rules);
    ASSERT_EQ(store->Current().Rules->size(), 1u);
    Await(store->SaveRuleAsync(Rule("game.exe")));
    EXPECT_TRUE(QFileInfo(File()).isSymLink());
    QFile file(theirs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    EXPECT_TRUE(written.contains("\"mine\"") && written.contains("\"game.exe\"")) << written.constData();
    const QStringList left = QDir(dotfiles.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left, QStringList({QStringLiteral(".cpu-rules.json.tmp-longer7"), QStringLiteral("cpu-rules.json")}))
        << left.join(u' ').toStdString();
}

// Another program (an editor) replaces the rules file while the program runs: each change is
// made to the file as it is then, and the rules it added stay.
TEST_F(CpuSchedulingRulesTest, RulesAnotherProgramAddedStayAtTheNextChange)
{
    auto store = Make();
    Await(store->SaveRuleAsync(Rule("first.exe")));
    const auto replace = [this](const CpuSchedulingRuleSettings& settings) {
        const QString next = dir_.filePath(QStringLiteral("editor-save"));
        QFile file(next);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(SerializeCpuSchedulingRules(settings)));
        file.close();
        ASSERT_EQ(::rename(QFile::encodeName(next).constData(), QFile::encodeName(File()).constData()), 0);
    };
    CpuSchedulingRuleSettings edited;
    edited.Rules = std::vector<CpuSchedulingRule>{Rule("first.exe"), Rule("second.exe"), Rule("third.exe")};
    replace(edited);

    CpuSchedulingRule disabled = Rule("first.exe");
    disabled.Enabled = false;
    Await(store->SaveRuleAsync(disabled));
    const std::vector<CpuSchedulingRule> expected = {Rule("second.exe"), Rule("third.exe"), disabled};
    EXPECT_EQ(*store->Current().Rules, expected);
    EXPECT_EQ(*CpuSchedulingRules(dir_.path(), Fake()).Current().Rules, expected) << "the file holds them all";

    // The same for a removal and for the switch of all rules.
    edited.Rules = expected;
    edited.Rules->push_back(Rule("fourth.exe"));
    replace(edited);
    Await(store->RemoveRuleAsync(Rule("second.exe")));
    EXPECT_EQ(store->Current().Rules->size(), 3u);
    edited.Rules = *store->Current().Rules;
    edited.Rules->push_back(Rule("fifth.exe"));
    replace(edited);
    Await(store->SetDisabledAsync(true));
    EXPECT_EQ(*CpuSchedulingRules(dir_.path(), Fake()).Current().Rules, *edited.Rules);

    // What the other program left cannot be read: it stays as it is and the change is refused.
    WriteFile("{\"Rules\": [");
    EXPECT_THROW(Await(store->SaveRuleAsync(Rule("sixth.exe"))), RulesFileHeld);
    EXPECT_EQ(store->Problem(), RulesFileProblem::Damaged);
    QFile file(File());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("{\"Rules\": ["));
}

TEST_F(CpuSchedulingRulesTest, RulesApplyOnceToProcessesStartedAfterThey)
{
    auto store = Make();
    Run(10, QStringLiteral("/games/game.exe"), 500); // before the rule
    now_ = 1000;
    Await(store->SaveRuleAsync(Rule("game.exe")));
    Await(store->StartAsync());
    EXPECT_TRUE(store->IsWatching());
    Run(11, QStringLiteral("/games/game.exe"), 2000);
    Run(12, QStringLiteral("/usr/bin/Xorg"), 2000);
    Run(13, QStringLiteral("/games/other.exe"), 2000);
    Await(store->ScanForTesting());
    Await(store->ScanForTesting());
    ASSERT_EQ(applied_.size(), 1u) << "once, and only to the process started after the rule";
    EXPECT_EQ(applied_[0].ProcessId, 11);
    EXPECT_EQ(applied_[0].CreationTime, 2000);
    EXPECT_EQ(applied_[0].PriorityClass, PriorityClass::High);
    EXPECT_EQ(applied_[0].AffinityMask, 0u);
    EXPECT_EQ(applied_[0].EfficiencyMode, -1);
    EXPECT_EQ(applied_[0].MemoryPriority, 0);
    EXPECT_FALSE(applied_[0].Reset);
    EXPECT_EQ(store->ProcessRecordForTesting(500, 10), std::make_pair(std::optional<CpuSchedulingRule>(), 3));

    // A process that ends is forgotten after the next full scan.
    End(11);
    Await(store->ScanForTesting());
    EXPECT_FALSE(store->ProcessRecordForTesting(2000, 11));
}

TEST_F(CpuSchedulingRulesTest, PathRulesWinAndWindowsProgramsUnderWineMatchByTheirOwnName)
{
    auto store = Make();
    Await(store->SaveRuleAsync(Rule("game.exe")));
    CpuSchedulingRule withPath = Rule("game.exe", "C:\\Games\\game.exe");
    withPath.Priority = PriorityClass::BelowNormal;
    Await(store->SaveRuleAsync(withPath));
    Await(store->SaveRuleAsync(Rule("game.bin")));
    Await(store->StartAsync());
    Run(20, QStringLiteral("c:\\games\\GAME.exe"), 5000); // a Windows program as Wine started it
    Run(21, QStringLiteral("/elsewhere/game.exe"), 5000);
    Await(store->ScanForTesting());
    ASSERT_EQ(applied_.size(), 2u);
    EXPECT_EQ(applied_[0].ProcessId, 20);
    EXPECT_EQ(applied_[0].PriorityClass, PriorityClass::BelowNormal);
    EXPECT_EQ(applied_[1].ProcessId, 21);
    EXPECT_EQ(applied_[1].PriorityClass, PriorityClass::High);
}

TEST_F(CpuSchedulingRulesTest, ErrorsAreRetriedTwiceAndRefusalsEndAtOnce)
{
    auto store = Make();
    Await(store->SaveRuleAsync(Rule("game.exe")));
    Await(store->StartAsync());
    Run(30, QStringLiteral("/g/game.exe"), 5000);
    results_ = {5, 5, 5, 5};
    for (int i = 0; i < 4; ++i)
        Await(store->ScanForTesting());
    EXPECT_EQ(applied_.size(), 3u);
    EXPECT_EQ(Logged(QStringLiteral("Could not apply rule for game.exe (PID 30), error 5.")), 1);

    Run(31, QStringLiteral("/g/game.exe"), 6000);
    results_ = {-2};
    Await(store->ScanForTesting());
    Await(store->ScanForTesting());
    EXPECT_EQ(applied_.size(), 4u);
    EXPECT_EQ(Logged(QStringLiteral("Could not apply rule for game.exe (PID 31), error -2.")), 1);
}

TEST_F(CpuSchedulingRulesTest, DisablingAndStoppingEndTheWatcher)
{
    auto store = Make();
    Await(store->StartAsync());
    EXPECT_FALSE(store->IsWatching()) << "no rule, no watcher";
    Await(store->SaveRuleAsync(Rule("game.exe")));
    EXPECT_TRUE(store->IsWatching());

    Await(store->SetDisabledAsync(true));
    EXPECT_FALSE(store->IsWatching());
    Run(40, QStringLiteral("/g/game.exe"), 5000); // started while rules were off
    now_ = 6000;
    Await(store->SetDisabledAsync(false));
    Run(41, QStringLiteral("/g/game.exe"), 7000);
    Await(store->ScanForTesting());
    ASSERT_EQ(applied_.size(), 1u) << "the rule became active anew when rules were turned back on";
    EXPECT_EQ(applied_[0].ProcessId, 41);

    Await(store->StopAsync());
    EXPECT_FALSE(store->IsWatching());
    Await(store->SaveRuleAsync(Rule("new.exe")));
    EXPECT_FALSE(store->IsWatching()) << "stopped for good";
}

} // namespace
} // namespace Veyra::Zentrix::Services::GameTools
