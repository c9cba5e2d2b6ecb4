// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugin-api/PluginTexts.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Veyra::Zentrix::Plugins::PluginTexts;

struct LookupGuard {
    ~LookupGuard() { PluginTexts::SetLookup(nullptr); }
};

// The count picks the form: the tables' singular for one where they have one, their text for
// any other count, and the English forms while no lookup (or no text) is there.
TEST(PluginTexts, CountTextsPickTheFormByTheCount)
{
    LookupGuard guard;
    EXPECT_EQ(PluginTexts::GetCount(u"Cards", 1, u"{0} card", u"{0} cards"), QStringLiteral("{0} card"));
    EXPECT_EQ(PluginTexts::GetCount(u"Cards", 0, u"{0} card", u"{0} cards"), QStringLiteral("{0} cards"));

    const std::map<QString, QString> english{{QStringLiteral("Cards"), QStringLiteral("{0} cards left")},
                                             {QStringLiteral("Cards_One"), QStringLiteral("{0} card left")},
                                             {QStringLiteral("Games"), QStringLiteral("{0} 个游戏")}};
    PluginTexts::SetLookup([&english](QStringView key) -> std::optional<QString> {
        const auto it = english.find(key.toString());
        return it == english.end() ? std::nullopt : std::optional<QString>(it->second);
    });
    struct Case {
        const char16_t* key;
        std::uint64_t count;
        const char* expected;
    } cases[] = {
        {u"Cards", 1, "{0} card left"}, {u"Cards", 2, "{0} cards left"}, {u"Cards", 21, "{0} cards left"},
        {u"Games", 1, "{0} 个游戏"}, // a table without a singular words one as any count
        {u"Unknown", 1, "one"},         {u"Unknown", 5, "other"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PluginTexts::GetCount(c.key, c.count, u"one", u"other"), QString::fromUtf8(c.expected))
            << QString::fromUtf16(c.key).toStdString() << " " << c.count;
}

} // namespace
