// SPDX-License-Identifier: GPL-3.0-or-later
// The count texts of the tables: every English text that words a number of things has its form
// for one thing, and the lookup picks the form by the count in each language.
#include "ui-kit/texts/Strings.h"

#include "common/base/texts/TextFamily.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <map>
#include <set>
#include <string>

namespace {

using Veyra::Zentrix::Client::Resources::Strings;

// Texts whose placeholder before a word ending in "s" names something, not a number of things,
// or counts what is never one.
const std::map<std::string, const char*> NotCounts = {
    {"GameAccount_SwitchingTo0SignsTheCurrent", "{0} is an account: \"{0} signs ... out\""},
    {"Hosts_MappingShadowed___", "{1} is a line number: \"line {1} of the hosts file\""},
    {"IdleCard_BadgesErrorStatus_", "{0} is a page: \"{0} status code\""},
    {"L10nAccel_TooManySites_", "{0} is never one: a single site always fits, so more sites than fit are two or more"},
    {"ModelContent_ConfirmTrade2_", "{0} is a person: \"{0} accepts\""},
    {"Title_SetUp_", "{0} is a platform: \"{0} Settings\""},
};

// Whether an English text words a count with a plural noun: a number placeholder followed,
// within three words and before a verb, by a word ending in a single "s" ("{0} cards left",
// "{0} new confirmations"), or any "(s)".
bool WordsAPluralCount(const QString& text)
{
    if (text.contains(QStringLiteral("(s)")))
        return true;
    static const std::set<QString> verbs = [] {
        std::set<QString> words;
        for (const char* word :
             {"is",    "has",  "was",   "does",  "its",  "this",  "as",    "us",   "plus", "runs",
              "stays", "says", "names", "needs", "uses", "takes", "means", "gets", "goes", "contains"})
            words.insert(QString::fromLatin1(word));
        return words;
    }();
    static const QRegularExpression counted(QStringLiteral("\\{\\d+(?::N0)?\\}((?:[ \\t]+[A-Za-z-]+){1,3})"));
    for (auto it = counted.globalMatch(text); it.hasNext();) {
        for (const QString& word : it.next().captured(1).split(u' ', Qt::SkipEmptyParts)) {
            const QString w = word.toLower();
            if (verbs.contains(w))
                break;
            if (w.size() > 2 && w.endsWith(u's') && !w.endsWith(u"ss"))
                return true;
        }
    }
    return false;
}

QString English(std::size_t id)
{
    const auto& family = Strings::ResourceManager();
    const std::vector<std::string> chain{"en"};
    const std::string_view text = family.Lookup(id, chain);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

TEST(CountTexts, TheDetectorTellsCountsFromNames)
{
    struct Case {
        const char* text;
        bool count;
    } cases[] = {
        {"{0} cards left", true},
        {"Updated {0} script(s)", true},
        {"Check complete: {0} new confirmations for {1}", true},
        {"{0:N0} files", true},
        {"{0} card left", false},
        {"{0} has uploaded {1} token to the cloud", false},
        {"{0} is not a regular file", false},
        {"{0} / {1} CPU", false},
        {"Every {0} s", false},
        {"Failed to finish {0} process", false},
        {"{0} now runs as another user", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WordsAPluralCount(QString::fromUtf8(c.text)), c.count) << c.text;
}

TEST(CountTexts, EveryEnglishCountHasItsFormForOne)
{
    const auto& family = Strings::ResourceManager();
    const std::string suffix = Veyra::Common::Texts::CountKey("", 1);
    for (std::size_t id = 0; id < family.keyCount; ++id) {
        const std::string key(family.keys[id]);
        const QString text = English(id);
        EXPECT_FALSE(text.contains(QStringLiteral("(s)"))) << key << ": " << text.toStdString();
        if (family.baseIds[id] != id) {
            // The form for one is a real singular, not its plural again.
            EXPECT_NE(text, English(family.baseIds[id])) << key;
            EXPECT_FALSE(WordsAPluralCount(text)) << key << ": " << text.toStdString();
            continue;
        }
        if (NotCounts.contains(key) || !WordsAPluralCount(text))
            continue;
        const auto one = family.Find(key + suffix);
        EXPECT_TRUE(one && family.baseIds[*one] == id)
            << key << " words a count without its form for one: " << text.toStdString();
    }
    for (const auto& [key, why] : NotCounts)
        EXPECT_TRUE(family.Find(key)) << key << " is listed as no count but is gone (" << why << ")";
}

// English punctuation: a space before "(" and after a comma, as a person writes it.
TEST(CountTexts, EnglishTextsSpaceParenthesesAndCommas)
{
    const auto& family = Strings::ResourceManager();
    static const QRegularExpression tightParenthesis(QStringLiteral("[A-Za-z0-9}](?=\\()"));
    static const QRegularExpression tightComma(QStringLiteral(",(?=[^\\s\\d\"'])"));
    static const QRegularExpression placeholder(QStringLiteral("\\{\\d+,-?\\d+(?::[^}]*)?\\}"));
    for (std::size_t id = 0; id < family.keyCount; ++id) {
        const QString text = English(id).remove(placeholder);
        EXPECT_FALSE(text.contains(tightParenthesis)) << family.keys[id] << ": " << text.toStdString();
        EXPECT_FALSE(text.contains(tightComma)) << family.keys[id] << ": " << text.toStdString();
    }
}

class CountTextsInCulture : public ::testing::Test
{
protected:
    void TearDown() override { Strings::SetCulture(std::nullopt); }
};

TEST_F(CountTextsInCulture, TheCountPicksTheForm)
{
    struct Case {
        const char* culture;
        std::uint64_t count;
        const char* expected;
    } cases[] = {
        {"en", 0, "0 cards left"},
        {"en", 1, "1 card left"},
        {"en", 2, "2 cards left"},
        {"en-GB", 1, "1 card left"},
        {"zh-Hans", 1, "剩余 1 张卡牌"},
        {"zh-Hans", 3, "剩余 3 张卡牌"},
        // Spanish has no text of its own: one card reads in the neutral language, not in English.
        {"es", 1, "剩余 1 张卡牌"},
    };
    for (const Case& c : cases) {
        Strings::SetCulture(QLocale(QString::fromLatin1(c.culture)));
        EXPECT_EQ(Strings::FormatCount(u"IdleCard_0CardsLeft", c.count, c.count), QString::fromUtf8(c.expected))
            << c.culture << " " << c.count;
    }
    Strings::SetCulture(QLocale(QStringLiteral("en")));
    // Numbers grouped as the culture groups them; a key without a form for one keeps its text.
    EXPECT_EQ(Strings::FormatCount(u"GameTools_Shader_FileCount", 1234, 1234), QStringLiteral("1,234 files"));
    EXPECT_EQ(Strings::FormatCount(u"GameTools_Shader_FileCount", 1, 1), QStringLiteral("1 file"));
    EXPECT_EQ(Strings::GetCountString(u"Settings", 1), Strings::GetString(u"Settings"));
    EXPECT_FALSE(Strings::GetCountString(u"NoSuchKey", 1));
}

} // namespace
