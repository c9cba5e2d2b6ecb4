// SPDX-License-Identifier: GPL-3.0-or-later
// The host's settings files on a real temporary folder: the exact file of a fresh start, recovery
// from damaged files, the member that a damaged file names in the log, and loading once per
// process.
#include "SettingsTestSupport.h"

#include "host/settings/GeneralSettings.h"
#include "host/settings/UISettings.h"
#include "steam-client/settings/SteamSettings.h"

#include "common/core/common/Log.h"

#include "RecordingLogger.h"

#include <QFileInfo>

namespace {

using namespace SettingsTest;

QByteArray Golden(const char* name)
{
    return ReadAll(QStringLiteral(SETTINGS_TEST_DATA_DIR "/") + QLatin1String(name));
}

template <typename T>
void ExpectFreshStartWrites(const char* golden)
{
    for (const bool directoryExists : {false, true}) {
        SettingsEnvironment env;
        if (directoryExists) {
            QDir().mkpath(env.SettingsDirectory());
        }
        EXPECT_FALSE(env.Load<T>(directoryExists));
        EXPECT_EQ(ReadAll(env.PathOf(T::Name)), Golden(golden)) << golden;
        EXPECT_TRUE(SettingsExtensions::SameSettings(*env.Monitor<T>()->CurrentValue(), T()));
    }
}

TEST(SettingsStoreTest, AFreshStartWritesTheDefaultFileByteForByte)
{
    ExpectFreshStartWrites<GeneralSettings_>("GeneralSettings.json");
    ExpectFreshStartWrites<UISettings_>("UISettings.json");
    ExpectFreshStartWrites<SteamSettings_>("SteamSettings.json");
    // The golden file itself reads back as the defaults.
    const auto model = SettingsExtensions::ReadFromBytes<GeneralSettings_>(Golden("GeneralSettings.json"));
    ASSERT_TRUE(model);
    EXPECT_TRUE(SettingsExtensions::SameSettings(*model, GeneralSettings_()));
}

TEST(SettingsStoreTest, SavingOntoAStreamCutsOffLongerOldContent)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("SteamSettings.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.write(QByteArray(4096, 'x'));
    SettingsExtensions::Save(SteamSettings_(), file);
    file.close();
    EXPECT_EQ(ReadAll(file.fileName()), Golden("SteamSettings.json"));
}

TEST(SettingsStoreTest, ADamagedFileIsMovedToLoadBakAndDefaultsLoad)
{
    const char* damaged[] = {
        "{\"GeneralSettings\":{\"TrayIcon\":false,", // cut off
        "[{\"GeneralSettings\":{}}]", // root is an array
        "{\"GeneralSettings\":{\"TrayIcon\":\"no\"}}", // wrong type
        "{\"GeneralSettings\":{\"GPU\":null}}", // null for a flag
        "{\"GeneralSettings\":{\"UpdateChannel\":\"Nowhere\"}}", // unknown member
        "{\"GeneralSettings\":{}} // comment",
    };
    for (const char* content : damaged) {
        SettingsEnvironment env;
        const QString path = env.PathOf(GeneralSettings_::Name);
        WriteAll(path, content);
        WriteAll(path + QStringLiteral(".load.bak"), "an older backup");
        EXPECT_TRUE(env.Load<GeneralSettings_>()) << content;
        // A copy kept by an earlier damage stays; this one takes the next free name.
        EXPECT_EQ(ReadAll(path + QStringLiteral(".load.bak")), QByteArray("an older backup"));
        EXPECT_EQ(ReadAll(path + QStringLiteral(".load.2.bak")), QByteArray(content));
        EXPECT_FALSE(QFileInfo::exists(path)) << "the defaults are not written back at once";
        const auto monitor = env.Monitor<GeneralSettings_>();
        EXPECT_TRUE(SettingsExtensions::SameSettings(*monitor->CurrentValue(), GeneralSettings_()));

        // The next save creates the file anew; there is nothing to back up.
        SettingsExtensions::TrySave(*monitor);
        EXPECT_EQ(ReadAll(path), Golden("GeneralSettings.json"));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".save.bak")));
    }
}

