// SPDX-License-Identifier: GPL-3.0-or-later
// Guid byte order and text forms.
#include "common/base/system/Exceptions.h"
#include "common/base/system/Guid.h"

#include <gtest/gtest.h>

#include <set>

using namespace Veyra::Common;

namespace {

// All sixteen bytes differ, so a swapped or misplaced one shows in a comparison.
const Guid Sample = Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");

} // namespace

TEST(Guid, BytesAreInDotNetOrder)
{
    // The first three groups are numbers stored low byte first: 00112233 becomes 33 22 11 00 and
    // 4455 becomes 55 44. The last eight bytes keep the order of the text.
    const Guid::Bytes16 expected = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                    0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    EXPECT_EQ(Sample.Bytes(), expected);
    EXPECT_EQ(Guid(expected), Sample);
    EXPECT_EQ(Guid(0x00112233, 0x4455, 0x6677, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff), Sample);
    EXPECT_EQ(Guid(std::span<const std::uint8_t>(expected)), Sample);
    const std::uint8_t fifteen[15] = {};
    EXPECT_THROW(Guid(std::span<const std::uint8_t>(fifteen)), ArgumentException);
}

TEST(Guid, TextForms)
{
    EXPECT_EQ(Sample.ToString(), "00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(Sample.ToString('N'), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(Sample.ToString('b'), "{00112233-4455-6677-8899-aabbccddeeff}");
    EXPECT_EQ(Sample.ToString('P'), "(00112233-4455-6677-8899-aabbccddeeff)");
    EXPECT_EQ(Sample.ToString('X'), "{0x00112233,0x4455,0x6677,{0x88,0x99,0xaa,0xbb,0xcc,0xdd,0xee,0xff}}");
    EXPECT_THROW(Sample.ToString('Z'), FormatException);
    EXPECT_EQ(Guid::Empty().ToString('N'), std::string(32, '0'));
}

TEST(Guid, ParsesEveryFormAndRejectsMalformedText)
{
    for (const char format : {'N', 'D', 'B', 'P'}) {
        const std::string text = Sample.ToString(format);
        Guid parsed;
        EXPECT_TRUE(Guid::TryParse(text, parsed)) << text;
        EXPECT_EQ(parsed, Sample);
        EXPECT_TRUE(Guid::TryParseExact(text, format, parsed));
        // The wrong format is N for the other three and D for N itself. parsed still holds Sample
        // from the line above, so the clearing is visible.
        EXPECT_FALSE(Guid::TryParseExact(text, format == 'N' ? 'D' : 'N', parsed));
        EXPECT_EQ(parsed, Guid::Empty()); // cleared on failure
    }
    // Surrounding white space and capital digits are accepted.
    EXPECT_EQ(Guid::Parse("  00112233-4455-6677-8899-AABBCCDDEEFF\n"), Sample);

    // The sign and 0x rows keep the group at eight characters, so a length check alone would
    // accept them, and a number parser might too. The last row has 31 digits and a space, 32
    // characters in all.
    const char* bad[] = {
        "",
        "00112233-4455-6677-8899-aabbccddeef", // one digit short
        "00112233-4455-6677-8899-aabbccddeefg", // not hex
        "001122334-455-6677-8899-aabbccddeeff", // hyphen misplaced
        "{00112233-4455-6677-8899-aabbccddeeff)", // mixed brackets
        "(00112233-4455-6677-8899-aabbccddeeff}",
        "+0112233-4455-6677-8899-aabbccddeeff",
        "0x112233-4455-6677-8899-aabbccddeeff",
        "00112233445566778899aabbccddeef ",
    };
    for (const char* text : bad) {
        Guid parsed = Sample;
        EXPECT_FALSE(Guid::TryParse(text, parsed)) << text;
        EXPECT_EQ(parsed, Guid::Empty());
        EXPECT_THROW(Guid::Parse(text), FormatException) << text;
    }
}

TEST(Guid, NewGuidIsRandomVersionFour)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const Guid guid = Guid::NewGuid();
        const std::string text = guid.ToString();
        // Index 14 is the first digit of the third group (8 + 1 + 4 + 1), the version. Index 19
        // opens the fourth group, where the variant bits 10 leave 8, 9, a or b.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Guid, OrdersLikeDotNet)
{
    // The first group compares as a number, not by its little-endian first byte.
    const Guid low = Guid::Parse("000000ff-0000-0000-0000-000000000000");
    const Guid high = Guid::Parse("01000000-0000-0000-0000-000000000000");
    EXPECT_LT(low, high);
    // The stored first bytes are ff and 00, so comparing raw bytes would order the two the other
    // way round.
    EXPECT_GT(low.Bytes()[0], high.Bytes()[0]);
    EXPECT_LT(Guid::Parse("00000000-0000-0000-0000-000000000001"), Guid::Parse("00000000-0000-0000-0001-000000000000"));
    EXPECT_NE(std::hash<Guid>()(low), std::hash<Guid>()(high));
}
