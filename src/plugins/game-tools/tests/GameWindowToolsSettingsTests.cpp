// SPDX-License-Identifier: GPL-3.0-or-later
// The window rules in the settings framework: the file's form (defaults for missing members,
// priorities by name or number, every member written in order), what is refused, a rules file
// written by the tool's earlier store at the same place, and an equal list that writes nothing.
#include "plugins/game-tools/GameWindowToolsSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace Veyra::Zentrix::Client {
namespace {

using namespace Veyra::Zentrix::Models;

// Builds the outer object that the settings file keeps its model under, so Wrap("[]") gives
// {"GameWindowToolsSettings":[]}. The tests can then state just the inner part.
QByteArray Wrap(const char* model)
{
    return QByteArrayLiteral("{\"GameWindowToolsSettings\":") + model + QByteArrayLiteral("}");
}

// Gives null when the bytes hold no model, so callers test the pointer before they look at Rules.
// Bytes of the wrong shape throw SettingsJsonException instead.
std::shared_ptr<GameWindowToolsSettings_> Read(const QByteArray& bytes)
{
    return SettingsExtensions::ReadFromBytes<GameWindowToolsSettings_>(bytes);
}

TEST(GameWindowToolsSettings, ReadsMissingValuesAsDefaultsAndPrioritiesByNameOrNumber)
{
    // A list that is absent or null is not the same as an empty one: only "Rules":[] yields a list
    // object, with nothing in it.
    const struct {
        QByteArray Text;
        bool HasRules;
    } empty[] = {{"{}", false}, {Wrap("{}"), false}, {Wrap("{\"Rules\":null}"), false}, {Wrap("{\"Rules\":[]}"), true}};
    for (const auto& c : empty) {
        // No model at all (the store then takes the defaults) is no rules either.
        const auto model = Read(c.Text);
        EXPECT_EQ(model && model->Rules, c.HasRules) << c.Text.constData();
    }

    // The unknown member "Extra" has to be skipped without an error. The two "a" rules differ just
    // in how the priority is spelled, so comparing them shows that the number and the name mean
    // the same.
    const auto model = Read(Wrap(
        "{\"Rules\":[{\"ProcessName\":\"game\",\"Extra\":1},"
        "{\"ProcessName\":\"a\",\"BackgroundPriority\":2},{\"ProcessName\":\"a\",\"BackgroundPriority\":\"Idle\"}]}"));
    ASSERT_TRUE(model && model->Rules);
    ASSERT_EQ(model->Rules->size(), 3u);
    // The expected values are those of a rule that names its process and nothing else. Its opacity
    // is 0 here, not 100, and its monitor is absent.
    const NativeWindowRule onlyName{
        QStringLiteral("game"), false, false, false, 0, std::nullopt, false, NativeWindowBackgroundPriority::Unchanged};
    EXPECT_EQ((*model->Rules)[0], onlyName);
    EXPECT_EQ((*model->Rules)[1], (*model->Rules)[2]) << "2 and \"Idle\" read alike";
}

TEST(GameWindowToolsSettings, WritesEveryPropertyInOrderWithPriorityNames)
{
    GameWindowToolsSettings_ model;
    model.Rules = std::make_shared<std::vector<NativeWindowRule>>(
        std::vector<NativeWindowRule>{{QStringLiteral("game"), true, true, false, 90, QStringLiteral("DP-1"), true,
                                       NativeWindowBackgroundPriority::Idle},
                                      {QStringLiteral("other"), false, false, true, 100, std::nullopt, false,
                                       NativeWindowBackgroundPriority::BelowNormal}});
    const QByteArray text = SettingsExtensions::SaveToBytes(model);
    // The last entry includes its value on purpose. Only the first rule is Idle, so if a key were
    // out of order and matched in the second rule instead, the search for this entry would start
    // too late and fail.
    const char* order[] = {
        "\"ProcessName\"", "\"AutoApply\"",  "\"Borderless\"",       "\"Topmost\"",
        "\"Opacity\"",     "\"FitMonitor\"", "\"MuteInBackground\"", "\"BackgroundPriority\": \"Idle\""};
    // Each search starts where the previous key was found, so a key that comes too early in the
    // text is not matched there.
    qsizetype at = 0;
    for (const char* key : order) {
        const auto found = text.indexOf(key, at);
        ASSERT_GE(found, 0) << key << " in\n" << text.constData();
        at = found;
    }
    EXPECT_TRUE(text.contains("\"FitMonitor\": null")) << "an absent monitor is written as null";
    EXPECT_TRUE(text.contains("\"BelowNormal\""));
    const auto back = Read(text);
    ASSERT_TRUE(back && back->Rules);
    EXPECT_EQ(*back->Rules, *model.Rules);
    // A model without a list writes the member as null rather than leaving it out, and the first
    // test shows that null reads back as no list.
    EXPECT_TRUE(SettingsExtensions::SaveToBytes(GameWindowToolsSettings_{}).contains("\"Rules\": null"));
}

TEST(GameWindowToolsSettings, RefusesWhatIsNotARuleFile)
{
    // The cases go from the outside in: the whole text, the model, the list, one rule, then single
    // members. 4294967296 is 2 to the 32nd, so cut down to 32 bits it would pass as 0; it has to
    // be refused instead.
    const QByteArray cases[] = {
        "",
        "[]",
        Wrap("[]"),
        Wrap("{\"Rules\":{}}"),
        Wrap("{\"Rules\":[1]}"),
        Wrap("{\"Rules\":[{\"BackgroundPriority\":\"Lowest\"}]}"),
        Wrap("{\"Rules\":[{\"AutoApply\":\"yes\"}]}"),
        Wrap("{\"Rules\":[{\"Opacity\":4294967296}]}"),
    };
    for (const auto& text : cases)
        EXPECT_THROW(Read(text), SettingsJsonException) << text.constData();
}

class GameWindowToolsSettingsFile : public ::testing::Test
{
protected:
    // The settings class, its ISettings state and the service provider are static and outlive the
    // test, so each is put back here.
    void TearDown() override
    {
        GameWindowToolsSettings::ResetForTesting();
        ISettings::ResetForTesting<GameWindowToolsSettings_>();
        Veyra::Common::Ioc::SetProvider(nullptr);
    }

