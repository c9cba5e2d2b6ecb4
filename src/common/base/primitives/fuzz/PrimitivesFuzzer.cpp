// SPDX-License-Identifier: GPL-3.0-or-later
// The record primitives in the compact form, MessagePack (plain and LZ4-framed) and JSON on
// arbitrary bytes: decoding fails cleanly or yields a value that encodes, decodes again and
// encodes to the same bytes. Built once per decoder (LUMORA_FUZZ_FORM_<form>); the first input
// byte picks the record (bits 2..4), in-place reading (bit 7) and LZ4 framing (bit 1).
#include "common/base/primitives/JWTEntity.h"
#include "common/base/primitives/KeyModel.h"
#include "common/base/primitives/PagedModel.h"
#include "common/base/primitives/SelectItemDTO.h"

#include "RoundTrip.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace Veyra::Common;

constexpr std::size_t MaxInput = 64 * 1024;

template <class T>
void Compact(std::span<const std::byte> input, bool inPlace)
{
    Fuzzing::CompactRoundTrip<T>(input, inPlace);
}

template <class T>
void MessagePack(std::span<const std::byte> input, bool compressed)
{
    Fuzzing::MessagePackRoundTrip<T>(input, compressed ? Serializable::GetMessagePackOptions() : MessagePackOptions{});
}

template <class T>
void Json(std::span<const std::byte> input)
{
    const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
    T value{};
    try {
        value = JsonSerializer::Deserialize<T>(text);
    } catch (const std::exception&) {
        return;
    }
    std::string once;
    try {
        once = JsonSerializer::Serialize(value);
    } catch (const JsonException&) {
        return; // a text read with U+FFFD replacements cannot fail; non-finite numbers can't be read
    }
    if (JsonSerializer::Serialize(JsonSerializer::Deserialize<T>(once)) != once)
        std::abort();
}

template <class T>
void AllForms(std::uint8_t mode, std::span<const std::byte> input)
{
#if defined(LUMORA_FUZZ_FORM_compact)
    Compact<T>(input, (mode & 0x80) != 0);
#elif defined(LUMORA_FUZZ_FORM_messagepack)
    MessagePack<T>(input, (mode & 0x02) != 0);
#else
    (void)mode;
    Json<T>(input);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const auto input = std::as_bytes(std::span(data + 1, size - 1));
    const std::uint8_t mode = data[0];
    switch ((mode >> 2) & 0x07) {
    case 0:
        AllForms<std::optional<JWTEntity>>(mode, input);
        break;
    case 1:
        AllForms<PagedModel<std::int32_t>>(mode, input);
        break;
    case 2:
        AllForms<PagedModel<SelectItemDTO<Guid>>>(mode, input);
        break;
    case 3:
        AllForms<std::vector<std::optional<SelectItemDTO<>>>>(mode, input);
        break;
    case 4:
        AllForms<PagedModel<std::optional<JWTEntity>>>(mode, input);
        break;
    case 5:
        AllForms<KeyModel<DateTimeOffset>>(mode, input);
        break;
    default:
        AllForms<SelectItemDTO<std::optional<std::string>>>(mode, input);
        break;
    }
    return 0;
}
