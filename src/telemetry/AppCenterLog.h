// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry library's internal log. Every message of the library is at a level from VERBOSE
// (0) to ERROR (4) and a line is written only at the threshold or above; the threshold is 5, so
// in a normal run the internal log writes nothing. Diagnostics and tests may lower it and take
// the lines through a sink of their own. Any thread; lines are written under one lock.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace Veyra::Telemetry {

class AppCenterLog
{
public:
    AppCenterLog() = delete;

    enum Level { Verbose = 0, DebugLevel = 1, InfoLevel = 2, WarnLevel = 3, ErrorLevel = 4 };
    static constexpr int DefaultThreshold = 5;
    static constexpr const char* Tag = "AppCenter";
    static constexpr const char* AnalyticsTag = "AppCenterAnalytics";

    // (tag, level, level name, message) of every line that passes the threshold.
    using Sink = std::function<void(const std::string& tag, int level, const std::string& levelName,
                                    const std::string& message)>;

    static void VerboseMessage(const std::string& tag, const std::string& message);
    static void Debug(const std::string& tag, const std::string& message);
    static void Info(const std::string& tag, const std::string& message);
    static void Warn(const std::string& tag, const std::string& message, std::exception_ptr exception = nullptr);
    static void Error(const std::string& tag, const std::string& message, std::exception_ptr exception = nullptr);
    static void LogMessage(const std::string& tag, const std::string& message, int level, const std::string& levelName);

    // Null restores the default sink (standard error, "yyyy-MM-dd HH:mm:ss.fff [tag] LEVEL: message").
    static void SetSink(Sink sink);
    static void SetThreshold(int threshold);
    static int Threshold();

    // The text of a failure as the log appends it.
    static std::string ExceptionText(const std::exception_ptr& exception);
};

} // namespace Veyra::Telemetry
