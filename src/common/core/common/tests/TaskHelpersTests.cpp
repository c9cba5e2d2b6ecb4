// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the task plumbing: blocking runs, fire-and-forget, background
// work and completion sources.
#include "common/core/common/BackgroundTasks.h"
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

} // namespace