// Records what the store logs while it lives.
class LogRecorder
{
public:
    LogRecorder()
    {
        Veyra::Common::Log::ResetForTesting();
        Veyra::Common::Log::FactorySource = [logs = logs_] { return logs; };
    }
    ~LogRecorder() { Veyra::Common::Log::ResetForTesting(); }

    std::vector<LumoraTest::RecordedEntry> Entries() const { return logs_->Entries(); }

private:
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs_ = std::make_shared<LumoraTest::RecordingLoggerFactory>();
};

struct MemberCase {
    const char* Content;
    const char* Member; // as the log names it
    const char* Expected; // what the log says it must hold
};

// One member that does not fit makes the file unreadable as a whole: the class starts on its
// defaults, the file is set aside byte for byte as ".load.bak", and one entry at the level the log
// keeps by default (Error) names the file, the member and what the member must hold.
template <SettingsModel T>
void ExpectMemberNamed(const MemberCase& entry)
{
    SettingsEnvironment env;
    const LogRecorder log;
    const QString path = env.PathOf(T::Name);
    WriteAll(path, entry.Content);
    EXPECT_TRUE(env.Load<T>()) << entry.Content;
    EXPECT_EQ(ReadAll(path + QStringLiteral(".load.bak")), QByteArray(entry.Content));
    EXPECT_TRUE(SettingsExtensions::SameSettings(*env.Monitor<T>()->CurrentValue(), T())) << entry.Content;

    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u) << entry.Content;
    const QString& line = entries[0].rendered;
    EXPECT_EQ(entries[0].category, QStringLiteral("ISettings"));
    EXPECT_EQ(entries[0].level, Veyra::Common::LogLevel::Error);
    EXPECT_TRUE(line.contains(path)) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("the member '%1' must hold %2;")
                                  .arg(QString::fromUtf8(entry.Member), QString::fromUtf8(entry.Expected))))
        << line.toStdString();
    // In the program's words, not the reader's type names.
    EXPECT_FALSE(line.contains(QStringLiteral("System."))) << line.toStdString();
    EXPECT_TRUE(line.contains(QString::fromLatin1(T::Name.data(), static_cast<qsizetype>(T::Name.size())) +
                              QStringLiteral(".json.load.bak")))
        << line.toStdString();
}

TEST(SettingsStoreTest, AMemberThatDoesNotFitIsNamedInTheLog)
{
    const MemberCase general[] = {
        // wrong type
        {R"({"GeneralSettings":{"TrayIcon":false,"GPU":1}})", "GPU", "true or false"},
        {R"({"GeneralSettings":{"CustomWebProxyModeHost":7}})", "CustomWebProxyModeHost", "a string or null"},
        {R"({"GeneralSettings":{"LastLookNoticeDateTime":"yesterday"}})", "LastLookNoticeDateTime",
         "an ISO 8601 date-time string"},
        // out-of-range integers
        {R"({"GeneralSettings":{"CustomWebProxyModePort":2147483648}})", "CustomWebProxyModePort",
         "an integer from -2147483648 to 2147483647"},
        {R"({"GeneralSettings":{"CustomWebProxyModePort":1.5}})", "CustomWebProxyModePort",
         "an integer from -2147483648 to 2147483647"},
        {R"({"GeneralSettings":{"HostsFileEncodingType":256}})", "HostsFileEncodingType",
         "a member name of EncodingType or an integer"},
        // unknown enumeration names, as a value and as a map key
        {R"({"GeneralSettings":{"UpdateChannel":"Nowhere"}})", "UpdateChannel",
         "a member name of UpdateChannelType or an integer"},
        {R"({"GeneralSettings":{"TextReaderProvider":{"Windows":"a","Mars":"b"}}})", R"(TextReaderProvider["Mars"])",
         "a member name of Platform or an integer"},
        // wrong nesting
        {R"({"GeneralSettings":{"DisablePlugins":{"a":"b"}}})", "DisablePlugins", "an array or null"},
        {R"({"GeneralSettings":{"DisablePlugins":["a",["b"]]}})", "DisablePlugins[1]", "a string"},
        {R"({"GeneralSettings":{"TextReaderProvider":["Windows"]}})", "TextReaderProvider", "an object or null"},
        {R"({"GeneralSettings":{"CustomWebProxyModeCredentialPassword":{"a":"b"}}})",
         "CustomWebProxyModeCredentialPassword", "a string or null"},
    };
    for (const auto& entry : general) {
        ExpectMemberNamed<GeneralSettings_>(entry);
    }
    const MemberCase ui[] = {
        {R"({"UISettings":{"WindowBackgroundOpacity":"half"}})", "WindowBackgroundOpacity", "a finite number"},
        {R"({"UISettings":{"MessageBoxDontPrompts":["Donate","Nope"]}})", "MessageBoxDontPrompts[1]",
         "a member name of DontPromptType or an integer"},
        {R"({"UISettings":{"WindowSizePositions":{"Main":{"X":"left"}}}})", R"(WindowSizePositions["Main"].X)",
         "an integer from -2147483648 to 2147483647"},
        {R"({"UISettings":{"WindowSizePositions":{"Main":[1,2]}}})", R"(WindowSizePositions["Main"])",
         "an object (SizePosition) or null"},
    };
    for (const auto& entry : ui) {
        ExpectMemberNamed<UISettings_>(entry);
    }
    ExpectMemberNamed<SteamSettings_>({R"({"SteamSettings":{"DownloadCompleteSystemEndMode":"Reboot"}})",
                                       "DownloadCompleteSystemEndMode", "a member name of OSExitMode or an integer"});
}

