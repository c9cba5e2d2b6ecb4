// SPDX-License-Identifier: GPL-3.0-or-later
// The shortcuts the rest of the system calls instead of the codecs directly: compact bytes through
// a per-thread pooled buffer, JSON reading by implementation kind, JSON re-indenting, and the
// shared MessagePack options (LZ4 block-array compression on). Thread-safe: the pool is per thread,
// the options are immutable.
#pragma once

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Common {

// Which JSON rules a call uses. Platform: exact, case-sensitive property names as the records
// declare them, enumerations as numbers. Any other value: member names (JsonName ignored) matched
// in any letter case, enumerations written by name.
enum class JsonImplType : int {
    Reflection = 0,
    Platform = 2,
};

class Serializable
{
public:
    static constexpr std::size_t MaxPooledWriterCapacity = 65536;

    static JsonImplType GetDefaultJsonImplType() noexcept { return JsonImplType::Platform; }
    static const MessagePackOptions& GetMessagePackOptions() noexcept;
    static JsonOptions GetJsonOptions(JsonImplType type) noexcept;

    // The calling thread's cached buffer (its slot is emptied) or a new empty one.
    static std::vector<std::byte> RentNativeMemoryPackWriter();
    // Buffers above MaxPooledWriterCapacity are dropped; others are zeroed, emptied and cached
    // for the calling thread, replacing what was there.
    static void ReturnNativeMemoryPackWriter(std::vector<std::byte>&& writer) noexcept;
    static bool HasCachedWriterForTesting() noexcept;

    // The compact form of a value as a new array of exactly its length.
    template <class T>
    static std::vector<std::byte> SMP2(const T& value)
    {
        struct Lease {
            std::vector<std::byte> buffer = RentNativeMemoryPackWriter();
            ~Lease() { ReturnNativeMemoryPackWriter(std::move(buffer)); }
        } lease;
        CompactSerializer::Serialize(lease.buffer, value);
        return std::vector<std::byte>(lease.buffer.begin(), lease.buffer.end());
    }

    template <class T>
    static T DMP2(std::span<const std::byte> bytes)
    {
        return CompactSerializer::Deserialize<T>(bytes);
    }

    template <class T>
    static T DJSON(JsonImplType type, std::string_view json)
    {
        return JsonSerializer::Deserialize<T>(json, GetJsonOptions(type));
    }
    template <class T>
    static T DJSON(std::string_view json)
    {
        return DJSON<T>(GetDefaultJsonImplType(), json);
    }

    // The same JSON indented by two spaces, characters written as they are. Empty or white-space
    // text, text that is not JSON, and (for a type other than Platform) anything but an object
    // come back unchanged.
    static std::string GetIndented(std::string_view json, JsonImplType type = JsonImplType::Platform);
};

} // namespace Veyra::Common
