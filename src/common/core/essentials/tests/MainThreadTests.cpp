// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the main-thread contract over the Qt implementation: what runs
// inline, what is posted, on which thread, and where failures travel.
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/essentials/MainThread.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace Veyra::Common;
using namespace std::chrono_literals;

namespace {

using P = ThreadingDispatcherPriority;

QThread* MainQThread()
{
    return QCoreApplication::instance()->thread();
}

// A thread with a running event loop on which a test starts coroutines.
class Worker
{
public:
    Worker()
    {
        m_thread.start();
        m_context.moveToThread(&m_thread);
    }
    ~Worker()
    {
        m_thread.quit();
        m_thread.wait();
    }
    // Runs fn on the worker thread (inside its event loop).
    void Post(std::function<void()> fn) { QMetaObject::invokeMethod(&m_context, std::move(fn), Qt::QueuedConnection); }
    QThread* Thread() { return &m_thread; }

private:
    QThread m_thread;
    QObject m_context;
};

class MainThreadServiceTest : public ::testing::Test
{
protected:
    std::shared_ptr<MainThreadPlatformServiceImpl> service = std::make_shared<MainThreadPlatformServiceImpl>(true);
};

TEST(MainThreadPlatformServiceImplTest, MapsPrioritiesToTheToolkitScale)
{
    const struct {
        int priority;
        int expected;
    } cases[] = {
        {-1, -6}, {0, -6}, {1, -5}, {2, -4}, {3, -3}, {4, -2},  {5, -1},    {6, 1},
        {7, 4},   {8, 7},  {9, 8},  {10, 9}, {11, 9}, {127, 9}, {-100, -6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainThreadPlatformServiceImpl::ToDispatcherPriority(static_cast<P>(c.priority)), c.expected)
            << "priority " << c.priority;
    }
}

TEST(MainThreadPlatformServiceImplTest, BeforeTheUIStartsEveryThreadRunsInline)
{
    MainThreadPlatformServiceImpl service;
    Worker worker;
    std::atomic_bool isMain = false;
    std::atomic<QThread*> ranOn = nullptr;
    std::atomic_bool done = false;
    worker.Post([&] {
        isMain = service.PlatformIsMainThread();
        service.BeginInvokeOnMainThread([&] { ranOn = QThread::currentThread(); });
        done = true;
    });
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return done.load(); }));
    EXPECT_TRUE(isMain);
    EXPECT_EQ(ranOn.load(), worker.Thread());

    service.SetUIStarted();
    EXPECT_TRUE(service.IsUIStarted());
    EXPECT_TRUE(service.PlatformIsMainThread());
}

TEST_F(MainThreadServiceTest, BeginInvokeFromAWorkerIsPostedToTheMainThread)
{
    Worker worker;
    std::atomic_bool isMain = true;
    std::atomic_bool ranBeforeReturn = false;
    std::atomic_bool posted = false;
    std::atomic<QThread*> ranOn = nullptr;
    worker.Post([&] {
        isMain = service->PlatformIsMainThread();
        service->BeginInvokeOnMainThread([&] { ranOn = QThread::currentThread(); });
        ranBeforeReturn = ranOn.load() != nullptr;
        posted = true;
    });
    // The main thread handles no event until the worker's call has returned, so only a call that
    // ran on the worker's own stack could have run before it.
    QDeadlineTimer deadline(5000);
    while (!posted.load() && !deadline.hasExpired()) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(posted.load());
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_TRUE(posted);
    EXPECT_FALSE(isMain);
    EXPECT_FALSE(ranBeforeReturn);
    EXPECT_EQ(ranOn.load(), MainQThread());
}

