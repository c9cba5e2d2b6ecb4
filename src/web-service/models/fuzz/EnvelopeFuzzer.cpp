// SPDX-License-Identifier: GPL-3.0-or-later
// The three envelope decoders on arbitrary bodies: each fails cleanly or yields an envelope that
// encodes, decodes again and encodes to the same bytes. Built once per decoder
// (LUMORA_FUZZ_FORM_<form>); the first input byte picks the type: below 0x20 one of eight content
// types (bits 2..4), from 0x20 on an entry of the web service's MessagePack type table (the byte
// minus 0x20, modulo its 49 entries): every envelope, page, array and record it lists.
#include "web-service/models/ApiMessagePackResolver.h"
#include "web-service/models/ApiRspHelper.h"
#include "web-service/models/PageQueryRequest.h"

#include "common/base/primitives/JWTEntity.h"
#include "common/base/primitives/PagedModel.h"

#include <array>
#include <cstdlib>
#include <tuple>
#include <type_traits>

namespace {

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

// Turns each fuzzer input into one decoding run, with the first byte as selector and the rest as
// body. Selected contents go to Decoders, which uses ApiRspHelper; table entries pass through
// TableEntry, which sends typed envelopes to Decoders and other types to Plain. A std::exception
// from the first decode ends the run as a normal rejection, while a later exception or a byte
// difference stops the process.
constexpr std::size_t MaxInput = 64 * 1024;

template <class T>
void Decoders(std::span<const std::byte> body)
{
#if defined(LUMORA_FUZZ_FORM_compact)
    {
        ApiRsp<T> rsp;
        try {
            rsp = ApiRspHelper::CompactDeserialize<T>(body);
        } catch (const std::exception&) {
            return;
        }
        const auto once = CompactSerializer::Serialize(rsp);
        // Compared with the first encoding, not with the body, since a body may hold a valid but
        // different spelling of the same value. This decode stands outside the try, so refusing
        // our own output counts as a failure.
        if (CompactSerializer::Serialize(ApiRspHelper::CompactDeserialize<T>(once)) != once)
            std::abort();
    }
#elif defined(LUMORA_FUZZ_FORM_messagepack)
    {
        ApiRsp<T> rsp;
        try {
            rsp = ApiRspHelper::Deserialize<T>(body);
        } catch (const std::exception&) {
            return;
        }
        const auto& options = ApiMessagePack::Options();
        const auto once = MessagePackSerializer::Serialize(rsp, options);
        if (MessagePackSerializer::Serialize(ApiRspHelper::Deserialize<T>(once), options) != once)
            std::abort();
    }
#else
    {
        ApiRsp<T> rsp;
        try {
            // The view carries an explicit length because the body has no terminating zero.
            rsp = ApiRspHelper::JsonPackDeserialize<T>(
                std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        } catch (const std::exception&) {
            return;
        }
        const auto once = JsonSerializer::Serialize(rsp);
        if (JsonSerializer::Serialize(ApiRspHelper::JsonPackDeserialize<T>(once)) != once)
            std::abort();
    }
#endif
}

// A value of the type table that is not a typed envelope, through the serializers directly.
template <class T>
void Plain(std::span<const std::byte> body)
{
    T value{};
#if defined(LUMORA_FUZZ_FORM_compact)
    try {
        value = CompactSerializer::Deserialize<T>(body);
    } catch (const std::exception&) {
        return;
    }
    const auto once = CompactSerializer::Serialize(value);
    if (CompactSerializer::Serialize(CompactSerializer::Deserialize<T>(once)) != once)
        std::abort();
#elif defined(LUMORA_FUZZ_FORM_messagepack)
    const auto& options = ApiMessagePack::Options();
    try {
        value = MessagePackSerializer::Deserialize<T>(body, options);
    } catch (const std::exception&) {
        return;
    }
    const auto once = MessagePackSerializer::Serialize(value, options);
    if (MessagePackSerializer::Serialize(MessagePackSerializer::Deserialize<T>(once, options), options) != once)
        std::abort();
#else
    const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    try {
        value = JsonSerializer::Deserialize<T>(text);
    } catch (const std::exception&) {
        return;
    }
    const auto once = JsonSerializer::Serialize(value);
    if (JsonSerializer::Serialize(JsonSerializer::Deserialize<T>(once)) != once)
        std::abort();
#endif
}

template <class T>
struct IsTypedEnvelope : std::false_type {
};
// Matches ApiRsp itself only; a type derived from it would take the Plain route.
template <class C>
struct IsTypedEnvelope<ApiRsp<C>> : std::true_type {
    using Content = C;
};

template <std::size_t I>
void TableEntry(std::span<const std::byte> body)
{
    using T = std::tuple_element_t<I, ApiMessagePackResolverClosedTypes>;
    // Must stay if constexpr: the primary template has no Content, so the first branch would not
    // compile for other types.
    if constexpr (IsTypedEnvelope<T>::value)
        Decoders<typename IsTypedEnvelope<T>::Content>(body);
    else
        Plain<T>(body);
}

using EntryDecoder = void (*)(std::span<const std::byte>);
constexpr auto TableDecoders = []<std::size_t... I>(std::index_sequence<I...>)
{
    return std::array<EntryDecoder, sizeof...(I)>{&TableEntry<I>...};
}
(std::make_index_sequence<ApiMessagePackResolver::ClosedCount>{});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The empty check must come before data[0] and size - 1, which would wrap around. The limit
    // counts the selector, so a body has at most 65535 bytes; a one-byte input gives an empty
    // body.
    if (size == 0 || size > MaxInput)
        return 0;
    const auto body = std::as_bytes(std::span(data + 1, size - 1));
    const std::uint8_t mode = data[0];
    if (mode >= 0x20) {
        // With 49 entries, 0x20 picks entry 0, 0x51 wraps to entry 0 again and 0xFF gives 223 % 49
        // = 27. Changing the table's size or order changes what stored inputs select.
        TableDecoders[(mode - 0x20) % TableDecoders.size()](body);
        return 0;
    }
    // The two lowest bits are ignored: 0x0C to 0x0F all give 3, JWTEntity. The value 7 (0x1C to
    // 0x1F) reaches the default.
    switch ((mode >> 2) & 0x07) {
    case 0:
        Decoders<void>(body);
        break;
    case 1:
        Decoders<bool>(body);
        break;
    case 2:
        Decoders<std::string>(body);
        break;
    case 3:
        Decoders<JWTEntity>(body);
        break;
    case 4:
        Decoders<PagedModel<JWTEntity>>(body);
        break;
    case 5:
        Decoders<std::vector<Guid>>(body);
        break;
    case 6:
        Decoders<std::vector<DateTimeOffset>>(body);
        break;
    default:
        Decoders<PageQueryRequest<PagedModel<std::int32_t>>>(body);
        break;
    }
    return 0;
}
