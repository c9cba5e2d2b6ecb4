// SPDX-License-Identifier: GPL-3.0-or-later
// The per-thread compact buffer, the shared options and JSON re-indenting.
#include "common/base/serialization/Serializable.h"

#include <algorithm>
#include <optional>

namespace Veyra::Common {

namespace {

// Hands out one reusable byte buffer per thread, builds the option sets for MessagePack and JSON,
// and re-indents JSON text. A rented buffer leaves the slot and comes back through the return
// call, so a nested rent on the same thread gets a fresh buffer.
thread_local std::optional<std::vector<std::byte>> cachedWriter;

} // namespace

const MessagePackOptions& Serializable::GetMessagePackOptions() noexcept
{
    static const MessagePackOptions options = MessagePackOptions::Lz4BlockArrayDefault();
    return options;
}

JsonOptions Serializable::GetJsonOptions(JsonImplType type) noexcept
{
    JsonOptions options;
    if (type != JsonImplType::Platform) {
        options.CaseInsensitive = true;
        options.UseMemberNames = true;
        options.EnumsAsNames = true;
    }
    return options;
}

std::vector<std::byte> Serializable::RentNativeMemoryPackWriter()
{
    if (cachedWriter) {
        auto writer = std::move(*cachedWriter);
        // Moving from the vector leaves the optional engaged, so it is reset to mark the slot
        // empty.
        cachedWriter.reset();
        return writer;
    }
    return {};
}

void Serializable::ReturnNativeMemoryPackWriter(std::vector<std::byte>&& writer) noexcept
{
    if (writer.capacity() > MaxPooledWriterCapacity)
        return;
    // Must run before clear(), since the fill covers only the elements still counted in the size;
    // clear() then keeps the capacity for the next renter.
    std::fill(writer.begin(), writer.end(), std::byte{0});
    writer.clear();
    cachedWriter = std::move(writer);
}

bool Serializable::HasCachedWriterForTesting() noexcept
{
    return cachedWriter.has_value();
}

std::string Serializable::GetIndented(std::string_view json, JsonImplType type)
{
    if (std::all_of(json.begin(), json.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }))
        return std::string(json);
    try {
        const JsonValue parsed = JsonSerializer::Parse(json);
        // Platform also re-indents arrays and single values.
        if (type != JsonImplType::Platform && !parsed.is_object())
            return std::string(json);
        return JsonSerializer::Dump(parsed, 2);
    } catch (const std::exception&) {
        return std::string(json);
    }
}

} // namespace Veyra::Common