// A value of the right kind that its setting may not take (a number that no member of the
// enumeration has, an opacity above 1, a port above 65535) goes back to its default alone: the
// other values stay, the file as it was is kept as ".load.bak", the file is written as the
// settings now are, and the load reports it as it does a damaged file, naming the values.
TEST(SettingsStoreTest, AValueOutOfRangeGoesBackToItsDefaultAndIsReported)
{
    struct Case {
        const char* content;
        std::vector<QString> reset;
        bool takes; // the other values kept (FontName "Noto Sans", TrayIcon false)
    };
    SettingsEnvironment env;
    const LogRecorder log;
    const QString ui = env.PathOf(UISettings_::Name);
    const QByteArray before = R"({"UISettings":{"Theme":99,"FontName":"Noto Sans","WindowBackgroundOpacity":5,)"
                              R"("MessageBoxDontPrompts":[3,42],"WindowBackgroundMaterial":4}})";
    WriteAll(ui, before);
    EXPECT_TRUE(env.Load<UISettings_>());
    const std::shared_ptr<UISettings_> model = env.Monitor<UISettings_>()->CurrentValue();
    EXPECT_EQ(model->Theme, UISettings_().Theme);
    EXPECT_EQ(model->WindowBackgroundOpacity, UISettings_().WindowBackgroundOpacity);
    EXPECT_EQ(model->MessageBoxDontPrompts, nullptr);
    EXPECT_EQ(model->FontName, QStringLiteral("Noto Sans")) << "the other values stay";
    EXPECT_EQ(EnumUnderlying(model->WindowBackgroundMaterial), 4) << "a number a file may hold stays";
    EXPECT_EQ(SettingsStoreDetail::ValuesResetAtLoad(QStringLiteral("UISettings")),
              (QStringList{QStringLiteral("Theme"), QStringLiteral("MessageBoxDontPrompts"),
                           QStringLiteral("WindowBackgroundOpacity")}));
    EXPECT_EQ(ReadAll(ui + QStringLiteral(".load.bak")), before);
    const QByteArray now = ReadAll(ui);
    EXPECT_TRUE(now.contains("\"Theme\": \"FollowingSystem\",") && now.contains("\"FontName\": \"Noto Sans\","))
        << now.toStdString();
    const auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Veyra::Common::LogLevel::Error);
    EXPECT_TRUE(entries[0].rendered.contains(ui) && entries[0].rendered.contains(QStringLiteral("Theme")) &&
                entries[0].rendered.contains(QStringLiteral("UISettings.json.load.bak")))
        << entries[0].rendered.toStdString();

    // The next start finds nothing to reset.
    const auto again = SettingsExtensions::ReadFromBytes<UISettings_>(now);
    ASSERT_TRUE(again);
    EXPECT_TRUE(SettingsExtensions::SameSettings(*again, *model));

    const QString general = env.PathOf(GeneralSettings_::Name);
    WriteAll(general, R"({"GeneralSettings":{"TrayIcon":false,"CustomWebProxyModePort":70000,"UpdateChannel":9}})");
    EXPECT_TRUE(env.Load<GeneralSettings_>());
    const std::shared_ptr<GeneralSettings_> settings = env.Monitor<GeneralSettings_>()->CurrentValue();
    EXPECT_FALSE(settings->TrayIcon);
    EXPECT_EQ(settings->CustomWebProxyModePort, 0);
    EXPECT_EQ(settings->UpdateChannel, GeneralSettings_().UpdateChannel);
    EXPECT_EQ(SettingsStoreDetail::ValuesResetAtLoad(QStringLiteral("GeneralSettings")),
              (QStringList{QStringLiteral("UpdateChannel"), QStringLiteral("CustomWebProxyModePort")}));
}

