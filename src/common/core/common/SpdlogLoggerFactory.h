// SPDX-License-Identifier: GPL-3.0-or-later
// The logging back end: loggers of the logging abstraction that write through spdlog sinks.
// The host builds one factory per process from its sinks (console, its daily file) and hands
// it to Log::FactorySource.
#pragma once

#include "common/core/common/ILogger.h"

#include <spdlog/common.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <QHash>

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <vector>

namespace Veyra::Common {

// One entry as a sink sees it. The views are valid only during LogEntrySink::Write.
struct LogEntry {
    LogLevel Level = LogLevel::Information;
    std::string_view Category; // the logger's name (the tag), UTF-8
    int EventId = 0;
    std::string_view Message; // the rendered message, UTF-8
    std::string_view ExceptionText; // ExceptionExtensions::ToString of the failure; empty if none
    spdlog::log_clock::time_point Time;
    std::size_t ThreadId = 0;
};

// Base of sinks that want an entry's parts apart (a file sink that writes the exception on its
// own lines, for example). Entries from SpdlogLoggerFactory's loggers arrive with all fields;
// entries from other spdlog loggers with the payload as message and no exception text.
// Write runs under the sink's mutex on the logging thread.
class LogEntrySink : public spdlog::sinks::base_sink<std::mutex>
{
protected:
    virtual void Write(const LogEntry& entry) = 0;
    void sink_it_(const spdlog::details::log_msg& msg) final;
    void flush_() override {}
};

// Loggers writing through the given spdlog sinks. Plain spdlog sinks receive, per entry, the
// level, the logger name (the tag) and a payload of the rendered message, followed by a line
// feed and the exception text when there is a failure; LogEntrySink subclasses also get the
// parts apart. Entries below the minimum level are dropped before their message is rendered.
// Loggers are created once per name and shared. Thread-safe, including AddSink and
// SetMinimumLevel while other threads log.
class SpdlogLoggerFactory final : public ILoggerFactory
{
public:
    explicit SpdlogLoggerFactory(std::vector<spdlog::sink_ptr> sinks = {},
                                 LogLevel minimumLevel = LogLevel::Information);
    ~SpdlogLoggerFactory() override;

    std::shared_ptr<ILogger> CreateLogger(const QString& categoryName) override;
    // Loggers created afterwards also write to the provider's loggers.
    void AddProvider(std::shared_ptr<ILoggerProvider> provider) override;
    // Flushes the sinks and disposes the added providers.
    void Dispose() override;

    void AddSink(spdlog::sink_ptr sink);
    void RemoveSink(const spdlog::sink_ptr& sink);
    void SetMinimumLevel(LogLevel level) noexcept;
    LogLevel MinimumLevel() const noexcept;
    void Flush();

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
    std::shared_mutex mutex_;
    QHash<QString, std::shared_ptr<ILogger>> loggers_;
    std::vector<std::shared_ptr<ILoggerProvider>> providers_;
};

spdlog::level::level_enum ToSpdlogLevel(LogLevel level) noexcept;
LogLevel FromSpdlogLevel(spdlog::level::level_enum level) noexcept;

} // namespace Veyra::Common
