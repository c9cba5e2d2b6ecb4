// SPDX-License-Identifier: GPL-3.0-or-later
// Base64Extensions (published vectors, line breaking, strict and tolerant decoding) and RandomText.
#include "common/base/system/Base64Extensions.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/RandomText.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <map>

using namespace Veyra::Common;

namespace {

// Turns literal text into the byte vector that the decoder returns, so the two can be compared
// directly.
std::vector<std::byte> Bytes(std::string_view text)
{
    std::vector<std::byte> out;
    for (const char c : text)
        out.push_back(static_cast<std::byte>(c));
    return out;
}

} // namespace

TEST(Base64Extensions, Rfc4648Vectors)
{
    // Lengths 0 to 6 cover each remainder modulo 3 and so each padding: two signs, one or none.
    const std::pair<std::string_view, std::string_view> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Base64Extensions::Base64Encode(std::span<const std::byte>(Bytes(plain))), encoded);
        EXPECT_EQ(Base64Extensions::Base64DecodeToByteArray(encoded), Bytes(plain)) << encoded;
    }
}

TEST(Base64Extensions, LineBreaksEverySeventySixCharacters)
{
    std::array<std::uint8_t, 100> data{};
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    const std::string single = Base64Extensions::Base64Encode(data);
    // 100 bytes make 33 full groups of three and one partial group, and 34 groups of four
    // characters are 136.
    EXPECT_EQ(single.size(), 136u);
    const std::string broken = Base64Extensions::Base64Encode(data, Base64FormattingOptions::InsertLineBreaks);
    // The 136 characters split into a line of 76 and one of 60 with a two-character break between
    // them. The assertion stops the test here on a mismatch, because the substr calls below rely
    // on this length.
    ASSERT_EQ(broken.size(), 76u + 2 + 60);
    EXPECT_EQ(broken.substr(76, 2), "\r\n");
    EXPECT_EQ(broken.substr(0, 76) + broken.substr(78), single);
    // Exactly one line: no trailing break.
    const std::array<std::uint8_t, 57> oneLine{};
    // 57 bytes are 19 groups, which fill exactly 76 characters, so a break added after every full
    // line would show up as 78.
    EXPECT_EQ(Base64Extensions::Base64Encode(oneLine, Base64FormattingOptions::InsertLineBreaks).size(), 76u);

    const auto decoded = Base64Extensions::Base64DecodeToByteArray(broken, Base64FormattingOptions::InsertLineBreaks);
    // The sizes must match before memcmp reads data.size() bytes from both buffers.
    ASSERT_EQ(decoded.size(), data.size());
    EXPECT_EQ(std::memcmp(decoded.data(), data.data(), data.size()), 0);
    // The strict decoder does not accept the line breaks.
    EXPECT_THROW(Base64Extensions::Base64DecodeToByteArray(broken), FormatException);
}

TEST(Base64Extensions, RejectsMalformedText)
{
    // Covers missing, surplus and misplaced padding, data after the padding, a character outside
    // the alphabet, and white space, which the default option refuses.
    const char* bad[] = {"Zg=", "Zg", "Z===", "====", "Zg==Zg==", "Zm9v!", "Zm 9v", "Zm9=v", "Zg=\n="};
    for (const char* text : bad) {
        EXPECT_THROW(Base64Extensions::Base64DecodeToByteArray(text), FormatException) << text;
    }
    // The tolerant decoder skips white space but is otherwise as strict.
    EXPECT_EQ(
        Base64Extensions::Base64DecodeToByteArray(" Zm 9v\tYg\r\n= = ", Base64FormattingOptions::InsertLineBreaks),
        Bytes("foob"));
    // Skipping white space must not turn into skipping every unknown character.
    EXPECT_THROW(Base64Extensions::Base64DecodeToByteArray("Zm9v!", Base64FormattingOptions::InsertLineBreaks),
                 FormatException);
    // Unused low bits of the last group are not checked.
    EXPECT_EQ(Base64Extensions::Base64DecodeToByteArray("Zh=="), Bytes("f"));
}

