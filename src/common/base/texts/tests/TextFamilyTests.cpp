// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/texts/TextFamily.h"

#include <gtest/gtest.h>

namespace TextsTest {
// Checks lookups in a sample family: the walk along the culture chain, count forms, exact keys and
// the process-wide chain. The expected strings are the sample's own texts, so both must change
// together. Family lookups pass their chain explicitly and so do not depend on what the UICulture
// test sets.
const Veyra::Common::Texts::TextFamily& SampleTable();
}

namespace {

using Veyra::Common::Texts::TextFamily;

// Returns an owning vector because Lookup takes only a span; each row keeps its names alive for
// the call.
std::vector<std::string> Chain(std::initializer_list<const char*> names)
{
    return {names.begin(), names.end()};
}

TEST(TextFamily, WalksTheChainAndFallsBackToTheNeutralText)
{
    const TextFamily& family = TextsTest::SampleTable();
    struct Case {
        std::vector<std::string> chain;
        const char* key;
        const char* expected;
    };
    // The last two rows share a key that equals its neutral text, so only the "en" row shows that
    // a translation was really read.
    const Case cases[] = {
        {Chain({"en-GB", "en"}), "Hello", "Hello"},
        {Chain({"EN"}), "Count_", "{0:N0} items"}, // culture names ignore case
        {Chain({"zh-TW", "zh-Hant", "zh"}), "Hello", "你好（繁）"}, // the parent's table
        {Chain({"zh-TW", "zh-Hant", "zh"}), "Count_", "共 {0:N0} 项"}, // missing there: neutral
        {Chain({"de-DE", "de"}), "Hello", "你好"}, // no table: neutral
        {Chain({}), "在线", "在线"},
        {Chain({"en"}), "在线", "Online"},
    };
    for (const Case& c : cases) {
        const auto text = family.Lookup(c.key, c.chain);
        ASSERT_TRUE(text) << c.key;
        // front() is undefined on an empty vector, hence the test for the neutral rows.
        EXPECT_EQ(*text, c.expected) << c.key << " in " << (c.chain.empty() ? "neutral" : c.chain.front());
    }
}

// The text for one thing comes from the table that words the count, never from another language's.
TEST(TextFamily, CountFormsComeFromTheTableOfTheirKey)
{
    const TextFamily& family = TextsTest::SampleTable();
    struct Case {
        std::vector<std::string> chain;
        std::uint64_t count;
        const char* expected;
    };
    // In the row for zh-Hant, then en, count 1 gives "Cards_One". Its key "Cards" is found in
    // zh-Hant, which has no singular, so that table's "Cards" text is used and en is not reached.
    const Case cases[] = {
        {Chain({"en-US", "en"}), 1, "{0} card left"},
        {Chain({"en"}), 0, "{0} cards left"},
        {Chain({"en"}), 2, "{0} cards left"},
        {Chain({"en"}), 11, "{0} cards left"},
        {Chain({"zh-Hant", "en"}), 1, "剩餘 {0} 張卡"}, // the table of the key has no singular
        {Chain({"zh-Hant"}), 2, "剩餘 {0} 張卡"},
        {Chain({"de"}), 1, "剩余 {0} 张卡"}, // neutral: the key's own text for one as well
        {Chain({}), 1, "剩余 {0} 张卡"},
    };
    for (const Case& c : cases) {
        const std::string key = Veyra::Common::Texts::CountKey("Cards", c.count);
        const auto text = family.Lookup(key, c.chain);
        ASSERT_TRUE(text) << key;
        EXPECT_EQ(*text, c.expected) << c.count << " in " << (c.chain.empty() ? "neutral" : c.chain.front());
    }
    EXPECT_EQ(Veyra::Common::Texts::CountKey("Cards", 1), "Cards_One");
    // Only the number one takes the suffix, not numbers that end in 1.
    EXPECT_EQ(Veyra::Common::Texts::CountKey("Cards", 21), "Cards");
}

TEST(TextFamily, KeysAreExactAndUnknownKeysHaveNoText)
{
    const TextFamily& family = TextsTest::SampleTable();
    const auto en = Chain({"en"});
    // Unlike culture names, keys are case-sensitive, and a trailing space is not trimmed.
    EXPECT_FALSE(family.Lookup("hello", en));
    EXPECT_FALSE(family.Lookup("Hello ", en));
    EXPECT_FALSE(family.Lookup("", en));
    // One past the last id: the lookup by id returns no optional, so an empty view marks an
    // unknown id.
    EXPECT_EQ(family.Lookup(family.keyCount, en), "");
    // Finding every key by its own id fails if sortedIds is out of order or a key occurs twice.
    for (std::size_t id = 0; id < family.keyCount; ++id) {
        EXPECT_EQ(family.Find(family.keys[id]), id);
    }
}

TEST(UICulture, HoldsTheChainSetLast)
{
    Veyra::Common::Texts::UICulture::SetChain({"ja-JP", "ja"});
    EXPECT_EQ(Veyra::Common::Texts::UICulture::Chain(), Chain({"ja-JP", "ja"}));
    // The chain outlives the test, so it is left empty for whatever runs later in the process.
    Veyra::Common::Texts::UICulture::SetChain({});
    EXPECT_TRUE(Veyra::Common::Texts::UICulture::Chain().empty());
}

} // namespace
