// SPDX-License-Identifier: GPL-3.0-or-later
// The three envelope decoders on arbitrary bodies: each fails cleanly or yields an envelope that
// encodes, decodes again and encodes to the same bytes. Built once per decoder
// (LUMORA_FUZZ_FORM_<form>); the first input byte picks the content type (bits 2..4).
#include "models/ApiRspHelper.h"
#include "models/PageQueryRequest.h"

#include "primitives/JWTEntity.h"
#include "primitives/PagedModel.h"

#include <cstdlib>

namespace {

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > MaxInput)
        return 0;
    const auto body = std::as_bytes(std::span(data + 1, size - 1));
    const std::uint8_t mode = data[0];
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
