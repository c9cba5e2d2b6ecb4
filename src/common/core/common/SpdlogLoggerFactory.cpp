// SPDX-License-Identifier: GPL-3.0-or-later
// spdlog-backed loggers of the logging abstraction.
#include "common/core/common/SpdlogLoggerFactory.h"

#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/LogMessageTemplate.h"

#include "common/base/system/Exceptions.h"

#include <spdlog/logger.h>

namespace Veyra::Common {

// Held jointly by the factory and its loggers, so a logger that outlives the factory still has its
// sinks and level. It also makes changes to either reach loggers that were handed out earlier.
struct SpdlogLoggerFactory::Shared {
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::atomic<int> minimumLevel{static_cast<int>(LogLevel::Information)};
};

namespace {

// The entry being written by a logger of this file on this thread, so that a LogEntrySink down
// the (synchronous) spdlog call can see its parts apart. `payload` identifies the message.
struct PendingEntry {
    // Both pointers are borrowed from the running Log call and are valid only while its
    // PendingScope exists.
    const LogEntry* entry = nullptr;
    const char* payload = nullptr;
};

// One per thread, so that threads logging at the same time cannot pick up each other's entry.
thread_local PendingEntry tlsPending;

// Publishes an entry for the duration of a spdlog call. The destructor puts back the previous
// entry instead of clearing it, so a Log call nested in another on the same thread leaves the
// outer one's entry in place, also when an exception unwinds.
class PendingScope
{
public:
    PendingScope(const LogEntry& entry, const char* payload) : previous_(tlsPending)
    {
        tlsPending = PendingEntry{&entry, payload};
    }
    ~PendingScope() { tlsPending = previous_; }
    PendingScope(const PendingScope&) = delete;
    PendingScope& operator=(const PendingScope&) = delete;

private:
    PendingEntry previous_;
};

class SpdlogLogger final : public ILogger
{
public:
    SpdlogLogger(const QString& name, std::shared_ptr<SpdlogLoggerFactory::Shared> shared,
                 std::vector<std::shared_ptr<ILogger>> others)
        : shared_(std::move(shared)), others_(std::move(others)),
          logger_(std::make_shared<spdlog::logger>(name.toStdString(), shared_->sinks))
    {
        // The minimum level is checked here; spdlog passes whatever reaches it.
        logger_->set_level(spdlog::level::trace);
    }

    void Log(LogLevel level, EventId eventId, const std::exception_ptr& exception, const QString& message,
             const LogArguments& args) override
    {
        // The minimum level gates the factory's own sinks only; the providers' loggers below get
        // the call regardless and decide for themselves.
        if (IsOwnLevelEnabled(level)) {
            const std::string text = LogMessageTemplate::Format(message, args).toStdString();
            const std::string exceptionText = exception ? ExceptionExtensions::ToString(exception) : std::string();
            // Plain sinks get one string: text "Save failed" with exception text "E" gives "Save
            // failed", a line feed, then "E". `text` stays separate because the entry's Message
            // refers to it.
            std::string payload = text;
            if (!exceptionText.empty()) {
                payload += '\n';
                payload += exceptionText;
            }
            // The entry holds views into `text`, `exceptionText` and the logger's name, so those
            // must stay alive and unchanged until the spdlog call has returned.
            LogEntry entry;
            entry.Level = level;
            entry.Category = logger_->name();
            entry.EventId = eventId.Id;
            entry.Message = text;
            entry.ExceptionText = exceptionText;
            // The address is taken after the last append, as appending may move the buffer, and
            // sink_it_ recognises the message by this very address.
            PendingScope pending(entry, payload.data());
            // Passing a string view hands the payload over as finished text, so braces in a
            // message are not read as format placeholders.
            logger_->log(spdlog::source_loc{}, ToSpdlogLevel(level),
                         spdlog::string_view_t(payload.data(), payload.size()));
        }
        for (const auto& other : others_) {
            other->Log(level, eventId, exception, message, args);
        }
    }

