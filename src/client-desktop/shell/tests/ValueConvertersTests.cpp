// SPDX-License-Identifier: GPL-3.0-or-later
// The shared value conversions, case by case.
#include "shell/ValueConverters.h"

#include "resources/Strings.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

using C = ValueConverters;

TEST(ValueConvertersTest, EmptinessEqualityChoiceAndSweep)
{
    EXPECT_TRUE(C::isNull(QVariant()));
    EXPECT_TRUE(C::isNull(0));
    EXPECT_TRUE(C::isNull(QString()));
    EXPECT_FALSE(C::isNull(5));
    EXPECT_FALSE(C::isNull(QStringLiteral("x")));
    EXPECT_FALSE(C::isNull(QVariant(), QStringLiteral("INVERT")));
    EXPECT_TRUE(C::stringEquals(12, QStringLiteral("12")));
    EXPECT_TRUE(C::stringEquals(QVariant(), QString()));
    EXPECT_FALSE(C::stringEquals(QStringLiteral("a"), QStringLiteral("A")));

    EXPECT_FALSE(C::visibleString({false, QStringLiteral("on")}).isValid());
    EXPECT_EQ(C::visibleString({true, QStringLiteral("on"), QStringLiteral("off")}).toString(), QStringLiteral("on"));
    EXPECT_EQ(C::visibleString({false, QStringLiteral("on"), QStringLiteral("off")}).toString(), QStringLiteral("off"));
    EXPECT_EQ(C::visibleString({1, QStringLiteral("on")}).toList().size(), 2); // not a flag: the list back

    EXPECT_DOUBLE_EQ(C::rangeToSweep({50.0, 0.0, 100.0}), 180);
    EXPECT_DOUBLE_EQ(C::rangeToSweep({50.0, 50.0, 150.0}), 180); // the value is not reduced by the minimum
    EXPECT_DOUBLE_EQ(C::rangeToSweep({25.0}), 90);
}

TEST(ValueConvertersTest, FormattingOfFlagsSizesMoneyAndFormats)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(C::StringFormat(true, QString(), us), Resources::Strings::GetString(u"On").value_or(QString()));
    EXPECT_EQ(C::StringFormat(0, QStringLiteral("size"), us), QStringLiteral("0 B"));
    EXPECT_EQ(C::StringFormat(1536, QStringLiteral("size"), us), QStringLiteral("1.5 KB"));
    EXPECT_EQ(C::StringFormat(1024, QStringLiteral("SIZE"), us), QStringLiteral("1 KB"));
    EXPECT_EQ(C::StringFormat(12.5, QStringLiteral("money"), us), QStringLiteral("$12.50"));
    // Not a number and no text "size": the value is the format, the parameter its argument.
    EXPECT_EQ(C::StringFormat(QStringLiteral("abc"), QStringLiteral("size"), us), QStringLiteral("abc"));
    EXPECT_EQ(C::StringFormat(QStringLiteral("{0} left"), QStringLiteral("3"), us), QStringLiteral("3 left"));
    // A format that cannot be applied: its text and the argument joined by a space.
    EXPECT_EQ(C::StringFormat(QStringLiteral("a {"), QString(), us), QStringLiteral("a { "));

    EXPECT_EQ(C::enumLocalizationName(QStringLiteral("NoSuchType"), QStringLiteral("Member")),
              QStringLiteral("Member"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
