// SPDX-License-Identifier: GPL-3.0-or-later
// A signed duration in ticks of 100 ns, with the .NET TimeSpan range, conversions and overflow
// rules (OverflowException "TimeSpan overflowed because the duration is too long.").
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace Veyra::Common {

class TimeSpan
{
public:
    static constexpr std::int64_t TicksPerMicrosecond = 10;
    static constexpr std::int64_t TicksPerMillisecond = 10'000;
    static constexpr std::int64_t TicksPerSecond = 10'000'000;
    static constexpr std::int64_t TicksPerMinute = 600'000'000;
    static constexpr std::int64_t TicksPerHour = 36'000'000'000;
    static constexpr std::int64_t TicksPerDay = 864'000'000'000;

    constexpr TimeSpan() noexcept = default;
    constexpr explicit TimeSpan(std::int64_t ticks) noexcept : ticks_(ticks) {}
    // Components may be of any sign; the total must fit, else ArgumentOutOfRangeException
    // ("TimeSpan overflowed because the duration is too long.").
    TimeSpan(int hours, int minutes, int seconds);
    TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0);

    static constexpr TimeSpan Zero() noexcept { return TimeSpan(); }
    static constexpr TimeSpan MinValue() noexcept { return TimeSpan(INT64_MIN); }
    static constexpr TimeSpan MaxValue() noexcept { return TimeSpan(INT64_MAX); }

    // value × unit, truncated toward zero to whole ticks. NaN fails with ArgumentException
    // ("TimeSpan does not accept floating point Not-a-Number values."), a result outside the
    // tick range with OverflowException.
    static TimeSpan FromDays(double value);
    static TimeSpan FromHours(double value);
    static TimeSpan FromMinutes(double value);
    static TimeSpan FromSeconds(double value);
    static TimeSpan FromMilliseconds(double value);
    static TimeSpan FromMicroseconds(double value);
    static constexpr TimeSpan FromTicks(std::int64_t ticks) noexcept { return TimeSpan(ticks); }

    // Whole units, exact (no floating point on the way): fails with
    // ArgumentOutOfRangeException ("TimeSpan overflowed because the duration is too long.") when
    // value × unit leaves the tick range, as .NET's integer overloads do.
    template <std::integral T>
    requires(!std::same_as<T, bool>) static TimeSpan FromDays(T value) { return FromWholeUnits(value, TicksPerDay); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) static TimeSpan FromHours(T value) { return FromWholeUnits(value, TicksPerHour); }
    template <std::integral T>
    requires(!std::same_as<T, bool>) static TimeSpan FromMinutes(T value)
    {
        return FromWholeUnits(value, TicksPerMinute);
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) static TimeSpan FromSeconds(T value)
    {
        return FromWholeUnits(value, TicksPerSecond);
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) static TimeSpan FromMilliseconds(T value)
    {
        return FromWholeUnits(value, TicksPerMillisecond);
    }
    template <std::integral T>
    requires(!std::same_as<T, bool>) static TimeSpan FromMicroseconds(T value)
    {
        return FromWholeUnits(value, TicksPerMicrosecond);
    }

    constexpr std::int64_t Ticks() const noexcept { return ticks_; }
    constexpr int Days() const noexcept { return static_cast<int>(ticks_ / TicksPerDay); }
    constexpr int Hours() const noexcept { return static_cast<int>(ticks_ / TicksPerHour % 24); }
    constexpr int Minutes() const noexcept { return static_cast<int>(ticks_ / TicksPerMinute % 60); }
    constexpr int Seconds() const noexcept { return static_cast<int>(ticks_ / TicksPerSecond % 60); }
    constexpr int Milliseconds() const noexcept { return static_cast<int>(ticks_ / TicksPerMillisecond % 1000); }
    constexpr double TotalDays() const noexcept { return static_cast<double>(ticks_) / TicksPerDay; }
    constexpr double TotalHours() const noexcept { return static_cast<double>(ticks_) / TicksPerHour; }
    constexpr double TotalMinutes() const noexcept { return static_cast<double>(ticks_) / TicksPerMinute; }
    constexpr double TotalSeconds() const noexcept { return static_cast<double>(ticks_) / TicksPerSecond; }
    constexpr double TotalMilliseconds() const noexcept { return static_cast<double>(ticks_) / TicksPerMillisecond; }

    // Arithmetic fails with OverflowException when the result leaves the tick range
    // (Negate/Duration of MinValue included).
    TimeSpan Add(TimeSpan other) const;
    TimeSpan Subtract(TimeSpan other) const;
    TimeSpan Negate() const;
    TimeSpan Duration() const;

    // The .NET constant ("c") form: [-][d.]hh:mm:ss[.fffffff].
    std::string ToString() const;
    // "c"/"t"/"T", "g" ([-][d:]h:mm:ss[.FFFFFFF]), "G" ([-]d:hh:mm:ss.fffffff) or a custom
    // pattern of d, h, m, s, f, F with every other character quoted or escaped ("hh\\:mm").
    // A bad format fails with FormatException.
    std::string ToString(std::string_view format) const;

    friend constexpr auto operator<=>(TimeSpan, TimeSpan) noexcept = default;
    friend TimeSpan operator+(TimeSpan a, TimeSpan b) { return a.Add(b); }
    friend TimeSpan operator-(TimeSpan a, TimeSpan b) { return a.Subtract(b); }
    TimeSpan operator-() const { return Negate(); }
    TimeSpan& operator+=(TimeSpan other) { return *this = Add(other); }
    TimeSpan& operator-=(TimeSpan other) { return *this = Subtract(other); }

private:
    template <std::integral T>
    static TimeSpan FromWholeUnits(T value, std::int64_t ticksPerUnit)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (value > static_cast<T>(INT64_MAX))
                ThrowTooLong();
        }
        return FromUnitsChecked(static_cast<std::int64_t>(value), ticksPerUnit);
    }
    static TimeSpan FromUnitsChecked(std::int64_t units, std::int64_t ticksPerUnit);
    [[noreturn]] static void ThrowTooLong();

    std::int64_t ticks_ = 0;
};

} // namespace Veyra::Common