// Work waiting for the main thread runs by priority, higher first, in posting order within one.
TEST_F(MainThreadServiceTest, PostedWorkRunsInPriorityOrder)
{
    Worker worker;
    std::vector<int> order;
    std::atomic_bool posted = false;
    worker.Post([&] {
        service->BeginInvokeOnMainThread([&] { order.push_back(1); }, P::Background);
        service->BeginInvokeOnMainThread([&] { order.push_back(2); }, P::Normal);
        service->BeginInvokeOnMainThread([&] { order.push_back(3); }, P::Send);
        service->BeginInvokeOnMainThread([&] { order.push_back(4); }, P::Normal);
        service->BeginInvokeOnMainThread([&] { order.push_back(5); }, P::Inactive);
        posted = true;
    });
    QDeadlineTimer deadline(30000);
    while (!posted.load() && !deadline.hasExpired()) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(posted.load());
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{3, 2, 4, 1, 5}));
}

TEST_F(MainThreadServiceTest, BeginInvokeOnTheMainThreadRunsOnTheCallersStack)
{
    EXPECT_TRUE(service->PlatformIsMainThread());
    bool ran = false;
    service->BeginInvokeOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_THROW(service->BeginInvokeOnMainThread([] { throw std::runtime_error("boom"); }), std::runtime_error);
}

TEST_F(MainThreadServiceTest, InvokeActionOnTheMainThreadRunsBeforeReturningAndThrowsDirectly)
{
    bool ran = false;
    QCoro::Task<> task = service->InvokeOnMainThreadAsync([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(task.isReady());

    EXPECT_THROW(
        { [[maybe_unused]] auto failed = service->InvokeOnMainThreadAsync([] { throw std::runtime_error("now"); }); },
        std::runtime_error);
}

// The state a worker coroutine reports back to the test.
struct Outcome {
    std::atomic_bool returnedIncomplete = false;
    std::atomic<QThread*> actionThread = nullptr;
    std::atomic<QThread*> resumedThread = nullptr;
    std::atomic_bool failed = false;
    std::string message;
    int value = 0;
    std::atomic_bool done = false;
};

QCoro::Task<> AwaitAction(std::shared_ptr<MainThreadPlatformServiceImpl> service, Outcome& out, bool fail)
{
    QCoro::Task<> task = service->InvokeOnMainThreadAsync([&out, fail] {
        out.actionThread = QThread::currentThread();
        if (fail) {
            throw std::runtime_error("action failed");
        }
    });
    out.returnedIncomplete = !task.isReady();
    try {
        co_await std::move(task);
    } catch (const std::runtime_error& e) {
        out.failed = true;
        out.message = e.what();
    }
    out.resumedThread = QThread::currentThread();
    out.done = true;
}

TEST_F(MainThreadServiceTest, InvokeActionFromAWorkerRunsOnTheMainThreadAndCompletesTheTask)
{
    for (const bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing action" : "plain action");
        Worker worker;
        Outcome out;
        worker.Post([&] { AwaitAction(service, out, fail); });
        ASSERT_TRUE(LumoraTest::WaitUntil([&] { return out.done.load(); }));
        EXPECT_TRUE(out.returnedIncomplete);
        EXPECT_EQ(out.actionThread.load(), MainQThread());
        // The awaiting coroutine resumes on its own (event-loop) thread.
        EXPECT_EQ(out.resumedThread.load(), worker.Thread());
        EXPECT_EQ(out.failed.load(), fail);
        if (fail) {
            EXPECT_EQ(out.message, "action failed");
        }
    }
}

QCoro::Task<> AwaitFunction(std::shared_ptr<MainThreadPlatformServiceImpl> service, Outcome& out,
                            std::atomic_bool& functionFinished, bool fail)
{
    auto task = service->InvokeOnMainThreadAsync([&out, &functionFinished, fail]() -> QCoro::Task<int> {
        out.actionThread = QThread::currentThread();
        co_await QCoro::sleepFor(50ms);
        functionFinished = true;
        if (fail) {
            throw std::runtime_error("function failed");
        }
        co_return 42;
    });
    out.returnedIncomplete = !task.isReady();
    try {
        out.value = co_await std::move(task);
        // The result must not arrive before the function's own task is over.
        out.message = functionFinished ? "finished first" : "too early";
    } catch (const std::runtime_error& e) {
        out.failed = true;
        out.message = e.what();
    }
    out.resumedThread = QThread::currentThread();
    out.done = true;
}

TEST_F(MainThreadServiceTest, InvokeFunctionFromAWorkerYieldsTheResultOfTheFinishedTask)
{
    Worker worker;
    Outcome out;
    std::atomic_bool functionFinished = false;
    worker.Post([&] { AwaitFunction(service, out, functionFinished, false); });
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return out.done.load(); }));
    EXPECT_TRUE(out.returnedIncomplete);
    EXPECT_EQ(out.actionThread.load(), MainQThread());
    EXPECT_EQ(out.value, 42);
    EXPECT_EQ(out.message, "finished first");
    EXPECT_EQ(out.resumedThread.load(), worker.Thread());
}

