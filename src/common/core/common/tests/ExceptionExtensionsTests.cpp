// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of failure chain texts and log-and-show.
#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"

#include "RecordingLogger.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace Veyra::Common;
using LumoraTest::RecordingLoggerFactory;

namespace {

// Checks how a chain of failures is classified, turned into text, and logged or shown. The table
// tests feed exception pointers built by Make, OuterInner and Nested straight into
// ExceptionExtensions and name the row that fails. The fixture tests go through Run, which
// collects shown texts while the recording factory collects log entries, so both effects of one
// call can be compared. Log and Ioc settings are shared by the whole process, hence the resets
// around each fixture test.
QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

// The stored object has exactly the static type E, so a derived failure must be passed as its own
// type; through a base reference it would be sliced and the classification would see the base.
template <typename E>
std::exception_ptr Make(E e)
{
    return std::make_exception_ptr(std::move(e));
}

// Shows that TaskCanceled is reported for the exact type alone: a class derived from it is
// classified as OperationCanceled.
class MyCanceled : public TaskCanceledException
{
public:
    MyCanceled() : TaskCanceledException("mine") {}
};

std::exception_ptr OuterInner()
{
    return Make(Exception("outer", Make(Exception("inner"))));
}

// Builds a standard nested exception around inner, which must not be null because it is rethrown.
std::exception_ptr Nested(const std::exception_ptr& inner)
{
    try {
        try {
            std::rethrow_exception(inner);
        } catch (...) {
            // Has to run inside the handler: throw_with_nested captures the exception being
            // handled at that moment, and the outer handler then picks up the combined object.
            std::throw_with_nested(std::runtime_error("wrapped"));
        }
    } catch (...) {
        return std::current_exception();
    }
    // Not reached, since the inner handler throws; it only gives the function a return on each
    // path.
    return nullptr;
}

struct LogAndShowFixture : ::testing::Test {
    void SetUp() override
    {
        Log::ResetForTesting();
        Ioc::SetProvider(nullptr);
        // The lambda reads factory through this, so the source must not be called once the fixture
        // is gone.
        Log::FactorySource = [this] { return factory; };
    }
    void TearDown() override { Log::ResetForTesting(); }

    // Puts the optional arguments last, unlike LogAndShowCore, and always supplies a callback, so
    // the size of shown is the number of times the callback ran.
    void Run(const std::exception_ptr& e, const QString& tag, LogLevel level, const QString& member,
             const QString& message, std::optional<LogArguments> args = std::nullopt,
             std::shared_ptr<ILogger> logger = nullptr)
    {
        ExceptionExtensions::LogAndShowCore(
            e, [this](const QString& text) { shown.push_back(text); }, tag, logger, level, member, message, args);
    }

    std::shared_ptr<RecordingLoggerFactory> factory = std::make_shared<RecordingLoggerFactory>();
    std::vector<QString> shown;
};

} // namespace

TEST(ExceptionExtensionsTest, GetKnownTypeWalksTheInnerChain)
{
    struct Case {
        const char* name;
        std::exception_ptr e;
        ExceptionKnownType expected;
    };
    // Failures that are not recognised do not end the search: in "wrapped task" the failures a and
    // b decide nothing and the third one gives TaskCanceled. A chain without any cancellation ends
    // as Unknown.
    const Case cases[] = {
        {"null", nullptr, ExceptionKnownType::Unknown},
        {"plain", Make(InvalidOperationException("x")), ExceptionKnownType::Unknown},
        {"std", Make(std::runtime_error("x")), ExceptionKnownType::Unknown},
        {"operation", Make(OperationCanceledException()), ExceptionKnownType::OperationCanceled},
        {"task", Make(TaskCanceledException()), ExceptionKnownType::TaskCanceled},
        {"derived from task", Make(MyCanceled()), ExceptionKnownType::OperationCanceled},
        {"wrapped task", Make(Exception("a", Make(Exception("b", Make(TaskCanceledException()))))),
         ExceptionKnownType::TaskCanceled},
        {"wrapped operation", Make(Exception("a", Make(OperationCanceledException()))),
         ExceptionKnownType::OperationCanceled},
        {"nested task", Nested(Make(TaskCanceledException())), ExceptionKnownType::TaskCanceled},
        {"aggregate's first inner", Make(AggregateException({Make(TaskCanceledException())})),
         ExceptionKnownType::TaskCanceled},
        {"thrown int", Make(42), ExceptionKnownType::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionExtensions::GetKnownType(c.e), c.expected) << c.name;
    }
}

