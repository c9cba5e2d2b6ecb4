// SPDX-License-Identifier: GPL-3.0-or-later
// The member type that holds a T or nothing where the service's type could be null: records,
// texts, byte arrays, arrays and lists are held as std::optional (null on the wire: 255 or -1 in
// the compact form, nil in MessagePack, null in JSON); numbers, flags, enumerations, GUIDs, dates,
// decimals and optionals already are values and are held as they are (false, 0 when absent).
#pragma once

#include "common/base/serialization/Decimal.h"
#include "common/base/system/DateTime.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Guid.h"
#include "common/base/system/TimeSpan.h"

#include <optional>
#include <type_traits>

namespace Veyra::Zentrix::WebService {

namespace Detail {

template <class T>
inline constexpr bool IsValueContent =
    std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, Common::Guid> ||
    std::is_same_v<T, Common::DateTime> || std::is_same_v<T, Common::DateTimeOffset> ||
    std::is_same_v<T, Common::TimeSpan> || std::is_same_v<T, Common::Decimal>;
template <class T>
inline constexpr bool IsValueContent<std::optional<T>> = true;

} // namespace Detail

template <class T>
using NullableContent = std::conditional_t<Detail::IsValueContent<T>, T, std::optional<T>>;

} // namespace Veyra::Zentrix::WebService
