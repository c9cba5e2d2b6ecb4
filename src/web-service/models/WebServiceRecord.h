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

#include "serialization/BinaryCodecs.h"

#include <cstdint>
#include <optional>
#include <string>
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

} // namespace Veyra::Zentrix::WebService

#define LUMORA_DECLARE_WEB_RECORD(R) LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::WebService::R);
#define LUMORA_DECLARE_WEB_BINARY_RECORD(R)                                                                            \
    LUMORA_RECORD_CODEC_BINARY_FUNCTIONS(extern template, Veyra::Zentrix::WebService::R);
#define LUMORA_INSTANTIATE_WEB_RECORD(R) LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::WebService::R);
#define LUMORA_INSTANTIATE_WEB_BINARY_RECORD(R) LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::WebService::R);
