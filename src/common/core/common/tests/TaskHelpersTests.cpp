// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the task plumbing: blocking runs, fire-and-forget, background
// work and completion sources.
#include "common/core/common/BackgroundTasks.h"
#include "common/core/common/SignalOrGone.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/common/TaskExtensions.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QThread>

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

} // namespace
