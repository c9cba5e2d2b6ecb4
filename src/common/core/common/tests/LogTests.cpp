// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the Log facade, message templates and the spdlog back end.
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/common/LogMessageTemplate.h"
#include "common/core/common/QStringExtensions.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/common/SpdlogLoggerFactory.h"

#include "RecordingLogger.h"

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <thread>

using namespace Veyra::Common;
using LumoraTest::RecordingLoggerFactory;

namespace {

QString Q(const char* text)
{
    return QString::fromUtf8(text);
}

std::exception_ptr Failure()
{
    return std::make_exception_ptr(InvalidOperationException("outer", std::make_exception_ptr(IOException("inner"))));
}

struct LogFixture : ::testing::Test {
    void SetUp() override
    {
        Log::ResetForTesting();
        Ioc::SetProvider(nullptr);
    }
    void TearDown() override
    {
        Log::ResetForTesting();
        Ioc::SetProvider(nullptr);
    }
};

// Keeps the parts of every entry a sink receives.
class CollectingSink final : public LogEntrySink
{
public:
    struct Item {
        LogLevel level;
        std::string category;
        std::string message;
        std::string exceptionText;
    };
    std::vector<Item> items;

protected:
    void Write(const LogEntry& entry) override
    {
        items.push_back(Item{entry.Level, std::string(entry.Category), std::string(entry.Message),
                             std::string(entry.ExceptionText)});
    }
};

} // namespace

TEST(LogMessageTemplateTest, FillsPlaceholdersInOrderAndNeverFails)
{
    struct Case {
        const char* tmpl;
        LogArguments args;
        const char* expected;
    };
    const Case cases[] = {
        {"Loaded {Count} files from {Path}", MakeLogArguments(3, "/tmp"), "Loaded 3 files from /tmp"},
        {"{A} and {B}", MakeLogArguments(1), "1 and {B}"}, // missing argument
        {"{A}", MakeLogArguments(1, 2), "1"}, // extra argument
        {"{A} {A}", MakeLogArguments(1, 2), "1 2"}, // a name per position
        {"{{literal}} {X}", MakeLogArguments(Q("y")), "{literal} y"},
        {"{{x}} {Y}", {}, "{{x}} {Y}"}, // no arguments: unchanged
        {"[{A,5}|{B,-4}]", MakeLogArguments(1, 22), "[    1|22  ]"},
        {"[{A,x}]", MakeLogArguments(1), "[{A,x}]"}, // malformed alignment
        {"[{A,99999999}]", MakeLogArguments(1), "[{A,99999999}]"}, // absurd alignment
        {"unclosed {A", MakeLogArguments(1), "unclosed {A"},
        {"stray } brace {A}", MakeLogArguments(1), "stray } brace 1"},
        {"{N} {B} {S}", MakeLogArguments(nullptr, true, std::string("{0}")), "(null) True {0}"},
        {"{D}", MakeLogArguments(-2.5), "-2.5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LogMessageTemplate::Format(Q(c.tmpl), c.args), Q(c.expected)) << c.tmpl;
    }
    EXPECT_EQ(LogMessageTemplate::PlaceholderNames(Q("a {X} {{b}} {Y,3:N2}")), (QStringList{Q("X"), Q("Y")}));
}

TEST_F(LogFixture, EachOperationWritesItsLevelExceptionAndMessage)
{
    auto factory = std::make_shared<RecordingLoggerFactory>();
    Log::FactorySource = [factory] { return factory; };
    const std::exception_ptr e = Failure();
    const QString tag = Q("Tag");

    struct Case {
        std::function<void()> call;
        LogLevel level;
        bool withException;
        const char* rendered;
    };
    const Case cases[] = {
        {[&] { Log::Info(tag, Q("i {0}")); }, LogLevel::Information, false, "i {0}"},
        {[&] { Log::Warn(tag, Q("w")); }, LogLevel::Warning, false, "w"},
        {[&] { Log::Warn(tag, e, Q("we")); }, LogLevel::Warning, true, "we"},
        {[&] { Log::Error(tag, Q("e")); }, LogLevel::Error, false, "e"},
        {[&] { Log::Error(tag, Q("e {Id} {Name}"), 7, Q("x")); }, LogLevel::Error, false, "e 7 x"},
        {[&] { Log::Error(tag, e, Q("ee")); }, LogLevel::Error, true, "ee"},
        {[&] { Log::Error(tag, e, Q("ee {Id}"), 8); }, LogLevel::Error, true, "ee 8"},
    };
    for (const Case& c : cases) {
        c.call();
    }
    const auto entries = factory->Entries();
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].category, tag);
        EXPECT_EQ(entries[i].level, cases[i].level);
        EXPECT_EQ(entries[i].eventId, 0);
        EXPECT_EQ(entries[i].exception == e, cases[i].withException);
        EXPECT_EQ(entries[i].rendered, Q(cases[i].rendered));
    }
}