    // True as soon as one destination would take the level, so a caller that checks first does not
    // skip entries wanted only by a provider's logger.
    bool IsEnabled(LogLevel level) const override
    {
        if (IsOwnLevelEnabled(level)) {
            return true;
        }
        for (const auto& other : others_) {
            if (other->IsEnabled(level)) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<IDisposable> BeginScope(const QString&) override { return nullptr; }

private:
    bool IsOwnLevelEnabled(LogLevel level) const
    {
        return level != LogLevel::None &&
               static_cast<int>(level) >= shared_->minimumLevel.load(std::memory_order_relaxed);
    }

    // Must stay declared before logger_: members are initialised in this order, and logger_ reads
    // the sinks through shared_ once the constructor's parameter has been moved from.
    std::shared_ptr<SpdlogLoggerFactory::Shared> shared_;
    std::vector<std::shared_ptr<ILogger>> others_;
    std::shared_ptr<spdlog::logger> logger_;
};

} // namespace

void LogEntrySink::sink_it_(const spdlog::details::log_msg& msg)
{
    const PendingEntry pending = tlsPending;
    // Compares addresses, not text: a message from another spdlog logger has its own buffer and
    // takes the path below, even if it reads the same.
    if (pending.entry && pending.payload == msg.payload.data()) {
        // A copy, because the pending entry is const and lacks the time and thread, which spdlog
        // supplies with the message.
        LogEntry entry = *pending.entry;
        entry.Time = msg.time;
        entry.ThreadId = msg.thread_id;
        Write(entry);
        return;
    }
    // EventId stays 0 and ExceptionText empty here, since a plain spdlog message carries neither.
    LogEntry entry;
    entry.Level = FromSpdlogLevel(msg.level);
    entry.Category = std::string_view(msg.logger_name.data(), msg.logger_name.size());
    entry.Message = std::string_view(msg.payload.data(), msg.payload.size());
    entry.Time = msg.time;
    entry.ThreadId = msg.thread_id;
    Write(entry);
}

spdlog::level::level_enum ToSpdlogLevel(LogLevel level) noexcept
{
    switch (level) {
    case LogLevel::Trace:
        return spdlog::level::trace;
    case LogLevel::Debug:
        return spdlog::level::debug;
    case LogLevel::Information:
        return spdlog::level::info;
    case LogLevel::Warning:
        return spdlog::level::warn;
    case LogLevel::Error:
        return spdlog::level::err;
    case LogLevel::Critical:
        return spdlog::level::critical;
    case LogLevel::None:
        break;
    }
    // Reached for None and for a value outside the enumeration.
    return spdlog::level::off;
}

LogLevel FromSpdlogLevel(spdlog::level::level_enum level) noexcept
{
    switch (level) {
    case spdlog::level::trace:
        return LogLevel::Trace;
    case spdlog::level::debug:
        return LogLevel::Debug;
    case spdlog::level::info:
        return LogLevel::Information;
    case spdlog::level::warn:
        return LogLevel::Warning;
    case spdlog::level::err:
        return LogLevel::Error;
    case spdlog::level::critical:
        return LogLevel::Critical;
    default:
        return LogLevel::None;
    }
}

SpdlogLoggerFactory::SpdlogLoggerFactory(std::vector<spdlog::sink_ptr> sinks, LogLevel minimumLevel)
    : shared_(std::make_shared<Shared>())
{
    shared_->sinks->set_sinks(std::move(sinks));
    SetMinimumLevel(minimumLevel);
}

SpdlogLoggerFactory::~SpdlogLoggerFactory() = default;

std::shared_ptr<ILogger> SpdlogLoggerFactory::CreateLogger(const QString& categoryName)
{
    {
        std::shared_lock lock(mutex_);
        const auto found = loggers_.constFind(categoryName);
        if (found != loggers_.constEnd()) {
            return found.value();
        }
    }
    // The shared lock cannot be upgraded, so it is released first. Another thread may create the
    // same logger in that gap, hence the second lookup; without it one name could get two loggers.
    std::unique_lock lock(mutex_);
    const auto found = loggers_.constFind(categoryName);
    if (found != loggers_.constEnd()) {
        return found.value();
    }
    std::vector<std::shared_ptr<ILogger>> others;
    for (const auto& provider : providers_) {
        // Runs with mutex_ held exclusively, so a provider must not call back into this factory
        // from here. A provider that returns null for the category is left out.
        if (auto logger = provider->CreateLogger(categoryName)) {
            others.push_back(std::move(logger));
        }
    }
    auto logger = std::make_shared<SpdlogLogger>(categoryName, shared_, std::move(others));
    loggers_.insert(categoryName, logger);
    return logger;
}

// Loggers handed out before keep the provider list they were built with; only a new CreateLogger
// call picks up the addition.
void SpdlogLoggerFactory::AddProvider(std::shared_ptr<ILoggerProvider> provider)
{
    if (!provider) {
        throw ArgumentNullException("provider");
    }
    std::unique_lock lock(mutex_);
    providers_.push_back(std::move(provider));
    loggers_.clear(); // loggers asked for from now on include the new provider
}

void SpdlogLoggerFactory::Dispose()
{
    Flush();
    // The providers are swapped out under the lock but disposed after it is released, so their
    // Dispose may call the factory without dead-locking. A second call finds the list empty and
    // just flushes.
    std::vector<std::shared_ptr<ILoggerProvider>> providers;
    {
        std::unique_lock lock(mutex_);
        providers.swap(providers_);
        loggers_.clear();
    }
    for (const auto& provider : providers) {
        provider->Dispose();
    }
}

void SpdlogLoggerFactory::AddSink(spdlog::sink_ptr sink)
{
    if (!sink) {
        throw ArgumentNullException("sink");
    }
    // Needs no mutex_, as the distributing sink has its own lock. Existing loggers write through
    // that same sink, so they reach the new one from their next entry on.
    shared_->sinks->add_sink(std::move(sink));
}

void SpdlogLoggerFactory::RemoveSink(const spdlog::sink_ptr& sink)
{
    shared_->sinks->remove_sink(sink);
}

void SpdlogLoggerFactory::SetMinimumLevel(LogLevel level) noexcept
{
    // Relaxed order is enough because no other data is published along with the level; a thread
    // logging at the same moment may still apply the old one.
    shared_->minimumLevel.store(static_cast<int>(level), std::memory_order_relaxed);
}

LogLevel SpdlogLoggerFactory::MinimumLevel() const noexcept
{
    return static_cast<LogLevel>(shared_->minimumLevel.load(std::memory_order_relaxed));
}

void SpdlogLoggerFactory::Flush()
{
    shared_->sinks->flush();
}

} // namespace Veyra::Common
