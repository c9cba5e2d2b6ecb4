// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the toast base: display times, interception, the hop to the UI
// thread, failure logging, and the static error toast with log-and-show.
#include "common/core/toast/Toast.h"
#include "common/core/toast/ToastBaseImpl.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/essentials/MainThread.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"

#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace Veyra::Common;

namespace {

struct Shown {
    ToastIcon icon;
    QString text;
    int duration;
    QThread* thread;
};

class RecordingToast final : public ToastBaseImpl
{
public:
    using ToastBaseImpl::ToastBaseImpl;

    std::vector<Shown> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::atomic_bool failPlatform = false;

protected:
    void PlatformShow(ToastIcon icon, const QString& text, int duration) override
    {
        if (failPlatform) {
            throw InvalidOperationException("no toast window");
        }
        std::lock_guard lock(m_mutex);
        m_calls.push_back({icon, text, duration, QThread::currentThread()});
    }

private:
    std::mutex m_mutex;
    std::vector<Shown> m_calls;
};

class RecordingIntercept final : public IToastIntercept
{
public:
    bool OnShowExecuting(ToastIcon, const QString& text, std::optional<int>) override
    {
        ++calls;
        if (fail) {
            throw InvalidOperationException("intercept broke");
        }
        return text == QStringLiteral("held back");
    }
    std::atomic_int calls = 0;
    bool fail = false;
};

struct Entry {
    QString category;
    LogLevel level;
    bool hasException;
    QString message;
    LogArguments args;
};

class RecordingLoggerFactory final : public ILoggerFactory
{
public:
    class Logger final : public ILogger
    {
    public:
        Logger(RecordingLoggerFactory& owner, QString category) : m_owner(owner), m_category(std::move(category)) {}
        void Log(LogLevel level, EventId, const std::exception_ptr& exception, const QString& message,
                 const LogArguments& args) override
        {
            std::lock_guard lock(m_owner.mutex);
            m_owner.entries.push_back({m_category, level, exception != nullptr, message, args});
        }
        bool IsEnabled(LogLevel) const override { return true; }
        std::shared_ptr<IDisposable> BeginScope(const QString&) override { return nullptr; }

    private:
        RecordingLoggerFactory& m_owner;
        QString m_category;
    };

    std::shared_ptr<ILogger> CreateLogger(const QString& categoryName) override
    {
        return std::make_shared<Logger>(*this, categoryName);
    }
    void AddProvider(std::shared_ptr<ILoggerProvider>) override {}
    void Dispose() override {}

    std::mutex mutex;
    std::vector<Entry> entries;
};

class ToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Log::ResetForTesting();
        Log::FactorySource = [this] { return logs; };
        MainThread::ResetForTesting();
        ServiceCollection services;
        services.AddSingleton<IMainThreadPlatformService>(std::make_shared<MainThreadPlatformServiceImpl>(true));
        services.AddSingleton<IToastIntercept>(intercept);
        Toast::TryAddToastIntercept(services); // the host's interceptor wins
        services.AddSingleton<IToast, RecordingToast>();
        Ioc::SetProvider(services.BuildServiceProvider());
        toast = std::static_pointer_cast<RecordingToast>(Ioc::Get<IToast>());
    }
    void TearDown() override
    {
        Ioc::SetProvider(nullptr);
        MainThread::ResetForTesting();
        Log::ResetForTesting();
    }

    std::vector<Entry> Entries()
    {
        std::lock_guard lock(logs->mutex);
        return logs->entries;
    }

    std::shared_ptr<RecordingLoggerFactory> logs = std::make_shared<RecordingLoggerFactory>();
    std::shared_ptr<RecordingIntercept> intercept = std::make_shared<RecordingIntercept>();
    std::shared_ptr<RecordingToast> toast;
};

TEST(ToastDurationTest, ByTextLength)
{
    const struct {
        qsizetype length;
        int expected;
    } cases[] = {{0, 2000}, {1, 2000}, {7, 2000}, {8, 3500}, {9, 3500}, {500, 3500}};
    for (const auto& c : cases) {
        EXPECT_EQ(ToastBaseImpl::CalcDurationByStringLength(c.length), c.expected) << "length " << c.length;
    }
    EXPECT_EQ(static_cast<int>(ToastLength::Short), 2000);
    EXPECT_EQ(static_cast<int>(ToastLength::Long), 3500);
}

TEST_F(ToastTest, ShowsOnTheUIThreadWithTheComputedOrGivenDuration)
{
    toast->Show(ToastIcon::Info, QStringLiteral("seven.."));
    toast->Show(ToastIcon::Info, QStringLiteral("eight..."));
    toast->Show(ToastIcon::Success, QStringLiteral("x"), 1234);
    toast->Show(ToastIcon::Warning, QStringLiteral("a long enough text"), ToastLength::Short);
    const auto calls = toast->Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].duration, 2000);
    EXPECT_EQ(calls[1].duration, 3500);
    EXPECT_EQ(calls[2].duration, 1234);
    EXPECT_EQ(calls[2].icon, ToastIcon::Success);
    EXPECT_EQ(calls[3].duration, 2000);
    EXPECT_EQ(calls[3].text, QStringLiteral("a long enough text"));
}

