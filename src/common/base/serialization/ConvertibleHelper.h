// SPDX-License-Identifier: GPL-3.0-or-later
// Turns a stored value - as a rule a text read back from a store, or a number or a Boolean - into
// the type a caller asks for, independently of the process's locale (C or C++). One operation
// serves every target type:
//
//   auto mode = ConvertibleHelper::Convert<ThemeMode>(ConvertibleValue(std::string("3")));
//   auto when = ConvertibleHelper::Convert<DateTime>(storedText);
//   auto info = ConvertibleHelper::Convert<std::optional<DeviceInfo>>(storedJson);   // a record
//   auto small = ConvertibleHelper::Convert<std::int16_t, std::int64_t>(count);     // checked cast
//
// Target kinds, chosen by the target type (an enumeration counts as its underlying integer):
//   bool          a text "True"/"False" in any letter case (surrounding white space allowed);
//                 a number is true when it is not zero
//   char16_t      a text of exactly one UTF-16 code unit; an integer within 0..0xFFFF
//   integers      8 to 64 bits, signed or unsigned: a text of ASCII digits with an optional "+"
//                 or "-" and surrounding white space; a floating-point or decimal number is
//                 rounded to the nearest integer, halves to even
//   float, double, Decimal
//                 a text in the floating-point form ("1,234.5", "-2.5E3", ".5"; "," groups the
//                 integer digits, "." is the decimal separator), and for float/double "NaN",
//                 "Infinity", "-Infinity" in any letter case; a magnitude beyond the type's
//                 range reads as infinity (float/double) or fails (Decimal)
//   DateTime      a text "MM/dd/yyyy[ HH:mm[:ss]]" (the invariant general form) or
//                 "yyyy-MM-dd[THH:mm[:ss[.fffffff]]]"
//   std::string   the text unchanged; other values in their invariant text ("True", "42",
//                 "1.5", "1E+20", DateTime "MM/dd/yyyy HH:mm:ss")
//   std::optional<T> of one of the above: none for no value, else the value converted to T
//   anything else (records with a Fields list, std::optional / std::unique_ptr /
//   std::shared_ptr of records, containers, Guid, ...): the value's text read as JSON with the
//   default implementation (Serializable::DJSON); a type without a JSON codec does not compile
// No value converts to the target type's default (0, false, none, an empty record).
//
// Failures (nothing is caught on the way):
//   FormatException      a text that does not read as the target kind ("abc" or an enumeration
//                        member's name to an integer or enumeration, "yes" to bool)
//   OverflowException    a number outside the target's range ("Value was either too large or too
//                        small for an Int32.")
//   InvalidCastException a value kind with no conversion to the target ("Invalid cast from
//                        'DateTime' to 'Int32'.")
//   JsonException        a text that is not JSON of the target type (as the JSON serializer
//                        raises it)
//
// The source-typed form Convert<Target, Source>(value) is the ordinary value conversion between
// two types known at compile time: numeric widening and narrowing (integers, char16_t, float,
// double, Decimal) truncating toward zero and checked like a checked cast (OverflowException
// "Arithmetic operation resulted in an overflow."), an enumeration from or to its underlying
// number, and the implicit conversions a type declares itself. Any other pair - text to number
// included; use the value form to read texts - fails with InvalidCastException.
//
// All functions are stateless and safe to call from any thread.
#pragma once

#include "common/base/serialization/Decimal.h"
#include "common/base/serialization/Record.h"
#include "common/base/serialization/Serializable.h"
#include "common/base/system/DateTime.h"
#include "common/base/system/Exceptions.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace Veyra::Common {

