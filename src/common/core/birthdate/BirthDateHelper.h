// SPDX-License-Identifier: GPL-3.0-or-later
// Birth dates with their time zone turned into a date and an age text.
#pragma once

#include "common/base/system/DateTime.h"
#include "common/base/system/DateTimeOffset.h"

#include <QString>

#include <optional>

namespace Veyra::Common {

class IBirthDate
{
public:
    virtual ~IBirthDate() = default;
    virtual std::optional<DateTime> BirthDate() const = 0;
};

class IBirthDateTimeZone : public IBirthDate
{
public:
    // The UTC offset of the birth date in whole hours.
    virtual int BirthDateTimeZone() const = 0;
};

class BirthDateHelper
{
public:
    BirthDateHelper() = delete;
    static constexpr int MaxAge = 122;

    // Midnight of the birth day at the record's offset, or at the local zone's standard offset.
    // ArgumentOutOfRangeException for an offset beyond 14 hours.
    static std::optional<DateTimeOffset> GetBirthDate(const IBirthDateTimeZone& record, bool useLocalTimeZone);
    // Whole years from the birth day to `today` (days / 365.2425, truncated), within 0..122.
    static int CalcAge(const std::optional<DateTime>& birth, int defaultAge, DateTime today);
    static int CalcAge(const std::optional<DateTime>& birth, int defaultAge);
    static int AgeResultCorrect(int age);
    // "{0} years old" in English, "{0} 岁" otherwise.
    static QString ToString(int age);
};

} // namespace Veyra::Common