TEST(ExceptionExtensionsTest, GetAllMessageJoinsMessageAndChainWithCrLf)
{
    struct Case {
        const char* name;
        std::exception_ptr e;
        const char* message;
        std::optional<LogArguments> args;
        const char* expected;
    };
    // When a placeholder cannot be filled, the template stays as it is and the arguments follow
    // after a space: "Load {x}" with 5 gives "Load {x} 5". An empty argument list leaves "Load
    // {0}" untouched, and blank messages add no line.
    const Case cases[] = {
        {"formatted", OuterInner(), "Load {0}", MakeLogArguments(5), "Load 5\r\nouter\r\ninner"},
        {"formatting fails", OuterInner(), "Load {x}", MakeLogArguments(5), "Load {x} 5\r\nouter\r\ninner"},
        {"two args, one missing", OuterInner(), "{0} and {1}", MakeLogArguments(Q("A")),
         "{0} and {1} A\r\nouter\r\ninner"},
        {"no message", OuterInner(), "", std::nullopt, "outer\r\ninner"},
        {"white space message", OuterInner(), " \t ", MakeLogArguments(1), "outer\r\ninner"},
        {"no args: unformatted", OuterInner(), "Load {0}", LogArguments{}, "Load {0}\r\nouter\r\ninner"},
        {"blank inner skipped", Make(Exception("a", Make(std::runtime_error("  ")))), "", std::nullopt, "a"},
        {"no failure", nullptr, "  only  ", std::nullopt, "only"},
        {"nested std", Nested(Make(std::logic_error("root"))), "", std::nullopt, "wrapped\r\nroot"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExceptionExtensions::GetAllMessage(c.e, Q(c.message), c.args), Q(c.expected)) << c.name;
    }
}

TEST(ExceptionExtensionsTest, GetAllMessageTakesAtMost255FailuresOfAChain)
{
    std::exception_ptr chain;
    // Builds from the innermost failure outwards, so "0" ends up outermost. Of the 300 failures
    // the first 255 are taken, "0" to "254", and the deepest 45 are dropped.
    for (int i = 299; i >= 0; --i) {
        chain = Make(Exception(std::to_string(i), chain));
    }
    const QStringList lines = ExceptionExtensions::GetAllMessage(chain).split(Q("\r\n"));
    ASSERT_EQ(lines.size(), 255);
    EXPECT_EQ(lines.front(), Q("0"));
    EXPECT_EQ(lines.back(), Q("254"));
}

TEST(ExceptionExtensionsTest, ToStringWritesTypesMessagesAndInnerMarkers)
{
    EXPECT_EQ(ExceptionExtensions::ToString(nullptr), "");
    EXPECT_EQ(ExceptionExtensions::ToString(Make(IOException("disk"))), "System.IO.IOException: disk");
    // Lines are joined here with a bare line feed, not the CR LF of GetAllMessage, and the end
    // marker follows the inner failure's text.
    EXPECT_EQ(ExceptionExtensions::ToString(OuterInner()), "System.Exception: outer\n ---> System.Exception: inner\n"
                                                           "   --- End of inner exception stack trace ---");
}

