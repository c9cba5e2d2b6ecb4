// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the accelerator's remote contract (result of a start, a chunk of the live log,
// the traffic counters) and the JSON forms in which every argument and result of the contract
// travels (`AcceleratorIpcJsonSerializerContext`): property names as declared, enumerations as
// numbers, byte arrays as standard Base64 text, GUIDs in the 8-4-4-4-12 form.
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"

#include "common/base/serialization/BinaryCodecs.h"
#include "web-service/models/CatalogueRecords.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct StartProxyResult {
    StartProxyResultCode Code = StartProxyResultCode::IpcCallFailOrDefault;
    std::optional<std::string> Exception;

    // "StartProxyResult { Code = Ok, Exception = }"
    std::string ToString() const;
    friend bool operator==(const StartProxyResult&, const StartProxyResult&) = default;

    static constexpr auto Fields = std::make_tuple(Common::Field("Code", &StartProxyResult::Code),
                                                   Common::Field("Exception", &StartProxyResult::Exception));
};

// One chunk of the live log: the bytes of stream StreamId that end at offset End; Reset says they
// start the stream anew.
struct ProxyLogUpdate {
    Common::Guid StreamId;
    std::int64_t End = 0;
    bool Reset = false;
    std::vector<std::byte> Utf8;

    // Never shows the bytes: "ProxyLogUpdate { StreamId = <guid>, End = 12, Reset = False,
    // Utf8 = Byte[] }".
    std::string ToString() const;
    friend bool operator==(const ProxyLogUpdate&, const ProxyLogUpdate&) = default;

    static constexpr auto Fields = std::make_tuple(
        Common::Field("StreamId", &ProxyLogUpdate::StreamId), Common::Field("End", &ProxyLogUpdate::End),
        Common::Field("Reset", &ProxyLogUpdate::Reset), Common::Field("Utf8", &ProxyLogUpdate::Utf8));
};

// The proxy's traffic counters. Compact form: 255 for none, else the count 4 and the members
// little-endian (33 bytes); a shorter count leaves the rest at 0, a larger one fails.
struct FlowStatistics {
    std::int64_t TotalRead = 0;
    std::int64_t TotalWrite = 0;
    double ReadRate = 0;
    double WriteRate = 0;

    std::string ToString() const;
    // Rates are equal when numerically equal or both not-a-number.
    friend bool operator==(const FlowStatistics& a, const FlowStatistics& b) noexcept;

    static constexpr auto Fields = std::make_tuple(Common::Field("TotalRead", &FlowStatistics::TotalRead),
                                                   Common::Field("TotalWrite", &FlowStatistics::TotalWrite),
                                                   Common::Field("ReadRate", &FlowStatistics::ReadRate),
                                                   Common::Field("WriteRate", &FlowStatistics::WriteRate));

    // The compact form of a value or none, and back (none for the byte 255). Decoding fails with
    // the compact reader's failures.
    static std::vector<std::byte> Encode(const std::optional<FlowStatistics>& value);
    static std::optional<FlowStatistics> Decode(std::span<const std::byte> bytes);
};

// The JSON forms of the contract's arguments and results. Readers are strict: a value of another
// shape throws (Common::JsonException or the JSON library's type error).
struct AcceleratorIpcJsonSerializerContext {
    static Common::JsonValue ToJson(const StartProxyResult& value);
    static StartProxyResult StartProxyResultFromJson(const Common::JsonValue& json);
    static Common::JsonValue ToJson(const ProxyLogUpdate& value);
    static ProxyLogUpdate ProxyLogUpdateFromJson(const Common::JsonValue& json);
    static Common::JsonValue ToJson(const WebService::ScriptIPCDTO& value);
    static WebService::ScriptIPCDTO ScriptFromJson(const Common::JsonValue& json);
    // Null for an absent collection.
    static Common::JsonValue ToJson(const WebService::List<WebService::ScriptIPCDTO>& scripts);
    static WebService::List<WebService::ScriptIPCDTO> ScriptsFromJson(const Common::JsonValue& json);
    // Base64 text (an empty array gives ""), and null for none.
    static Common::JsonValue BytesToJson(const std::optional<std::vector<std::byte>>& bytes);
    static std::optional<std::vector<std::byte>> BytesFromJson(const Common::JsonValue& json);
    static Common::JsonValue ToJson(const Common::Guid& value);
    static Common::Guid GuidFromJson(const Common::JsonValue& json);
    static Common::JsonValue ToJson(StartProxyResultCode code);
    static StartProxyResultCode CodeFromJson(const Common::JsonValue& json);
};

} // namespace Veyra::Zentrix::Plugins::Accelerator

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::StartProxyResult);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::ProxyLogUpdate);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::FlowStatistics);
