// SPDX-License-Identifier: GPL-3.0-or-later
// ISO 8601 parsing in each of its forms, and the one written form.
#include "common/base/system/Iso8601.h"

#include "common/base/system/TimeSpan.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;

namespace {

constexpr std::int64_t Minute = TimeSpan::TicksPerMinute;

// Builds an expected tick count from calendar fields. The fraction is added as raw ticks, ten
// million to the second, so .5 is written as 5000000 and .1234567 as 1234567.
std::int64_t Clock(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, std::int64_t fraction = 0)
{
    return DateTime(y, mo, d, h, mi, s).Ticks() + fraction;
}

// What an accepted text must give. The ticks are those of the clock as written, not shifted to
// UTC: 12:30:15+05:30 expects the ticks of 12:30:15 with 330 beside them.
struct Expected {
    std::int64_t clockTicks;
    Iso8601::Zone zone = Iso8601::Zone::None;
    // Signed minutes, so -08:00 is -480. It is 0 for Z as well as for a text without a zone; only
    // the zone field tells those two apart.
    int offsetMinutes = 0;
};

// One text and its result under three sets of options. The three results have the same type, so
// that a pointer to member can choose between them.
struct Case {
    const char* text;
    std::optional<Expected> json;
    std::optional<Expected> settings;
    std::optional<Expected> conversion;
};

} // namespace

TEST(Iso8601, ParsesEachFormAsItsReadersDo)
{
    using Z = Iso8601::Zone;
    const auto at = [](std::int64_t ticks, Z zone = Z::None, int offset = 0) {
        return std::optional<Expected>(Expected{ticks, zone, offset});
    };
    const std::optional<Expected> no;
    const std::int64_t noon = Clock(2024, 5, 1, 12, 30, 15);
    // Limits are tested from both sides: sixteen fraction digits and a longer fraction for the
    // settings form, +14:00 (840 minutes) and +14:01, 29 February in 2024 and in 2023. A new rule
    // needs a row that is accepted and one that is refused.
    const Case cases[] = {
        // text, then what the JSON, the settings and the conversion form read (nothing: refused)
        {"2024-05-01", at(Clock(2024, 5, 1)), at(Clock(2024, 5, 1)), at(Clock(2024, 5, 1))},
        {"2024-05-01T12:30:15", at(noon), at(noon), at(noon)},
        {"2024-05-01T12:30", at(Clock(2024, 5, 1, 12, 30)), at(Clock(2024, 5, 1, 12, 30)),
         at(Clock(2024, 5, 1, 12, 30))},
        {"2024-05-01T12:30:15.1234567", at(noon + 1234567), at(noon + 1234567), at(noon + 1234567)},
        {"2024-05-01T12:30:15.5", at(noon + 5000000), at(noon + 5000000), at(noon + 5000000)},
        // Digits past the seventh are dropped; the settings form takes at most sixteen.
        {"2024-05-01T12:30:15.1234567899999999", at(noon + 1234567), at(noon + 1234567), at(noon + 1234567)},
        {"2024-05-01T12:30:15.12345678999999999", at(noon + 1234567), no, at(noon + 1234567)},
        {"2024-05-01T12:30:15.", no, no, no},
        {"2024-05-01T12:30:15Z", at(noon, Z::Utc), at(noon, Z::Utc), no},
        {"2024-05-01T12:30:15+05:30", at(noon, Z::Offset, 330), at(noon, Z::Offset, 330), no},
        {"2024-05-01T12:30:15-08:00", at(noon, Z::Offset, -480), at(noon, Z::Offset, -480), no},
        {"2024-05-01T12:30:15.25+01:00", at(noon + 2500000, Z::Offset, 60), at(noon + 2500000, Z::Offset, 60), no},
        {"2024-05-01T12:30:15+05", no, at(noon, Z::Offset, 300), no},
        {"2024-05-01T12:30:15+0530", no, no, no},
        {"2024-05-01T12:30:15+05:60", no, no, no},
        {"2024-05-01T12:30:15+14:00", at(noon, Z::Offset, 840), at(noon, Z::Offset, 840), no},
        {"2024-05-01T12:30:15+14:01", no, no, no},
        {"2024-05-01T12:30:15-14:01", no, no, no},
        // Lower-case designators and a zone straight after the date: JSON only.
        {"2024-05-01t12:30:15z", at(noon, Z::Utc), no, no},
        {"2024-05-01Z", at(Clock(2024, 5, 1), Z::Utc), no, no},
        {"2024-05-01-02:00", at(Clock(2024, 5, 1), Z::Offset, -120), no, no},
        // Short fields and a fraction after the minutes: conversions only.
        {"2024-5-1", no, no, at(Clock(2024, 5, 1))},
        {"24-05-01T9:5:7", no, no, at(Clock(24, 5, 1, 9, 5, 7))},
        {"2024-05-01T12:30.5", no, no, at(Clock(2024, 5, 1, 12, 30) + 5000000)},
        {"2024-05-01T12:30Z", at(Clock(2024, 5, 1, 12, 30), Z::Utc), at(Clock(2024, 5, 1, 12, 30), Z::Utc), no},
        // The calendar and the clock are checked.
        {"2024-02-29", at(Clock(2024, 2, 29)), at(Clock(2024, 2, 29)), at(Clock(2024, 2, 29))},
        {"2023-02-29", no, no, no},
        {"2024-13-01", no, no, no},
        {"2024-05-01T24:00:00", no, no, no},
        {"2024-05-01T12:60", no, no, no},
        {"0000-01-01", no, no, no},
        {"9999-12-31T23:59:59.9999999", at(DateTime::MaxValue().Ticks()), at(DateTime::MaxValue().Ticks()),
         at(DateTime::MaxValue().Ticks())},
        // The whole text must match.
        {"", no, no, no},
        {"2024-05-01T", no, no, no},
        {"2024-05-01 12:30", no, no, no},
        {" 2024-05-01", no, no, no},
        {"2024-05-01T12:30:15Zx", no, no, no},
        {"20240-05-01", no, no, no},
        {"2024-005-01", no, no, no},
    };
    // Ties each set of options to the member of Case that holds its expectation. A set paired with
    // the wrong member would be checked against another form's rules.
    const struct {
        Iso8601::ParseOptions options;
        std::optional<Expected> Case::*expected;
        const char* name;
    } forms[] = {
        {Iso8601::ParseOptions::Json(), &Case::json, "JSON"},
        {Iso8601::ParseOptions::Settings(), &Case::settings, "settings"},
        {Iso8601::ParseOptions::Conversion(), &Case::conversion, "conversion"},
    };
    for (const Case& c : cases) {
        for (const auto& form : forms) {
            const std::optional<Iso8601::Parts> parts = Iso8601::Parse(c.text, form.options);
            const std::optional<Expected>& expected = c.*form.expected;
            // This has to be an ASSERT: if a text that should parse were refused, the reads
            // through parts below would use an empty optional. It also ends the whole test, so the
            // rows after the first mismatch are not checked.
            ASSERT_EQ(parts.has_value(), expected.has_value()) << form.name << ": \"" << c.text << '"';
            if (expected) {
                EXPECT_EQ(parts->ClockTicks, expected->clockTicks) << form.name << ": " << c.text;
                EXPECT_EQ(parts->Zone, expected->zone) << form.name << ": " << c.text;
                EXPECT_EQ(parts->OffsetMinutes, expected->offsetMinutes) << form.name << ": " << c.text;
                // HasTime has no expectation in the table; it is derived from the text, where a T
                // in either case occurs only as the time separator. 2024-05-01Z therefore has a
                // zone but no time, and its ticks are those of midnight.
                EXPECT_EQ(parts->HasTime, std::string_view(c.text).find_first_of("Tt") != std::string_view::npos)
                    << form.name << ": " << c.text;
            }
        }
    }
}

