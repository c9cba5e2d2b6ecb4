// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonCodecs.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/RecordCodecDefinitions.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

bool RatesEqual(double a, double b) noexcept
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

std::string FormatNumber(double value)
{
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

template <class V>
V ReadStrict(const Common::JsonValue& json)
{
    return Common::JsonSerializer::FromJson<V>(json);
}

} // namespace

std::string StartProxyResult::ToString() const
{
    std::string out = "StartProxyResult { Code = " + Accelerator::ToString(Code) + ", Exception = ";
    if (Exception)
        out += *Exception;
    out += " }";
    return out;
}

std::string ProxyLogUpdate::ToString() const
{
    return "ProxyLogUpdate { StreamId = " + StreamId.ToString('D') + ", End = " + std::to_string(End) +
           ", Reset = " + (Reset ? "True" : "False") + ", Utf8 = Byte[] }";
}

std::string FlowStatistics::ToString() const
{
    return "FlowStatistics { TotalRead = " + std::to_string(TotalRead) +
           ", TotalWrite = " + std::to_string(TotalWrite) + ", ReadRate = " + FormatNumber(ReadRate) +
           ", WriteRate = " + FormatNumber(WriteRate) + " }";
}

bool operator==(const FlowStatistics& a, const FlowStatistics& b) noexcept
{
    return a.TotalRead == b.TotalRead && a.TotalWrite == b.TotalWrite && RatesEqual(a.ReadRate, b.ReadRate) &&
           RatesEqual(a.WriteRate, b.WriteRate);
}

std::vector<std::byte> FlowStatistics::Encode(const std::optional<FlowStatistics>& value)
{
    return Common::CompactSerializer::Serialize(value);
}

std::optional<FlowStatistics> FlowStatistics::Decode(std::span<const std::byte> bytes)
{
    return Common::CompactSerializer::Deserialize<std::optional<FlowStatistics>>(bytes);
}

Common::JsonValue AcceleratorIpcJsonSerializerContext::ToJson(const StartProxyResult& value)
{
    return Common::JsonSerializer::ToJson(value);
}
StartProxyResult AcceleratorIpcJsonSerializerContext::StartProxyResultFromJson(const Common::JsonValue& json)
{
    return ReadStrict<StartProxyResult>(json);
}
Common::JsonValue AcceleratorIpcJsonSerializerContext::ToJson(const ProxyLogUpdate& value)
{
    return Common::JsonSerializer::ToJson(value);
}
ProxyLogUpdate AcceleratorIpcJsonSerializerContext::ProxyLogUpdateFromJson(const Common::JsonValue& json)
{
    return ReadStrict<ProxyLogUpdate>(json);
}
Common::JsonValue AcceleratorIpcJsonSerializerContext::ToJson(const WebService::ScriptIPCDTO& value)
{
    return Common::JsonSerializer::ToJson(value);
}
WebService::ScriptIPCDTO AcceleratorIpcJsonSerializerContext::ScriptFromJson(const Common::JsonValue& json)
{
    return ReadStrict<WebService::ScriptIPCDTO>(json);
}
Common::JsonValue AcceleratorIpcJsonSerializerContext::ToJson(const WebService::List<WebService::ScriptIPCDTO>& scripts)
{
    return Common::JsonSerializer::ToJson(scripts);
}
WebService::List<WebService::ScriptIPCDTO>
AcceleratorIpcJsonSerializerContext::ScriptsFromJson(const Common::JsonValue& json)
{
    return ReadStrict<WebService::List<WebService::ScriptIPCDTO>>(json);
}
Common::JsonValue AcceleratorIpcJsonSerializerContext::BytesToJson(const std::optional<std::vector<std::byte>>& bytes)
{
    return Common::JsonSerializer::ToJson(bytes);
}
std::optional<std::vector<std::byte>> AcceleratorIpcJsonSerializerContext::BytesFromJson(const Common::JsonValue& json)
{
    return ReadStrict<std::optional<std::vector<std::byte>>>(json);
}
Common::JsonValue AcceleratorIpcJsonSerializerContext::ToJson(const Common::Guid& value)
{
    return Common::JsonSerializer::ToJson(value);
}
Common::Guid AcceleratorIpcJsonSerializerContext::GuidFromJson(const Common::JsonValue& json)
{
    return ReadStrict<Common::Guid>(json);
}
Common::JsonValue AcceleratorIpcJsonSerializerContext::ToJson(StartProxyResultCode code)
{
    return Common::JsonValue(static_cast<std::uint8_t>(code));
}
StartProxyResultCode AcceleratorIpcJsonSerializerContext::CodeFromJson(const Common::JsonValue& json)
{
    return ReadStrict<StartProxyResultCode>(json);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::StartProxyResult);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::ProxyLogUpdate);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::FlowStatistics);
