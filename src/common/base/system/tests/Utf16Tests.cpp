// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 <-> UTF-16 conversion: maximal-subpart replacement, lengths and validation.
#include "common/base/system/RandomText.h"
#include "common/base/system/Utf16.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Veyra::Common;

namespace {

// Checks the UTF-8 and UTF-16 conversions against a fixed table and against random bytes. Each row
// gives an input, the UTF-16 it must become and whether the input was well formed, and the first
// test runs conversion, length, validation and repair over the same row so that they must agree. A
// second test covers lone surrogates and code points that have no encoding. Random input has no
// expected text, so the last test compares the functions with one another.
struct Case {
    std::string utf8;
    std::u16string utf16;
    // Cannot be derived from utf16: a real U+FFFD in the input and a replaced byte give the same
    // text.
    bool valid;
};

const std::vector<Case>& Cases()
{
    // A prefix that could still start a well-formed sequence is replaced as one: E2 82 gives one
    // U+FFFD. E0 80 AF gives three, because 80 may not follow E0, which leaves 80 and AF as stray
    // bytes. Some literals are split because a hex escape would take a following "b" or "A" as
    // another digit.
    static const std::vector<Case> cases = {
        {"", u"", true},
        {"abc", u"abc", true},
        {"\xC3\xA9", u"\u00E9", true},
        {"\xE2\x82\xAC", u"\u20AC", true},
        {"\xF0\x9F\x98\x80", u"\U0001F600", true},
        {"\xEF\xBF\xBD", u"\uFFFD", true}, // a real U+FFFD is valid
        {"\xC3", u"\uFFFD", false}, // truncated
        {"\xE2\x82", u"\uFFFD", false}, // one maximal subpart
        {"\xF0\x9F\x98", u"\uFFFD", false},
        {"a\x80"
         "b",
         u"a\uFFFDb", false}, // stray continuation
        {"\xC0\xAF", u"\uFFFD\uFFFD", false}, // overlong
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false}, // overlong, 3 bytes
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false}, // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false}, // above U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD", false},
        {"\xFF", u"\uFFFD", false},
        {"\xE2\x82"
         "A",
         u"\uFFFD"
         "A",
         false}, // subpart ends at a non-continuation
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    };
    return cases;
}

} // namespace

TEST(Utf16, ConvertsAndReplacesIllFormedSubparts)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(testing::PrintToString(c.utf8));
        EXPECT_EQ(Utf16::FromUtf8(c.utf8), c.utf16);
        // The length counts UTF-16 code units: the four bytes of U+1F600 count as 2, its surrogate
        // pair.
        EXPECT_EQ(Utf16::LengthOfUtf8(c.utf8), c.utf16.size());
        EXPECT_EQ(Utf16::IsValidUtf8(c.utf8), c.valid);
        if (c.valid) {
            EXPECT_EQ(Utf16::ToUtf8(c.utf16), c.utf8);
            EXPECT_EQ(Utf16::ReplaceInvalidUtf8(c.utf8), c.utf8);
        } else {
            // Ill-formed input cannot round-trip, so repair must equal the trip through UTF-16: a
            // lone C3 becomes EF BF BD either way.
            EXPECT_EQ(Utf16::ReplaceInvalidUtf8(c.utf8), Utf16::ToUtf8(c.utf16));
        }
    }
}

TEST(Utf16, UnpairedSurrogatesBecomeReplacementCharacters)
{
    // D800 is followed by "b" instead of a low surrogate, and DC00 has no high one before it, so
    // each is replaced separately.
    const std::u16string lone = {u'a', 0xD800, u'b', 0xDC00};
    EXPECT_FALSE(Utf16::IsValidUtf16(lone));
    EXPECT_EQ(Utf16::ToUtf8(lone), "a\xEF\xBF\xBD"
                                   "b\xEF\xBF\xBD");
    EXPECT_FALSE(Utf16::IsValidUtf16(std::u16string(1, char16_t{0xD83D})));
    EXPECT_TRUE(Utf16::IsValidUtf16(u"\U0001F600x"));
    std::string out;
    Utf16::AppendUtf8(out, 0x110000);
    Utf16::AppendUtf8(out, 0xDFFF);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf16, RandomBytesAlwaysGiveWellFormedText)
{
    std::vector<std::uint8_t> bytes(4096);
    for (int round = 0; round < 20; ++round) {
        RandomText::GetBytes(bytes);
        const std::string input(bytes.begin(), bytes.end());
        const std::u16string utf16 = Utf16::FromUtf8(input);
        EXPECT_TRUE(Utf16::IsValidUtf16(utf16));
        EXPECT_EQ(Utf16::LengthOfUtf8(input), utf16.size());
        const std::string repaired = Utf16::ReplaceInvalidUtf8(input);
        EXPECT_TRUE(Utf16::IsValidUtf8(repaired));
        EXPECT_EQ(Utf16::ToUtf8(utf16), repaired);
        // Repair must not change what the text converts to.
        EXPECT_EQ(Utf16::FromUtf8(repaired), utf16);
    }
}