namespace Detail {

// clang-format off
template <class T>
inline constexpr bool IsConvertibleCharType = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
    std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

// The integer types of 8 to 64 bits, signed or unsigned (not bool, not the character types).
template <class T>
concept ConvertibleInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !IsConvertibleCharType<T>;

// The types between which the numeric conversions apply.
template <class T>
concept ConvertibleNumber = ConvertibleInteger<T> || std::is_same_v<T, char16_t> || std::is_same_v<T, float> ||
    std::is_same_v<T, double> || std::is_same_v<T, Decimal>;

template <class T>
concept ConvertibleEnum = std::is_enum_v<T>;
// clang-format on

// The fixed-width integer type an enumeration's underlying type stands for (an enumeration over
// `char` counts as its 8-bit number).
template <class E>
struct EnumIntegerOfImpl {
    using U = std::underlying_type_t<E>;
    using Signed =
        std::conditional_t<sizeof(U) == 1, std::int8_t,
                           std::conditional_t<sizeof(U) == 2, std::int16_t,
                                              std::conditional_t<sizeof(U) == 4, std::int32_t, std::int64_t>>>;
    using Unsigned =
        std::conditional_t<sizeof(U) == 1, std::uint8_t,
                           std::conditional_t<sizeof(U) == 2, std::uint16_t,
                                              std::conditional_t<sizeof(U) == 4, std::uint32_t, std::uint64_t>>>;
    using Type = std::conditional_t<std::is_signed_v<U>, Signed, Unsigned>;
};
template <class E>
using EnumIntegerOf = typename EnumIntegerOfImpl<E>::Type;

template <class T>
inline constexpr bool IsStdOptional = false;
template <class T>
inline constexpr bool IsStdOptional<std::optional<T>> = true;

// Target types read directly rather than as JSON.
// clang-format off
template <class T>
concept ConvertiblePrimitive = std::is_enum_v<T> || std::is_same_v<T, bool> || ConvertibleNumber<T> ||
    std::is_same_v<T, DateTime> || std::is_same_v<T, std::string>;
// clang-format on

// The name of a type in failure texts (the .NET names of the primitive kinds).
template <class T>
constexpr std::string_view ConvertibleTypeName() noexcept
{
    if constexpr (std::is_same_v<T, bool>)
        return "Boolean";
    else if constexpr (std::is_same_v<T, char16_t>)
        return "Char";
    else if constexpr (ConvertibleInteger<T>) {
        constexpr bool isSigned = std::is_signed_v<T>;
        if constexpr (sizeof(T) == 1)
            return isSigned ? "SByte" : "Byte";
        else if constexpr (sizeof(T) == 2)
            return isSigned ? "Int16" : "UInt16";
        else if constexpr (sizeof(T) == 4)
            return isSigned ? "Int32" : "UInt32";
        else
            return isSigned ? "Int64" : "UInt64";
    } else if constexpr (std::is_same_v<T, float>)
        return "Single";
    else if constexpr (std::is_same_v<T, double>)
        return "Double";
    else if constexpr (std::is_same_v<T, Decimal>)
        return "Decimal";
    else if constexpr (std::is_same_v<T, DateTime>)
        return "DateTime";
    else if constexpr (std::is_same_v<T, std::string>)
        return "String";
    else
        return RawTypeName<T>();
}

} // namespace Detail

// A stored value: none, a text (UTF-8), a Boolean, a signed or unsigned integer, a double, a
// Decimal, a UTF-16 character or a date-time. Implicitly constructible from those (narrower
// integers widen, enumerations are stored as their number, float as double, a null `const char*`
// and an empty std::optional as none).
class ConvertibleValue
{
public:
    using Storage = std::variant<std::monostate, std::string, bool, std::int64_t, std::uint64_t, double, Decimal,
                                 char16_t, DateTime>;

