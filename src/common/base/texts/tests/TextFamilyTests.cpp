// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/texts/CommonStrings.h"
#include "common/base/texts/TextFamily.h"

#include <gtest/gtest.h>

namespace TextsTest {
const Veyra::Common::Texts::TextFamily& SampleTable();
}

namespace {

using Veyra::Common::Texts::TextFamily;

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
        EXPECT_EQ(*text, c.expected) << c.key << " in " << (c.chain.empty() ? "neutral" : c.chain.front());
    }
}

TEST(TextFamily, KeysAreExactAndUnknownKeysHaveNoText)
{
    const TextFamily& family = TextsTest::SampleTable();
    const auto en = Chain({"en"});
    EXPECT_FALSE(family.Lookup("hello", en));
    EXPECT_FALSE(family.Lookup("Hello ", en));
    EXPECT_FALSE(family.Lookup("", en));
    EXPECT_EQ(family.Lookup(family.keyCount, en), "");
    for (std::size_t id = 0; id < family.keyCount; ++id) {
        EXPECT_EQ(family.Find(family.keys[id]), id);
    }
}

TEST(UICulture, HoldsTheChainSetLast)
{
    Veyra::Common::Texts::UICulture::SetChain({"ja-JP", "ja"});
    EXPECT_EQ(Veyra::Common::Texts::UICulture::Chain(), Chain({"ja-JP", "ja"}));
    Veyra::Common::Texts::UICulture::SetChain({});
    EXPECT_TRUE(Veyra::Common::Texts::UICulture::Chain().empty());
}

TEST(CommonStrings, AgeAndValidatorTextsFollowTheUICulture)
{
    using Veyra::Common::Resources::BirthDateStrings;
    using Veyra::Common::Resources::ModelValidatorStrings;
    using Veyra::Common::Texts::UICulture;
    const std::pair<std::vector<std::string>, const char*> ages[] = {
        {Chain({}), "{0} 岁"},
        {Chain({"en-GB", "en"}), "{0} years old"},
        {Chain({"es-ES", "es"}), "{0} años"},
        {Chain({"it"}), "{0} anni"},
        {Chain({"ja-JP", "ja"}), "{0}歳"},
        {Chain({"ko-KR", "ko"}), "{0}세"},
        {Chain({"ru"}), "Возраст: {0}"},
        {Chain({"zh-TW", "zh-Hant", "zh"}), "{0} 歲"},
    };
    for (const auto& [chain, expected] : ages) {
        UICulture::SetChain(chain);
        EXPECT_EQ(BirthDateStrings::Age_(), expected);
    }
    UICulture::SetChain({"en"});
    EXPECT_EQ(ModelValidatorStrings::GetString("昵称最大长度不能超过_"),
              "The maximum length of a nickname cannot exceed {0} word");
    EXPECT_EQ(ModelValidatorStrings::GetString("请选择头像"), "Please select an avatar");
    EXPECT_FALSE(ModelValidatorStrings::GetString("请选择"));
    UICulture::SetChain({});
    EXPECT_EQ(ModelValidatorStrings::GetString("昵称最大长度不能超过_"), "昵称最大长度不能超过{0}个字");
    EXPECT_EQ(ModelValidatorStrings::ResourceManager().keyCount, 8u);
}

} // namespace