    QString Path() const { return dir_.filePath(QStringLiteral("Settings/GameWindowToolsSettings.json")); }

    // Loads the class as the plugin does at start-up.
    void Load()
    {
        // Dropping the state first lets one test call Load twice. The second call acts as a
        // restart and has to take its values from the file.
        GameWindowToolsSettings::ResetForTesting();
        ISettings::ResetForTesting<GameWindowToolsSettings_>();
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<GameWindowToolsSettings_>> monitor;
        ISettings::Load<GameWindowToolsSettings_>(true, configure, monitor, dir_.path());
        ASSERT_TRUE(configure);
        Veyra::Common::ServiceCollection services;
        configure(services);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    }

    // The inode number, or 0 when there is no file. It changes when a save puts a new file in
    // place of the old one; a write into the existing file would leave it as it was.
    ino_t FileVersion() const
    {
        struct stat status = {};
        return ::stat(QFile::encodeName(Path()).constData(), &status) == 0 ? status.st_ino : 0;
    }

    QTemporaryDir dir_;
};

TEST_F(GameWindowToolsSettingsFile, RulesOfTheEarlierStoreAreReadAndAnEqualListWritesNothing)
{
    // Byte for byte what the tool's own store wrote here before the settings framework kept the
    // rules (two-space indentation, a priority by name).
    QDir().mkpath(QFileInfo(Path()).absolutePath());
    QFile earlier(Path());
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("{\n  \"GameWindowToolsSettings\": {\n    \"Rules\": [\n      {\n        \"ProcessName\": \"game\",\n"
                  "        \"AutoApply\": true,\n        \"Borderless\": true,\n        \"Topmost\": false,\n"
                  "        \"Opacity\": 90,\n        \"FitMonitor\": \"B\",\n        \"MuteInBackground\": true,\n"
                  "        \"BackgroundPriority\": \"Idle\"\n      }\n    ]\n  }\n}");
    // Closed before loading, so that the buffered bytes are on disk when the settings are read.
    earlier.close();
    Load();
    const std::vector<NativeWindowRule> expected{{QStringLiteral("game"), true, true, false, 90, QStringLiteral("B"),
                                                  true, NativeWindowBackgroundPriority::Idle}};
    ASSERT_TRUE(GameWindowToolsSettings::Rules().Value());
    EXPECT_EQ(GameWindowToolsSettings::Rules().Items(), expected);

    std::vector<NativeWindowRule> announced;
    // Records the list of the last change. It stays empty as long as no change is announced, which
    // the equal list below relies on.
    GameWindowToolsSettings::Rules().AddValueChanged(
        [&](auto&, const auto& args) { announced = args.NewValue ? *args.NewValue : decltype(announced){}; });
    const ino_t before = FileVersion();
    GameWindowToolsSettings::Rules().SetItems(expected);
    EXPECT_EQ(FileVersion(), before) << "an equal list rewrites nothing";
    EXPECT_TRUE(announced.empty());

    auto changed = expected;
    changed[0].Opacity = 40;
    GameWindowToolsSettings::Rules().SetItems(changed);
    EXPECT_NE(FileVersion(), before);
    // Loaded afresh, so the comparison is with what reached the file and not with the list still
    // in memory.
    Load();
    EXPECT_EQ(GameWindowToolsSettings::Rules().Items(), changed) << "saved on change";
}

} // namespace
} // namespace Veyra::Zentrix::Client