TEST(Iso8601, WritesTheClockTheFractionWithoutTrailingZerosAndTheOffset)
{
    EXPECT_EQ(Iso8601::FormatClock(DateTime(2024, 5, 1, 7, 8, 9)), "2024-05-01T07:08:09");
    // 1200000 ticks are .1200000 of a second, written as .12. With no fraction at all, as in the
    // line before, the point goes too.
    EXPECT_EQ(Iso8601::FormatClock(DateTime(DateTime(2024, 5, 1, 7, 8, 9).Ticks() + 1200000)),
              "2024-05-01T07:08:09.12");
    EXPECT_EQ(Iso8601::FormatClock(DateTime::MaxValue()), "9999-12-31T23:59:59.9999999");
    // The year is padded to four digits, which the JSON and settings forms need in order to read
    // it back.
    EXPECT_EQ(Iso8601::FormatClock(DateTime(1, 1, 1)), "0001-01-01T00:00:00");
    // A zero offset is written in digits and not as Z, so it would read back as an offset of 0
    // minutes.
    EXPECT_EQ(Iso8601::FormatOffset(0), "+00:00");
    EXPECT_EQ(Iso8601::FormatOffset(330), "+05:30");
    EXPECT_EQ(Iso8601::FormatOffset(-840), "-14:00");
    // Five ticks are .0000005, so the zeros before the digit must stay although trailing ones are
    // dropped. The offset of -90 minutes must be split by its magnitude into 1 hour and 30
    // minutes; rounding the hours down would give -02:30.
    const DateTimeOffset value(DateTime(2024, 5, 1, 12, 30, 15).Ticks() + 5, TimeSpan(-90 * Minute));
    EXPECT_EQ(Iso8601::Format(value), "2024-05-01T12:30:15.0000005-01:30");

    // What is written reads back in every form that takes zones.
    for (const auto& options : {Iso8601::ParseOptions::Json(), Iso8601::ParseOptions::Settings()}) {
        // The conversion form is left out because it refuses any text with an offset.
        const std::optional<Iso8601::Parts> parts = Iso8601::Parse(Iso8601::Format(value), options);
        ASSERT_TRUE(parts);
        // Ticks() of the value is its clock at the offset, the same measure as ClockTicks, so the
        // two compare without adding the 90 minutes.
        EXPECT_EQ(parts->ClockTicks, value.Ticks());
        EXPECT_EQ(parts->OffsetMinutes, -90);
    }
}
