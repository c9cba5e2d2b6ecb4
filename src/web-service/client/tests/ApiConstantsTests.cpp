// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/ApiConstants.h"

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::WebService;

// Checks how semicolon-separated text is split, how split lists are cached, and how an image id
// becomes a URL. A table drives the splitting test, while the other two call the helpers directly;
// the tests share no state.
TEST(ApiConstants, SplitsAtSemicolonsDroppingEmptyPieces)
{
    struct Case {
        std::optional<QString> text;
        QStringList expected;
    };
    // Text of spaces alone gives no pieces, yet spaces around a real piece are kept, so " a ; b"
    // yields " a " and " b".
    const Case cases[] = {
        {QStringLiteral("a;;b;"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral(" a ; b"), {QStringLiteral(" a "), QStringLiteral(" b")}},
        {QStringLiteral("   "), {}},
        {std::nullopt, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApiConstants::GetSplitValues(c.text), c.expected) << c.text.value_or(QString()).toStdString();
    }
}

TEST(ApiConstants, TheCacheHandsBackTheSameListForTheSameText)
{
    ApiConstants::SplitCache cache;
    const auto first = cache.Get(QStringLiteral("x;y"));
    // Pointers are compared, not contents: splitting the same text again would give an equal list
    // but fail here.
    EXPECT_EQ(cache.Get(QStringLiteral("x;y")).get(), first.get());
    const auto other = cache.Get(QStringLiteral("z"));
    EXPECT_NE(other.get(), first.get());
    EXPECT_EQ(*other, QStringList{QStringLiteral("z")});
    // The first list is read again after a second text went in, so a new entry must leave lists
    // already handed out intact.
    EXPECT_EQ(first->size(), 2);
}

TEST(ImageUrlHelper, BuildsTheImageAddressAndNoneForTheEmptyId)
{
    const QUrl base(QStringLiteral("https://api.example.org/"));
    EXPECT_FALSE(ImageUrlHelper::GetImageApiUrlById(Veyra::Common::Guid(), base).has_value());
    EXPECT_EQ(ImageUrlHelper::GetImageApiUrlById(Veyra::Common::Guid(0xABu, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), base),
              QStringLiteral("https://api.example.org/api/image/000000ab-0000-0000-0000-000000000001"));
}
