// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/ApplicationSettings.h"

#include "telemetry/TelemetryPreferences.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/TaskExtensions.h"

namespace Veyra::Telemetry {

using Veyra::Common::Guid;

namespace {

// Every preference read and write of the process passes this lock.
std::mutex& PreferenceLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

// Missing text and text that ParseBool rejects both give the default; an exception from GetText
// passes through.
bool IApplicationSettings::GetValue(const QString& key, bool defaultValue)
{
    const std::optional<QString> text = GetText(key);
    if (!text)
        return defaultValue;
    return TelemetryPreferences::ParseBool(*text).value_or(defaultValue);
}

// Three outcomes must stay apart: a missing or malformed entry gives the default, while an entry
// that is present but blank gives no id at all, even when the default holds one.
std::optional<Guid> IApplicationSettings::GetValue(const QString& key, std::optional<Guid> defaultValue)
{
    const std::optional<QString> text = GetText(key);
    if (!text)
        return defaultValue;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    Guid id;
    if (!Guid::TryParse(trimmed.toStdString(), id))
        return defaultValue;
    return id;
}

void IApplicationSettings::SetValue(const QString& key, bool value)
{
    SetText(key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void IApplicationSettings::SetValue(const QString& key, const Guid& value)
{
    SetText(key, QString::fromStdString(value.ToString()));
}

// Throwing from the constructor means that no instance can ever exist, so the two overrides below
// serve only to make the class concrete.
DefaultApplicationSettings::DefaultApplicationSettings()
{
    throw Veyra::Common::NotImplementedException(
        "You must call AppCenter.SetApplicationSettingsFactory use custom implementation.");
}

std::optional<QString> DefaultApplicationSettings::GetText(const QString&)
{
    throw Veyra::Common::NotImplementedException("The method or operation is not implemented.");
}

void DefaultApplicationSettings::SetText(const QString&, std::optional<QString>)
{
    throw Veyra::Common::NotImplementedException("The method or operation is not implemented.");
}

UtilsImpl::UtilsImpl(std::shared_ptr<Veyra::Common::ISecureStorage> storage) : storage_(std::move(storage)) {}

std::optional<QString> UtilsImpl::GetText(const QString& key)
{
    // The lock is held until the storage has answered, so reads and writes from different threads
    // run strictly one after another.
    std::lock_guard lock(PreferenceLock());
    // The lambda takes its own copies of the pointer and the key, so the work touches no member of
    // this object.
    auto storage = storage_;
    return Veyra::Common::TaskExtensions::RunSync(
        [storage, key]() -> QCoro::Task<std::optional<QString>> { co_return co_await storage->GetAsync(key); });
}

void UtilsImpl::SetText(const QString& key, std::optional<QString> text)
{
    // An empty optional stays empty and is handed on as "no value", which differs from an empty
    // text, stored as zero bytes.
    std::optional<QByteArray> bytes;
    if (text)
        bytes = text->toUtf8();
    std::lock_guard lock(PreferenceLock());
    auto storage = storage_;
    Veyra::Common::TaskExtensions::RunSync(
        [storage, key, bytes]() -> QCoro::Task<> { co_await storage->SetAsync(key, bytes); });
}

void UtilsImpl::SubscribeApplicationExit(std::function<void()> handler)
{
    std::lock_guard lock(handlersMutex_);
    exitHandlers_.push_back(std::move(handler));
}

void UtilsImpl::RaiseApplicationExit()
{
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard lock(handlersMutex_);
        // The swap empties the list, so each subscriber runs at most once even if the exit is
        // raised again. The handlers run after the lock is released, so one of them may subscribe
        // without a deadlock.
        handlers.swap(exitHandlers_);
    }
    for (const auto& handler : handlers)
        handler();
}

void UtilsImpl::SetUnhandledExceptionCallback(UnhandledExceptionCallback callback)
{
    std::lock_guard lock(handlersMutex_);
    unhandled_ = std::move(callback);
}

void UtilsImpl::InvokeUnhandledException(const std::exception_ptr& exception)
{
    UnhandledExceptionCallback callback;
    {
        std::lock_guard lock(handlersMutex_);
        // The callback is copied and called outside the lock, so it may replace itself. Unlike the
        // exit handlers it stays installed for the next failure.
        callback = unhandled_;
    }
    if (callback)
        callback(exception);
}

} // namespace Veyra::Telemetry