TEST(Base64Extensions, UndefinedOptionNamesTheParameter)
{
    const auto bad = static_cast<Base64FormattingOptions>(2);
    // Caught by hand rather than with EXPECT_THROW because the parameter name is checked too; FAIL
    // is reached only if nothing was thrown.
    try {
        Base64Extensions::Base64Encode(std::span<const std::uint8_t>(), bad);
        FAIL();
    } catch (const ArgumentOutOfRangeException& e) {
        EXPECT_EQ(e.ParamName(), "options");
    }
    // The option is checked even when there is no text to decode.
    EXPECT_THROW(Base64Extensions::Base64DecodeToByteArray("", bad), ArgumentOutOfRangeException);
}

TEST(RandomText, RandomCharAtWrapsTheIndex)
{
    EXPECT_EQ(RandomText::RandomCharAt("abc", 0), 'a');
    EXPECT_EQ(RandomText::RandomCharAt("abc", 2), 'c');
    // The index is taken modulo the length: 3 wraps to 0, and 7 leaves remainder 1, which is 'b'.
    // A negative index is refused instead of wrapped.
    EXPECT_EQ(RandomText::RandomCharAt("abc", 3), 'a');
    EXPECT_EQ(RandomText::RandomCharAt("abc", 7), 'b');
    EXPECT_THROW(RandomText::RandomCharAt("", 0), ArgumentException);
    EXPECT_THROW(RandomText::RandomCharAt("abc", -1), ArgumentOutOfRangeException);
}

TEST(RandomText, GeneratesUniformTextOverTheAlphabet)
{
    // An empty alphabet is accepted as long as no character has to be drawn from it; asking for
    // one character throws.
    EXPECT_EQ(RandomText::GenerateRandomString(0, ""), "");
    EXPECT_THROW(RandomText::GenerateRandomString(1, ""), ArgumentException);
    EXPECT_THROW(RandomText::GenerateRandomString(-1, "ab"), ArgumentOutOfRangeException);
    // With a single letter to choose from, the random result is fully determined and can be
    // compared exactly.
    EXPECT_EQ(RandomText::GenerateRandomString(5, "x"), "xxxxx");

    const std::string text = RandomText::GenerateRandomString(62'000, RandomText::Alphanumeric);
    ASSERT_EQ(text.size(), 62'000u);
    std::map<char, int> counts;
    for (const char c : text)
        ++counts[c];
    // Every character of the alphabet must turn up, which also shows that neither end of it is cut
    // off.
    EXPECT_EQ(counts.size(), 62u);
    for (const auto& [c, count] : counts) {
        EXPECT_NE(RandomText::Alphanumeric.find(c), std::string_view::npos);
        // Expected 1000 each, standard deviation about 31.
        EXPECT_GT(count, 820) << c;
        // Both bounds lie 180 from the mean, more than five standard deviations, so a uniform
        // generator will hardly ever fail this by chance.
        EXPECT_LT(count, 1180) << c;
    }
    // Two calls in a row must differ; equal results would mean the generator starts again from the
    // same state.
    EXPECT_NE(RandomText::GenerateRandomString(32, RandomText::LowerCaseLetters),
              RandomText::GenerateRandomString(32, RandomText::LowerCaseLetters));
}

TEST(RandomText, IntegerDrawsStayInRange)
{
    for (int i = 0; i < 1000; ++i) {
        const int v = RandomText::Next(3, 6);
        EXPECT_GE(v, 3);
        EXPECT_LT(v, 6);
        // The width of this range, 4,294,967,295, does not fit in an int, so computing it with int
        // subtraction would overflow. Only the upper bound is checked because no int is below
        // INT_MIN.
        const int w = RandomText::Next(INT_MIN, INT_MAX);
        EXPECT_LT(w, INT_MAX);
    }
    // A zero maximum and an empty range return the lower bound instead of throwing, while reversed
    // bounds or a negative maximum throw. NextBelow is stricter and refuses zero.
    EXPECT_EQ(RandomText::Next(0), 0);
    EXPECT_EQ(RandomText::Next(7, 7), 7);
    EXPECT_THROW(RandomText::Next(-1), ArgumentOutOfRangeException);
    EXPECT_THROW(RandomText::Next(2, 1), ArgumentOutOfRangeException);
    EXPECT_THROW(RandomText::NextBelow(0), ArgumentOutOfRangeException);
}
