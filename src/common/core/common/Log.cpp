// SPDX-License-Identifier: GPL-3.0-or-later
// The logging facade's cached factory.
#include "common/core/common/Log.h"

#include "common/core/common/Ioc.h"

#include "common/base/system/Exceptions.h"

#include <atomic>

namespace Veyra::Common {

namespace {

std::atomic<std::shared_ptr<ILoggerFactory>>& CachedFactory()
{
    static std::atomic<std::shared_ptr<ILoggerFactory>> cached;
    return cached;
}

} // namespace

const std::shared_ptr<EmptyLogger>& EmptyLogger::Instance()
{
    static const std::shared_ptr<EmptyLogger> instance = std::make_shared<EmptyLogger>();
    return instance;
}

std::shared_ptr<ILoggerFactory> Log::Factory()
{
    auto& cached = CachedFactory();
    std::shared_ptr<ILoggerFactory> factory = cached.load(std::memory_order_acquire);
    if (factory) {
        return factory;
    }
    // A container without a logger factory falls through to the source: a log call must not
    // become a failure of its own in the error paths that make most of them.
    if (Ioc::Provider()) {
        try {
            factory = Ioc::Get_Nullable<ILoggerFactory>();
        } catch (const ObjectDisposedException&) {
            // First log call after the container was disposed at exit.
        }
    }
    if (!factory && FactorySource) {
        factory = FactorySource();
    }
    if (!factory) {
        factory = std::make_shared<EmptyLoggerFactory>();
    }
    // The first factory stored wins, so every caller logs to the same one.
    std::shared_ptr<ILoggerFactory> expected;
    if (!cached.compare_exchange_strong(expected, factory, std::memory_order_acq_rel)) {
        return expected;
    }
    return factory;
}

void Log::Write(const QString& tag, LogLevel level, const std::exception_ptr& exception, const QString& messageTemplate,
                const LogArguments& args)
{
    Factory()->CreateLogger(tag)->Log(level, EventId{}, exception, messageTemplate, args);
}

void Log::Info(const QString& tag, const QString& message)
{
    Write(tag, LogLevel::Information, nullptr, message, {});
}

void Log::Warn(const QString& tag, const QString& message)
{
    Write(tag, LogLevel::Warning, nullptr, message, {});
}

void Log::Warn(const QString& tag, const std::exception_ptr& exception, const QString& message)
{
    Write(tag, LogLevel::Warning, exception, message, {});
}

void Log::Error(const QString& tag, const QString& message)
{
    Write(tag, LogLevel::Error, nullptr, message, {});
}

void Log::Error(const QString& tag, const std::exception_ptr& exception, const QString& message)
{
    Write(tag, LogLevel::Error, exception, message, {});
}

void Log::ResetForTesting()
{
    CachedFactory().store(nullptr);
    FactorySource = nullptr;
}

} // namespace Veyra::Common
