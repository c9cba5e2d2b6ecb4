// SPDX-License-Identifier: GPL-3.0-or-later
// What every header of web-service records shares: the record machinery, the member types that
// stand for the service's nullable values, and the macros that declare a group of records' codecs
// (each compiled once, in the group's .cpp).
//
// A group header lists its records in an X-macro and declares them:
//   #define LUMORA_STORE_RECORDS(X) X(GameTagResponse) X(GameLanguageResponse)
//   LUMORA_STORE_RECORDS(LUMORA_DECLARE_WEB_RECORD)
// and the group's .cpp instantiates them with LUMORA_INSTANTIATE_WEB_RECORD; records that the
// JSON context does not know use the BINARY variants, so no JSON code is compiled for them.
#pragma once

#include "common/base/serialization/BinaryCodecs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::WebService {

using Common::As;
using Common::CompactLayout;
using Common::DateTime;
using Common::DateTimeOffset;
using Common::Decimal;
using Common::Field;
using Common::Guid;
using Common::JsonName;
using Common::JsonOnly;
using Common::NoText;

// A text of the service: null and "" differ on the wire.
using Text = std::optional<std::string>;
// A byte array of the service: null and empty differ on the wire.
using Bytes = std::optional<std::vector<std::uint8_t>>;
// A list, array or sequence of the service, null when absent.
template <class E>
using List = std::optional<std::vector<E>>;

// Null, empty or only white space (the ASCII white-space characters).
inline bool IsBlankText(std::string_view text)
{
    for (const char c : text) {
        if (c != ' ' && (c < '\t' || c > '\r'))
            return false;
    }
    return true;
}
inline bool IsBlankText(const Text& text)
{
    return !text || IsBlankText(std::string_view(*text));
}

// The codec of a computed member that travels: written as the record puts it, and dropped
// when read (the member keeps what it held, or the zero value of a short compact form).
template <class V>
struct DroppedOnReadCodec : Common::ValueCodec<V> {
    static void ReadCompact(Common::CompactReader& r, V&)
    {
        V ignored{};
        Common::ValueCodec<V>::ReadCompact(r, ignored);
    }
    static void ReadMessagePack(Common::MessagePackReader& r, V&)
    {
        V ignored{};
        Common::ValueCodec<V>::ReadMessagePack(r, ignored);
    }
    static void ReadJson(const Common::JsonValue&, V&, const Common::JsonOptions&) {}
};
template <class V>
inline constexpr Common::AsCodec<DroppedOnReadCodec<V>> Computed{};

// The codec of a record with computed members: each writer writes T::WithComputed(value), a
// copy whose computed members' slots hold their values at that moment.
template <class T>
struct ComputedRecordCodec : Common::RecordCodec<T> {
    static void WriteCompact(Common::CompactWriter& w, const T& v)
    {
        Common::RecordCodec<T>::WriteCompact(w, T::WithComputed(v));
    }
    static void WriteMessagePack(Common::MessagePackWriter& w, const T& v)
    {
        Common::RecordCodec<T>::WriteMessagePack(w, T::WithComputed(v));
    }
    static void WriteJson(Common::JsonValue& j, const T& v, const Common::JsonOptions& o)
    {
        Common::RecordCodec<T>::WriteJson(j, T::WithComputed(v), o);
    }
};

} // namespace Veyra::Zentrix::WebService

// After a record with computed members (at global scope): its codec writes them.
#define LUMORA_WEB_RECORD_WITH_COMPUTED_MEMBERS(R)                                                                     \
    template <>                                                                                                        \
    struct Veyra::Common::ValueCodec<Veyra::Zentrix::WebService::R>                                                    \
        : Veyra::Zentrix::WebService::ComputedRecordCodec<Veyra::Zentrix::WebService::R> {                             \
    }

#define LUMORA_DECLARE_WEB_RECORD(R) LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::WebService::R);
#define LUMORA_DECLARE_WEB_BINARY_RECORD(R)                                                                            \
    LUMORA_RECORD_CODEC_BINARY_FUNCTIONS(extern template, Veyra::Zentrix::WebService::R);
#define LUMORA_INSTANTIATE_WEB_RECORD(R) LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::WebService::R);
#define LUMORA_INSTANTIATE_WEB_BINARY_RECORD(R) LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::WebService::R);
#define LUMORA_DECLARE_WEB_JSON_RECORD(R)                                                                              \
    LUMORA_RECORD_CODEC_JSON_FUNCTIONS(extern template, Veyra::Zentrix::WebService::R);
#define LUMORA_INSTANTIATE_WEB_JSON_RECORD(R)                                                                          \
    LUMORA_RECORD_CODEC_JSON_FUNCTIONS(template, Veyra::Zentrix::WebService::R);
