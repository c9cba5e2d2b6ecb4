// SPDX-License-Identifier: GPL-3.0-or-later
// .NET composite formatting ("{index[,alignment][:format]}") over fmt, failure-tolerant:
// StringExtensions::Format never throws, and on a bad template it returns the template followed
// by the text of each argument, joined by single spaces. TryFormat reports the failure instead.
#pragma once

#include "common/base/system/DateTime.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Guid.h"
#include "common/base/system/NumberFormatInfo.h"
#include "common/base/system/TimeSpan.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Veyra::Common {

// One argument of a composite format: null, a signed or unsigned integer (with the width of its
// type), double, float, bool, text (UTF-8, owned), DateTime, DateTimeOffset, TimeSpan or Guid.
// Implicitly constructible from those, so call sites read like .NET's params object[].
class FormatArg
{
public:
    struct Signed {
        std::int64_t value;
        std::uint8_t bits;
    };
    struct Unsigned {
        std::uint64_t value;
        std::uint8_t bits;
    };
    using Value = std::variant<std::monostate, Signed, Unsigned, double, float, bool, std::string, DateTime,
                               DateTimeOffset, TimeSpan, Guid>;

    FormatArg() noexcept = default;
    FormatArg(std::nullptr_t) noexcept {}

    template <std::signed_integral T>
    requires(!std::same_as<T, char>) FormatArg(T value)
    noexcept : value_(Signed{static_cast<std::int64_t>(value), static_cast<std::uint8_t>(sizeof(T) * 8)}) {}
    template <std::unsigned_integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
             !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>) FormatArg(T value)
    noexcept : value_(Unsigned{static_cast<std::uint64_t>(value), static_cast<std::uint8_t>(sizeof(T) * 8)}) {}
    FormatArg(bool value) noexcept : value_(value) {}
    FormatArg(double value) noexcept : value_(value) {}
    FormatArg(float value) noexcept : value_(value) {}
    FormatArg(char value) : value_(std::string(1, value)) {}
    // A null pointer is a null argument (empty text).
    FormatArg(const char* text) : value_(text ? Value(std::string(text)) : Value()) {}
    FormatArg(char* text) : FormatArg(static_cast<const char*>(text)) {}
    FormatArg(std::string_view text) : value_(std::string(text)) {}
    FormatArg(const std::string& text) : value_(text) {}
    FormatArg(std::string&& text) noexcept : value_(std::move(text)) {}
    FormatArg(const DateTime& value) noexcept : value_(value) {}
    FormatArg(const DateTimeOffset& value) noexcept : value_(value) {}
    FormatArg(const TimeSpan& value) noexcept : value_(value) {}
    FormatArg(const Guid& value) noexcept : value_(value) {}
    // An empty optional is a null argument.
    template <typename T>
    requires std::is_constructible_v<FormatArg, const T&> FormatArg(const std::optional<T>& value)
        : FormatArg(value ? FormatArg(*value) : FormatArg())
    {
    }
    // Other pointers would silently become bool; format them explicitly instead.
    template <typename T>
    FormatArg(T*) = delete;

    const Value& Get() const noexcept { return value_; }
    bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(value_); }

    // The argument's text in the given format, as .NET's IFormattable.ToString(format, provider):
    // an empty format is the default text ("" for null, "True"/"False", shortest round-trip
    // digits for floating point, DateTime "G", TimeSpan "c", Guid "D"). Text and bool ignore the
    // format. Fails with FormatException when the format does not suit the type.
    std::string ToString(std::string_view format = {}) const;
    std::string ToString(std::string_view format, const NumberFormatInfo& provider) const;
    void AppendTo(std::string& out, std::string_view format, const NumberFormatInfo& provider) const;

private:
    Value value_;
};

template <typename T>
concept FormatArgument = std::is_constructible_v<FormatArg, T>;

class StringExtensions
{
public:
    // Composite formatting with the current culture (NumberFormatInfo::Current()) or the given
    // one. Never throws: a bad template (unbalanced braces, bad index or alignment, an index
    // beyond the arguments, a format that does not suit its argument) gives the template
    // followed by each argument's default text, joined by single spaces.
    static std::string Format(std::string_view format, std::span<const FormatArg> args);
    static std::string Format(const NumberFormatInfo& provider, std::string_view format,
                              std::span<const FormatArg> args);
    static std::string Format(std::string_view format, std::initializer_list<FormatArg> args)
    {
        return Format(format, std::span<const FormatArg>(args.begin(), args.size()));
    }
    template <FormatArgument... Args>
    static std::string Format(std::string_view format, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) {
            return Format(format, std::span<const FormatArg>());
        } else {
            const FormatArg list[] = {FormatArg(std::forward<Args>(args))...};
            return Format(format, std::span<const FormatArg>(list));
        }
    }
    template <FormatArgument... Args>
    static std::string Format(const NumberFormatInfo& provider, std::string_view format, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) {
            return Format(provider, format, std::span<const FormatArg>());
        } else {
            const FormatArg list[] = {FormatArg(std::forward<Args>(args))...};
            return Format(provider, format, std::span<const FormatArg>(list));
        }
    }

    // The same formatting, but a bad template gives nullopt (the caller picks its own fallback).
    // Only an allocation failure can escape.
    static std::optional<std::string> TryFormat(std::string_view format, std::span<const FormatArg> args);
    static std::optional<std::string> TryFormat(const NumberFormatInfo& provider, std::string_view format,
                                                std::span<const FormatArg> args);
    template <FormatArgument... Args>
    static std::optional<std::string> TryFormat(std::string_view format, Args&&... args)
    {
        if constexpr (sizeof...(Args) == 0) {
            return TryFormat(format, std::span<const FormatArg>());
        } else {
            const FormatArg list[] = {FormatArg(std::forward<Args>(args))...};
            return TryFormat(format, std::span<const FormatArg>(list));
        }
    }

    // The fallback text: the template, then a space and the default text of each argument.
    static std::string JoinWithArguments(std::string_view format, std::span<const FormatArg> args,
                                         const NumberFormatInfo& provider);
};

} // namespace Veyra::Common
