// SPDX-License-Identifier: GPL-3.0-or-later
// The logging abstraction: levels, event ids, loggers, logger providers and logger factories.
// Messages are message templates ("Loaded {Count} files"): placeholders in braces are filled from
// the arguments in order (see LogMessageTemplate.h). Loggers and factories are safe for use from
// any thread.
#pragma once

#include "common/core/common/Disposable.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

enum class LogLevel {
    Trace = 0,
    Debug = 1,
    Information = 2,
    Warning = 3,
    Error = 4,
    Critical = 5,
    None = 6,
};

struct EventId {
    int Id = 0;
    QString Name;

    friend bool operator==(const EventId& a, const EventId& b) { return a.Id == b.Id; }
};

// The argument values of one entry, in placeholder order.
using LogArguments = QList<QVariant>;

namespace Detail {

template <typename T>
QVariant ToLogArgument(const T& value)
{
    using V = std::decay_t<T>;
    if constexpr (std::is_same_v<V, QVariant>) {
        return value;
    } else if constexpr (std::is_same_v<V, QString>) {
        return QVariant(value);
    } else if constexpr (std::is_same_v<V, bool>) {
        return QVariant(value);
    } else if constexpr (std::is_same_v<V, std::nullptr_t>) {
        return QVariant();
    } else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>) {
        return QVariant(QString::fromUtf8(value));
    } else if constexpr (std::is_same_v<V, char*> || std::is_same_v<V, const char*>) {
        return value ? QVariant(QString::fromUtf8(value)) : QVariant();
    } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
        const std::string_view text = value;
        return QVariant(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    } else if constexpr (std::is_enum_v<V>) {
        return QVariant::fromValue(static_cast<qlonglong>(value));
    } else if constexpr (std::is_integral_v<V> && std::is_signed_v<V>) {
        // The width is kept: hexadecimal forms of negative numbers depend on it.
        if constexpr (sizeof(V) == 1) {
            return QVariant::fromValue(static_cast<signed char>(value));
        } else if constexpr (sizeof(V) == 2) {
            return QVariant::fromValue(static_cast<short>(value));
        } else if constexpr (sizeof(V) == 4) {
            return QVariant::fromValue(static_cast<int>(value));
        } else {
            return QVariant::fromValue(static_cast<qlonglong>(value));
        }
    } else if constexpr (std::is_integral_v<V>) {
        if constexpr (sizeof(V) == 1) {
            return QVariant::fromValue(static_cast<unsigned char>(value));
        } else if constexpr (sizeof(V) == 2) {
            return QVariant::fromValue(static_cast<unsigned short>(value));
        } else if constexpr (sizeof(V) == 4) {
            return QVariant::fromValue(static_cast<unsigned int>(value));
        } else {
            return QVariant::fromValue(static_cast<qulonglong>(value));
        }
    } else if constexpr (std::is_same_v<V, float>) {
        return QVariant::fromValue(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        return QVariant::fromValue(static_cast<double>(value));
    } else if constexpr (requires {
                             {
                                 value.ToString()
                                 } -> std::convertible_to<std::string>;
                         }) {
        return ToLogArgument(std::string(value.ToString()));
    } else if constexpr (requires {
                             {
                                 value.ToString()
                                 } -> std::convertible_to<QString>;
                         }) {
        return QVariant(QString(value.ToString()));
    } else {
        return QVariant::fromValue(value);
    }
}

} // namespace Detail

// Converts call arguments to LogArguments: text types become QString (UTF-8 for std types),
// integers the Qt integer of their width and signedness, float float, other floating point
// double, enumerations their number, types with a ToString() its text, anything else
// QVariant::fromValue.
template <typename... A>
LogArguments MakeLogArguments(const A&... args)
{
    LogArguments list;
    list.reserve(static_cast<qsizetype>(sizeof...(A)));
    (list.push_back(Detail::ToLogArgument(args)), ...);
    return list;
}

class ILogger
{
public:
    virtual ~ILogger() = default;

    // Writes one entry when `level` is enabled. `exception` may be null. Without arguments the
    // message is written unchanged; with arguments it is a message template.
    virtual void Log(LogLevel level, EventId eventId, const std::exception_ptr& exception, const QString& message,
                     const LogArguments& args) = 0;
    virtual bool IsEnabled(LogLevel level) const = 0;
    // A scope around the entries written until the returned object is disposed; null when the
    // logger keeps no scopes.
    virtual std::shared_ptr<IDisposable> BeginScope(const QString& state) = 0;

    template <typename... A>
    void LogTrace(const QString& message, const A&... args)
    {
        Log(LogLevel::Trace, {}, nullptr, message, MakeLogArguments(args...));
    }
    template <typename... A>
    void LogDebug(const QString& message, const A&... args)
    {
        Log(LogLevel::Debug, {}, nullptr, message, MakeLogArguments(args...));
    }
    template <typename... A>
    void LogInformation(const QString& message, const A&... args)
    {
        Log(LogLevel::Information, {}, nullptr, message, MakeLogArguments(args...));
    }
    template <typename... A>
    void LogWarning(const QString& message, const A&... args)
    {
        Log(LogLevel::Warning, {}, nullptr, message, MakeLogArguments(args...));
    }
    template <typename... A>
    void LogWarning(const std::exception_ptr& exception, const QString& message, const A&... args)
    {
        Log(LogLevel::Warning, {}, exception, message, MakeLogArguments(args...));
    }
    template <typename... A>
    void LogError(const QString& message, const A&... args)
    {
        Log(LogLevel::Error, {}, nullptr, message, MakeLogArguments(args...));
    }
    template <typename... A>
    void LogError(const std::exception_ptr& exception, const QString& message, const A&... args)
    {
        Log(LogLevel::Error, {}, exception, message, MakeLogArguments(args...));
    }
    template <typename... A>
    void LogCritical(const std::exception_ptr& exception, const QString& message, const A&... args)
    {
        Log(LogLevel::Critical, {}, exception, message, MakeLogArguments(args...));
    }
};

// Creates the loggers of one logging back end.
class ILoggerProvider : public IDisposable
{
public:
    virtual std::shared_ptr<ILogger> CreateLogger(const QString& categoryName) = 0;
};

// Creates loggers by category name (as a rule the class name). CreateLogger never returns null.
class ILoggerFactory : public IDisposable
{
public:
    virtual std::shared_ptr<ILogger> CreateLogger(const QString& categoryName) = 0;
    virtual void AddProvider(std::shared_ptr<ILoggerProvider> provider) = 0;
};

// A logger that reports every level as disabled, writes nothing and opens no scope.
class EmptyLogger final : public ILogger
{
public:
    static const std::shared_ptr<EmptyLogger>& Instance();

    void Log(LogLevel, EventId, const std::exception_ptr&, const QString&, const LogArguments&) override {}
    bool IsEnabled(LogLevel) const override { return false; }
    std::shared_ptr<IDisposable> BeginScope(const QString&) override { return nullptr; }
};

// Creates an EmptyLogger for any name, ignores added providers, has nothing to dispose.
class EmptyLoggerFactory final : public ILoggerFactory
{
public:
    std::shared_ptr<ILogger> CreateLogger(const QString&) override { return EmptyLogger::Instance(); }
    void AddProvider(std::shared_ptr<ILoggerProvider>) override {}
    void Dispose() override {}
};

} // namespace Veyra::Common
