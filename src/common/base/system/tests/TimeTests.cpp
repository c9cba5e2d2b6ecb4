// SPDX-License-Identifier: GPL-3.0-or-later
// TimeSpan, DateTime and DateTimeOffset: tick layouts, calendar arithmetic,
// local-zone conversions, binary forms and .NET failure rules.
#include "LocalZone.h"

#include "common/base/system/DateTime.h"
#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/TimeSpan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Veyra::Common;
using VeyraTest::ScopedLocalZone;
using VeyraTest::UsEastern;

namespace {

// Runs the callable and returns the message of the E it throws. E is named by the caller and F is
// deduced. An exception of an unrelated type is not caught and fails the calling test.
template <typename E, typename F>
std::string MessageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    // Returned when nothing was thrown, so a comparison with the expected message fails with
    // readable text.
    return "<no failure>";
}

} // namespace

// ---- TimeSpan ----

TEST(TimeSpan, FloatingFactoriesTruncateAndCheckTheRange)
{
    // One millisecond is 10,000 ticks, so the half is kept as 5,000 ticks rather than rounded
    // away.
    EXPECT_EQ(TimeSpan::FromMilliseconds(1.5).Ticks(), 15'000);
    // This is -1.5 ticks; rounding down would give -2.
    EXPECT_EQ(TimeSpan::FromSeconds(-0.00000015).Ticks(), -1); // toward zero
    EXPECT_EQ(TimeSpan::FromDays(1.0).Ticks(), TimeSpan::TicksPerDay);
    // NaN is a bad argument, whereas values that are merely too large, infinity included, are
    // overflows.
    EXPECT_THROW(TimeSpan::FromSeconds(std::nan("")), ArgumentException);
    EXPECT_EQ(MessageOf<OverflowException>([] { TimeSpan::FromDays(1e20); }),
              "TimeSpan overflowed because the duration is too long.");
    EXPECT_THROW(TimeSpan::FromMilliseconds(-std::numeric_limits<double>::infinity()), OverflowException);
}

TEST(TimeSpan, IntegerFactoriesAreExactAndFailAsArgumentOutOfRange)
{
    // The int64 argument selects the integer factory. The resulting tick count is above 2^53,
    // where a double no longer holds every integer, so a detour through floating point could lose
    // ticks.
    EXPECT_EQ(TimeSpan::FromMilliseconds(std::int64_t{253'402'300'799'999}).Ticks(), 2'534'023'007'999'990'000);
    EXPECT_EQ(TimeSpan::FromSeconds(922'337'203'685LL).Ticks(), 9'223'372'036'850'000'000);
    // The last whole millisecond above the minimum of -9,223,372,036,854,775,808 ticks. One more
    // would need -9,223,372,036,854,780,000, which does not fit in 64 bits.
    EXPECT_EQ(TimeSpan::FromMilliseconds(-922'337'203'685'477LL).Ticks(), -9'223'372'036'854'770'000);
    EXPECT_THROW(TimeSpan::FromMilliseconds(-922'337'203'685'478LL), ArgumentOutOfRangeException);
    EXPECT_THROW(TimeSpan::FromSeconds(922'337'203'686LL), ArgumentOutOfRangeException);
    // The largest unsigned value must not be taken for a signed -1, which would pass as a valid
    // span of minus one minute.
    EXPECT_THROW(TimeSpan::FromMinutes(std::numeric_limits<std::uint64_t>::max()), ArgumentOutOfRangeException);
}

TEST(TimeSpan, ComponentsArithmeticAndConstantText)
{
    const TimeSpan span(1, 2, 3, 4, 5);
    EXPECT_EQ(span.Days(), 1);
    EXPECT_EQ(span.Hours(), 2);
    EXPECT_EQ(span.Minutes(), 3);
    EXPECT_EQ(span.Seconds(), 4);
    EXPECT_EQ(span.Milliseconds(), 5);
    // The fraction is printed in ticks, seven digits wide, so 5 ms reads 0050000.
    EXPECT_EQ(span.ToString(), "1.02:03:04.0050000");
    EXPECT_EQ((-span).ToString(), "-1.02:03:04.0050000");
    // Components need not be within their usual range: 90 seconds carry over into 1 minute 30.
    EXPECT_EQ(TimeSpan(0, 0, 90).ToString(), "00:01:30");
    // The magnitude of the minimum does not fit in a signed 64-bit count, so its text cannot be
    // made by simply negating the ticks. Negate and Duration fail below for the same reason.
    EXPECT_EQ(TimeSpan::MinValue().ToString(), "-10675199.02:48:05.4775808");
    EXPECT_DOUBLE_EQ(TimeSpan(0, 0, 90).TotalMinutes(), 1.5);

    // TimeSpan(1) is a single tick, so this and the next line step just past each end.
    EXPECT_THROW(TimeSpan::MaxValue() + TimeSpan(1), OverflowException);
    EXPECT_THROW(TimeSpan::MinValue() - TimeSpan(1), OverflowException);
    EXPECT_THROW(TimeSpan::MinValue().Negate(), OverflowException);
    EXPECT_THROW(TimeSpan::MinValue().Duration(), OverflowException);
    // At most 10,675,199 whole days fit. The constructor reports a bad argument where arithmetic
    // reports an overflow.
    EXPECT_THROW(TimeSpan(106'751'992, 0, 0, 0), ArgumentOutOfRangeException);
}

TEST(TimeSpan, FormatsGeneralAndCustomForms)
{
    // The 6 extra ticks fill the last of the seven fraction digits, which shows whether a format
    // keeps full precision or stops at milliseconds.
    const TimeSpan span(TimeSpan(1, 2, 3, 4, 50).Ticks() + 6);
    EXPECT_EQ(span.ToString("c"), "1.02:03:04.0500006");
    // "g" separates the days with a colon, not a dot, and does not pad the hours. The next line
    // shows it leaving out zero days and a zero fraction.
    EXPECT_EQ(span.ToString("g"), "1:2:03:04.0500006");
    EXPECT_EQ(TimeSpan(0, 5, 0).ToString("g"), "0:05:00");
    EXPECT_EQ(span.ToString("G"), "1:02:03:04.0500006");
    EXPECT_EQ(span.ToString("hh\\:mm\\:ss"), "02:03:04");
    EXPECT_EQ(span.ToString("d'd 'h'h'"), "1d 2h");
    // Custom fraction digits are cut, not rounded: .0500006 becomes 050 with three digits and 05
    // with two.
    EXPECT_EQ(span.ToString("ss\\.fff"), "04.050");
    EXPECT_EQ(span.ToString("ss\\.FF"), "04.05");
    EXPECT_THROW(span.ToString("hh:mm"), FormatException); // unescaped literal
    EXPECT_THROW(span.ToString("hhh"), FormatException);
    EXPECT_THROW(span.ToString("x"), FormatException);
}

// ---- DateTime ----

TEST(DateTime, ComponentsMapToDotNetTicks)
{
    const DateTime value(2009, 6, 15, 13, 45, 30, 123);
    EXPECT_EQ(value.Ticks(), 633'806'703'301'230'000);
    EXPECT_EQ(value.Kind(), DateTimeKind::Unspecified);
    EXPECT_EQ(DateTime(1970, 1, 1, DateTimeKind::Utc).Ticks(), DateTime::UnixEpochTicks);
    // The last millisecond of the calendar still has 9,999 ticks after it, hence the difference
    // from MaxTicks.
    EXPECT_EQ(DateTime(9999, 12, 31, 23, 59, 59, 999).Ticks(), DateTime::MaxTicks - 9'999);
    EXPECT_EQ(DateTime(1601, 1, 1).Ticks(), DateTime::FileTimeEpochTicks);
    EXPECT_EQ(value.DayOfWeek(), DayOfWeek::Monday);
    // January to May of 2009 have 31 + 28 + 31 + 30 + 31 = 151 days; 15 more make 166.
    EXPECT_EQ(value.DayOfYear(), 166);
    // The default value is tick 0, 0001-01-01.
    EXPECT_EQ(DateTime().DayOfWeek(), DayOfWeek::Monday);
    EXPECT_EQ(value.Date(), DateTime(2009, 6, 15));
    EXPECT_EQ(value.TimeOfDay(), TimeSpan(0, 13, 45, 30, 123));
}

TEST(DateTime, EveryDayOfTheCalendarRoundTrips)
{
    // Walk all 3,652,059 days from 0001-01-01 and compare against a simple month counter.
    int year = 1, month = 1, day = 1;
    // The division gives the index of the last day, 3,652,058, so the bound is inclusive; with <
    // that day would not be visited.
    for (std::int64_t days = 0; days <= DateTime::MaxTicks / TimeSpan::TicksPerDay; ++days) {
        const DateTime value(days * TimeSpan::TicksPerDay);
        int y = 0, m = 0, d = 0;
        value.GetDate(y, m, d);
        // A plain comparison with FAIL, which leaves the test, stops at the first wrong day. An
        // EXPECT here would report every day after it as well.
        if (y != year || m != month || d != day) {
            FAIL() << "day " << days << ": got " << y << '-' << m << '-' << d << ", expected " << year << '-' << month
                   << '-' << day;
        }
        // The counter moves on only after the comparison. It takes month lengths from DaysInMonth,
        // so GetDate and DaysInMonth are checked against each other.
        if (++day > DateTime::DaysInMonth(year, month)) {
            day = 1;
            if (++month > 12) {
                month = 1;
                ++year;
            }
        }
    }
    // After 9999-12-31 the counter has rolled over once more, which shows the walk ended exactly
    // on the last day.
    EXPECT_EQ(year, 10000);
}

TEST(DateTime, RejectsUnrepresentableValues)
{
    EXPECT_THROW(DateTime(-1), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime(DateTime::MaxTicks + 1), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime(0, static_cast<DateTimeKind>(3)), ArgumentException);
    EXPECT_THROW(DateTime(2023, 2, 29), ArgumentOutOfRangeException);
    EXPECT_NO_THROW(DateTime(2024, 2, 29));
    // 1900 is divisible by 100 but not by 400, so it is no leap year; 2000 is one.
    EXPECT_THROW(DateTime(1900, 2, 29), ArgumentOutOfRangeException);
    EXPECT_NO_THROW(DateTime(2000, 2, 29));
    EXPECT_THROW(DateTime(0, 1, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime(10000, 1, 1), ArgumentOutOfRangeException);
    // Components out of range are refused, not carried over: hour 24 does not become the next day,
    // nor 1000 ms the next second.
    EXPECT_THROW(DateTime(2024, 1, 1, 24, 0, 0), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime(2024, 1, 1, 0, 0, 0, 1000), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime::MaxValue().AddTicks(1), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime().AddMilliseconds(-1), ArgumentOutOfRangeException);
    // NaN counts as out of range here, unlike in the TimeSpan factories, where it is an
    // ArgumentException.
    EXPECT_THROW(DateTime().AddDays(std::nan("")), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime().AddYears(10'000), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime().AddMonths(120'001), ArgumentOutOfRangeException);
}

TEST(DateTime, ArithmeticKeepsKindAndClampsMonthEnds)
{
    const DateTime jan31(2024, 1, 31, 10, 0, 0, DateTimeKind::Utc);
    // February has no 31st, so the day is lowered to the last one of the month, the 29th in 2024.
    EXPECT_EQ(jan31.AddMonths(1), DateTime(2024, 2, 29, 10, 0, 0));
    // Equality ignores the kind, so the comparison above would pass with a lost kind; it needs a
    // check of its own.
    EXPECT_EQ(jan31.AddMonths(1).Kind(), DateTimeKind::Utc);
    EXPECT_EQ(jan31.AddMonths(-2), DateTime(2023, 11, 30, 10, 0, 0));
    EXPECT_EQ(DateTime(2024, 2, 29).AddYears(1), DateTime(2025, 2, 28));
    EXPECT_EQ(DateTime(2024, 1, 1).AddMilliseconds(1.5).Ticks() - DateTime(2024, 1, 1).Ticks(), 15'000);
    EXPECT_EQ(DateTime(2024, 1, 1).AddSeconds(-0.5), DateTime(2023, 12, 31, 23, 59, 59, 500));
    EXPECT_EQ(DateTime(2024, 3, 1) - DateTime(2024, 2, 1), TimeSpan(29, 0, 0, 0));
    EXPECT_EQ(DateTime(5, DateTimeKind::Utc), DateTime(5, DateTimeKind::Local)); // kind is ignored
    EXPECT_LT(DateTime(2024, 1, 1), DateTime(2024, 1, 2));
}

TEST(DateTime, BinaryFormMatchesDotNetBitLayout)
{
    const std::int64_t ticks = DateTime(2024, 5, 6, 7, 8, 9).Ticks();
    EXPECT_EQ(DateTime(ticks, DateTimeKind::Unspecified).ToBinary(), ticks);
    // The low 62 bits hold the ticks and the top two the kind. Unspecified leaves both clear, so
    // its binary form equals its ticks, and Utc sets bit 62.
    EXPECT_EQ(DateTime(ticks, DateTimeKind::Utc).ToBinary(), ticks | (std::int64_t{1} << 62));
    const DateTime utc = DateTime::FromBinary(ticks | (std::int64_t{1} << 62));
    EXPECT_EQ(utc.Ticks(), ticks);
    EXPECT_EQ(utc.Kind(), DateTimeKind::Utc);
    EXPECT_EQ(DateTime::FromBinary(ticks).Kind(), DateTimeKind::Unspecified);
    // MaxTicks + 1 still fits in the 62-bit field, so the range has to be checked apart from the
    // layout.
    EXPECT_THROW(DateTime::FromBinary(DateTime::MaxTicks + 1), ArgumentException);

    const ScopedLocalZone zone(UsEastern);
    // Local: the UTC instant with the top bit set; read back in the reader's zone.
    const DateTime local(2024, 1, 15, 7, 0, 0, DateTimeKind::Local);
    // Made unsigned so that the shift brings in zeros; a signed value with its top bit set would
    // bring in ones.
    const auto binary = static_cast<std::uint64_t>(local.ToBinary());
    EXPECT_EQ(binary >> 62, 2u);
    // 07:00 at -05:00 is stored as 12:00 UTC.
    EXPECT_EQ(static_cast<std::int64_t>(binary & 0x3FFF'FFFF'FFFF'FFFFULL), DateTime(2024, 1, 15, 12, 0, 0).Ticks());
    const DateTime back = DateTime::FromBinary(local.ToBinary());
    EXPECT_EQ(back, local);
    EXPECT_EQ(back.Kind(), DateTimeKind::Local);

    // A local value whose UTC instant is before year 1 folds into the 62-bit field and back.
    const ScopedLocalZone tokyo("JST-9");
    // 01:00 on the first day, nine hours ahead of UTC, lies 8 hours before tick 0. Those negative
    // ticks, cut to 62 bits, read as 2^62 less 8 hours. That is far above MaxTicks, so the reader
    // can tell them from a real date.
    const DateTime earlyLocal(1, 1, 1, 1, 0, 0, DateTimeKind::Local);
    const auto earlyBinary = static_cast<std::uint64_t>(earlyLocal.ToBinary());
    EXPECT_EQ(earlyBinary & 0x3FFF'FFFF'FFFF'FFFFULL,
              static_cast<std::uint64_t>(0x4000'0000'0000'0000LL - 8 * TimeSpan::TicksPerHour));
    EXPECT_EQ(DateTime::FromBinary(earlyLocal.ToBinary()), earlyLocal);
}

TEST(DateTime, LocalConversionsFollowTheZoneIncludingTransitions)
{
    const ScopedLocalZone zone(UsEastern);
    const DateTime winter(2024, 1, 15, 12, 0, 0, DateTimeKind::Utc);
    EXPECT_EQ(winter.ToLocalTime(), DateTime(2024, 1, 15, 7, 0, 0));
    EXPECT_EQ(winter.ToLocalTime().Kind(), DateTimeKind::Local);
    EXPECT_EQ(DateTime(2024, 7, 15, 12, 0, 0, DateTimeKind::Utc).ToLocalTime(), DateTime(2024, 7, 15, 8, 0, 0));
    // Unspecified reads as local for ToUniversalTime and as UTC for ToLocalTime.
    EXPECT_EQ(DateTime(2024, 1, 15, 7, 0, 0).ToUniversalTime(), winter);
    EXPECT_EQ(DateTime(2024, 1, 15, 12, 0, 0).ToLocalTime(), DateTime(2024, 1, 15, 7, 0, 0));
    EXPECT_EQ(winter.ToUniversalTime().Kind(), DateTimeKind::Utc);

    // 2024-11-03 01:30 local happens twice; each instant converts back to itself.
    const DateTime firstUtc(2024, 11, 3, 5, 30, 0, DateTimeKind::Utc);
    const DateTime secondUtc(2024, 11, 3, 6, 30, 0, DateTimeKind::Utc);
    // Both instants show the same clock time, an hour apart in UTC. For each to convert back to
    // itself, the local value has to carry which of the two it was, beyond its ticks and kind.
    EXPECT_EQ(firstUtc.ToLocalTime(), DateTime(2024, 11, 3, 1, 30, 0));
    EXPECT_EQ(secondUtc.ToLocalTime(), DateTime(2024, 11, 3, 1, 30, 0));
    EXPECT_EQ(firstUtc.ToLocalTime().ToUniversalTime(), firstUtc);
    EXPECT_EQ(secondUtc.ToLocalTime().ToUniversalTime(), secondUtc);
    // Written as a wall-clock value, the repeated hour takes standard time.
    EXPECT_EQ(DateTime(2024, 11, 3, 1, 30, 0, DateTimeKind::Local).ToUniversalTime(), secondUtc);
    // 2024-03-10 02:30 local never happens; it takes the offset before the change.
    EXPECT_EQ(DateTime(2024, 3, 10, 2, 30, 0, DateTimeKind::Local).ToUniversalTime(), DateTime(2024, 3, 10, 7, 30, 0));
    // The offset is looked up for the instant given, so a July value yields daylight time whatever
    // the date today.
    EXPECT_EQ(DateTime::GetLocalUtcOffset(DateTime(2024, 7, 1, 0, 0, 0, DateTimeKind::Utc)), TimeSpan(-4, 0, 0));

    // Near the ends of the range the results clamp instead of failing.
    EXPECT_EQ(DateTime(0, DateTimeKind::Utc).ToLocalTime().Ticks(), 0);
    EXPECT_EQ(DateTime::MaxValue().ToUniversalTime().Ticks(), DateTime::MaxTicks);
}

TEST(DateTime, FileTimes)
{
    EXPECT_EQ(DateTime::FromFileTimeUtc(0), DateTime(1601, 1, 1));
    EXPECT_EQ(DateTime::FromFileTimeUtc(0).Kind(), DateTimeKind::Utc);
    const DateTime value(2024, 2, 3, 4, 5, 6, DateTimeKind::Utc);
    EXPECT_EQ(DateTime::FromFileTimeUtc(value.ToFileTimeUtc()), value);
    // File times count from 1601 and cannot be negative, so the day before their start is refused
    // in both directions.
    EXPECT_THROW(DateTime(1600, 12, 31).ToFileTimeUtc(), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTime::FromFileTimeUtc(-1), ArgumentOutOfRangeException);
    const ScopedLocalZone zone(UsEastern);
    // Midnight at -05:00 is 05:00 UTC. The right-hand side is also Unspecified, yet ToFileTimeUtc
    // takes it as it stands.
    EXPECT_EQ(DateTime(2024, 1, 1, 0, 0, 0).ToFileTime(),
              DateTime(2024, 1, 1, 5, 0, 0).ToFileTimeUtc()); // Unspecified read as local
}

TEST(DateTime, NowIsCloseToTheSystemClock)
{
    const DateTime utc = DateTime::UtcNow();
    EXPECT_EQ(utc.Kind(), DateTimeKind::Utc);
    const auto seconds = static_cast<std::int64_t>(std::time(nullptr));
    // The two clocks are read one after the other, so the seconds may differ; five seconds of
    // slack keeps a slow run from failing.
    EXPECT_NEAR(static_cast<double>((utc.Ticks() - DateTime::UnixEpochTicks) / TimeSpan::TicksPerSecond),
                static_cast<double>(seconds), 5.0);
    EXPECT_EQ(DateTime::Now().Kind(), DateTimeKind::Local);
    EXPECT_EQ(DateTime::Today().TimeOfDay(), TimeSpan::Zero());
}

// ---- DateTimeOffset ----

TEST(DateTimeOffset, ValidatesOffsetsAndInstants)
{
    const DateTimeOffset value(2024, 5, 6, 7, 8, 9, TimeSpan(5, 30, 0));
    EXPECT_EQ(value.OffsetMinutes(), 330);
    EXPECT_EQ(value.Ticks(), DateTime(2024, 5, 6, 7, 8, 9).Ticks());
    // 07:08 less 5:30 is 01:38. Ticks holds the clock time and UtcTicks the instant.
    EXPECT_EQ(value.UtcTicks(), DateTime(2024, 5, 6, 1, 38, 9).Ticks());
    EXPECT_EQ(value.UtcDateTime().Kind(), DateTimeKind::Utc);
    EXPECT_EQ(value.DateTime().Kind(), DateTimeKind::Unspecified);

    // Offsets are whole minutes, at most 14 hours; the next line is one minute over.
    EXPECT_THROW(DateTimeOffset(0, TimeSpan(0, 0, 30)), ArgumentException);
    EXPECT_THROW(DateTimeOffset(0, TimeSpan(14, 1, 0)), ArgumentOutOfRangeException);
    // A positive offset puts the instant before the clock time, so the last clock time is still
    // valid here.
    EXPECT_NO_THROW(DateTimeOffset(DateTime::MaxTicks, TimeSpan(14, 0, 0)));
    EXPECT_THROW(DateTimeOffset(0, TimeSpan(1, 0, 0)), ArgumentOutOfRangeException); // UTC before year 1
    // A Utc value already fixes its offset at zero, so any other contradicts it.
    EXPECT_THROW(DateTimeOffset(DateTime(2024, 1, 1, DateTimeKind::Utc), TimeSpan(1, 0, 0)), ArgumentException);
    // The instant fits, but the clock time one hour later would pass the end of the range.
    // ToOffset meets the same limit below.
    EXPECT_THROW(DateTimeOffset::FromUtcTicks(DateTime::MaxTicks, 60), ArgumentOutOfRangeException);
    EXPECT_THROW(DateTimeOffset::MaxValue().ToOffset(TimeSpan(1, 0, 0)), ArgumentOutOfRangeException);
    EXPECT_EQ(DateTimeOffset::FromUtcTicks(value.UtcTicks(), 330).Ticks(), value.Ticks());
}

TEST(DateTimeOffset, UnixTimeRoundsTowardThePastAndChecksItsRange)
{
    EXPECT_EQ(DateTimeOffset::FromUnixTimeSeconds(0), DateTimeOffset::UnixEpoch());
    // -1.5 s goes down to -2; cutting toward zero would give -1. In milliseconds nothing is lost.
    EXPECT_EQ(DateTimeOffset::FromUnixTimeMilliseconds(-1'500).ToUnixTimeSeconds(), -2);
    EXPECT_EQ(DateTimeOffset::FromUnixTimeMilliseconds(-1'500).ToUnixTimeMilliseconds(), -1'500);
    // The last whole second of year 9999, with 9,999,999 ticks still after it. One second more is
    // refused below.
    EXPECT_EQ(DateTimeOffset::FromUnixTimeSeconds(253'402'300'799).UtcTicks(), DateTime::MaxTicks - 9'999'999);
    EXPECT_EQ(DateTimeOffset::FromUnixTimeSeconds(-62'135'596'800).UtcTicks(), 0);
    EXPECT_EQ(MessageOf<ArgumentOutOfRangeException>([] { DateTimeOffset::FromUnixTimeSeconds(253'402'300'800); }),
              "Valid values are between -62135596800 and 253402300799, inclusive. (Parameter 'seconds')");
    EXPECT_THROW(DateTimeOffset::FromUnixTimeMilliseconds(253'402'300'800'000), ArgumentOutOfRangeException);
    EXPECT_EQ(DateTimeOffset(2024, 1, 1, 8, 0, 0, TimeSpan(8, 0, 0)).ToUnixTimeSeconds(), 1'704'067'200);
}

TEST(DateTimeOffset, ComparesInstantsAndConvertsZones)
{
    const DateTimeOffset a(2024, 1, 1, 8, 0, 0, TimeSpan(8, 0, 0));
    const DateTimeOffset b(2024, 1, 1, 0, 0, 0, TimeSpan());
    EXPECT_EQ(a, b);
    // == compares instants only; EqualsExact also wants equal offsets, which is why it holds once
    // a is moved to offset zero.
    EXPECT_FALSE(a.EqualsExact(b));
    EXPECT_TRUE(a.ToOffset(TimeSpan()).EqualsExact(b));
    EXPECT_EQ(a.AddHours(1) - b, TimeSpan(1, 0, 0));
    // Adding time keeps the offset, 8 * 60 = 480 minutes.
    EXPECT_EQ(a.AddHours(1).OffsetMinutes(), 480);

    const ScopedLocalZone zone(UsEastern);
    const DateTimeOffset local(DateTime(2024, 7, 1, 12, 0, 0, DateTimeKind::Local));
    EXPECT_EQ(local.OffsetMinutes(), -240);
    EXPECT_EQ(DateTimeOffset(DateTime(2024, 1, 1, 12, 0, 0)).OffsetMinutes(), -300); // Unspecified = local
    // July is at -04:00 in this zone, so an explicit offset of zero contradicts the Local kind.
    EXPECT_THROW(DateTimeOffset(DateTime(2024, 7, 1, 12, 0, 0, DateTimeKind::Local), TimeSpan()), ArgumentException);
    // The first 01:30 of the repeated hour is still daylight time, -240 minutes. The offset tells
    // it from the second, which has the same clock time.
    const DateTimeOffset firstOfRepeated =
        DateTimeOffset(DateTime(2024, 11, 3, 5, 30, 0, DateTimeKind::Utc)).ToLocalTime();
    EXPECT_EQ(firstOfRepeated.OffsetMinutes(), -240);
    EXPECT_EQ(firstOfRepeated.Hour(), 1);
}
