// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/pinyin/Pinyin.h"

#include <gtest/gtest.h>

using namespace Veyra::Common;

namespace {

const PinyinImpl& Converter()
{
    static const PinyinImpl converter;
    return converter;
}

} // namespace

TEST(PinyinTests, ConversionGivesOneSyllablePerCharacter)
{
    const QStringList genshin = Converter().GetPinyinArray(QStringLiteral("原神"));
    EXPECT_EQ(genshin, QStringList({QStringLiteral("yuan"), QStringLiteral("shen")}));
    EXPECT_EQ(Converter().GetPinyinArray(QStringLiteral("A原")).size(), 2);
    EXPECT_TRUE(Converter().GetPinyinArray(QString()).isEmpty());
    EXPECT_TRUE(Converter().IsChinese(QChar(0x539F)));
    EXPECT_FALSE(Converter().IsChinese(QLatin1Char('a')));
}

TEST(PinyinTests, SearchMatchesPrefixesOfTheSyllables)
{
    const QString name = QStringLiteral("原神");
    const std::optional<QStringList> pinyin = Converter().GetPinyinArray(name);
    const std::pair<const char*, bool> cases[] = {
        {"YUANSH", true}, {"yuanshen", true},   {"yuanshenxyz", true}, {"yuan", true},      {"shen", false},
        {"ys", false},    {"yuan shen", false}, {"'yuan", false},      {"yuan'shen", true},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(
            Pinyin::SearchCompare(QString::fromUtf8(input), name, pinyin, false, Qt::CaseInsensitive, &Converter()),
            expected)
            << input;
    }
    // Lenient: a non-letter stands for one letter of the syllable.
    EXPECT_TRUE(Pinyin::SearchCompare(QStringLiteral("yuan.hen"), name, pinyin, true));
    EXPECT_FALSE(Pinyin::SearchCompare(QStringLiteral("yuan shen"), name, pinyin, true));
    // A Chinese character in the input must be the name's own at that syllable.
    EXPECT_FALSE(Pinyin::SearchCompare(QStringLiteral("申shen"), name, pinyin));
    // Without pinyin only the text itself decides.
    EXPECT_TRUE(Pinyin::SearchCompare(QStringLiteral("神"), name, std::nullopt));
    EXPECT_FALSE(Pinyin::SearchCompare(QStringLiteral("yuan"), name, std::nullopt));
}
