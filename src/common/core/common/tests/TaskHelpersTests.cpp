// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the task plumbing: blocking runs, fire-and-forget, background
// work and completion sources.
#include "common/core/common/BackgroundTasks.h"
#include "common/core/common/SignalOrGone.h"
#include "common/core/common/SignalWait.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/common/TaskExtensions.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <optional>
#include <thread>
#include <vector>

using namespace Veyra::Common;
using namespace std::chrono_literals;

namespace {

TEST(RunSyncTest, ReturnsTheResultOfACoroutineThatAwaitsTimers)
{
    std::atomic<QThread*> ranOn = nullptr;
    const int value = TaskExtensions::RunSync([&]() -> QCoro::Task<int> {
        ranOn = QThread::currentThread();
        co_await QCoro::sleepFor(20ms);
        co_return 7;
    });
    EXPECT_EQ(value, 7);
    EXPECT_NE(ranOn.load(), QThread::currentThread()); // the caller only blocked

    bool ran = false;
    TaskExtensions::RunSync([&]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(1ms);
        ran = true;
    });
    EXPECT_TRUE(ran);
}

TEST(RunSyncTest, RethrowsTheVeryFailureOfTheFunction)
{
    for (const bool beforeSuspending : {true, false}) {
        try {
            TaskExtensions::RunSync([beforeSuspending]() -> QCoro::Task<int> {
                if (!beforeSuspending) {
                    co_await QCoro::sleepFor(1ms);
                }
                throw InvalidOperationException("bad state");
            });
            ADD_FAILURE() << "no failure";
        } catch (const InvalidOperationException& e) {
            EXPECT_EQ(e.Message(), "bad state");
        }
    }
}

TEST(ForgetAndDisposeTest, AFailingTaskIsObservedAndDroppedAndARunningOneContinues)
{
    TaskExtensions::ForgetAndDispose([]() -> QCoro::Task<> {
        throw InvalidOperationException("dropped");
        co_return;
    }());

    bool finished = false;
    TaskExtensions::ForgetAndDispose([](bool& done) -> QCoro::Task<int> {
        co_await QCoro::sleepFor(10ms);
        done = true;
        throw InvalidOperationException("dropped later");
    }(finished));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return finished; }));
    // Let the failing continuation settle; nothing may escape.
    QCoreApplication::processEvents();
}

class InBackgroundTest : public ::testing::Test
{
protected:
    void TearDown() override { BackgroundTasks::SetUnhandledExceptionHandler({}); }
};

TEST_F(InBackgroundTest, RejectsAnEmptyAction)
{
    try {
        BackgroundTasks::InBackground({});
        ADD_FAILURE() << "no failure";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "action");
    }
}

TEST_F(InBackgroundTest, RunsOffTheCallersThreadAndReturnsAtOnce)
{
    for (const bool longRunning : {false, true}) {
        std::atomic_bool release = false;
        std::atomic<std::thread::id> ranOn{};
        BackgroundTasks::InBackground(
            [&] {
                release.wait(false);
                ranOn = std::this_thread::get_id();
            },
            longRunning);
        release = true; // the call returned while the action still waited
        release.notify_all();
        ASSERT_TRUE(LumoraTest::WaitUntil([&] { return ranOn.load() != std::thread::id{}; }));
        EXPECT_NE(ranOn.load(), std::this_thread::get_id());
    }
}

TEST_F(InBackgroundTest, AFailureReachesTheUnhandledFailureHandler)
{
    std::atomic_bool reported = false;
    std::string message;
    BackgroundTasks::SetUnhandledExceptionHandler([&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& e) {
            message = e.Message();
        }
        reported = true;
    });
    BackgroundTasks::InBackground([] { throw InvalidOperationException("background failed"); });
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return reported.load(); }));
    EXPECT_EQ(message, "background failed");
}

TEST(TaskCompletionSourceTest, CompletesOnceFromAnyThread)
{
    TaskCompletionSource<int> source;
    QCoro::Task<int> task = source.Task();
    EXPECT_THROW(source.Task(), InvalidOperationException);
    EXPECT_FALSE(task.isReady());
    std::thread([&] { source.SetResult(5); }).join();
    EXPECT_TRUE(source.IsCompleted());
    EXPECT_FALSE(source.TrySetResult(6));
    EXPECT_FALSE(source.TrySetException(std::make_exception_ptr(InvalidOperationException())));
    EXPECT_THROW(source.SetResult(6), InvalidOperationException);
    EXPECT_EQ(LumoraTest::RunTask(std::move(task)), 5);

    TaskCompletionSource<> failing;
    failing.SetException(std::make_exception_ptr(TimeoutException("late")));
    bool caught = false;
    LumoraTest::RunTask([](QCoro::Task<> t, bool& out) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const TimeoutException&) {
            out = true;
        }
    }(failing.Task(), caught));
    EXPECT_TRUE(caught);
}

