// SPDX-License-Identifier: GPL-3.0-or-later
// A logger factory for tests that keeps every entry written through it.
#pragma once

#include "common/core/common/ILogger.h"
#include "common/core/common/LogMessageTemplate.h"

#include <memory>
#include <mutex>
#include <vector>

namespace LumoraTest {

// Keeps log entries in memory so that a test can check them. Each logger carries its category name
// and a plain pointer to the factory that made it; its Log renders the template and appends to the
// factory's one list under the mutex, so entries of different categories stand together in the
// order they were added. Entries copies the list under the same lock, so a caller's copy does not
// change when more is logged. The factory must outlive its loggers.
struct RecordedEntry {
    QString category;
    Veyra::Common::LogLevel level;
    int eventId;
    std::exception_ptr exception;
    QString messageTemplate;
    Veyra::Common::LogArguments args;
    QString rendered;
};

class RecordingLoggerFactory final : public Veyra::Common::ILoggerFactory
{
public:
    std::shared_ptr<Veyra::Common::ILogger> CreateLogger(const QString& categoryName) override
    {
        return std::make_shared<Logger>(this, categoryName);
    }
    void AddProvider(std::shared_ptr<Veyra::Common::ILoggerProvider>) override {}
    void Dispose() override {}

    std::vector<RecordedEntry> Entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    class Logger final : public Veyra::Common::ILogger
    {
    public:
        Logger(RecordingLoggerFactory* owner, QString name) : owner_(owner), name_(std::move(name)) {}
        void Log(Veyra::Common::LogLevel level, Veyra::Common::EventId eventId, const std::exception_ptr& exception,
                 const QString& message, const Veyra::Common::LogArguments& args) override
        {
            std::lock_guard lock(owner_->mutex_);
            owner_->entries_.push_back(RecordedEntry{name_, level, eventId.Id, exception, message, args,
                                                     Veyra::Common::LogMessageTemplate::Format(message, args)});
        }
        // Levels are not filtered, so callers that ask first still log their lowest levels here.
        bool IsEnabled(Veyra::Common::LogLevel) const override { return true; }
        // Scopes are not recorded; callers get a null scope back.
        std::shared_ptr<Veyra::Common::IDisposable> BeginScope(const QString&) override { return nullptr; }

    private:
        RecordingLoggerFactory* owner_;
        QString name_;
    };

    mutable std::mutex mutex_;
    std::vector<RecordedEntry> entries_;
};

} // namespace LumoraTest
