// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the service container and the Ioc facade.
#include "common/core/common/ILogger.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"

#include "QtTestSupport.h"

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

using namespace Veyra::Common;
using namespace std::chrono_literals;

namespace Veyra::Common {
namespace Deep::Inner {
struct Widget {
    struct Nested {
    };
};
template <typename A, typename B>
struct Pair {
};
} // namespace Deep::Inner
} // namespace Veyra::Common

namespace {

struct IGreeter {
    virtual ~IGreeter() = default;
    virtual std::string Greet() const = 0;
};

struct Greeter : IGreeter {
    explicit Greeter(std::string word = "hello") : word_(std::move(word)) {}
    std::string Greet() const override { return word_; }
    std::string word_;
};

struct NotRegistered {
};

// Records disposal into a shared journal.
using Journal = std::vector<std::string>;

struct SyncResource : IGreeter, IDisposable {
    SyncResource(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
    std::string Greet() const override { return name_; }
    void Dispose() override { journal_.push_back(name_ + ".Dispose"); }
    std::string name_;
    Journal& journal_;
};

struct AsyncResource : IGreeter, IAsyncDisposable {
    AsyncResource(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
    std::string Greet() const override { return name_; }
    QCoro::Task<> DisposeAsync() override
    {
        journal_.push_back(name_ + ".DisposeAsync.begin");
        co_await QCoro::sleepFor(5ms); // really suspends
        journal_.push_back(name_ + ".DisposeAsync.end");
    }
    std::string name_;
    Journal& journal_;
};

struct BothResource : IGreeter, IDisposable, IAsyncDisposable {
    BothResource(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
    std::string Greet() const override { return name_; }
    void Dispose() override { journal_.push_back(name_ + ".Dispose"); }
    QCoro::Task<> DisposeAsync() override
    {
        journal_.push_back(name_ + ".DisposeAsync");
        co_return;
    }
    std::string name_;
    Journal& journal_;
};

struct FailingDispose : IDisposable {
    void Dispose() override { throw IOException("disk gone"); }
};

// Runs the task to its end and hands back its failure (RunTask would leave it unobserved).
std::exception_ptr RunTaskForFailure(QCoro::Task<> task)
{
    std::exception_ptr failure;
    LumoraTest::RunTask([](QCoro::Task<> t, std::exception_ptr& out) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            out = std::current_exception();
        }
    }(std::move(task), failure));
    return failure;
}

struct IocFixture : ::testing::Test {
    void SetUp() override { Ioc::SetProvider(nullptr); }
    void TearDown() override { Ioc::SetProvider(nullptr); }
};

} // namespace

TEST(TypeNameTest, WritesNamespacesWithDots)
{
    EXPECT_EQ(TypeName<Veyra::Common::ILoggerFactory>(), "Veyra.Common.ILoggerFactory");
    EXPECT_EQ(TypeName<Deep::Inner::Widget::Nested>(), "Veyra.Common.Deep.Inner.Widget.Nested");
    EXPECT_EQ((TypeName<Deep::Inner::Pair<int, Deep::Inner::Widget>>()),
              "Veyra.Common.Deep.Inner.Pair<int, Veyra.Common.Deep.Inner.Widget>");
    EXPECT_EQ(TypeName<int>(), "int");
    static_assert(TypeName<Veyra::Common::Exception>() == "Veyra.Common.Exception");
}

TEST_F(IocFixture, WithoutProviderGetFailsWithTheTypeNameAndGetNullableGivesNothing)
{
    try {
        Ioc::Get<Veyra::Common::ILoggerFactory>();
        FAIL() << "no failure";
    } catch (const InvalidOperationException&) {
        FAIL() << "must be the general failure, not the container's";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "DI.Get* fail, serviceType: Veyra.Common.ILoggerFactory");
        EXPECT_EQ(e.TypeFullName(), "System.Exception");
    }
    EXPECT_EQ(Ioc::Get_Nullable<Veyra::Common::ILoggerFactory>(), nullptr);
}

TEST_F(IocFixture, WithProviderResolvesAndReportsUnregisteredTypes)
{
    ServiceCollection services;
    services.AddSingleton<IGreeter>(std::make_shared<Greeter>("hi"));
    Ioc::SetProvider(services.BuildServiceProvider());

    EXPECT_EQ(Ioc::Get<IGreeter>()->Greet(), "hi");
    EXPECT_EQ(Ioc::Get_Nullable<NotRegistered>(), nullptr);
    try {
        Ioc::Get<NotRegistered>();
        FAIL() << "no failure";
    } catch (const InvalidOperationException& e) {
        EXPECT_EQ(e.Message(), "No service for type 'NotRegistered' has been registered.");
    }
}

