// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/birthdate/BirthDateHelper.h"

#include "common/core/common/QStringExtensions.h"
#include "common/core/common/Strings.h"

#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace Veyra::Common {

// Turns a birth date record into midnight at a UTC offset, and birth dates into ages and age text.
// Both CalcAge overloads end in the one that takes today's date, and its computed result passes
// through AgeResultCorrect. ToString formats the number as given, without that clamping.
std::optional<DateTimeOffset> BirthDateHelper::GetBirthDate(const IBirthDateTimeZone& record, bool useLocalTimeZone)
{
    const std::optional<DateTime> birth = record.BirthDate();
    if (!birth) {
        return std::nullopt;
    }
    std::int64_t offsetMinutes = 0;
    if (useLocalTimeZone) {
        // Qt gives seconds, and daylight saving is left out: 19800 s becomes 330 minutes.
        offsetMinutes = QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTimeUtc()) / 60;
    } else {
        offsetMinutes = static_cast<std::int64_t>(record.BirthDateTimeZone()) * 60;
    }
    return DateTimeOffset(birth->Year(), birth->Month(), birth->Day(), 0, 0, 0,
                          TimeSpan(offsetMinutes * TimeSpan::TicksPerMinute));
}

int BirthDateHelper::CalcAge(const std::optional<DateTime>& birth, int defaultAge, DateTime today)
{
    // The default is returned as it is, not clamped to 0..MaxAge.
    if (!birth) {
        return defaultAge;
    }
    // Dropping the time of day on both sides makes the difference a whole number of days.
    const DateTime midnight(birth->Year(), birth->Month(), birth->Day());
    const double days =
        static_cast<double>(today.Date().Ticks() - midnight.Ticks()) / static_cast<double>(TimeSpan::TicksPerDay);
    const double years = std::trunc(days / 365.2425);
    int whole = 0;
    // Converting NaN or an out-of-range double to int is undefined behaviour, so those cases are
    // settled before the cast.
    if (std::isnan(years)) {
        whole = 0;
    } else if (years >= static_cast<double>(std::numeric_limits<int>::max())) {
        whole = std::numeric_limits<int>::max();
    } else if (years <= static_cast<double>(std::numeric_limits<int>::min())) {
        whole = std::numeric_limits<int>::min();
    } else {
        whole = static_cast<int>(years);
    }
    return AgeResultCorrect(whole);
}

int BirthDateHelper::CalcAge(const std::optional<DateTime>& birth, int defaultAge)
{
    return CalcAge(birth, defaultAge, DateTime::Today());
}

int BirthDateHelper::AgeResultCorrect(int age)
{
    // A birth day in the future gives negative years, which count as 0.
    if (age < 0) {
        return 0;
    }
    return age > MaxAge ? MaxAge : age;
}

QString BirthDateHelper::ToString(int age)
{
    const bool english = Strings::CurrentUICulture().language() == QLocale::English;
    return QStringExtensions::Format(english ? QStringLiteral("{0} years old") : QStringLiteral("{0} 岁"), age);
}

} // namespace Veyra::Common
