// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/LogRecords.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Iso8601.h"

#include <nlohmann/json.hpp>

#include <mutex>
#include <unordered_map>

namespace Veyra::Telemetry {
namespace {

using Json = nlohmann::ordered_json;
using Veyra::Common::DateTime;
using Veyra::Common::DateTimeKind;
using Veyra::Common::Guid;

// Turns telemetry records into indented JSON and back, one log at a time or a whole batch for
// writing. LogToJson writes the members shared by all kinds, then uses dynamic_cast to add what
// the concrete class holds. Reading starts in DeserializeLog: the "type" member selects a factory
// from a process-wide table, the factory makes an empty record, and ReadLog fills it through the
// same casts. A kind must be entered with AddLogType before its text can be read, while writing
// needs no entry. The table and its mutex are built on first use.
std::mutex& TypesLock()
{
    static std::mutex lock;
    return lock;
}

// Returns the table unguarded: the caller must hold TypesLock() for as long as it uses the
// reference or an iterator into it, since AddLogType may insert from another thread.
std::unordered_map<std::string, LogSerializer::Factory>& Types()
{
    static std::unordered_map<std::string, LogSerializer::Factory> types;
    return types;
}

// An absent value leaves the member out instead of writing null; OptionalText turns the missing
// member back into an empty optional.
template <class T>
void PutOptional(Json& json, const char* name, const std::optional<T>& value)
{
    if (value)
        json[name] = *value;
}

Json DeviceToJson(const Device& d)
{
    Json json = Json::object();
    json["sdkName"] = d.SdkName;
    json["sdkVersion"] = d.SdkVersion;
    PutOptional(json, "model", d.Model);
    PutOptional(json, "oemName", d.OemName);
    json["osName"] = d.OsName;
    PutOptional(json, "osVersion", d.OsVersion);
    json["osBuild"] = d.OsBuild;
    json["locale"] = d.Locale;
    json["screenSize"] = d.ScreenSize;
    json["appVersion"] = d.AppVersion;
    json["appBuild"] = d.AppBuild;
    PutOptional(json, "appNamespace", d.AppNamespace);
    json["timeZoneOffset"] = d.TimeZoneOffset;
    return json;
}

// A missing or null member reads as an empty text; OptionalText keeps absence apart from
// emptiness. A member of another type, such as a number, is refused, not converted.
std::string Text(const Json& json, const char* name)
{
    auto it = json.find(name);
    if (it == json.end() || it->is_null())
        return {};
    if (!it->is_string())
        throw AppCenterException(std::string("The member \"") + name + "\" is not a text");
    return it->get<std::string>();
}

std::optional<std::string> OptionalText(const Json& json, const char* name)
{
    // The contains test must come first: operator[] on a const nlohmann object has no defined
    // result for a missing key.
    if (!json.contains(name) || json[name].is_null())
        return std::nullopt;
    return Text(json, name);
}

Device DeviceFromJson(const Json& json)
{
    if (!json.is_object())
        throw AppCenterException("The device member is not an object");
    Device d;
    d.SdkName = Text(json, "sdkName");
    d.SdkVersion = Text(json, "sdkVersion");
    d.Model = OptionalText(json, "model");
    d.OemName = OptionalText(json, "oemName");
    d.OsName = Text(json, "osName");
    d.OsVersion = OptionalText(json, "osVersion");
    d.OsBuild = Text(json, "osBuild");
    d.Locale = Text(json, "locale");
    d.ScreenSize = Text(json, "screenSize");
    d.AppVersion = Text(json, "appVersion");
    d.AppBuild = Text(json, "appBuild");
    d.AppNamespace = OptionalText(json, "appNamespace");
    auto offset = json.find("timeZoneOffset");
    if (offset != json.end()) {
        // An absent offset keeps the default 0, but null is not an integer and throws here, unlike
        // the text members, which accept null.
        if (!offset->is_number_integer())
            throw AppCenterException("The time zone offset is not a whole number");
        d.TimeZoneOffset = offset->get<std::int32_t>();
    }
    return d;
}

std::string FormatUtc(const DateTime& time)
{
    // The appended "Z" marks UTC, so a local time has to be converted first; otherwise ParseTime
    // would read it back shifted by the local offset.
    DateTime utc = time.Kind() == DateTimeKind::Utc ? time : time.ToUniversalTime();
    return Veyra::Common::Iso8601::FormatClock(utc) + "Z";
}

DateTime ParseTime(const std::string& text)
{
    auto parts = Veyra::Common::Iso8601::Parse(text, Veyra::Common::Iso8601::ParseOptions::Json());
    if (!parts || !parts->HasTime)
        throw AppCenterException("The time stamp \"" + text + "\" is not an ISO 8601 time");
    std::int64_t ticks = parts->ClockTicks;
    // Ticks are 100 ns, so a minute has 600,000,000 of them. For 12:00 at +02:00 OffsetMinutes is
    // 120 and 72,000,000,000 ticks come off, giving 10:00 UTC. That product exceeds 32 bits, hence
    // the widening before the multiplication.
    if (parts->Zone == Veyra::Common::Iso8601::Zone::Offset)
        ticks -= std::int64_t{parts->OffsetMinutes} * 600'000'000;
    // Without a zone the clock reading is kept as it stands and marked local; FormatUtc converts
    // it on the next write.
    if (parts->Zone == Veyra::Common::Iso8601::Zone::None)
        return DateTime(ticks, DateTimeKind::Local);
    return DateTime(ticks, DateTimeKind::Utc);
}

Guid ParseGuid(const std::string& text)
{
    Guid value;
    if (!Guid::TryParseExact(text, 'D', value))
        throw AppCenterException("\"" + text + "\" is not a GUID");
    return value;
}

Json LogToJson(const Log& log)
{
    const std::string type = log.LogType();
    if (type.empty())
        throw AppCenterException("Cannot serialize log; Log type is missing LogTypeAttribute");
    Json json = Json::object();
    if (log.Device)
        json["device"] = DeviceToJson(*log.Device);
    if (log.Timestamp)
        json["timestamp"] = FormatUtc(*log.Timestamp);
    if (log.Sid)
        json["sid"] = log.Sid->ToString();
    // An event or a page matches this cast and its own below. An empty map is written as an empty
    // object while an unset one is left out, so the two stay distinct after a read.
    if (auto* withProperties = dynamic_cast<const LogWithProperties*>(&log);
        withProperties && withProperties->Properties) {
        Json properties = Json::object();
        for (const auto& [name, value] : *withProperties->Properties)
            properties[name] = value;
        json["properties"] = std::move(properties);
    }
    if (auto* event = dynamic_cast<const EventLog*>(&log)) {
        json["name"] = event->Name;
        json["id"] = event->Id.ToString();
    }
    if (auto* page = dynamic_cast<const PageLog*>(&log))
        PutOptional(json, "name", page->Name);
    if (auto* service = dynamic_cast<const StartServiceLog*>(&log); service && service->Services)
        json["services"] = *service->Services;
    json["type"] = type;
    return json;
}

// Fills the record in place and may throw halfway; DeserializeLog still owns the record then and
// destroys it with its partial content.
void ReadLog(const Json& json, Log& log)
{
    if (json.contains("device") && !json["device"].is_null())
        log.Device = DeviceFromJson(json["device"]);
    if (auto time = OptionalText(json, "timestamp"))
        log.Timestamp = ParseTime(*time);
    if (auto sid = OptionalText(json, "sid"))
        log.Sid = ParseGuid(*sid);
    if (auto* withProperties = dynamic_cast<LogWithProperties*>(&log);
        withProperties && json.contains("properties") && !json["properties"].is_null()) {
        const Json& properties = json["properties"];
        if (!properties.is_object())
            throw AppCenterException("The properties member is not an object");
        std::map<std::string, std::string> values;
        for (const auto& [name, value] : properties.items()) {
            if (!value.is_string())
                throw AppCenterException("A property value is not a text");
            values[name] = value.get<std::string>();
        }
        withProperties->Properties = std::move(values);
    }
    if (auto* event = dynamic_cast<EventLog*>(&log)) {
        event->Name = Text(json, "name");
        event->Id = ParseGuid(Text(json, "id"));
    }
    if (auto* page = dynamic_cast<PageLog*>(&log))
        page->Name = OptionalText(json, "name");
    if (auto* service = dynamic_cast<StartServiceLog*>(&log);
        service && json.contains("services") && !json["services"].is_null()) {
        const Json& services = json["services"];
        if (!services.is_array())
            throw AppCenterException("The services member is not a list");
        std::vector<std::string> names;
        for (const auto& name : services) {
            if (!name.is_string())
                throw AppCenterException("A service name is not a text");
            names.push_back(name.get<std::string>());
        }
        service->Services = std::move(names);
    }
}

} // namespace

void LogSerializer::AddLogType(const std::string& type, Factory factory)
{
    std::lock_guard lock(TypesLock());
    Types()[type] = std::move(factory);
}

// Besides AppCenterException, dump throws nlohmann's own type_error when a text is not valid
// UTF-8.
std::string LogSerializer::Serialize(const Log& log)
{
    return LogToJson(log).dump(2);
}

std::string LogSerializer::Serialize(const LogContainer& batch)
{
    Json logs = Json::array();
    // Each pointer is dereferenced unchecked, so a batch must hold no null log. One record without
    // a discriminator fails the whole batch.
    for (const auto& log : batch.Logs)
        logs.push_back(LogToJson(*log));
    Json json = Json::object();
    json["logs"] = std::move(logs);
    return json.dump(2);
}

std::unique_ptr<Log> LogSerializer::DeserializeLog(const std::string& text)
{
    Json json = Veyra::Common::ParseJsonWithinOrDiscarded<Json>(text, Veyra::Common::JsonReadDepth);
    if (json.is_discarded() || !json.is_object())
        throw AppCenterException("The stored log is not a JSON object");
    auto type = json.find("type");
    std::unique_ptr<Log> log;
    if (type != json.end() && type->is_string()) {
        // The factory runs with the mutex held. std::mutex is not recursive, so a factory must not
        // call AddLogType or DeserializeLog.
        std::lock_guard lock(TypesLock());
        auto it = Types().find(type->get<std::string>());
        if (it != Types().end())
            log = it->second();
    }
    if (!log)
        throw AppCenterException("Could not identify type of log");
    json.erase("type");
    ReadLog(json, *log);
    return log;
}

} // namespace Veyra::Telemetry
