// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide logging facade: code logs by a tag (as a rule its class name) and a message;
// the tag names a logger of Log::Factory(). Before logging is configured everything goes to a
// factory that writes nothing, so logging never fails for want of configuration.
#pragma once

#include "common/core/common/ILogger.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace Veyra::Common {

class Log
{
public:
    Log() = delete;

    using FactorySourceFunction = std::function<std::shared_ptr<ILoggerFactory>()>;

    // Set by the host right after it has configured the logging back end, before anything logs
    // (in every process). Written once at start-up, before other threads log.
    static inline FactorySourceFunction FactorySource;

    // The logger factory in use. The first read decides for the life of the process and is
    // cached: the installed container's ILoggerFactory when Ioc has a provider that has one (a
    // container without one, or already disposed, is passed over rather than failing the log
    // call), else the result of FactorySource when set, else an EmptyLoggerFactory. Concurrent
    // first reads all get the same factory. Thread-safe; a failure of the container's factory
    // or of FactorySource passes through.
    static std::shared_ptr<ILoggerFactory> Factory();

    // Each operation writes one entry with event id 0 to Factory()->CreateLogger(tag). Without
    // arguments the message is written unchanged; with arguments it is a message template
    // ("{Name}" placeholders filled in order, see LogMessageTemplate.h).
    static void Info(const QString& tag, const QString& message);
    static void Warn(const QString& tag, const QString& message);
    static void Warn(const QString& tag, const std::exception_ptr& exception, const QString& message);
    static void Error(const QString& tag, const QString& message);
    static void Error(const QString& tag, const std::exception_ptr& exception, const QString& message);

    template <typename... A>
    requires(sizeof...(A) > 0) static void Error(const QString& tag, const QString& messageTemplate, const A&... args)
    {
        Write(tag, LogLevel::Error, nullptr, messageTemplate, MakeLogArguments(args...));
    }

    template <typename... A>
    requires(sizeof...(A) > 0) static void Error(const QString& tag, const std::exception_ptr& exception,
                                                 const QString& messageTemplate, const A&... args)
    {
        Write(tag, LogLevel::Error, exception, messageTemplate, MakeLogArguments(args...));
    }

    // The common step of all operations above.
    static void Write(const QString& tag, LogLevel level, const std::exception_ptr& exception,
                      const QString& messageTemplate, const LogArguments& args);

    // Tests only: forgets the cached factory and clears FactorySource.
    static void ResetForTesting();
};

} // namespace Veyra::Common