TEST(ServiceProviderTest, NewestRegistrationWinsAndGetServicesKeepsOrder)
{
    ServiceCollection services;
    services.AddSingleton<IGreeter>(std::make_shared<Greeter>("first"));
    services.AddTransient<IGreeter>([](IServiceProvider&) { return std::make_shared<Greeter>("second"); });
    services.AddSingleton<IGreeter, Greeter>();
    EXPECT_FALSE(services.TryAddSingleton<IGreeter>(std::make_shared<Greeter>("ignored")));
    EXPECT_TRUE(services.TryAddTransient<Greeter>());
    EXPECT_FALSE(services.TryAddSingleton<Greeter>());

    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetService<IGreeter>()->Greet(), "hello");
    std::vector<std::string> all;
    for (const auto& g : provider->GetServices<IGreeter>()) {
        all.push_back(g->Greet());
    }
    EXPECT_EQ(all, (std::vector<std::string>{"first", "second", "hello"}));
    EXPECT_TRUE(provider->GetServices<NotRegistered>().empty());
    EXPECT_NE(provider->GetService<Greeter>(), provider->GetService<Greeter>()); // transient
}

TEST(ServiceProviderTest, FactoriesSeeTheProviderAndNullInstancesAreRejected)
{
    ServiceCollection services;
    services.AddSingleton<Greeter>(std::make_shared<Greeter>("base"));
    services.AddSingleton<IGreeter>([](IServiceProvider& sp) {
        return std::make_shared<Greeter>(sp.GetRequiredService<Greeter>()->Greet() + "+derived");
    });
    EXPECT_THROW(services.AddSingleton<IGreeter>(std::shared_ptr<IGreeter>()), ArgumentNullException);
    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetRequiredService<IGreeter>()->Greet(), "base+derived");
    EXPECT_EQ(provider->GetService<IGreeter>(), provider->GetService<IGreeter>());
}

TEST(ServiceProviderTest, SingletonIsCreatedOnceUnderConcurrentResolution)
{
    std::atomic<int> calls{0};
    std::atomic<int> arrived{0};
    std::vector<std::shared_ptr<IGreeter>> seen(8);
    ServiceCollection services;
    services.AddSingleton<IGreeter>([&](IServiceProvider&) {
        ++calls;
        // The first factory run holds on until every thread has come to resolve the service.
        while (arrived.load() < static_cast<int>(seen.size())) {
            std::this_thread::yield();
        }
        return std::make_shared<Greeter>();
    });
    auto provider = services.BuildServiceProvider();

    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] {
            ++arrived;
            seen[i] = provider->GetService<IGreeter>();
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(calls.load(), 1);
    for (const auto& s : seen) {
        EXPECT_EQ(s, seen.front());
    }
}

TEST_F(IocFixture, FactoryFailurePassesThroughUnchangedAndIsRetried)
{
    int calls = 0;
    ServiceCollection services;
    services.AddSingleton<IGreeter>([&](IServiceProvider&) -> std::shared_ptr<IGreeter> {
        if (++calls == 1) {
            throw IOException("config unreadable");
        }
        return std::make_shared<Greeter>();
    });
    Ioc::SetProvider(services.BuildServiceProvider());

    try {
        Ioc::Get<IGreeter>();
        FAIL() << "no failure";
    } catch (const IOException& e) {
        EXPECT_EQ(e.Message(), "config unreadable");
    }
    EXPECT_EQ(Ioc::Get_Nullable<IGreeter>()->Greet(), "hello");
    EXPECT_EQ(calls, 2);
}

TEST(ServiceProviderTest, SelfDependentSingletonFailsInsteadOfDeadlocking)
{
    ServiceCollection services;
    services.AddSingleton<IGreeter>([](IServiceProvider& sp) { return sp.GetRequiredService<IGreeter>(); });
    auto provider = services.BuildServiceProvider();
    try {
        provider->GetService<IGreeter>();
        FAIL() << "no failure";
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(e.Message().find("'IGreeter'"), std::string::npos) << e.Message();
    }
}

TEST(ServiceProviderTest, DisposeAsyncDisposesCreatedServicesNewestFirstEachOnce)
{
    Journal journal;
    auto given = std::make_shared<SyncResource>("given", journal);
    ServiceCollection services;
    services.AddSingleton<IGreeter>(given); // owned by the caller: never disposed
    services.AddSingleton<SyncResource>(
        [&](IServiceProvider&) { return std::make_shared<SyncResource>("a", journal); });
    services.AddSingleton<AsyncResource>(
        [&](IServiceProvider&) { return std::make_shared<AsyncResource>("b", journal); });
    services.AddSingleton<BothResource>(
        [&](IServiceProvider&) { return std::make_shared<BothResource>("c", journal); });
    // The same object under a second type: disposed once.
    services.AddSingleton<IDisposable>([](IServiceProvider& sp) { return sp.GetRequiredService<SyncResource>(); });
    services.AddTransient<IGreeter>([&](IServiceProvider&) { return std::make_shared<SyncResource>("t", journal); });
    auto provider = services.BuildServiceProvider();

    provider->GetRequiredService<SyncResource>();
    provider->GetRequiredService<AsyncResource>();
    provider->GetRequiredService<BothResource>();
    provider->GetRequiredService<IDisposable>();
    auto keptTransient = provider->GetRequiredService<IGreeter>();
    provider->GetRequiredService<IGreeter>(); // released at once: nothing left to dispose
    std::weak_ptr<SyncResource> a = provider->GetRequiredService<SyncResource>();

    LumoraTest::RunTask(provider->DisposeAsync());
    EXPECT_EQ(journal,
              (Journal{"t.Dispose", "a.Dispose", "c.DisposeAsync", "b.DisposeAsync.begin", "b.DisposeAsync.end"}));
    EXPECT_TRUE(a.expired()) << "singletons are released after disposal";
    EXPECT_THROW(provider->GetService<IGreeter>(), ObjectDisposedException);

    LumoraTest::RunTask(provider->DisposeAsync()); // second call: nothing
    provider->Dispose();
    EXPECT_EQ(journal.size(), 5U);
}

