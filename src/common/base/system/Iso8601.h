// SPDX-License-Identifier: GPL-3.0-or-later
// ISO 8601 date-times in the extended form "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm": one parser with
// the few variations the program's text forms differ in, and the one way they are written.
//
// Parse reads the fields and checks the calendar (the day exists, the time is a real clock time);
// what the time means (a clock time, an instant, local time) is the caller's to decide. Pure
// functions; any thread.
#pragma once

#include "common/base/system/DateTime.h"
#include "common/base/system/DateTimeOffset.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Common::Iso8601 {

enum class ZoneRule {
    None, // no zone designator is accepted
    AfterTime, // "Z" or an offset only after a time
    AfterDateOrTime, // also straight after the date ("2024-05-01Z")
};

struct ParseOptions {
    // false: exactly 4 digits for the year and 2 for every other field; true: 1 to 4 for the year
    // and 1 to 2 for the others ("2024-5-1T9:05").
    bool FlexibleWidths = false;
    // "t" and "z" accepted as well as "T" and "Z".
    bool LowerCaseDesignators = false;
    ZoneRule Zone = ZoneRule::AfterTime;
    // "+05" accepted as "+05:00".
    bool OffsetMinutesOptional = false;
    // A fraction straight after the minutes ("10:30.5"), not only after the seconds.
    bool FractionAfterMinutes = false;
    // Fractions with more digits are refused; digits past the seventh are read and dropped.
    std::size_t MaxFractionDigits = SIZE_MAX;

    // The forms in use: JSON record values; the settings files' date-times; text conversions
    // (whose caller trims white space and also reads "MM/dd/yyyy").
    static constexpr ParseOptions Json()
    {
        return ParseOptions{false, true, ZoneRule::AfterDateOrTime, false, false, SIZE_MAX};
    }
    static constexpr ParseOptions Settings()
    {
        return ParseOptions{false, false, ZoneRule::AfterTime, true, false, 16};
    }
    static constexpr ParseOptions Conversion()
    {
        return ParseOptions{true, false, ZoneRule::None, false, true, SIZE_MAX};
    }
};

enum class Zone { None, Utc, Offset };

struct Parts {
    // The clock time as written (DateTime ticks, kind not set), fraction included.
    std::int64_t ClockTicks = 0;
    bool HasTime = false;
    Iso8601::Zone Zone = Iso8601::Zone::None;
    // Minutes east of UTC; 0 for Utc and None. Within ±DateTimeOffset::MaxOffsetMinutes.
    int OffsetMinutes = 0;
};

// The parts of `text`, or nothing when it is not in the form (the whole text must match):
//   yyyy-MM-dd[THH:mm[:ss][.f...]][Z|(+|-)hh[:mm]]
// with the variations of `options`; an offset's minutes are at most 59 and the offset at most
// 14 hours.
std::optional<Parts> Parse(std::string_view text, const ParseOptions& options);

// "yyyy-MM-ddTHH:mm:ss", then "." and the fraction of the second without trailing zeros when it
// is not zero. The kind of the value is not written.
std::string FormatClock(const DateTime& clock);
// "+hh:mm" / "-hh:mm".
std::string FormatOffset(int minutes);
// FormatClock of the clock time, then FormatOffset of the offset.
std::string Format(const DateTimeOffset& value);

} // namespace Veyra::Common::Iso8601
