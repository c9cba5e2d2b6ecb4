// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/LifetimeGuard.h"
#include "common/core/common/PropertyValue.h"

#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

using namespace Veyra::Common;

namespace {

TEST(SetProperty, ChangesOnlyADifferentValueAndSaysSo)
{
    QString title = QStringLiteral("a");
    EXPECT_FALSE(SetProperty(title, QStringLiteral("a")));
    EXPECT_TRUE(SetProperty(title, QStringLiteral("b")));
    EXPECT_EQ(title, QStringLiteral("b"));

    std::optional<int> count;
    EXPECT_FALSE(SetProperty(count, std::nullopt));
    EXPECT_TRUE(SetProperty(count, 0));
    EXPECT_EQ(count, 0);

    // An equal value is neither copied nor moved: the caller's value stays whole.
    auto owned = std::make_shared<int>(1);
    std::shared_ptr<int> field = owned;
    EXPECT_FALSE(SetProperty(field, std::move(owned)));
    EXPECT_NE(owned, nullptr);
}

TEST(LifetimeGuard, WatchesEndWithTheGuardOrAtEnd)
{
    LifetimeWatch outlived;
    {
        LifetimeGuard guard;
        outlived = guard.Watch();
        const LifetimeWatch copy = outlived;
        EXPECT_TRUE(outlived);
        EXPECT_TRUE(copy);
    }
    EXPECT_FALSE(outlived);
    EXPECT_FALSE(LifetimeWatch());

    LifetimeGuard ended;
    const LifetimeWatch before = ended.Watch();
    ended.End();
    EXPECT_FALSE(before);
    EXPECT_FALSE(ended.Watch());
}

} // namespace
