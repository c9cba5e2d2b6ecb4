// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the static toast operations: the error toast, log-and-show, member names and the
// default interceptor.
#include "common/core/toast/IToast.h"
#include "common/core/toast/IToastIntercept.h"
#include "common/core/toast/Toast.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/ServiceCollection.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

using namespace Veyra::Common;

namespace {

// Exercises the static toast operations against two recording doubles: one is registered in the
// container as the IToast, the other sits behind Log as its logger factory. The fixture installs
// both before a test and detaches them afterwards, because the container and the log source are
// shared by the whole process. A test calls Toast and then compares what arrived in calls and
// entries. The tests of member names and of the default interceptor need neither double and run
// without the fixture.
struct Shown {
    ToastIcon icon;
    QString text;
    int duration;
};

class RecordingToast final : public IToast
{
public:
    void Show(ToastIcon icon, const QString& text, std::optional<int> duration) override
    {
        // An absent duration is recorded as -1, which keeps it apart from a real display time.
        calls.push_back({icon, text, duration.value_or(-1)});
    }
    void Show(ToastIcon icon, const QString& text, ToastLength length) override
    {
        // The enum's value is already milliseconds, so Long is recorded as 3500 and both overloads
        // can be checked through the same field.
        calls.push_back({icon, text, static_cast<int>(length)});
    }
    std::vector<Shown> calls;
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
            // Pairs with the lock in Entries(), so a log call on another thread cannot change the
            // vector while it is being copied.
            std::lock_guard lock(m_owner.mutex);
            // Message and arguments are stored as received, not merged into one text. Of the
            // exception only its presence is kept.
            m_owner.entries.push_back({m_category, level, exception != nullptr, message, args});
        }
        bool IsEnabled(LogLevel) const override { return true; }
        std::shared_ptr<IDisposable> BeginScope(const QString&) override { return nullptr; }

    private:
        // A plain reference: the factory must outlive its loggers. The fixture's logs member keeps
        // it alive during a test.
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
        // The lambda captures the fixture, so it must not be called after the fixture is gone;
        // TearDown resets Log before that.
        Log::FactorySource = [this] { return logs; };
        ServiceCollection services;
        // Registers the fixture's own instance under the interface, so that toast->calls shows
        // what the code under test displayed.
        services.AddSingleton<IToast>(std::static_pointer_cast<IToast>(toast));
        Ioc::SetProvider(services.BuildServiceProvider());
    }
    void TearDown() override
    {
        Ioc::SetProvider(nullptr);
        Log::ResetForTesting();
    }

    std::vector<Entry> Entries()
    {
        // Returns a copy made under the lock, so the checks can read it without holding the mutex.
        std::lock_guard lock(logs->mutex);
        return logs->entries;
    }

    // GoogleTest builds a new fixture for each test, so both recorders start empty and the exact
    // counts below hold in any test order.
    std::shared_ptr<RecordingLoggerFactory> logs = std::make_shared<RecordingLoggerFactory>();
    std::shared_ptr<RecordingToast> toast = std::make_shared<RecordingToast>();
};

TEST_F(ToastTest, ShowLongErrorIsALongErrorToastWhateverTheLength)
{
    // Two characters would get 2000 ms under the rule by string length; the expected 3500 shows
    // that the length plays no part here.
    Toast::ShowLongError(QStringLiteral("hi"));
    const auto calls = toast->calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].icon, ToastIcon::Error);
    EXPECT_EQ(calls[0].duration, 3500);
    EXPECT_EQ(calls[0].text, QStringLiteral("hi"));
}

// The function's name is test data: no member name is passed to LogAndShow, and the expected title
// is "SaveSettings Error". Renaming it breaks the test below.
void SaveSettings(const std::exception_ptr& failure)
{
    Toast::LogAndShow(failure);
}

TEST_F(ToastTest, LogAndShowLogsUnderToastAndShowsTheMessages)
{
    // An exception inside another: the toast has to list the title, the outer message and the
    // inner message, in that order, separated by \r\n.
    const auto failure =
        std::make_exception_ptr(InvalidOperationException("outer", std::make_exception_ptr(IOException("disk full"))));
    SaveSettings(failure);

    const auto calls = toast->calls;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].icon, ToastIcon::Error);
    EXPECT_EQ(calls[0].duration, 3500);
    EXPECT_EQ(calls[0].text, QStringLiteral("SaveSettings Error\r\nouter\r\ndisk full"));

    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].category, QStringLiteral("Toast"));
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    // The log message is the title alone; the details travel in the exception beside it.
    EXPECT_EQ(entries[0].message, QStringLiteral("SaveSettings Error"));
    EXPECT_TRUE(entries[0].hasException);

    // A tag of its own, and a cancellation: shown but not logged.
    Toast::LogAndShow(std::make_exception_ptr(OperationCanceledException("stopped")), QStringLiteral("Browser"),
                      QStringLiteral("Open"));
    EXPECT_EQ(toast->calls.back().text, QStringLiteral("Open Error\r\nstopped"));
    // Still one entry: the cancellation added a toast but nothing to the log.
    EXPECT_EQ(Entries().size(), 1u);

    Toast::LogAndShow(failure, QStringLiteral("Browser"), QStringLiteral("HandlerException"));
    EXPECT_EQ(Entries().back().category, QStringLiteral("Browser"));
}

// A function template, because the compiler may put template arguments into the function name that
// the location reports.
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
    // The lambda is called on the spot, so the location lies inside it. The expected name is that
    // of the enclosing function, and GoogleTest puts a test's body into a method called TestBody.
    const auto inLambda = [] { return SourceLocation::current(); }();
    EXPECT_EQ(Toast::MemberName(inLambda), QStringLiteral("TestBody"));
    // The argument type itself contains "::" and angle brackets, none of which may end up in the
    // name.
    EXPECT_EQ(Toast::MemberName(LocationInTemplate<std::vector<int>>()), QStringLiteral("LocationInTemplate"));
}

TEST(ToastRegistrationTest, NoneToastInterceptIsTheDefault)
{
    // The collection starts empty, so the interceptor resolved below can only come from
    // TryAddToastIntercept.
    ServiceCollection services;
    Toast::TryAddToastIntercept(services);
    auto provider = services.BuildServiceProvider();
    auto intercept = provider->GetRequiredService<IToastIntercept>();
    ASSERT_TRUE(intercept);
    EXPECT_FALSE(intercept->OnShowExecuting(ToastIcon::Info, QStringLiteral("x"), std::nullopt));
}

} // namespace