TEST_F(ToastTest, EmptyTextNeverReachesTheInterceptor)
{
    toast->Show(ToastIcon::Error, QString());
    toast->Show(ToastIcon::Error, QStringLiteral(""), ToastLength::Long);
    EXPECT_EQ(intercept->calls, 0);
    EXPECT_TRUE(toast->Calls().empty());
}

TEST_F(ToastTest, AnInterceptorAnsweringTrueSuppressesTheToast)
{
    toast->Show(ToastIcon::Info, QStringLiteral("held back"));
    EXPECT_EQ(intercept->calls, 1);
    EXPECT_TRUE(toast->Calls().empty());
}

TEST_F(ToastTest, AShowFromAWorkerIsDisplayedOnTheUIThread)
{
    std::thread([&] { toast->Show(ToastIcon::Info, QStringLiteral("from a worker")); }).join();
    EXPECT_TRUE(toast->Calls().empty()); // posted, not yet run
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !toast->Calls().empty(); }));
    EXPECT_EQ(toast->Calls().front().thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(intercept->calls, 1);
}

TEST_F(ToastTest, FailuresAreLoggedUnderToastAndNeverRaised)
{
    intercept->fail = true;
    EXPECT_NO_THROW(toast->Show(ToastIcon::Info, QStringLiteral("on the UI thread")));
    intercept->fail = false;

    toast->failPlatform = true;
    std::thread([&] { toast->Show(ToastIcon::Info, QStringLiteral("posted")); }).join();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return Entries().size() >= 2; }));

    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 2u);
    const QString texts[] = {QStringLiteral("on the UI thread"), QStringLiteral("posted")};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(entries[i].category, QStringLiteral("Toast"));
        EXPECT_EQ(entries[i].level, LogLevel::Error);
        EXPECT_TRUE(entries[i].hasException);
        EXPECT_EQ(entries[i].message, QStringLiteral("ShowToast Error, text: {0}"));
        ASSERT_EQ(entries[i].args.size(), 1);
        EXPECT_EQ(entries[i].args.front().toString(), texts[i]);
    }
}

TEST_F(ToastTest, FailsQuietlyBeforeTheContainerExists)
{
    Ioc::SetProvider(nullptr);
    MainThread::ResetForTesting();
    EXPECT_NO_THROW(toast->Show(ToastIcon::Info, QStringLiteral("too early")));
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries().front().category, QStringLiteral("Toast"));
}

TEST_F(ToastTest, ShowLongErrorIsALongErrorToastWhateverTheLength)
{
    Toast::ShowLongError(QStringLiteral("hi"));
    const auto calls = toast->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].icon, ToastIcon::Error);
    EXPECT_EQ(calls[0].duration, 3500);
    EXPECT_EQ(calls[0].text, QStringLiteral("hi"));
}

void SaveSettings(const std::exception_ptr& failure)
{
    Toast::LogAndShow(failure);
}

TEST_F(ToastTest, LogAndShowLogsUnderToastAndShowsTheMessages)
{
    const auto failure =
        std::make_exception_ptr(InvalidOperationException("outer", std::make_exception_ptr(IOException("disk full"))));
    SaveSettings(failure);

    const auto calls = toast->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].icon, ToastIcon::Error);
    EXPECT_EQ(calls[0].duration, 3500);
    EXPECT_EQ(calls[0].text, QStringLiteral("SaveSettings Error\r\nouter\r\ndisk full"));

    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, QStringLiteral("Toast"));
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    EXPECT_EQ(entries[0].message, QStringLiteral("SaveSettings Error"));
    EXPECT_TRUE(entries[0].hasException);

    // A tag of its own, and a cancellation: shown but not logged.
    Toast::LogAndShow(std::make_exception_ptr(OperationCanceledException("stopped")), QStringLiteral("Browser"),
                      QStringLiteral("Open"));
    EXPECT_EQ(toast->Calls().back().text, QStringLiteral("Open Error\r\nstopped"));
    EXPECT_EQ(Entries().size(), 1u);

    Toast::LogAndShow(failure, QStringLiteral("Browser"), QStringLiteral("HandlerException"));
    EXPECT_EQ(Entries().back().category, QStringLiteral("Browser"));
}

template <typename T>
SourceLocation LocationInTemplate()
{
    return SourceLocation::current();
}

TEST(ToastMemberNameTest, TakesTheBareFunctionName)
{
    struct Probe {
        static SourceLocation Here() { return SourceLocation::current(); }
    };
    EXPECT_EQ(Toast::MemberName(Probe::Here()), QStringLiteral("Here"));
    const auto inLambda = [] { return SourceLocation::current(); }();
    EXPECT_EQ(Toast::MemberName(inLambda), QStringLiteral("TestBody"));
    EXPECT_EQ(Toast::MemberName(LocationInTemplate<std::vector<int>>()), QStringLiteral("LocationInTemplate"));
}

TEST(ToastRegistrationTest, NoneToastInterceptIsTheDefault)
{
    ServiceCollection services;
    Toast::TryAddToastIntercept(services);
    auto provider = services.BuildServiceProvider();
    auto intercept = provider->GetRequiredService<IToastIntercept>();
    ASSERT_TRUE(intercept);
    EXPECT_FALSE(intercept->OnShowExecuting(ToastIcon::Info, QStringLiteral("x"), std::nullopt));
}

} // namespace
