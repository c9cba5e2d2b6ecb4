// SPDX-License-Identifier: GPL-3.0-or-later
#include "window-tools/GameWindowToolsSettings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace Veyra::Zentrix::Settings {
namespace {

using namespace Veyra::Zentrix::Models;

std::string Wrap(const std::string& model)
{
    return "{\"GameWindowToolsSettings\":" + model + "}";
}

TEST(GameWindowToolsSettings, ReadsMissingValuesAsDefaultsAndPrioritiesByNameOrNumber)
{
    const struct {
        std::string Text;
        bool HasRules;
    } empty[] = {{"{}", false}, {Wrap("{}"), false}, {Wrap("{\"Rules\":null}"), false}, {Wrap("{\"Rules\":[]}"), true}};
    for (const auto& c : empty) {
        const auto r = DecodeGameWindowToolsSettings(c.Text);
        ASSERT_TRUE(r.Ok) << c.Text << r.Error;
        EXPECT_EQ(r.Rules.has_value(), c.HasRules) << c.Text;
    }

    const auto r = DecodeGameWindowToolsSettings(Wrap(
        "{\"Rules\":[{\"ProcessName\":\"game\",\"Extra\":1},"
        "{\"ProcessName\":\"a\",\"BackgroundPriority\":2},{\"ProcessName\":\"a\",\"BackgroundPriority\":\"Idle\"}]}"));
    ASSERT_TRUE(r.Ok) << r.Error;
    ASSERT_EQ(r.Rules->size(), 3u);
    const NativeWindowRule onlyName{
        QStringLiteral("game"), false, false, false, 0, std::nullopt, false, NativeWindowBackgroundPriority::Unchanged};
    EXPECT_EQ((*r.Rules)[0], onlyName);
    EXPECT_EQ((*r.Rules)[1], (*r.Rules)[2]) << "2 and \"Idle\" read alike";
}

TEST(GameWindowToolsSettings, WritesEveryPropertyInOrderWithPriorityNames)
{
    const std::vector<NativeWindowRule> rules{{QStringLiteral("game"), true, true, false, 90, QStringLiteral("DP-1"),
                                               true, NativeWindowBackgroundPriority::Idle},
                                              {QStringLiteral("other"), false, false, true, 100, std::nullopt, false,
                                               NativeWindowBackgroundPriority::BelowNormal}};
    const std::string text = EncodeGameWindowToolsSettings(rules);
    const char* order[] = {
        "\"ProcessName\"", "\"AutoApply\"",  "\"Borderless\"",       "\"Topmost\"",
        "\"Opacity\"",     "\"FitMonitor\"", "\"MuteInBackground\"", "\"BackgroundPriority\": \"Idle\""};
    std::size_t at = 0;
    for (const char* key : order) {
        const auto found = text.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in\n" << text;
        at = found;
    }
    EXPECT_NE(text.find("\"FitMonitor\": null"), std::string::npos) << "an absent monitor is written as null";
    EXPECT_NE(text.find("\"BelowNormal\""), std::string::npos);
    const auto back = DecodeGameWindowToolsSettings(text);
    ASSERT_TRUE(back.Ok);
    EXPECT_EQ(back.Rules, std::optional(rules));
    EXPECT_NE(EncodeGameWindowToolsSettings(std::nullopt).find("\"Rules\": null"), std::string::npos);
}

TEST(GameWindowToolsSettings, RefusesWhatIsNotARuleFile)
{
    const std::string cases[] = {
        "",
        "[]",
        Wrap("[]"),
        Wrap("{\"Rules\":{}}"),
        Wrap("{\"Rules\":[1]}"),
        Wrap("{\"Rules\":[{\"BackgroundPriority\":\"Lowest\"}]}"),
        Wrap("{\"Rules\":[{\"AutoApply\":\"yes\"}]}"),
        Wrap("{\"Rules\":[{\"Opacity\":4294967296}]}"),
    };
    for (const auto& text : cases) {
        const auto r = DecodeGameWindowToolsSettings(text);
        EXPECT_FALSE(r.Ok) << text;
        EXPECT_FALSE(r.Error.empty());
    }
}

TEST(GameWindowToolsSettings, StoreWritesOnlyChangesAndKeepsAnUnreadableFileAside)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Settings/GameWindowToolsSettings.json"));
    GameWindowToolsSettings settings(path);
    ASSERT_TRUE(settings.Load());
    EXPECT_FALSE(settings.Rules()) << "no file: no rules";
    const std::vector<NativeWindowRule> rules{{QStringLiteral("game"), true, false, false, 100, std::nullopt, false,
                                               NativeWindowBackgroundPriority::Unchanged}};
    ASSERT_TRUE(settings.SetRules(rules));
    GameWindowToolsSettings again(path);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Rules(), std::optional(rules));

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(again.SetRules(rules));
    EXPECT_FALSE(QFile::exists(path)) << "an equal list rewrites nothing";

    QFile broken(path);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"GameWindowToolsSettings\":{\"Rules\":[");
    broken.close();
    GameWindowToolsSettings third(path);
    EXPECT_FALSE(third.Load());
    EXPECT_FALSE(third.Failure().isEmpty());
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".unreadable")));
}

} // namespace
} // namespace Veyra::Zentrix::Settings