TEST(SignalOrGoneTest, ResumesAfterTheSignalOrAtOnceWhenTheSenderGoes)
{
    // A renaming stands for a dialog's closing.
    const auto wait = [](QObject* sender, std::optional<bool>& outcome) -> QCoro::Task<> {
        outcome = co_await SignalOrGone(sender, &QObject::objectNameChanged);
    };
    {
        QObject sender;
        std::optional<bool> outcome;
        auto task = wait(&sender, outcome);
        sender.setObjectName(QStringLiteral("closed"));
        EXPECT_FALSE(outcome) << "the emitting call returns before the waiter goes on";
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome, true);
        EXPECT_TRUE(task.isReady());
        sender.setObjectName(QStringLiteral("closed again")); // no second resumption
        QCoreApplication::processEvents();
    }
    {
        auto* sender = new QObject;
        std::optional<bool> outcome;
        auto task = wait(sender, outcome);
        sender->setObjectName(QStringLiteral("closed")); // queued, and its sender gone before it is delivered
        delete sender;
        EXPECT_EQ(outcome, false);
        EXPECT_TRUE(task.isReady());
        QCoreApplication::processEvents();
        EXPECT_EQ(outcome, false);
    }
    {
        QPointer<QObject> gone;
        std::optional<bool> outcome;
        EXPECT_TRUE(wait(gone.data(), outcome).isReady());
        EXPECT_EQ(outcome, false);
    }
}

TEST(WaitForSignalTest, ResumesOnceWithTheArgumentsTheTimeOutOrTheSendersEnd)
{
    // Set when the wait is over: the name the signal gave, or nothing.
    using Outcome = std::optional<std::optional<QString>>;
    const auto wait = [](QObject* sender, std::chrono::milliseconds timeout, Outcome& outcome) -> QCoro::Task<> {
        const auto arrived = co_await WaitForSignal(sender, &QObject::objectNameChanged, timeout);
        outcome = arrived ? std::optional<QString>(std::get<0>(*arrived)) : std::nullopt;
    };
    {
        // The signal: after the emitting call has returned, with its arguments, once.
        QObject sender;
        Outcome outcome;
        auto task = wait(&sender, -1ms, outcome);
        sender.setObjectName(QStringLiteral("closed"));
        EXPECT_FALSE(outcome) << "the emitting call returns before the waiter goes on";
        ASSERT_TRUE(LumoraTest::WaitUntil([&] { return outcome.has_value(); }));
        ASSERT_TRUE(outcome->has_value());
        EXPECT_EQ(**outcome, QStringLiteral("closed"));
        sender.setObjectName(QStringLiteral("closed again"));
        QCoreApplication::processEvents();
        EXPECT_EQ(**outcome, QStringLiteral("closed"));
    }
    {
        // The time-out, and a signal in the same turn of the event loop after it: the wait is
        // over and nothing reaches it any more (the address sanitizer sees a late delivery).
        auto sender = std::make_unique<QObject>();
        Outcome outcome;
        auto task = wait(sender.get(), 0ms, outcome);
        // A timer of its own (a zero single shot is a posted call, which would come first), due
        // with the wait's and started after it: it fires right after the wait's, in the same turn.
        QTimer late;
        late.setSingleShot(true);
        QObject::connect(&late, &QTimer::timeout, sender.get(), [&] { sender->setObjectName(QStringLiteral("late")); });
        late.start(0);
        ASSERT_TRUE(LumoraTest::WaitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(outcome->has_value());
        sender->setObjectName(QStringLiteral("later"));
        QCoreApplication::processEvents();
        sender.reset();
        QCoreApplication::processEvents();
        EXPECT_FALSE(outcome->has_value());
    }
    {
        // The sender's end: no signal, from the event loop; an end that is already there: at once.
        auto* sender = new QObject;
        Outcome outcome;
        auto task = wait(sender, -1ms, outcome);
        delete sender;
        ASSERT_TRUE(LumoraTest::WaitUntil([&] { return outcome.has_value(); }));
        EXPECT_FALSE(outcome->has_value());
        QPointer<QObject> gone;
        Outcome none;
        EXPECT_TRUE(wait(gone.data(), -1ms, none).isReady());
        EXPECT_FALSE(none->has_value());
    }
}

TEST(WaitForProcessTest, StartAndEndOfARealChildProcess)
{
    // Started, then ended on its own.
    QProcess quick;
    quick.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
    EXPECT_TRUE(LumoraTest::RunTask(WaitForProcessStarted(&quick, 30s)));
    EXPECT_TRUE(LumoraTest::RunTask(WaitForProcessFinished(&quick, 30s)));
    EXPECT_EQ(quick.exitCode(), 3);
    EXPECT_TRUE(LumoraTest::RunTask(WaitForProcessFinished(&quick, 30s))) << "ended already";

    // A program that is not there never starts.
    QProcess missing;
    missing.start(QStringLiteral("/nonexistent/lumora-no-such-program"), {});
    EXPECT_FALSE(LumoraTest::RunTask(WaitForProcessStarted(&missing, 30s)));

    // The time runs out, the process is killed and awaited again (the way a stop ends a program
    // that does not quit when asked): the second wait sees its end, nothing else.
    QProcess slow;
    slow.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(LumoraTest::RunTask(WaitForProcessStarted(&slow, 30s)));
    EXPECT_FALSE(LumoraTest::RunTask(WaitForProcessFinished(&slow, 50ms)));
    slow.kill();
    EXPECT_TRUE(LumoraTest::RunTask(WaitForProcessFinished(&slow, 30s)));
    EXPECT_EQ(slow.exitStatus(), QProcess::CrashExit);
    QCoreApplication::processEvents();
}

} // namespace