    ConvertibleValue() noexcept = default;
    ConvertibleValue(std::nullopt_t) noexcept {}
    ConvertibleValue(std::string text) noexcept : value_(std::move(text)) {}
    ConvertibleValue(std::string_view text) : value_(std::string(text)) {}
    ConvertibleValue(const char* text)
    {
        if (text != nullptr)
            value_ = std::string(text);
    }
    ConvertibleValue(bool value) noexcept : value_(value) {}
    template <Detail::ConvertibleInteger I>
    ConvertibleValue(I value) noexcept
    {
        if constexpr (std::is_signed_v<I>)
            value_ = static_cast<std::int64_t>(value);
        else
            value_ = static_cast<std::uint64_t>(value);
    }
    template <Detail::ConvertibleEnum E>
    ConvertibleValue(E value) noexcept : ConvertibleValue(static_cast<Detail::EnumIntegerOf<E>>(value))
    {
    }
    ConvertibleValue(char16_t value) noexcept : value_(value) {}
    ConvertibleValue(double value) noexcept : value_(value) {}
    ConvertibleValue(float value) noexcept : value_(static_cast<double>(value)) {}
    ConvertibleValue(Decimal value) noexcept : value_(value) {}
    ConvertibleValue(DateTime value) noexcept : value_(value) {}
    template <class T>
    ConvertibleValue(const std::optional<T>& value)
        : ConvertibleValue(value ? ConvertibleValue(*value) : ConvertibleValue())
    {
    }

    bool HasValue() const noexcept { return !std::holds_alternative<std::monostate>(value_); }
    const Storage& Get() const noexcept { return value_; }

private:
    Storage value_;
};

namespace Detail {

// The conversions behind ConvertibleHelper (ConvertibleHelper.cpp). The value forms expect a
// value that is present.
struct Convertible {
    static bool ToBoolean(const ConvertibleValue& value);
    static char16_t ToChar(const ConvertibleValue& value);
    // Within [min, max]; `typeName` names the target in the overflow text.
    static std::int64_t ToSigned(const ConvertibleValue& value, std::int64_t min, std::int64_t max,
                                 std::string_view typeName);
    static std::uint64_t ToUnsigned(const ConvertibleValue& value, std::uint64_t max, std::string_view typeName);
    static float ToSingle(const ConvertibleValue& value);
    static double ToDouble(const ConvertibleValue& value);
    static Decimal ToDecimal(const ConvertibleValue& value);
    static DateTime ToDateTime(const ConvertibleValue& value);
    static std::string ToText(const ConvertibleValue& value);

    // The checked casts: truncated toward zero; NaN, infinities and values outside [min, max]
    // fail with OverflowException.
    static std::int64_t CastToSigned(double value, std::int64_t min, std::int64_t max);
    static std::uint64_t CastToUnsigned(double value, std::uint64_t max);
    static std::int64_t CastToSigned(const Decimal& value, std::int64_t min, std::int64_t max);
    static std::uint64_t CastToUnsigned(const Decimal& value, std::uint64_t max);
    static Decimal FromUnsigned(std::uint64_t value) noexcept;

    [[noreturn]] static void ThrowCastOverflow();
    [[noreturn]] static void ThrowInvalidCast(std::string_view from, std::string_view to);
};

template <class T, class S>
T NumericCast(const S& value)
{
    if constexpr (std::is_same_v<T, Decimal>) {
        if constexpr (std::is_floating_point_v<S>)
            return Decimal::FromDouble(static_cast<double>(value));
        else if constexpr (std::is_same_v<S, char16_t> || std::is_signed_v<S>)
            return Decimal(static_cast<std::int64_t>(value));
        else
            return Convertible::FromUnsigned(static_cast<std::uint64_t>(value));
    } else if constexpr (std::is_floating_point_v<T>) {
        if constexpr (std::is_same_v<S, Decimal>)
            return static_cast<T>(value.ToDouble());
        else
            return static_cast<T>(value);
    } else {
        // An integer or char16_t target; char16_t counts as a 16-bit unsigned number.
        using I = std::conditional_t<std::is_same_v<T, char16_t>, std::uint16_t, T>;
        using Limits = std::numeric_limits<I>;
        if constexpr (std::is_same_v<S, Decimal> || std::is_floating_point_v<S>) {
            using Wide = std::conditional_t<std::is_same_v<S, Decimal>, Decimal, double>;
            if constexpr (std::is_signed_v<I>)
                return static_cast<T>(
                    Convertible::CastToSigned(static_cast<Wide>(value), Limits::min(), Limits::max()));
            else
                return static_cast<T>(Convertible::CastToUnsigned(static_cast<Wide>(value), Limits::max()));
        } else {
            using J = std::conditional_t<std::is_same_v<S, char16_t>, std::uint16_t, S>;
            const J number = static_cast<J>(value);
            if (!std::in_range<I>(number))
                Convertible::ThrowCastOverflow();
            return static_cast<T>(number);
        }
    }
}

} // namespace Detail

