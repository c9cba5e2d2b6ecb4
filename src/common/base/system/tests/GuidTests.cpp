// SPDX-License-Identifier: GPL-3.0-or-later
// Guid byte order and text forms; ShortGuid's strict 22-character form.
#include "common/base/system/Exceptions.h"
#include "common/base/system/Guid.h"
#include "common/base/system/ShortGuid.h"

#include <gtest/gtest.h>

#include <set>

using namespace Veyra::Common;

namespace {

const Guid Sample = Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");

} // namespace

TEST(Guid, BytesAreInDotNetOrder)
{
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
        EXPECT_FALSE(Guid::TryParseExact(text, format == 'N' ? 'D' : 'N', parsed));
        EXPECT_EQ(parsed, Guid::Empty()); // cleared on failure
    }
    EXPECT_EQ(Guid::Parse("  00112233-4455-6677-8899-AABBCCDDEEFF\n"), Sample);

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
    EXPECT_GT(low.Bytes()[0], high.Bytes()[0]);
    EXPECT_LT(Guid::Parse("00000000-0000-0000-0000-000000000001"), Guid::Parse("00000000-0000-0000-0001-000000000000"));
    EXPECT_NE(std::hash<Guid>()(low), std::hash<Guid>()(high));
}

TEST(ShortGuid, EncodesTheSixteenBytesUrlSafe)
{
    EXPECT_EQ(ShortGuid::Encode(Guid::Empty()), std::string(22, 'A'));
    EXPECT_EQ(ShortGuid::Encode(Sample), "MyIRAFVEd2aImaq7zN3u_w");
    EXPECT_EQ(ShortGuid::DecodeCore(std::string(22, 'A')), Guid::Empty());
    EXPECT_EQ(ShortGuid::DecodeCore("MyIRAFVEd2aImaq7zN3u_w"), Sample);
    for (int i = 0; i < 100; ++i) {
        const Guid guid = Guid::NewGuid();
        Guid decoded;
        ASSERT_TRUE(ShortGuid::TryDecode(ShortGuid::Encode(guid), decoded));
        EXPECT_EQ(decoded, guid);
    }
}

TEST(ShortGuid, StrictDecodingFailures)
{
    try {
        ShortGuid::DecodeCore("abc");
        FAIL();
    } catch (const ArgumentException& e) {
        EXPECT_EQ(e.ParamName(), "value");
        EXPECT_EQ(e.Message(), "A ShortGuid must be exactly 22 characters long. Received a 3 character "
                               "string. (Parameter 'value')");
    }
    EXPECT_THROW(ShortGuid::DecodeCore(""), ArgumentException);

    // The last character carries bits beyond the 128 of a GUID.
    try {
        ShortGuid::DecodeCore("AAAAAAAAAAAAAAAAAAAAAB");
        FAIL();
    } catch (const FormatException& e) {
        EXPECT_EQ(e.Message(), "Invalid strict ShortGuid encoded string. The string "
                               "'AAAAAAAAAAAAAAAAAAAAAB' is valid URL-safe Base64, but failed a "
                               "round-trip test expecting 'AAAAAAAAAAAAAAAAAAAAAA'.");
    }
    // The standard alphabet decodes but fails the round trip; other characters fail in Base64.
    EXPECT_THROW(ShortGuid::DecodeCore("MyIRAFVEd2aImaq7zN3u/w"), FormatException);
    EXPECT_THROW(ShortGuid::DecodeCore("MyIRAFVEd2aImaq7zN3u*w"), FormatException);
    EXPECT_THROW(ShortGuid::DecodeCore("MyIRAFVEd2aImaq7zN3u=w"), FormatException);

    Guid guid = Sample;
    EXPECT_FALSE(ShortGuid::TryDecode("AAAAAAAAAAAAAAAAAAAAAB", guid));
    EXPECT_EQ(guid, Guid::Empty());
    guid = Sample;
    EXPECT_FALSE(ShortGuid::TryParse("AAAAAAAAAAAAAAAAAAAAAB", guid));
    EXPECT_EQ(guid, Guid::Empty());
}

TEST(ShortGuid, ParseAcceptsThePlainFormsOnly)
{
    for (const char format : {'N', 'D', 'B', 'P'}) {
        Guid guid;
        EXPECT_TRUE(ShortGuid::Parse(Sample.ToString(format), guid)) << format;
        EXPECT_EQ(guid, Sample);
        guid = Guid();
        EXPECT_TRUE(ShortGuid::TryParse(Sample.ToString(format), guid)) << format;
        EXPECT_EQ(guid, Sample);
    }
    Guid guid = Sample;
    EXPECT_FALSE(ShortGuid::TryParse("{00112233-4455-6677-8899-aabbccddeeff)", guid));
    EXPECT_EQ(guid, Guid::Empty());
    EXPECT_FALSE(ShortGuid::Parse("MyIRAFVEd2aImaq7zN3u_w", guid)); // not a plain form
    EXPECT_FALSE(ShortGuid::Parse(" 00112233-4455-6677-8899-aabbccddeeff", guid));
    EXPECT_TRUE(ShortGuid::TryParse("MyIRAFVEd2aImaq7zN3u_w", guid));
    EXPECT_EQ(guid, Sample);
    EXPECT_FALSE(ShortGuid::TryParse("", guid));
    EXPECT_FALSE(ShortGuid::TryParse("   \t ", guid));
}