TEST_F(LogFixture, TheFirstReadOfTheFactoryDecidesForGood)
{
    // Nothing configured yet: the empty factory is cached, and stays.
    auto first = Log::Factory();
    EXPECT_NE(std::dynamic_pointer_cast<EmptyLoggerFactory>(first), nullptr);
    EXPECT_FALSE(first->CreateLogger(Q("x"))->IsEnabled(LogLevel::Critical));

    auto late = std::make_shared<RecordingLoggerFactory>();
    Log::FactorySource = [late] { return late; };
    ServiceCollection services;
    services.AddSingleton<ILoggerFactory>(late);
    Ioc::SetProvider(services.BuildServiceProvider());
    Log::Error(Q("Tag"), Q("lost"));
    EXPECT_EQ(Log::Factory(), first);
    EXPECT_TRUE(late->Entries().empty());
}

TEST_F(LogFixture, ContainerFactoryWinsOverTheSourceAndAContainerWithoutOneFallsThrough)
{
    auto fromSource = std::make_shared<RecordingLoggerFactory>();
    auto fromContainer = std::make_shared<RecordingLoggerFactory>();
    Log::FactorySource = [fromSource] { return fromSource; };
    {
        ServiceCollection services;
        services.AddSingleton<ILoggerFactory>(fromContainer);
        Ioc::SetProvider(services.BuildServiceProvider());
        EXPECT_EQ(Log::Factory(), fromContainer);
    }

    Log::ResetForTesting();
    Log::FactorySource = [fromSource] { return fromSource; };
    Ioc::SetProvider(ServiceCollection().BuildServiceProvider()); // no ILoggerFactory
    EXPECT_NO_THROW(Log::Info(Q("Tag"), Q("still logged")));
    EXPECT_EQ(Log::Factory(), fromSource);
    EXPECT_EQ(fromSource->Entries().size(), 1U);
}

TEST_F(LogFixture, ConcurrentFirstReadsShareOneFactory)
{
    Log::FactorySource = [] { return std::make_shared<RecordingLoggerFactory>(); };
    std::vector<std::shared_ptr<ILoggerFactory>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = Log::Factory(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& f : seen) {
        EXPECT_EQ(f, Log::Factory());
    }
}

TEST(SpdlogLoggerFactoryTest, SinksGetTheEntryPartsAboveTheMinimumLevel)
{
    auto collecting = std::make_shared<CollectingSink>();
    std::ostringstream plain;
    auto plainSink = std::make_shared<spdlog::sinks::ostream_sink_mt>(plain);
    plainSink->set_pattern("%l|%n|%v");
    SpdlogLoggerFactory factory({collecting, plainSink}, LogLevel::Information);

    auto logger = factory.CreateLogger(Q("Steam"));
    EXPECT_EQ(logger, factory.CreateLogger(Q("Steam"))); // one per name
    EXPECT_FALSE(logger->IsEnabled(LogLevel::Debug));
    logger->LogDebug(Q("dropped"));
    logger->Log(LogLevel::None, {}, nullptr, Q("never"), {});
    logger->LogInformation(Q("Loaded {Count}"), 2);
    logger->LogError(Failure(), Q("Failed {Id}"), QString::fromUtf8("\xE4\xB8\xAD"));

    ASSERT_EQ(collecting->items.size(), 2U);
    EXPECT_EQ(collecting->items[0].level, LogLevel::Information);
    EXPECT_EQ(collecting->items[0].category, "Steam");
    EXPECT_EQ(collecting->items[0].message, "Loaded 2");
    EXPECT_EQ(collecting->items[0].exceptionText, "");
    EXPECT_EQ(collecting->items[1].level, LogLevel::Error);
    EXPECT_EQ(collecting->items[1].message, "Failed \xE4\xB8\xAD");
    const std::string exceptionText = "System.InvalidOperationException: outer\n"
                                      " ---> System.IO.IOException: inner\n"
                                      "   --- End of inner exception stack trace ---";
    EXPECT_EQ(collecting->items[1].exceptionText, exceptionText);
    EXPECT_EQ(plain.str(), "info|Steam|Loaded 2\nerror|Steam|Failed \xE4\xB8\xAD\n" + exceptionText + "\n");

    factory.SetMinimumLevel(LogLevel::Trace);
    auto late = std::make_shared<CollectingSink>();
    factory.AddSink(late);
    logger->LogTrace(Q("now"));
    ASSERT_EQ(late->items.size(), 1U);
    EXPECT_EQ(late->items[0].message, "now");
    EXPECT_EQ(collecting->items.size(), 3U);
}