class ConvertibleHelper
{
public:
    // The value converted to T (see the top of this file); T's default for no value.
    template <class T>
    static T Convert(const ConvertibleValue& value)
    {
        using Detail::Convertible;
        static_assert(!Detail::IsConvertibleCharType<T> || std::is_same_v<T, char16_t>,
                      "a character is char16_t; a number of 8 bits is std::int8_t or std::uint8_t");
        static_assert(!std::is_same_v<T, long double>, "long double has no conversion; use double");

        if (!value.HasValue())
            return T{};
        if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(Convert<Detail::EnumIntegerOf<T>>(value));
        } else if constexpr (Detail::IsStdOptional<T>) {
            using V = typename T::value_type;
            if constexpr (Detail::ConvertiblePrimitive<V>)
                return T(Convert<V>(value));
            else
                return ReadJson<T>(value);
        } else if constexpr (std::is_same_v<T, bool>) {
            return Convertible::ToBoolean(value);
        } else if constexpr (std::is_same_v<T, char16_t>) {
            return Convertible::ToChar(value);
        } else if constexpr (Detail::ConvertibleInteger<T>) {
            using Limits = std::numeric_limits<T>;
            constexpr std::string_view name = Detail::ConvertibleTypeName<T>();
            if constexpr (std::is_signed_v<T>)
                return static_cast<T>(Convertible::ToSigned(value, Limits::min(), Limits::max(), name));
            else
                return static_cast<T>(Convertible::ToUnsigned(value, Limits::max(), name));
        } else if constexpr (std::is_same_v<T, float>) {
            return Convertible::ToSingle(value);
        } else if constexpr (std::is_same_v<T, double>) {
            return Convertible::ToDouble(value);
        } else if constexpr (std::is_same_v<T, Decimal>) {
            return Convertible::ToDecimal(value);
        } else if constexpr (std::is_same_v<T, DateTime>) {
            return Convertible::ToDateTime(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return Convertible::ToText(value);
        } else {
            return ReadJson<T>(value);
        }
    }

    // The checked value conversion from Source to Target (see the top of this file). Both types
    // are named: Convert<std::int16_t, std::int64_t>(count).
    template <class Target, class Source>
    static Target Convert(const std::type_identity_t<Source>& value)
    {
        using S = std::remove_cv_t<Source>;
        using T = std::remove_cv_t<Target>;
        if constexpr (std::is_same_v<S, T>) {
            return value;
        } else if constexpr (std::is_enum_v<S>) {
            using U = Detail::EnumIntegerOf<S>;
            return Convert<T, U>(static_cast<U>(value));
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<T>(Convert<Detail::EnumIntegerOf<T>, S>(value));
        } else if constexpr (Detail::ConvertibleNumber<S> && Detail::ConvertibleNumber<T>) {
            return Detail::NumericCast<T>(value);
        } else if constexpr (ImplicitlyConvertible<S, T>) {
            return T(value);
        } else {
            Detail::Convertible::ThrowInvalidCast(Detail::ConvertibleTypeName<S>(), Detail::ConvertibleTypeName<T>());
        }
    }

private:
    // The conversions a type declares itself; bool takes part in none.
    template <class S, class T>
    static constexpr bool ImplicitlyConvertible =
        !std::is_same_v<S, bool> && !std::is_same_v<T, bool> && std::is_convertible_v<const S&, T>;

    template <class T>
    static T ReadJson(const ConvertibleValue& value)
    {
        if (const auto* text = std::get_if<std::string>(&value.Get()))
            return Serializable::DJSON<T>(*text);
        return Serializable::DJSON<T>(Detail::Convertible::ToText(value));
    }
};

} // namespace Veyra::Common