TEST_F(MainThreadServiceTest, InvokeFunctionFromAWorkerCarriesTheFailureInTheTask)
{
    Worker worker;
    Outcome out;
    std::atomic_bool functionFinished = false;
    worker.Post([&] { AwaitFunction(service, out, functionFinished, true); });
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return out.done.load(); }));
    EXPECT_TRUE(out.failed);
    EXPECT_EQ(out.message, "function failed");
}

TEST_F(MainThreadServiceTest, InvokeFunctionOnTheMainThreadReturnsTheFunctionsOwnTask)
{
    bool called = false;
    auto task = service->InvokeOnMainThreadAsync([&]() -> QCoro::Task<> {
        called = true;
        co_await QCoro::sleepFor(10ms);
    });
    EXPECT_TRUE(called);
    EXPECT_FALSE(task.isReady());
    LumoraTest::RunTask(std::move(task));

    auto value = service->InvokeOnMainThreadAsync([]() -> QCoro::Task<QString> { co_return QStringLiteral("v"); });
    EXPECT_EQ(LumoraTest::RunTask(std::move(value)), QStringLiteral("v"));
}

// A coroutine lambda's captures live in the lambda object, not in its frame:
// the function must outlive the task it returned, also on the inline path.
TEST_F(MainThreadServiceTest, InvokeFunctionOnTheMainThreadKeepsTheFunctionAliveUntilItsTaskEnds)
{
    const std::string text(64, 'k');
    auto task = service->InvokeOnMainThreadAsync([text]() -> QCoro::Task<std::string> {
        co_await QCoro::sleepFor(10ms);
        co_return text;
    });
    EXPECT_FALSE(task.isReady());
    EXPECT_EQ(LumoraTest::RunTask(std::move(task)), text);

    auto plain = service->InvokeOnMainThreadAsync([text]() -> QCoro::Task<> {
        co_await QCoro::sleepFor(10ms);
        EXPECT_EQ(text.size(), 64u);
    });
    LumoraTest::RunTask(std::move(plain));
}

TEST(MainThreadTest, ResolvesTheRegisteredServiceOnceAndKeepsIt)
{
    MainThread::ResetForTesting();
    Ioc::SetProvider(nullptr);
    try {
        MainThread::Interface();
        ADD_FAILURE() << "no failure before the container is installed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "DI.Get* fail, serviceType: Veyra.Common.IMainThreadPlatformService");
    }

    auto registered = std::make_shared<MainThreadPlatformServiceImpl>(true);
    ServiceCollection services;
    services.AddSingleton<IMainThreadPlatformService>(registered);
    Ioc::SetProvider(services.BuildServiceProvider());

    EXPECT_EQ(MainThread::Interface().get(), registered.get());
    // A later provider does not change what MainThread hands out.
    ServiceCollection other;
    other.AddSingleton<IMainThreadPlatformService>(std::make_shared<MainThreadPlatformServiceImpl>());
    Ioc::SetProvider(other.BuildServiceProvider());
    EXPECT_EQ(MainThread::Interface().get(), registered.get());
    MainThread::ResetForTesting();
    Ioc::SetProvider(nullptr);
}

} // namespace