TEST(ServiceProviderTest, SyncDisposeReportsAsyncOnlyServicesAndStillDisposesTheRest)
{
    Journal journal;
    ServiceCollection services;
    services.AddSingleton<SyncResource>(
        [&](IServiceProvider&) { return std::make_shared<SyncResource>("a", journal); });
    services.AddSingleton<AsyncResource>(
        [&](IServiceProvider&) { return std::make_shared<AsyncResource>("b", journal); });
    services.AddSingleton<BothResource>(
        [&](IServiceProvider&) { return std::make_shared<BothResource>("c", journal); });
    auto provider = services.BuildServiceProvider();
    provider->GetService<SyncResource>();
    provider->GetService<AsyncResource>();
    provider->GetService<BothResource>();

    try {
        provider->Dispose();
        FAIL() << "no failure";
    } catch (const InvalidOperationException& e) {
        EXPECT_NE(e.Message().find("only implements IAsyncDisposable"), std::string::npos);
    }
    EXPECT_EQ(journal, (Journal{"c.Dispose", "a.Dispose"}));
}

TEST(ServiceProviderTest, DisposalFailuresDoNotStopTheOthers)
{
    Journal journal;
    ServiceCollection services;
    services.AddSingleton<SyncResource>(
        [&](IServiceProvider&) { return std::make_shared<SyncResource>("a", journal); });
    services.AddSingleton<FailingDispose>();
    auto provider = services.BuildServiceProvider();
    provider->GetService<SyncResource>();
    provider->GetService<FailingDispose>();

    const std::exception_ptr failure = RunTaskForFailure(provider->DisposeAsync());
    EXPECT_EQ(ExceptionTypeFullName(failure), "System.IO.IOException");
    EXPECT_EQ(ExceptionMessage(failure), "disk gone");
    EXPECT_EQ(journal, (Journal{"a.Dispose"}));
}

namespace {

// A provider that can be disposed both ways; records which one was used.
struct RecordingProvider : IServiceProvider, IDisposable, IAsyncDisposable {
    std::shared_ptr<void> GetServiceObject(std::type_index) override { return nullptr; }
    std::vector<std::shared_ptr<void>> GetServiceObjects(std::type_index) override { return {}; }
    void Dispose() override { journal.push_back("Dispose"); }
    QCoro::Task<> DisposeAsync() override
    {
        co_await QCoro::sleepFor(1ms);
        journal.push_back("DisposeAsync");
    }
    Journal journal;
};

struct SyncOnlyProvider : IServiceProvider, IDisposable {
    std::shared_ptr<void> GetServiceObject(std::type_index) override { return nullptr; }
    std::vector<std::shared_ptr<void>> GetServiceObjects(std::type_index) override { return {}; }
    void Dispose() override { ++disposed; }
    int disposed = 0;
};

} // namespace

TEST_F(IocFixture, DisposeAsyncPrefersAsynchronousDisposalAndKeepsTheProvider)
{
    LumoraTest::RunTask(Ioc::DisposeAsync()); // no provider: completes

    auto both = std::make_shared<RecordingProvider>();
    Ioc::SetProvider(both);
    LumoraTest::RunTask(Ioc::DisposeAsync());
    EXPECT_EQ(both->journal, (Journal{"DisposeAsync"}));
    EXPECT_EQ(Ioc::Provider(), both);

    auto syncOnly = std::make_shared<SyncOnlyProvider>();
    Ioc::SetProvider(syncOnly);
    LumoraTest::RunTask(Ioc::DisposeAsync());
    EXPECT_EQ(syncOnly->disposed, 1);
}

TEST_F(IocFixture, DisposeAsyncOfTheContainerDisposesItsServices)
{
    Journal journal;
    ServiceCollection services;
    services.AddSingleton<AsyncResource>(
        [&](IServiceProvider&) { return std::make_shared<AsyncResource>("b", journal); });
    Ioc::SetProvider(services.BuildServiceProvider());
    Ioc::Get<AsyncResource>();
    LumoraTest::RunTask(Ioc::DisposeAsync());
    EXPECT_EQ(journal, (Journal{"b.DisposeAsync.begin", "b.DisposeAsync.end"}));
    EXPECT_THROW(Ioc::Get<AsyncResource>(), ObjectDisposedException);
}
