// SPDX-License-Identifier: GPL-3.0-or-later
// The host's logger factory and its file target.
#include "host/logging/HostLogging.h"

#include "host/logging/DailyFileSink.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"
#include "common/core/common/SpdlogLoggerFactory.h"

#include <QDir>

#include <spdlog/spdlog.h>

#include <atomic>
#include <mutex>

namespace Veyra::Zentrix::Client {

using namespace Veyra::Common;

namespace {

// The back end of the moment: the spdlog factory of the current configuration, or none.
struct Backend {
    // Guards factory, sink and folder. It is held only to copy or swap them; creating loggers and
    // flushing happen outside it.
    std::mutex mutex;
    std::shared_ptr<SpdlogLoggerFactory> factory;
    // Held beside the factory so that Shutdown can close the file itself, without waiting for the
    // last logger to let go of it.
    std::shared_ptr<DailyFileSink> sink;
    QString folder;
    std::atomic<int> generation{0};
    std::atomic<int> threshold{static_cast<int>(LogLevel::Error)};
};

Backend& TheBackend()
{
    static Backend backend;
    return backend;
}

std::shared_ptr<SpdlogLoggerFactory> CurrentFactory()
{
    Backend& backend = TheBackend();
    std::lock_guard lock(backend.mutex);
    return backend.factory;
}

// A logger that writes through whatever back end is configured when it logs.
class ForwardingLogger final : public ILogger
{
public:
    explicit ForwardingLogger(QString name) : name_(std::move(name)) {}

    void Log(LogLevel level, EventId eventId, const std::exception_ptr& exception, const QString& message,
             const LogArguments& args) override
    {
        if (const auto target = Target()) {
            target->Log(level, eventId, exception, message, args);
        }
    }

    bool IsEnabled(LogLevel level) const override
    {
        const auto target = Target();
        return target && target->IsEnabled(level);
    }

    std::shared_ptr<IDisposable> BeginScope(const QString& state) override
    {
        const auto target = Target();
        return target ? target->BeginScope(state) : nullptr;
    }

private:
    // Returns the cached target, or null while nothing is configured. Callers get their own shared
    // pointer, so the target stays alive through their call even if another thread replaces the
    // cached one meanwhile.
    std::shared_ptr<ILogger> Target() const
    {
        // Must be read before the factory. If Configure switches in between, the new target is
        // cached under the old number and the next call merely looks it up again; in the reverse
        // order, an old target could be stored under the new number and kept until the next
        // change.
        const int generation = TheBackend().generation.load(std::memory_order_acquire);
        std::lock_guard lock(mutex_);
        if (generation != generation_) {
            // This takes the back end's mutex while holding the logger's own, so code that holds
            // the back end's mutex must not log through a forwarding logger.
            const auto factory = CurrentFactory();
            target_ = factory ? factory->CreateLogger(name_) : nullptr;
            generation_ = generation;
        }
        return target_;
    }

    QString name_;
    mutable std::mutex mutex_;
    mutable int generation_ = -1;
    mutable std::shared_ptr<ILogger> target_;
};

class HostLoggerFactory final : public ILoggerFactory
{
public:
    // Hands out one forwarding logger per category and keeps it, so a logger requested before
    // Configure starts writing once a target exists.
    std::shared_ptr<ILogger> CreateLogger(const QString& categoryName) override
    {
        std::lock_guard lock(mutex_);
        auto& logger = loggers_[categoryName];
        if (!logger) {
            logger = std::make_shared<ForwardingLogger>(categoryName);
        }
        return logger;
    }

    void AddProvider(std::shared_ptr<ILoggerProvider> provider) override
    {
        if (const auto factory = CurrentFactory()) {
            factory->AddProvider(std::move(provider));
        }
    }

    // The container disposes its services at exit; the files are closed by Shutdown.
    void Dispose() override {}

private:
    std::mutex mutex_;
    QHash<QString, std::shared_ptr<ILogger>> loggers_;
};

} // namespace

std::shared_ptr<ILoggerFactory> HostLogging::InstallFactory()
{
    // A function-local static is initialized once even when first calls race, so FactorySource is
    // set a single time and later calls return the same factory.
    static const std::shared_ptr<ILoggerFactory> factory = [] {
        auto created = std::make_shared<HostLoggerFactory>();
        Log::FactorySource = [created] { return std::static_pointer_cast<ILoggerFactory>(created); };
        return std::static_pointer_cast<ILoggerFactory>(created);
    }();
    return factory;
}

void HostLogging::Configure(const QString& logFolder, LogLevel minimumLevel)
{
    InstallFactory();
    // Comes before anything is swapped, so a failure leaves the previous target in use.
    if (!QDir().mkpath(logFolder)) {
        throw IOException("Could not create the log folder \"" + logFolder.toStdString() + "\".");
    }
    const QString internalLog = logFolder + QStringLiteral("/internal-trail.txt");
    DailyFileOptions options;
    options.Folder = logFolder;
    options.MinimumLevel = minimumLevel;
    options.InternalLogPath = internalLog;
    auto sink = std::make_shared<DailyFileSink>(options);
    auto factory = std::make_shared<SpdlogLoggerFactory>(std::vector<spdlog::sink_ptr>{sink}, GlobalThreshold());

    Backend& backend = TheBackend();
    std::shared_ptr<SpdlogLoggerFactory> previous;
    {
        std::lock_guard lock(backend.mutex);
        previous = std::move(backend.factory);
        backend.factory = std::move(factory);
        backend.sink = std::move(sink);
        backend.folder = logFolder;
    }
    // Must follow the swap: a logger that sees the new number has to find the new factory, or it
    // would cache the old one's logger under that number.
    backend.generation.fetch_add(1, std::memory_order_acq_rel);
    if (previous) {
        previous->Flush();
    }
}

void HostLogging::SetGlobalThreshold(LogLevel level) noexcept
{
    // Stored even when there is no factory, because Configure passes the stored value to the one
    // it creates.
    TheBackend().threshold.store(static_cast<int>(level));
    if (const auto factory = CurrentFactory()) {
        factory->SetMinimumLevel(level);
    }
}

LogLevel HostLogging::GlobalThreshold() noexcept
{
    return static_cast<LogLevel>(TheBackend().threshold.load());
}

void HostLogging::Shutdown()
{
    Backend& backend = TheBackend();
    std::shared_ptr<SpdlogLoggerFactory> factory;
    std::shared_ptr<DailyFileSink> sink;
    {
        std::lock_guard lock(backend.mutex);
        factory = std::move(backend.factory);
        sink = std::move(backend.sink);
        backend.folder.clear();
    }
    // Makes loggers discard their cached targets; they then find no factory and drop their
    // entries.
    backend.generation.fetch_add(1, std::memory_order_acq_rel);
    if (factory) {
        factory->Flush();
    }
    if (sink) {
        sink->Close();
    }
}

QString HostLogging::LogFolder()
{
    Backend& backend = TheBackend();
    std::lock_guard lock(backend.mutex);
    return backend.folder;
}

} // namespace Veyra::Zentrix::Client
