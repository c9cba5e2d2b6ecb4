// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/window-tools/NativeWindowRecords.h"
#include "common/core/window-tools/WindowToolsController.h"
#include "common/core/window-tools/WindowToolsJournal.h"

#include "GrowthCheck.h"
#include "NestingCases.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <unistd.h>

namespace Veyra::Zentrix::Client::WindowTools {
namespace {

using namespace Veyra::Zentrix::Models;

TEST(NativeWindowRecords, MonitorTextUsesTheMultiplicationSign)
{
    // The two zeros and the flag must not show up in the text: only the name and the size do.
    const NativeWindowMonitor monitor{QStringLiteral("DP-1"), true, 0, 0, 1920, 1080};
    EXPECT_EQ(monitor.ToString(), QStringLiteral("DP-1 (1920 \u00D7 1080)"));
}

TEST(NativeWindowRecords, EqualityFollowsTheProcessObjectAndEveryMember)
{
    // Both objects carry the same id 42 and start time 7, so the inequality below can only come
    // from comparing which object is held, not what it holds.
    const auto first = std::make_shared<NativeWindowProcess>(42, 7);
    const auto second = std::make_shared<NativeWindowProcess>(42, 7);
    const NativeWindowModel a{5, QStringLiteral("Game"), QStringLiteral("Game"), first, {}, QStringLiteral("game")};
    NativeWindowModel b = a;
    EXPECT_EQ(a, b);
    b.Process = second;
    EXPECT_NE(a, b) << "another process object is another pick";

    NativeWindowRule rule{
        QStringLiteral("game"), true, true, false, 80, std::nullopt, true, NativeWindowBackgroundPriority::Idle};
    NativeWindowRule toggled = rule;
    // One member is flipped and then put back: the first check shows that it counts, the second
    // that nothing else had made the two rules differ.
    toggled.AutoApply = !rule.AutoApply;
    EXPECT_NE(rule, toggled);
    toggled.AutoApply = rule.AutoApply;
    EXPECT_EQ(rule, toggled);
    // The rule holds no monitor at all, while the copy holds a null string. A comparison that
    // unwrapped both to plain text would take them for equal.
    NativeWindowRule emptyMonitor = rule;
    emptyMonitor.FitMonitor = QString();
    EXPECT_NE(rule, emptyMonitor) << "an empty monitor name is not the absent one";
}

TEST(NativeWindowRecords, UndefinedPriorityBecomesUnchanged)
{
    // The cast keeps the number 7 in the enum unchecked, so the function itself has to catch it.
    // The Idle line shows that a defined value passes through.
    EXPECT_EQ(NormalizedPriority(static_cast<NativeWindowBackgroundPriority>(7)),
              NativeWindowBackgroundPriority::Unchanged);
    EXPECT_EQ(NormalizedPriority(NativeWindowBackgroundPriority::Idle), NativeWindowBackgroundPriority::Idle);
}

TEST(NativeWindowProcess, IdentityIsTheStartTimeOfTheLiveProcess)
{
    // The test opens its own process, which is sure to be running. Were Kill not to refuse here,
    // the whole test run would end with it.
    const auto self = NativeWindowProcess::Open(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(self);
    EXPECT_FALSE(self->HasExited());
    EXPECT_TRUE(self->BelongsToCurrentUser());
    EXPECT_FALSE(self->Kill()) << "never this program itself";
    // The constructor takes the pair as given, so one added to the start time imitates an id that
    // was handed out again. The id itself is still in use, hence a check of the id alone would
    // report this process as running.
    const NativeWindowProcess younger(self->ProcessId(), self->StartTime() + 1);
    EXPECT_TRUE(younger.HasExited()) << "same id, another start time: not the same process";
    EXPECT_FALSE(younger.Kill());
}

// Sets or unsets an environment variable for the length of a scope, then puts back what was there.
// The environment belongs to the whole process, so no other thread should read or change it
// meanwhile.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        // The old value is copied because the call below may invalidate the pointer from getenv. A
        // variable that was not set leaves old_ empty, which differs from one set to an empty
        // text.
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    // Borrowed, not copied: the name has to outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowToolsController, WaylandWithoutAnXServerIsReportedUnsupported)
{
    // Both variables are declared before the engine, so they are in place when it is constructed
    // and are restored only after it is destroyed. Unsetting DISPLAY keeps the result the same on
    // a desktop that has an X server.
    ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0");
    ScopedVariable display("DISPLAY", nullptr);
    WindowToolsController engine({});
    EXPECT_FALSE(engine.IsSupported());
    EXPECT_TRUE(engine.Failure().contains(QStringLiteral("Wayland")));
    EXPECT_TRUE(engine.GetMonitors().empty());
    EXPECT_FALSE(engine.PickWindow());
    // The parent is used because it is a process other than this one, so the program's own windows
    // are not what is being refused.
    NativeWindowModel window{1, {}, {}, NativeWindowProcess::Open(static_cast<std::uint32_t>(::getppid())), {}, {}};
    EXPECT_FALSE(engine.Borderless(window));
    // Nothing is checked from here on: the calls merely have to return without an X server. The
    // engine's destructor still runs after ShutDown.
    engine.ResetWallpaper();
    engine.SetRules({});
    engine.ShutDown();
}

// Shared by the round trip and the refusal test. The latter searches the encoded text for this
// handle, 0x400001 written as 4194305, and for "above":true, so changing either value here breaks
// its replacements.
WindowRecord SampleWindow()
{
    WindowRecord w;
    w.Handle = 0x400001;
    w.ProcessId = 1234;
    w.StartTime = 99887766;
    w.Motif = std::array<std::uint32_t, 5>{2, 0, 0, 0, 0};
    w.Above = true;
    w.MaximizedVert = true;
    w.Opacity = 0x4C4C4C4C;
    w.InputShapeEmpty = true;
    // The negative coordinate makes the round trip cover signed numbers.
    w.Bounds = {-10, 20, 640, 480};
    w.ClientWidth = 630;
    w.ClientHeight = 450;
    w.Visible = false;
    return w;
}

TEST(WindowToolsJournal, RoundTripKeepsEveryRestorePoint)
{
    Journal journal;
    journal.Windows.push_back(SampleWindow());
    // Only the handle is set, so that absent optional members are shown to stay absent instead of
    // coming back as zeros.
    WindowRecord plain;
    plain.Handle = 7;
    journal.Windows.push_back(plain);
    ProcessRecord process;
    process.ProcessId = 1234;
    process.StartTime = 5;
    process.PriorityChanged = true;
    // Keyed by thread id, each entry holding the nice value and then the thread's start time:
    // thread 1240 had nice -5 and started at 912.
    process.SavedNice = {{1234, {0, 880}}, {1240, {-5, 912}}};
    process.MuteStates = {{"17", false}, {"18", true}};
    journal.Processes.push_back(process);

    const auto decoded = DecodeJournal(EncodeJournal(journal));
    ASSERT_TRUE(decoded.Value) << decoded.Error;
    ASSERT_EQ(decoded.Value->Windows.size(), 2u);
    const auto& w = decoded.Value->Windows[0];
    const auto expected = SampleWindow();
    EXPECT_EQ(w.Handle, expected.Handle);
    EXPECT_EQ(w.StartTime, expected.StartTime);
    EXPECT_EQ(w.Motif, expected.Motif);
    EXPECT_EQ(w.Opacity, expected.Opacity);
    EXPECT_EQ(w.Bounds, expected.Bounds);
    EXPECT_EQ(w.ClientWidth, expected.ClientWidth);
    // MaximizedHorz was left alone while MaximizedVert was set, so swapping the two in the journal
    // would fail here.
    EXPECT_TRUE(w.Above && w.MaximizedVert && !w.MaximizedHorz && w.InputShapeEmpty && !w.Visible);
    EXPECT_FALSE(decoded.Value->Windows[1].Motif);
    EXPECT_FALSE(decoded.Value->Windows[1].Opacity);
    ASSERT_EQ(decoded.Value->Processes.size(), 1u);
    EXPECT_EQ(decoded.Value->Processes[0].SavedNice, process.SavedNice);
    EXPECT_EQ(decoded.Value->Processes[0].MuteStates, process.MuteStates);
}

// What the program writes it reads back, however many threads a game has: one bound for both.
TEST(WindowToolsJournal, AGameOfThousandsOfThreadsReadsBack)
{
    ProcessRecord process;
    process.ProcessId = 4000;
    process.StartTime = 12;
    process.PriorityChanged = true;
    // Threads 4000 to 9999 get start times 104000 to 109999, all different, so an entry lost or
    // attached to the wrong thread shows in the comparison.
    for (std::int32_t tid = 4000; tid < 4000 + 6000; ++tid)
        process.SavedNice[tid] = {0, 100000u + static_cast<std::uint32_t>(tid)};
    const Journal journal{{}, {process}};
    const std::string text = EncodeJournal(journal);
    EXPECT_TRUE(WithinJournalBounds(journal, text.size()));
    const auto decoded = DecodeJournal(text);
    ASSERT_TRUE(decoded.Value) << decoded.Error;
    EXPECT_EQ(decoded.Value->Processes.at(0).SavedNice, process.SavedNice);
    // The same journal is now refused for its size alone, one byte past the limit.
    EXPECT_FALSE(WithinJournalBounds(journal, kJournalMaxBytes + 1));
}

// A journal written before the threads' start times were recorded still reads: its threads
// carry no start time.
TEST(WindowToolsJournal, ThreadsWithoutAStartTimeStillRead)
{
    // The first thread has two numbers and the second three. The missing start time reads as 0, so
    // [9,0] becomes {0, 0} and [11,-2,450] becomes {-2, 450}.
    const auto decoded = DecodeJournal("{\"version\":1,\"windows\":[],\"processes\":[{\"pid\":9,\"start\":3,"
                                       "\"priorityChanged\":true,\"nice\":[[9,0],[11,-2,450]],\"mute\":[]}]}");
    ASSERT_TRUE(decoded.Value) << decoded.Error;
    const std::map<std::int32_t, SavedThread> expected{{9, {0, 0}}, {11, {-2, 450}}};
    EXPECT_EQ(decoded.Value->Processes.at(0).SavedNice, expected);
}

TEST(WindowToolsJournal, RefusesWhatItDidNotWrite)
{
    const std::string valid = EncodeJournal({{SampleWindow()}, {}});
    // In order: no text, a root that is not an object, another version, windows that are not a
    // list, a text cut in half, a negative handle, a number in place of a boolean, a nice value of
    // 40, a negative thread start time, and a thread entry of four numbers.
    const std::string cases[] = {
        "",
        "[]",
        "{\"version\":2,\"windows\":[],\"processes\":[]}",
        "{\"version\":1,\"windows\":{},\"processes\":[]}",
        valid.substr(0, valid.size() / 2),
        [&] {
            std::string s = valid;
            // 16 is the length of the text searched for. If the encoder wrote it differently, find
            // would return npos and replace would throw, so the case cannot quietly test an
            // unchanged journal.
            s.replace(s.find("\"handle\":4194305"), 16, "\"handle\":-1");
            return s;
        }(),
        [&] {
            std::string s = valid;
            s.replace(s.find("\"above\":true"), 12, "\"above\":1");
            return s;
        }(),
        "{\"version\":1,\"windows\":[],\"processes\":[{\"pid\":1,\"start\":1,\"priorityChanged\":true,"
        "\"nice\":[[1,40]],\"mute\":[]}]}",
        "{\"version\":1,\"windows\":[],\"processes\":[{\"pid\":1,\"start\":1,\"priorityChanged\":true,"
        "\"nice\":[[1,0,-4]],\"mute\":[]}]}",
        "{\"version\":1,\"windows\":[],\"processes\":[{\"pid\":1,\"start\":1,\"priorityChanged\":true,"
        "\"nice\":[[1,0,4,4]],\"mute\":[]}]}",
    };
    for (const auto& text : cases) {
        const auto decoded = DecodeJournal(text);
        // A refusal has to give no value and also say why.
        EXPECT_FALSE(decoded.Value) << text;
        EXPECT_FALSE(decoded.Error.empty());
    }
}

TEST(WindowToolsJournal, NestingIsReadToItsLimitAndRefusedPastIt)
{
    // The nesting sits in an unknown member of the journal's root.
    for (const auto& c : LumoraTest::NestingCases) {
        // Cases marked as read must decode although "x" means nothing to the journal: an unknown
        // member is passed over, but its nesting still counts.
        const auto decoded = DecodeJournal(
            "{\"version\":1,\"windows\":[],\"processes\":[],\"x\":" + LumoraTest::NestedLists(c.levels) + "}");
        EXPECT_EQ(decoded.Value.has_value(), c.read) << c.levels << ": " << decoded.Error;
        if (!c.read) {
            EXPECT_NE(decoded.Error.find("unreadable journal"), std::string::npos) << c.levels;
        }
    }
}

TEST(WindowToolsJournal, ManyMembersOfOneObjectReadInStep)
{
    // Every member has its own name, so a decoder that compared each new name with all earlier
    // ones would do about four times the work for twice the members. The decoded result is
    // dropped, as only the cost matters.
    EXPECT_GROWS_IN_STEP(
        "members of the journal's root", 2'000,
        [](std::size_t units) {
            // Two units give the three known members followed by "member0":0 and "member1":0.
            std::string text = "{\"version\":1,\"windows\":[],\"processes\":[]";
            for (std::size_t i = 0; i < units; ++i)
                text += ",\"member" + std::to_string(i) + "\":0";
            return text + "}";
        },
        [](const std::string& text) { DecodeJournal(text); });
}

} // namespace
} // namespace Veyra::Zentrix::Client::WindowTools
