// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

struct OrderCase {
    const char* left;
    const char* right;
    int expected;
};

TEST(ScriptVersionComparer, OrdersVersionsLikeSemanticVersions)
{
    const OrderCase cases[] = {
        {"1.2", "1.2.0", 0},
        {"1.10", "1.9", 1},
        {"1.02", "1.2", 0},
        {"0001", "1", 0},
        {"00", "0", 0},
        {"v1.2.3", "1.2.3", 0},
        {"V1.2.3", "1.2.3", 0},
        {"1.0.0-beta", "1.0.0", -1},
        {"1.0.0-alpha", "1.0.0-beta", -1},
        {"1.0.0-beta", "1.0.0-beta.1", -1},
        {"1.0.0-2", "1.0.0-beta", -1},
        {"1.0.0-10", "1.0.0-9", 1},
        {"1.2.3-", "1.2.3", -1},
        {"1.0.0+build.5", "1.0.0", 0},
        {"", "1", -1},
        {"", "0", 0},
        {"1.x", "1.99", 1},
        {"Beta", "alpha", -1},
        {"version1", "version1", 0},
        {"version1", "1", 1},
        {"2.0", "10.0", -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Sign(ScriptVersionComparer::Compare(std::string_view(c.left), std::string_view(c.right))), c.expected)
            << c.left << " vs " << c.right;
        EXPECT_EQ(Sign(ScriptVersionComparer::Compare(std::string_view(c.right), std::string_view(c.left))),
                  -c.expected)
            << c.right << " vs " << c.left;
    }
    EXPECT_EQ(ScriptVersionComparer::Compare(std::nullopt, std::nullopt), 0);
    EXPECT_LT(ScriptVersionComparer::Compare(std::nullopt, std::optional<std::string>("1")), 0);
}

TEST(ScriptVersionComparer, KeepsAVNotFollowedByADigit)
{
    const auto parts = ScriptVersionComparer::Parse("version2");
    ASSERT_EQ(parts.Core.size(), 1u);
    EXPECT_EQ(parts.Core[0], "version2");
    EXPECT_EQ(ScriptVersionComparer::TrimVersionPrefix("vx"), "x");
}

TEST(ScriptVersionComparer, FormatsForDisplay)
{
    EXPECT_EQ(ScriptVersionComparer::FormatVersionDisplay(std::string("  v2.1 ")), "v2.1");
    EXPECT_EQ(ScriptVersionComparer::FormatVersionDisplay(std::string("3")), "v3");
    EXPECT_EQ(ScriptVersionComparer::FormatVersionDisplay(std::nullopt), "None");
    EXPECT_EQ(ScriptVersionComparer::FormatVersionDisplay(std::string("  ")), "None");
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
