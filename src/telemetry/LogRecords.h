// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry log records (events, page views, session and service starts, the device
// description and the batch) and their JSON form, used both in the pending-log store and on the
// wire. Records are plain values; a record is not shared between threads while it is written.
#pragma once

#include "common/base/system/DateTime.h"
#include "common/base/system/Guid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Veyra::Telemetry {

// The base of every failure of the telemetry library (misuse, bad configuration).
class AppCenterException : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Device {
    std::string SdkName;
    std::string SdkVersion;
    std::optional<std::string> Model;
    std::optional<std::string> OemName;
    std::string OsName;
    std::optional<std::string> OsVersion;
    std::string OsBuild;
    std::string Locale;
    std::string ScreenSize;
    std::string AppVersion;
    std::string AppBuild;
    std::optional<std::string> AppNamespace;
    std::int32_t TimeZoneOffset = 0;

    friend bool operator==(const Device&, const Device&) = default;
};

class Log
{
public:
    virtual ~Log() = default;
    // The discriminator written as the record's last member "type"; empty for a kind that
    // cannot be written.
    virtual std::string LogType() const { return {}; }

    std::optional<Veyra::Telemetry::Device> Device;
    // Local or UTC; written in UTC with "Z".
    std::optional<Veyra::Common::DateTime> Timestamp;
    std::optional<Veyra::Common::Guid> Sid;
};

class LogWithProperties : public Log
{
public:
    std::optional<std::map<std::string, std::string>> Properties;
};

class EventLog : public LogWithProperties
{
public:
    static constexpr const char* JsonIdentifier = "event";
    std::string LogType() const override { return JsonIdentifier; }
    std::string Name;
    Veyra::Common::Guid Id;
};

class PageLog : public LogWithProperties
{
public:
    static constexpr const char* JsonIdentifier = "page";
    std::string LogType() const override { return JsonIdentifier; }
    std::optional<std::string> Name;
};

class StartSessionLog : public Log
{
public:
    static constexpr const char* JsonIdentifier = "startSession";
    std::string LogType() const override { return JsonIdentifier; }
};

class StartServiceLog : public Log
{
public:
    static constexpr const char* JsonIdentifier = "startService";
    std::string LogType() const override { return JsonIdentifier; }
    std::optional<std::vector<std::string>> Services;
};

struct LogContainer {
    std::vector<std::shared_ptr<Log>> Logs;
};

// Process-wide writer and reader of records. Reading knows only the kinds registered with
// AddLogType (the services register theirs when they are built); the table is locked.
class LogSerializer
{
public:
    using Factory = std::function<std::unique_ptr<Log>()>;

    // Enters (or replaces) the kind named `type`.
    static void AddLogType(const std::string& type, Factory factory);
    template <class T>
    static void AddLogType()
    {
        AddLogType(T::JsonIdentifier, [] { return std::make_unique<T>(); });
    }

    // Indented JSON; fails with AppCenterException for a record without a discriminator.
    static std::string Serialize(const Log& log);
    static std::string Serialize(const LogContainer& batch);
    // Fails with AppCenterException("Could not identify type of log") for a missing or unknown
    // "type", and with AppCenterException for text that is not a record.
    static std::unique_ptr<Log> DeserializeLog(const std::string& json);
};

} // namespace Veyra::Telemetry
