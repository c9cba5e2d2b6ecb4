// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/Iso8601.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/TimeSpan.h"

#include <fmt/format.h>

namespace Veyra::Common::Iso8601 {

namespace {

class Reader
{
public:
    Reader(std::string_view text, bool flexible) : text_(text), flexible_(flexible) {}

    bool AtEnd() const noexcept { return at_ >= text_.size(); }
    char Peek() const noexcept { return AtEnd() ? '\0' : text_[at_]; }
    bool Take(char c) noexcept
    {
        if (Peek() != c || AtEnd()) {
            return false;
        }
        ++at_;
        return true;
    }
    bool TakeDesignator(char upper, bool lowerToo) noexcept
    {
        return Take(upper) || (lowerToo && Take(static_cast<char>(upper - 'A' + 'a')));
    }
    // A field of `width` digits, or 1 to `width` digits when widths are flexible.
    bool Number(std::size_t width, int& value) noexcept
    {
        value = 0;
        std::size_t count = 0;
        while (count < width && IsDigit(Peek())) {
            value = value * 10 + (text_[at_] - '0');
            ++at_;
            ++count;
        }
        return flexible_ ? count > 0 : count == width;
    }
    // The digits of a fraction as ticks: the first seven count, later ones are dropped.
    bool Fraction(std::size_t maxDigits, std::int64_t& ticks) noexcept
    {
        ticks = 0;
        std::size_t count = 0;
        while (IsDigit(Peek())) {
            if (count < 7) {
                ticks = ticks * 10 + (text_[at_] - '0');
            }
            ++count;
            ++at_;
        }
        for (std::size_t i = count; i < 7; ++i) {
            ticks *= 10;
        }
        return count > 0 && count <= maxDigits;
    }

private:
    static bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

    std::string_view text_;
    bool flexible_;
    std::size_t at_ = 0;
};

} // namespace

std::optional<Parts> Parse(std::string_view text, const ParseOptions& options)
{
    Reader in(text, options.FlexibleWidths);
    int year = 0;
    int month = 0;
    int day = 0;
    if (!in.Number(4, year) || !in.Take('-') || !in.Number(2, month) || !in.Take('-') || !in.Number(2, day)) {
        return std::nullopt;
    }
    Parts parts;
    int hour = 0;
    int minute = 0;
    int second = 0;
    std::int64_t fraction = 0;
    if (in.TakeDesignator('T', options.LowerCaseDesignators)) {
        parts.HasTime = true;
        if (!in.Number(2, hour) || !in.Take(':') || !in.Number(2, minute)) {
            return std::nullopt;
        }
        bool seconds = false;
        if (in.Take(':')) {
            seconds = true;
            if (!in.Number(2, second)) {
                return std::nullopt;
            }
        }
        if ((seconds || options.FractionAfterMinutes) && in.Take('.') &&
            !in.Fraction(options.MaxFractionDigits, fraction)) {
            return std::nullopt;
        }
    }
    const bool zoneAllowed =
        options.Zone == ZoneRule::AfterDateOrTime || (options.Zone == ZoneRule::AfterTime && parts.HasTime);
    if (zoneAllowed && in.TakeDesignator('Z', options.LowerCaseDesignators)) {
        parts.Zone = Zone::Utc;
    } else if (zoneAllowed && (in.Peek() == '+' || in.Peek() == '-')) {
        const bool negative = in.Peek() == '-';
        in.Take(in.Peek());
        int hours = 0;
        int minutes = 0;
        if (!in.Number(2, hours)) {
            return std::nullopt;
        }
        if (!(options.OffsetMinutesOptional && in.AtEnd()) && (!in.Take(':') || !in.Number(2, minutes))) {
            return std::nullopt;
        }
        const int offset = (negative ? -1 : 1) * (hours * 60 + minutes);
        if (minutes > 59 || offset < -DateTimeOffset::MaxOffsetMinutes || offset > DateTimeOffset::MaxOffsetMinutes) {
            return std::nullopt;
        }
        parts.Zone = Zone::Offset;
        parts.OffsetMinutes = offset;
    }
    if (!in.AtEnd()) {
        return std::nullopt;
    }
    try {
        parts.ClockTicks = DateTime(year, month, day, hour, minute, second).Ticks() + fraction;
    } catch (const Exception&) {
        return std::nullopt;
    }
    return parts;
}

std::string FormatClock(const DateTime& clock)
{
    int year = 0;
    int month = 0;
    int day = 0;
    clock.GetDate(year, month, day);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, clock.Hour(),
                                   clock.Minute(), clock.Second());
    const std::int64_t fraction = clock.Ticks() % TimeSpan::TicksPerSecond;
    if (fraction != 0) {
        std::string digits = fmt::format("{:07}", fraction);
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += '.';
        text += digits;
    }
    return text;
}

std::string FormatOffset(int minutes)
{
    const int magnitude = minutes < 0 ? -minutes : minutes;
    return fmt::format("{}{:02}:{:02}", minutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
}

std::string Format(const DateTimeOffset& value)
{
    return FormatClock(DateTime(value.Ticks())) + FormatOffset(value.OffsetMinutes());
}

} // namespace Veyra::Common::Iso8601