// The proxy password never reaches the log: neither when another member fails, nor when the
// file breaks inside the password's own text.
TEST(SettingsStoreTest, TheLogOfAnUnreadableFileHoldsNoSecret)
{
    const char* files[] = {
        "{\"GeneralSettings\":{\"CustomWebProxyModeCredentialPassword\":\"hunter2-secret\",\"GPU\":\"on\"}}",
        "{\"GeneralSettings\":{\"CustomWebProxyModeCredentialPassword\":\"hunter2-secret\n\"}}",
        "{\"GeneralSettings\":{\"CustomWebProxyModeCredentialPassword\":\"hunter2-secret",
    };
    for (const char* content : files) {
        SettingsEnvironment env;
        const LogRecorder log;
        WriteAll(env.PathOf(GeneralSettings_::Name), content);
        EXPECT_TRUE(env.Load<GeneralSettings_>());
        const auto entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u) << content;
        EXPECT_TRUE(entries[0].rendered.contains(QStringLiteral("GeneralSettings.json"))) << content;
        EXPECT_FALSE(entries[0].rendered.contains(QStringLiteral("hunter2"))) << entries[0].rendered.toStdString();
    }
}

TEST(SettingsStoreTest, AZeroLengthFileLoadsDefaultsAndStaysWithoutBackup)
{
    SettingsEnvironment env;
    const QString path = env.PathOf(GeneralSettings_::Name);
    WriteAll(path, QByteArray());
    EXPECT_TRUE(env.Load<GeneralSettings_>());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".load.bak")));

    const auto monitor = env.Monitor<GeneralSettings_>();
    monitor->CurrentValue()->TrayIcon = false;
    SettingsExtensions::TrySave(*monitor);
    EXPECT_TRUE(ReadAll(path).contains("\"TrayIcon\": false,"));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".save.bak")));
}

TEST(SettingsStoreTest, AFileWithoutTheSettingsLoadsDefaultsAndIsKept)
{
    for (const char* content : {"{}", "null", "{\"GeneralSettings\":null}", "{\"generalsettings\":{\"GPU\":false}}"}) {
        SettingsEnvironment env;
        const QString path = env.PathOf(GeneralSettings_::Name);
        WriteAll(path, content);
        EXPECT_FALSE(env.Load<GeneralSettings_>()) << content;
        EXPECT_EQ(ReadAll(path), QByteArray(content));
        EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".load.bak")));
        EXPECT_TRUE(env.Monitor<GeneralSettings_>()->CurrentValue()->GPU);
    }
}

TEST(SettingsStoreTest, AClassIsLoadedOncePerProcess)
{
    SettingsEnvironment env;
    EXPECT_FALSE(env.Load<SteamSettings_>(false));
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<SteamSettings_>> monitor;
    EXPECT_FALSE(ISettings::Load<SteamSettings_>(true, configure, monitor, env.DataDirectory()));
    EXPECT_FALSE(configure);
    EXPECT_FALSE(monitor);
}

} // namespace
