// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/birthdate/BirthDateHelper.h"
#include "common/core/common/Strings.h"
#include "common/core/phonenumber/PhoneNumberHelper.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;

namespace {

// Checks phone number masking, age calculation, birth date offsets and the age text. Born is a
// settable record, so one instance can be given a valid and then an invalid zone.
struct Born final : IBirthDateTimeZone {
    std::optional<DateTime> date;
    int zone = 0;
    std::optional<DateTime> BirthDate() const override { return date; }
    int BirthDateTimeZone() const override { return zone; }
};

} // namespace

TEST(AccountFieldsTests, PhoneNumbersAreMaskedInTheMiddle)
{
    // Eleven digits keep the first three and last four, seven keep only the first three, and six
    // stay unmasked. QString compares null and empty as equal, so the last two rows accept either.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("13800138000"), QStringLiteral("138****8000")},
        {QStringLiteral("1234567"), QStringLiteral("123****")},
        {QStringLiteral("123456"), QStringLiteral("123456")},
        {QStringLiteral("   "), QString()},
        {std::nullopt, QString()},
    };
    for (const auto& [number, expected] : cases) {
        EXPECT_EQ(PhoneNumberHelper::ToStringHideMiddleFour(number), expected)
            << number.value_or(QString()).toStdString();
    }
}

TEST(AccountFieldsTests, AgesCountWholeYearsOfAverageLength)
{
    const DateTime born(2000, 3, 1);
    EXPECT_EQ(BirthDateHelper::CalcAge(born, 0, DateTime(2001, 3, 1)), 0); // 365 days are not a year yet
    EXPECT_EQ(BirthDateHelper::CalcAge(born, 0, DateTime(2001, 3, 2)), 1);
    // The future birth day gives -1461 days, about -4 years, raised to 0; the next case gives 226
    // years, cut to 122.
    EXPECT_EQ(BirthDateHelper::CalcAge(DateTime(2030, 1, 1), 0, DateTime(2026, 1, 1)), 0);
    EXPECT_EQ(BirthDateHelper::CalcAge(DateTime(1800, 1, 1), 0, DateTime(2026, 1, 1)), 122);
    EXPECT_EQ(BirthDateHelper::CalcAge(std::nullopt, 7, DateTime(2026, 1, 1)), 7);

    Born record;
    // The late hour shows that the time of day is dropped.
    record.date = DateTime(1990, 5, 17, 23, 0, 0);
    record.zone = 8;
    const std::optional<DateTimeOffset> day = BirthDateHelper::GetBirthDate(record, false);
    ASSERT_TRUE(day);
    EXPECT_EQ(day->DateTime(), DateTime(1990, 5, 17));
    EXPECT_EQ(day->Offset().Ticks(), 8 * TimeSpan::TicksPerHour);
    // Offsets end at 14 hours, so 15 must throw.
    record.zone = 15;
    EXPECT_ANY_THROW(BirthDateHelper::GetBirthDate(record, false));

    Strings::SetCulture(QLocale(QLocale::English));
    EXPECT_EQ(BirthDateHelper::ToString(30), QStringLiteral("30 years old"));
    Strings::SetCulture(QLocale(QLocale::Chinese));
    EXPECT_EQ(BirthDateHelper::ToString(30), QStringLiteral("30 岁"));
    // Without this, the Chinese culture would stay set for later tests in the process.
    Strings::SetCulture(std::nullopt);
}
