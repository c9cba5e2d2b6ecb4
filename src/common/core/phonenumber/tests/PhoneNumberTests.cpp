// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/phonenumber/PhoneNumberHelper.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace Veyra::Common;

TEST(PhoneNumberHelper, MasksTheMiddleFour)
{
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
