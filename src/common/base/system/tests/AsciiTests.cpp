// SPDX-License-Identifier: GPL-3.0-or-later
// ASCII case rules: only A-Z/a-z fold; every other byte stands for itself.
#include "common/base/system/Ascii.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>

#include <gtest/gtest.h>

using namespace Veyra::Common;

TEST(Ascii, FoldsOnlyTheTwentySixLetters)
{
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(Ascii::ToLower(ch), upper ? static_cast<char>(c + 32) : ch) << c;
        EXPECT_EQ(Ascii::ToUpper(ch), lower ? static_cast<char>(c - 32) : ch) << c;
    }
    EXPECT_EQ(Ascii::ToLower("Cookie.Example.COM/Ä\xC3\x84@[`{"), "cookie.example.com/Ä\xC3\x84@[`{");
    EXPECT_EQ(Ascii::ToUpper("max-age=1; ä"), "MAX-AGE=1; ä");
}

TEST(Ascii, ComparesEqualsAndHashesWithoutRegardToCase)
{
    struct Case {
        std::string_view a;
        std::string_view b;
        int order; // sign of CompareIgnoreCase
    };
    // clang-format off
    const Case cases[] = {
        { "", "", 0 },
        { "NaN", "nan", 0 },
        { "Infinity", "INFINITY", 0 },
        { "abc", "ABD", -1 },
        { "ab", "ABC", -1 },
        { "b", "A", 1 },
        { "@", "`", -1 },              // differ in bit 5 but are not letters
        { "[", "{", -1 },
        { "\xC3\xA4", "\xC3\x84", 1 }, // ä and Ä: UTF-8 bytes do not fold
        { "\xFF", "a", 1 },            // bytes compare unsigned
    };
    // clang-format on
    for (const Case& c : cases) {
        const int order = Ascii::CompareIgnoreCase(c.a, c.b);
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.a << " / " << c.b;
        EXPECT_EQ(Ascii::CompareIgnoreCase(c.b, c.a), -order) << c.a << " / " << c.b;
        EXPECT_EQ(Ascii::EqualsIgnoreCase(c.a, c.b), c.order == 0) << c.a << " / " << c.b;
        if (c.order == 0) {
            EXPECT_EQ(Ascii::HashIgnoreCase(c.a), Ascii::HashIgnoreCase(c.b)) << c.a;
        }
    }
    EXPECT_NE(Ascii::HashIgnoreCase("@"), Ascii::HashIgnoreCase("`"));
    EXPECT_TRUE(Ascii::StartsWithIgnoreCase("Microsoft.Hosting", "MICROSOFT"));
    EXPECT_FALSE(Ascii::StartsWithIgnoreCase("Micro", "MICROSOFT"));
    static_assert(Ascii::EqualsIgnoreCase("True", "tRUE"));

    std::unordered_map<std::string, int, Ascii::IgnoreCaseHash, Ascii::IgnoreCaseEqual> byName;
    byName["Set-Cookie"] = 1;
    byName["set-cookie"] = 2;
    EXPECT_EQ(byName.size(), 1u);
    EXPECT_EQ(byName.find(std::string_view("SET-COOKIE"))->second, 2);
    std::map<std::string, int, Ascii::IgnoreCaseLess> sorted{{"beta", 2}, {"Alpha", 1}, {"ALPHA", 3}};
    ASSERT_EQ(sorted.size(), 2u);
    EXPECT_EQ(sorted.begin()->first, "Alpha");
    EXPECT_EQ(sorted.count(std::string_view("BETA")), 1u);
}

TEST(Ascii, MatchesWildcardsOverTheWholeText)
{
    struct Case {
        std::string_view pattern;
        std::string_view text;
        bool matches;
    };
    // clang-format off
    const Case cases[] = {
        { "", "", true },
        { "", "a", false },
        { "*", "", true },
        { "*", "anything at all", true },
        { "?", "", false },
        { "?", "x", true },
        { "??", "x", false },
        { "Shop-?.Example", "shop-7.EXAMPLE", true },
        { "*.example.com", "a.b.example.com", true },
        { "*.example.com", "example.com", false },
        { "*a", "*ba", true },         // a star in the text is a byte like any other
        { "a*b*c", "axxbyyc", true },
        { "a*b*c", "axxbyy", false },
        { "*x*y*z*", "xyzzz", true },
        { "\xC3\xA4", "\xC3\x84", false },
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(Ascii::GlobMatchesIgnoreCase(c.pattern, c.text), c.matches) << c.pattern << " / " << c.text;
        // Bounded by one step a byte of the text, none of these goes back past its bound.
        EXPECT_EQ(Ascii::GlobMatchesIgnoreCaseWithin(c.pattern, c.text, 2 * (c.pattern.size() + c.text.size())),
                  std::optional<bool>(c.matches))
            << c.pattern << " / " << c.text;
    }
    // A part after the star that nearly matches at every byte of the text: the bounded match gives
    // up once its steps are spent, and within enough of them finds what the unbounded one does.
    const std::string run(2000, 'a');
    const std::string trap = "*" + run + "b";
    EXPECT_EQ(Ascii::GlobMatchesIgnoreCaseWithin(trap, run + run, 100000), std::nullopt);
    EXPECT_EQ(Ascii::GlobMatchesIgnoreCaseWithin(trap, run + run, 10'000'000), std::optional<bool>(false));
    EXPECT_EQ(Ascii::GlobMatchesIgnoreCaseWithin(trap, run + run + "b", 10'000'000), std::optional<bool>(true));
    // Stars that cannot match go back no further than the last one: a long text is no trap.
    const std::string text(200000, 'a');
    EXPECT_FALSE(Ascii::GlobMatchesIgnoreCase("*a*a*a*a*b", text));
}
