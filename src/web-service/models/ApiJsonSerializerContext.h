// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON contract of the web service: its two option sets (names matched exactly, or regardless
// of letter case for the shop's token answer), the set of types it knows, and its writer, which
// escapes every character outside ASCII and the HTML-sensitive ones (< > & ' + `) as \uXXXX
// (the envelope's "🦄" goes out as "\uD83E\uDD84"); readers accept escaped and plain text alike.
// Null members are written, enumerations are numbers, unknown properties are skipped and a name
// given twice keeps its last value. Created once; any thread.
#pragma once

#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiMessagePackResolver.h"
#include "web-service/models/ApiRsp.h"
#include "web-service/models/BasicRecords.h"
#include "web-service/models/CatalogueRecords.h"
#include "web-service/models/PageQueryRequest.h"
#include "web-service/models/StoreRecords.h"

#include "common/base/serialization/JsonSerializer.h"
#include "common/base/system/Exceptions.h"

#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace Veyra::Zentrix::WebService {

namespace Detail {

template <class T, class Tuple>
struct InTuple;
template <class T, class... E>
struct InTuple<T, std::tuple<E...>> : std::bool_constant<(std::is_same_v<T, E> || ...)> {
};

template <class T>
struct KnownJson : std::false_type {
};
template <class T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> || std::is_same_v<T, Guid> ||
         std::is_same_v<T, DateTime> || std::is_same_v<T, DateTimeOffset> ||
         std::is_same_v<T, Decimal>) struct KnownJson<T> : std::true_type {
};
template <class T>
struct KnownJson<std::optional<T>> : KnownJson<T> {
};
template <class T>
struct KnownJson<std::vector<T>> : KnownJson<T> {
};
template <>
struct KnownJson<ApiRsp<>> : std::true_type {
};
template <class C>
struct KnownJson<ApiRsp<C>> : InTuple<C, ApiRspContentTypes> {
};
template <class T>
struct KnownJson<Common::PagedModel<T>>
    : std::bool_constant<InTuple<Common::PagedModel<T>, ApiRspContentTypes>::value> {
};
template <>
struct KnownJson<PageQueryRequest<QueryRankRecordsRequest>> : std::true_type {
};
template <>
struct KnownJson<Common::JWTEntity> : std::true_type {
};
template <>
struct KnownJson<AvatarUrlMap> : std::true_type {
};

#define LUMORA_KNOWN_JSON_RECORD(R)                                                                                    \
    template <>                                                                                                        \
    struct KnownJson<R> : std::true_type {                                                                             \
    };
LUMORA_ACCOUNT_RECORDS(LUMORA_KNOWN_JSON_RECORD)
LUMORA_CATALOGUE_RECORDS(LUMORA_KNOWN_JSON_RECORD)
LUMORA_CATALOGUE_JSON_RECORDS(LUMORA_KNOWN_JSON_RECORD)
LUMORA_STORE_RECORDS(LUMORA_KNOWN_JSON_RECORD)
LUMORA_STORE_JSON_RECORDS(LUMORA_KNOWN_JSON_RECORD)
LUMORA_BASIC_RECORDS(LUMORA_KNOWN_JSON_RECORD)
#undef LUMORA_KNOWN_JSON_RECORD

} // namespace Detail

class ApiJsonSerializerContext
{
public:
    ApiJsonSerializerContext() = delete;

    // Whether the contract knows T (the records with a JSON form, their lists, the envelopes of
    // the service's answers, their pages and the plain values).
    template <class T>
    static constexpr bool Knows = Detail::KnownJson<T>::value;

    // Names matched exactly.
    static const Common::JsonOptions& Default() noexcept;
    // Names matched regardless of ASCII letter case.
    static const Common::JsonOptions& CaseInsensitive() noexcept;

    // The options for T; NotSupportedException("No generated API JSON metadata for <T>.") for a
    // type the contract does not know.
    template <class T>
    static const Common::JsonOptions& GetMetadata(bool caseInsensitive)
    {
        if constexpr (!Knows<T>)
            throw Common::NotSupportedException("No generated API JSON metadata for " +
                                                std::string(Common::Detail::RawTypeName<T>()) + ".");
        else
            return caseInsensitive ? CaseInsensitive() : Default();
    }

    template <class T>
    static std::string Serialize(const T& value)
    {
        return Escaped(Common::JsonSerializer::ToJson(value, GetMetadata<T>(false)));
    }
    template <class T>
    static T Deserialize(std::string_view json, bool caseInsensitive = false)
    {
        return Common::JsonSerializer::Deserialize<T>(json, GetMetadata<T>(caseInsensitive));
    }

    // One line of JSON text with the escaping above.
    static std::string Escaped(const Common::JsonValue& json);
};

} // namespace Veyra::Zentrix::WebService