TEST_F(LogAndShowFixture, CancellationIsShownButNotLogged)
{
    // Level and tag would both allow logging, so only the cancellation found inside the chain can
    // explain the empty log.
    Run(Make(Exception("Request failed", Make(TaskCanceledException("A task was canceled.")))), Q("Tag"),
        LogLevel::Error, Q("SubmitAsync"), QString());
    EXPECT_TRUE(factory->Entries().empty());
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0], Q("SubmitAsync Error\r\nRequest failed\r\nA task was canceled."));
}

TEST_F(LogAndShowFixture, LevelNoneShowsWithoutLogging)
{
    // Tag and failure are the kind that gets logged at other levels; None alone suppresses the
    // entry.
    Run(OuterInner(), Q("Tag"), LogLevel::None, QString(), Q("Saving"));
    EXPECT_TRUE(factory->Entries().empty());
    EXPECT_EQ(shown, (std::vector<QString>{Q("Saving\r\nouter\r\ninner")}));
}

TEST_F(LogAndShowFixture, MemberNameStandsInForAMissingMessage)
{
    Run(nullptr, Q("Settings"), LogLevel::Error, Q("Save"), QString());
    const auto entries = factory->Entries();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].category, Q("Settings"));
    EXPECT_EQ(entries[0].level, LogLevel::Error);
    EXPECT_EQ(entries[0].eventId, 0);
    EXPECT_EQ(entries[0].rendered, Q("Save Error"));
    EXPECT_EQ(shown, (std::vector<QString>{Q("Save Error")}));
}

TEST_F(LogAndShowFixture, WithoutLoggerOrTagOnlyShows)
{
    Run(OuterInner(), QString(), LogLevel::Error, QString(), QString());
    Run(nullptr, Q("  "), LogLevel::Warning, QString(), QString()); // nothing at all to show
    EXPECT_TRUE(factory->Entries().empty());
    // The callback runs even when there is no text, which is why the second call leaves an empty
    // string here.
    EXPECT_EQ(shown, (std::vector<QString>{Q("outer\r\ninner"), QString()}));
}

TEST_F(LogAndShowFixture, GivenLoggerIsUsedAndArgumentsReachLogAndText)
{
    auto own = std::make_shared<RecordingLoggerFactory>();
    const std::exception_ptr e = OuterInner();
    // The tag is given too, to prove that an explicit logger wins over it: the entry's category is
    // "Own" and the fixture's factory stays empty.
    Run(e, Q("Ignored"), LogLevel::Warning, Q("Member"), Q("Hello {0}"), MakeLogArguments(Q("World")),
        own->CreateLogger(Q("Own")));
    Run(nullptr, QString(), LogLevel::Warning, QString(), Q("Hello {x}"), MakeLogArguments(Q("World")),
        own->CreateLogger(Q("Own")));

    EXPECT_TRUE(factory->Entries().empty());
    const auto entries = own->Entries();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].category, Q("Own"));
    EXPECT_EQ(entries[0].level, LogLevel::Warning);
    // Exception pointers compare by identity, so this proves that the logger got the same failure
    // object and not a rebuilt one.
    EXPECT_EQ(entries[0].exception, e);
    // The log keeps the raw template and its arguments apart, while the shown text has them
    // already merged.
    EXPECT_EQ(entries[0].messageTemplate, Q("Hello {0}"));
    EXPECT_EQ(entries[0].args, MakeLogArguments(Q("World")));
    EXPECT_EQ(shown, (std::vector<QString>{Q("Hello World\r\nouter\r\ninner"), Q("Hello {x} World")}));
}

TEST_F(LogAndShowFixture, NoCallbackStillLogs)
{
    // Called directly because Run cannot pass a null callback.
    ExceptionExtensions::LogAndShowCore(OuterInner(), nullptr, Q("Tag"), nullptr, LogLevel::Critical, QString(),
                                        QString(), std::nullopt);
    ASSERT_EQ(factory->Entries().size(), 1U);
    EXPECT_EQ(factory->Entries()[0].level, LogLevel::Critical);
}
