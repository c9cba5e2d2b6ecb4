// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/AppCenterLog.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

namespace Veyra::Telemetry {

namespace {

// Every log line passes through one process-wide state, a threshold and an optional sink under a
// single mutex. The level methods only choose a number and a name, Warn and Error also append the
// failure text, and LogMessage alone decides whether the line is written and where it goes. The
// same mutex guards changes to the threshold and the sink, so a change applies from the next line
// on.
struct LogState {
    std::mutex Mutex;
    int Threshold = AppCenterLog::DefaultThreshold;
    AppCenterLog::Sink Sink;
};

// A function-local static is built on first use and its initialisation is thread-safe, so logging
// works even from another file's static initialisers.
LogState& TheLog()
{
    static LogState state;
    return state;
}

std::string WithException(const std::string& message, const std::exception_ptr& exception)
{
    if (!exception)
        return message;
    return message + "\n" + AppCenterLog::ExceptionText(exception);
}

} // namespace

std::string AppCenterLog::ExceptionText(const std::exception_ptr& exception)
{
    if (!exception)
        return {};
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        // The text is copied into the returned string here, because what() points into the
        // exception object.
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
}

void AppCenterLog::VerboseMessage(const std::string& tag, const std::string& message)
{
    LogMessage(tag, message, Verbose, "VERBOSE");
}

void AppCenterLog::Debug(const std::string& tag, const std::string& message)
{
    LogMessage(tag, message, DebugLevel, "DEBUG");
}

void AppCenterLog::Info(const std::string& tag, const std::string& message)
{
    LogMessage(tag, message, InfoLevel, "INFO");
}

void AppCenterLog::Warn(const std::string& tag, const std::string& message, std::exception_ptr exception)
{
    LogMessage(tag, WithException(message, exception), WarnLevel, "WARN");
}

void AppCenterLog::Error(const std::string& tag, const std::string& message, std::exception_ptr exception)
{
    LogMessage(tag, WithException(message, exception), ErrorLevel, "ERROR");
}

void AppCenterLog::LogMessage(const std::string& tag, const std::string& message, int level,
                              const std::string& levelName)
{
    LogState& state = TheLog();
    // The lock is held while the sink runs, so a sink must not log or change the sink or threshold
    // itself: std::mutex is not recursive.
    std::lock_guard lock(state.Mutex);
    // With the default threshold of 5, even ErrorLevel (4) is below it and returns here.
    if (level < state.Threshold)
        return;
    if (state.Sink) {
        state.Sink(tag, level, levelName, message);
        return;
    }
    const QByteArray time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    std::fprintf(stderr, "%s [%s] %s: %s\n", time.constData(), tag.c_str(), levelName.c_str(), message.c_str());
}

void AppCenterLog::SetSink(Sink sink)
{
    LogState& state = TheLog();
    std::lock_guard lock(state.Mutex);
    state.Sink = std::move(sink);
}

void AppCenterLog::SetThreshold(int threshold)
{
    LogState& state = TheLog();
    std::lock_guard lock(state.Mutex);
    state.Threshold = threshold;
}

int AppCenterLog::Threshold()
{
    LogState& state = TheLog();
    std::lock_guard lock(state.Mutex);
    return state.Threshold;
}

} // namespace Veyra::Telemetry