TEST(SpdlogLoggerFactoryTest, PlainSpdlogLoggersReachAnEntrySinkWithoutExceptionText)
{
    auto collecting = std::make_shared<CollectingSink>();
    spdlog::logger other("other", collecting);
    other.warn("plain {}", 1);
    ASSERT_EQ(collecting->items.size(), 1U);
    EXPECT_EQ(collecting->items[0].level, LogLevel::Warning);
    EXPECT_EQ(collecting->items[0].category, "other");
    EXPECT_EQ(collecting->items[0].message, "plain 1");
}

TEST(SpdlogLoggerFactoryTest, AddedProvidersReceiveEntriesOfLoggersCreatedAfterwards)
{
    struct Provider final : ILoggerProvider {
        std::shared_ptr<RecordingLoggerFactory> inner = std::make_shared<RecordingLoggerFactory>();
        bool disposed = false;
        std::shared_ptr<ILogger> CreateLogger(const QString& name) override { return inner->CreateLogger(name); }
        void Dispose() override { disposed = true; }
    };
    SpdlogLoggerFactory factory({}, LogLevel::Warning);
    auto provider = std::make_shared<Provider>();
    factory.AddProvider(provider);
    factory.CreateLogger(Q("P"))->LogWarning(Q("to both"));
    ASSERT_EQ(provider->inner->Entries().size(), 1U);
    EXPECT_EQ(provider->inner->Entries()[0].category, Q("P"));
    factory.Dispose();
    EXPECT_TRUE(provider->disposed);
}

TEST(QStringExtensionsTest, CompositeFormattingInTheCultureNeverFails)
{
    struct Case {
        const char* format;
        LogArguments args;
        const char* culture;
        const char* expected;
    };
    const Case cases[] = {
        {"Hello {0}", MakeLogArguments(Q("World")), "C", "Hello World"},
        {"Hello {x}", MakeLogArguments(Q("World")), "C", "Hello {x} World"},
        {"{0} and {1}", MakeLogArguments(Q("A")), "C", "{0} and {1} A"},
        {"{0:N2}", MakeLogArguments(1234.5), "C", "1,234.50"},
        {"{0:N2}", MakeLogArguments(1234.5), "de-DE", "1.234,50"},
        {"{0:X}", MakeLogArguments(-1), "C", "FFFFFFFF"}, // int keeps its width
        {"{0:X}", MakeLogArguments(std::int64_t{-1}), "C", "FFFFFFFFFFFFFFFF"},
        {"[{0,4}]", MakeLogArguments(7u), "C", "[   7]"},
        {"{0}|{1}", MakeLogArguments(true, nullptr), "C", "True|"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QStringExtensions::Format(QLocale(Q(c.culture)), Q(c.format), c.args), Q(c.expected))
            << c.format << " " << c.culture;
    }
    EXPECT_EQ(QStringExtensions::TryFormat(Q("{0"), MakeLogArguments(1)), std::nullopt);
    EXPECT_EQ(QStringExtensions::Format(Q("{0}-{1}"), 1, Q("b")), Q("1-b"));
}

TEST(LogMessageTemplateTest, FormatSpecifiersUseTheInvariantCulture)
{
    EXPECT_EQ(LogMessageTemplate::Format(Q("{Ratio:0.00} {Size:N0} {Id:X4}"), MakeLogArguments(0.5, 1234567, 255)),
              Q("0.50 1,234,567 00FF"));
    EXPECT_EQ(LogMessageTemplate::Format(Q("{Count:D1000000}"), MakeLogArguments(5)), Q("5")); // refused format
}
