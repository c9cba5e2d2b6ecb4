// SPDX-License-Identifier: GPL-3.0-or-later
// The host's settings classes: the Steam start-argument switches, the general settings' hooks
// and rules, the protected proxy password, and the UI settings' ordered and odd values.
#include "SettingsTestSupport.h"

#include "host/settings/GeneralSettings.h"
#include "host/settings/UISettings.h"
#include "steam-client/settings/SteamSettings.h"

#include "QtTestSupport.h"

#include <QThread>

#include <cmath>

namespace {

using namespace SettingsTest;

// ---- Steam ----

TEST(SteamStartArgumentsTest, RemovingAnArgumentLeavesTheOthersIntact)
{
    // The rows fix the rules of removal. An argument matches as a whole word and by exact case, so
    // "-silentX" and "-SILENT" stay; text inside quotes is left alone; repeated arguments all go;
    // and the ends are trimmed even when nothing matched. In "-a\t-silent  -b " the tab before the
    // argument goes with it, which leaves the two spaces that followed: "-a  -b".
    const struct {
        const char* Parameters;
        const char* Argument;
        const char* Expected;
    } cases[] = {
        {"-silent", "-silent", ""},
        {" -silent", "-silent", ""},
        {"-vgui -silent -steamchina", "-silent", "-vgui -steamchina"},
        {"-silent -vgui -silent", "-silent", "-vgui"},
        {"-silentX -vgui", "-silent", "-silentX -vgui"},
        {"-x-silent -silent2 -silent", "-silent", "-x-silent -silent2"},
        {"-login \"me -silent\" -silent", "-silent", "-login \"me -silent\""},
        {"\"-silent\" -vgui", "-silent", "\"-silent\" -vgui"},
        {"-a\t-silent  -b ", "-silent", "-a  -b"},
        {"  -noverifyfiles  ", "-silent", "-noverifyfiles"},
        {"-SILENT", "-silent", "-SILENT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            SteamSettings::RemoveRunSteamParameter(QString::fromUtf8(c.Parameters), QString::fromUtf8(c.Argument)),
            QString::fromUtf8(c.Expected))
            << c.Parameters;
    }
    // Adding puts a space in front even when the text is empty, and does not look whether the
    // argument is already there. The switch tests below therefore expect " -silent" with its
    // leading space.
    EXPECT_EQ(SteamSettings::AddRunSteamParameter(QString(), QStringLiteral("-silent")), QStringLiteral(" -silent"));
    EXPECT_EQ(SteamSettings::AddRunSteamParameter(QStringLiteral("-vgui"), QStringLiteral("-vgui")),
              QStringLiteral("-vgui -vgui"));
}

class SteamSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first so that the properties are created anew against this test's
        // folder, not kept from an earlier test.
        SteamSettings::ResetForTesting();
        env_.Load<SteamSettings_>(false);
    }
    void TearDown() override
    {
        // The properties and the handler are static and outlive the fixture. They are dropped
        // here, while env_ and its folder still exist, because members are destroyed after
        // TearDown.
        SteamSettings::ResetForTesting();
        SteamSettings::SetSteamProgramPathChangedHandler(nullptr);
    }
    // Reads the file anew at each call, so a check sees what the last change saved.
    QByteArray File() const { return ReadAll(env_.PathOf(SteamSettings_::Name)); }

    SettingsEnvironment env_;
};

TEST_F(SteamSettingsTest, TheSwitchesAddAndRemoveTheirArguments)
{
    // One reference serves the whole test: the switches write through the same property, so its
    // value shows their effect.
    auto& parameters = SteamSettings::SteamStratParameter();
    EXPECT_FALSE(parameters.Value().has_value());
    EXPECT_TRUE(SteamSettings::IsEnableSteamLaunchNotification().Value());
    EXPECT_EQ(SteamSettings::DownloadCompleteSystemEndMode().Value(), OSExitMode::Sleep);

    SteamSettings::IsRunSteamMinimized().SetValue(true);
    EXPECT_EQ(parameters.Value(), QStringLiteral(" -silent"));
    EXPECT_TRUE(File().contains("\"SteamStratParameter\": \" -silent\","));
    SteamSettings::IsRunSteamMinimized().SetValue(false);
    // Removing the sole argument leaves empty text. ToString() shows it as "", while Value()
    // reports no value and the file gets null.
    EXPECT_EQ(parameters.ToString(), QStringLiteral(""));
    EXPECT_FALSE(parameters.Value().has_value()) << "empty text reads as unset";
    EXPECT_TRUE(File().contains("\"SteamStratParameter\": null,"));

    // Two near misses are planted: a longer word that starts with "-silent", and "-steamchina"
    // inside quotes. Neither may count as the real argument when the switches go on and off.
    parameters.SetValue(QStringLiteral("-silentX -login \"a -steamchina b\""));
    SteamSettings::IsRunSteamMinimized().SetValue(true);
    SteamSettings::IsRunSteamChina().SetValue(true);
    SteamSettings::IsRunSteamVGUI().SetValue(true);
    SteamSettings::IsRunSteamNoCheckUpdate().SetValue(true);
    // The arguments stand in the order in which the switches were turned on, after the user's own
    // text.
    EXPECT_EQ(parameters.Value(),
              QStringLiteral("-silentX -login \"a -steamchina b\" -silent -steamchina -vgui -noverifyfiles"));
    SteamSettings::IsRunSteamMinimized().SetValue(false);
    SteamSettings::IsRunSteamChina().SetValue(false);
    // Just the two added arguments are gone; the quoted "-steamchina" and "-silentX" are still
    // there.
    EXPECT_EQ(parameters.Value(), QStringLiteral("-silentX -login \"a -steamchina b\" -vgui -noverifyfiles"));
    EXPECT_TRUE(File().contains("\"IsRunSteamVGUI\": true,"));
}

// Removal trims the ends of the text, so blank arguments put through it could come out shorter and
// count as a change. Switching off must leave the three spaces as they are.
TEST_F(SteamSettingsTest, SwitchingOffWithBlankArgumentsChangesNothing)
{
    auto& parameters = SteamSettings::SteamStratParameter();
    SteamSettings::IsRunSteamVGUI().SetValue(true);
    // Overwrites the " -vgui" that the switch has just added, so the switch is on while its
    // argument is missing.
    parameters.SetValue(QStringLiteral("   "));
    int changes = 0;
    // Subscribed after the set-up steps, so that the count covers the switch-off alone.
    parameters.AddValueChanged([&](auto&, const auto&) { ++changes; });
    SteamSettings::IsRunSteamVGUI().SetValue(false);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(parameters.ToString(), QStringLiteral("   "));
}

TEST_F(SteamSettingsTest, AnOutsideEditOfASwitchEditsTheArguments)
{
    // The edited file contradicts itself on purpose: the switch is on but "-silent" is missing
    // from the arguments. Following the file has to bring the two into line, giving "-vgui
    // -silent".
    SteamSettings_ edited;
    edited.IsRunSteamMinimized = true;
    edited.SteamStratParameter = QStringLiteral("-vgui");
    SteamSettings::IsRunSteamMinimized(); // creates the properties, which follow the file
    WriteAll(env_.PathOf(SteamSettings_::Name), SettingsExtensions::SaveToBytes(edited));
    // The edit arrives through the watched file at some later moment, so the test polls for the
    // result. The 30000 is an upper limit in milliseconds; the wait ends as soon as the text
    // matches.
    ASSERT_TRUE(LumoraTest::WaitUntil(
        [] { return SteamSettings::SteamStratParameter().Value() == QStringLiteral("-vgui -silent"); }, 30000));
    EXPECT_TRUE(SteamSettings::IsRunSteamMinimized().Value());
}

TEST_F(SteamSettingsTest, AChangedSteamPathIsReported)
{
    int reports = 0;
    SteamSettings::SetSteamProgramPathChangedHandler([&] { ++reports; });
    // A default supplies the value while nothing is stored: Value() returns it, yet the file keeps
    // null.
    SteamSettings::SteamProgramPath().SetDefault(QStringLiteral("/usr/games/steam"));
    EXPECT_EQ(SteamSettings::SteamProgramPath().Value(), QStringLiteral("/usr/games/steam"));
    EXPECT_TRUE(File().contains("\"SteamProgramPath\": null,"));
    SteamSettings::SteamProgramPath().SetValue(QStringLiteral("/opt/steam/steam.sh"));
    // One report for two steps: the stored path is reported, the new default is not.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(File().contains("\"SteamProgramPath\": \"/opt/steam/steam.sh\","));
}

// ---- General ----

class GeneralSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GeneralSettings::ResetForTesting();
        env_.Load<GeneralSettings_>(false);
    }
    void TearDown() override
    {
        // The handlers capture locals of a test body by reference, so none may be called once that
        // body has returned. Clearing them, and the process-wide protector, also keeps one test
        // from changing the next.
        GeneralSettings::ResetForTesting();
        GeneralSettings::SetAutoRunOnStartupHandler(nullptr);
        GeneralSettings::SetRestartNoticeHandler(nullptr);
        GeneralSettings::SetWebProxyHandler(nullptr);
        SetSettingsSecretProtector(nullptr);
    }
    QString Path() const { return env_.PathOf(GeneralSettings_::Name); }

    SettingsEnvironment env_;
};

TEST_F(GeneralSettingsTest, HooksAreCalledOnTheirChanges)
{
    std::vector<bool> autoRun;
    int notices = 0;
    GeneralSettings::SetAutoRunOnStartupHandler([&](bool enabled) { autoRun.push_back(enabled); });
    GeneralSettings::SetRestartNoticeHandler([&] { ++notices; });

    GeneralSettings::AutoRunOnStartup().SetValue(true);
    GeneralSettings::AutoRunOnStartup().SetValue(false);
    // The hook receives the new value, in the order of the changes.
    EXPECT_EQ(autoRun, (std::vector<bool>{true, false}));

    GeneralSettings::GPU().SetValue(false);
    GeneralSettings::PluginSafeMode().SetValue(false);
    GeneralSettings::DisablePlugins().Add(QStringLiteral("GameTools"));
    GeneralSettings::TrayIcon().SetValue(false);
    // Four settings were changed but three notices came: not every change asks for a restart.
    EXPECT_EQ(notices, 3);
    EXPECT_TRUE(ReadAll(Path()).contains("\"DisablePlugins\": [\n    \"GameTools\"\n  ],"));

    AppWebProxy applied;
    GeneralSettings::SetWebProxyHandler([&](const AppWebProxy& proxy) { applied = proxy; });
    GeneralSettings::WebProxyMode().SetValue(AppWebProxyMode::Custom);
    GeneralSettings::CustomWebProxyModeHost().SetValue(QStringLiteral("127.0.0.1"));
    GeneralSettings::CustomWebProxyModePort().SetValue(8080);
    GeneralSettings::ApplyWebProxy();
    EXPECT_EQ(applied.Mode, AppWebProxy::Kind::Custom);
    EXPECT_EQ(applied.Address, QUrl(QStringLiteral("http://127.0.0.1:8080")));
}

// Not real protection: enough to see what the store keeps in the file.
class FakeProtector final : public ISettingsSecretProtector
{
public:
    QByteArray Protect(const QByteArray& plain) override { return QByteArray("sealed:") + plain; }
    std::optional<QByteArray> Unprotect(const QByteArray& bytes) override
    {
        // Bytes without the mark were not sealed by this protector. Returning nothing says so,
        // which lets a reader tell a clear value from a sealed one.
        if (!bytes.startsWith("sealed:")) {
            return std::nullopt;
        }
        // 7 is the length of "sealed:".
        return bytes.mid(7);
    }
};

TEST_F(GeneralSettingsTest, TheProxyPasswordIsStoredProtected)
{
    SetSettingsSecretProtector(std::make_shared<FakeProtector>());
    GeneralSettings::CustomWebProxyModeCredentialPassword().SetValue(QStringLiteral("hunter2"));
    const QByteArray file = ReadAll(Path());
    EXPECT_FALSE(file.contains("hunter2"));
    // The file holds the sealed bytes as Base64, since JSON strings cannot carry arbitrary bytes.
    // Looking for the exact text proves that the protector's output was stored, which the missing
    // "hunter2" alone would not.
    const QByteArray stored = QByteArray("\"CustomWebProxyModeCredentialPassword\": \"") +
                              QByteArray("sealed:hunter2").toBase64() + QByteArray("\",");
    EXPECT_TRUE(file.contains(stored));
    // Protection applies to the file; the model in memory keeps the clear password.
    EXPECT_EQ(env_.Monitor<GeneralSettings_>()->CurrentValue()->CustomWebProxyModeCredentialPassword,
              QStringLiteral("hunter2"));
    const auto back = SettingsExtensions::ReadFromBytes<GeneralSettings_>(file);
    EXPECT_EQ(back->CustomWebProxyModeCredentialPassword, QStringLiteral("hunter2"));

    // A password stored in clear by an older file is read as it is and protected at the next save.
    GeneralSettings_ old;
    old.CustomWebProxyModeCredentialPassword = QStringLiteral("plain words");
    old.TrayIcon = false;
    // The Comparison mode plays the older file here. The save in the default mode, two checks
    // further on, must no longer show the words.
    QByteArray oldFile = SettingsExtensions::SaveToBytes(old, SettingsJsonMode::Comparison);
    const auto read = SettingsExtensions::ReadFromBytes<GeneralSettings_>(oldFile);
    EXPECT_EQ(read->CustomWebProxyModeCredentialPassword, QStringLiteral("plain words"));
    EXPECT_FALSE(SettingsExtensions::SaveToBytes(*read).contains("plain words"));

    // Without a protector nothing secret reaches the file.
    SetSettingsSecretProtector(nullptr);
    // The password is still in the model, but the save writes null rather than clear text. Saving
    // without a protector therefore loses the stored password.
    EXPECT_TRUE(SettingsExtensions::SaveToBytes(*read).contains("\"CustomWebProxyModeCredentialPassword\": null,"));
}

TEST(GeneralSettingsRulesTest, TheProxyKeysChooseTheProxy)
{
    using K = AppWebProxy::Kind;
    const std::optional<QString> none;
    const auto text = [](const char* value) { return std::optional<QString>(QString::fromUtf8(value)); };

    // Host and port are filled in here and in the next two cases, so that a wrong use of them
    // would show: the mode alone must decide.
    EXPECT_EQ(
        GeneralSettings::ComputeWebProxy(AppWebProxyMode::FollowSystem, text("h"), 1, none, false, none, none, none)
            .Mode,
        K::System);
    EXPECT_EQ(
        GeneralSettings::ComputeWebProxy(AppWebProxyMode::NoProxy, text("h"), 1, none, false, none, none, none).Mode,
        K::NoProxy);
    // 9 is no member of the enumeration and is treated like FollowSystem.
    EXPECT_EQ(
        GeneralSettings::ComputeWebProxy(static_cast<AppWebProxyMode>(9), text("h"), 1, none, false, none, none, none)
            .Mode,
        K::System);
    // A host without a port and no address: the system proxy.
    EXPECT_EQ(
        GeneralSettings::ComputeWebProxy(AppWebProxyMode::Custom, text("proxy"), 0, none, false, none, none, none).Mode,
        K::System);

    // Host and port win over the address.
    auto proxy = GeneralSettings::ComputeWebProxy(AppWebProxyMode::Custom, text("proxy.lan"), 3128, text("other:1"),
                                                  true, none, none, none);
    EXPECT_EQ(proxy.Mode, K::Custom);
    // "other:1" leaves no trace in the result; its port is ignored along with its host.
    EXPECT_EQ(proxy.Address, QUrl(QStringLiteral("http://proxy.lan:3128")));
    EXPECT_TRUE(proxy.BypassOnLocal);
    EXPECT_FALSE(proxy.Credential);

    // An address without a scheme gets http; its user information becomes the credentials.
    proxy = GeneralSettings::ComputeWebProxy(AppWebProxyMode::Custom, none, 0, text("bob:pw@10.0.0.1:8080"), false,
                                             none, none, none);
    // The user information is taken out of the address once it has become the credentials, so
    // "bob:pw@" does not appear here.
    EXPECT_EQ(proxy.Address, QUrl(QStringLiteral("http://10.0.0.1:8080")));
    ASSERT_TRUE(proxy.Credential);
    EXPECT_EQ(proxy.Credential->UserName, QStringLiteral("bob"));
    EXPECT_EQ(proxy.Credential->Password, QStringLiteral("pw"));

    // The credential keys replace them; a missing password or domain is empty.
    proxy = GeneralSettings::ComputeWebProxy(AppWebProxyMode::Custom, none, 0, text("socks5://p:1080"), false,
                                             text("alice"), none, text("LAN"));
    // A scheme that is given stays; "http" is filled in just where there is none.
    EXPECT_EQ(proxy.Address.scheme(), QStringLiteral("socks5"));
    ASSERT_TRUE(proxy.Credential);
    EXPECT_EQ(proxy.Credential->UserName, QStringLiteral("alice"));
    // QString compares a null and an empty string as equal, so this check accepts either.
    EXPECT_EQ(proxy.Credential->Password, QString());
    EXPECT_EQ(proxy.Credential->Domain, QStringLiteral("LAN"));
    // Blank user names send no credentials.
    EXPECT_FALSE(GeneralSettings::ComputeWebProxy(AppWebProxyMode::Custom, text("h"), 1, none, false, text("  "),
                                                  text("pw"), none)
                     .Credential);
}

// Of the types tried here, ANSICodePage alone uses the code page passed in; the others ignore
// "GBK". Auto and the unknown number 7 give the same result as UTF8WithBOM, while plain UTF8
// differs from them by having no byte order mark.
TEST(GeneralSettingsRulesTest, TheHostsFileEncoding)
{
    const std::optional<QByteArray> gbk = QByteArray("GBK");
    const auto check = [](HostsFileEncoding got, const char* codec, bool bom) {
        EXPECT_EQ(got.CodecName, QByteArray(codec));
        EXPECT_EQ(got.ByteOrderMark, bom);
    };
    check(GeneralSettings::GetHostsFileEncoding(EncodingType::ANSICodePage, gbk), "GBK", false);
    check(GeneralSettings::GetHostsFileEncoding(EncodingType::ANSICodePage, std::nullopt), "", false);
    check(GeneralSettings::GetHostsFileEncoding(EncodingType::UTF8, gbk), "", false);
    check(GeneralSettings::GetHostsFileEncoding(EncodingType::UTF8WithBOM, gbk), "", true);
    check(GeneralSettings::GetHostsFileEncoding(EncodingType::Auto, gbk), "", true);
    check(GeneralSettings::GetHostsFileEncoding(static_cast<EncodingType>(7), gbk), "", true);
}

TEST(GeneralSettingsRulesTest, TheProgramForTextFiles)
{
    using P = TextReaderProvider;
    // Builds a map with a single entry, filed under Windows unless a case names another platform.
    const auto choice = [](const char* windows, Platform platform = Platform::Windows) {
        auto map = std::make_shared<GeneralSettings_::TextReaderProviderMap>();
        map->Set(platform, windows ? std::optional<QString>(QString::fromUtf8(windows)) : std::nullopt);
        return GeneralSettings::GetTextReaderChoice(map);
    };
    EXPECT_EQ(GeneralSettings::GetTextReaderChoice(nullptr).Candidates, (std::vector<P>{P::VSCode, P::Notepad}));
    EXPECT_EQ(choice("VSCode").Candidates, (std::vector<P>{P::VSCode, P::Notepad}));
    // The stored text may be the number of a provider instead of its name: "1" is VSCode and "0"
    // is Notepad. The chosen one comes first and the other stays as the fallback.
    EXPECT_EQ(choice("1").Candidates, (std::vector<P>{P::VSCode, P::Notepad}));
    EXPECT_EQ(choice("Notepad").Candidates, (std::vector<P>{P::Notepad, P::VSCode}));
    EXPECT_EQ(choice("0").Candidates, (std::vector<P>{P::Notepad, P::VSCode}));
    EXPECT_EQ(choice("  ").Candidates, (std::vector<P>{P::VSCode, P::Notepad}));
    // An entry for Linux is not consulted, so the result is the same as with no map.
    EXPECT_EQ(choice("/usr/bin/kate", Platform::Linux).Candidates, (std::vector<P>{P::VSCode, P::Notepad}));
    const TextReaderChoice path = choice("/usr/bin/kate");
    // Text that is neither a provider's name nor its number is taken as the path of a program. The
    // candidates are then empty; OpenTextFile still falls back to both providers, as the test of a
    // program that does not start shows.
    EXPECT_EQ(path.ProgramPath, QStringLiteral("/usr/bin/kate"));
    EXPECT_TRUE(path.Candidates.empty());
}

TEST_F(GeneralSettingsTest, ATextFileOpensWithTheFirstProgramFound)
{
    QString program;
    QStringList arguments;
    // Stands in for starting a process: it records the call and reports success, so nothing is
    // launched.
    const auto start = [&](const QString& p, const QStringList& a) {
        program = p;
        arguments = a;
        return true;
    };
    // VSCode comes first by default but is not found here, so the search must move on to Notepad's
    // program.
    const auto onlyNotepad = [](TextReaderProvider p) -> std::optional<QString> {
        return p == TextReaderProvider::Notepad ? std::optional<QString>(QStringLiteral("/usr/bin/gedit"))
                                                : std::nullopt;
    };
    // Spaces and quotes in the name would split or alter it if it passed through a command line.
    const QString file = QStringLiteral("/etc/hosts with \"quotes\"");
    EXPECT_TRUE(GeneralSettings::OpenTextFile(file, onlyNotepad, start));
    EXPECT_EQ(program, QStringLiteral("/usr/bin/gedit"));
    EXPECT_EQ(arguments, QStringList{file}) << "one argument, as it is";

    // The Windows entry is the one that counts, whatever system the test runs on. Its path is used
    // directly, ahead of what the finder would return.
    GeneralSettings::TextReaderProvider().Add(Platform::Windows, QStringLiteral("/opt/edit"));
    EXPECT_TRUE(GeneralSettings::OpenTextFile(file, onlyNotepad, start));
    EXPECT_EQ(program, QStringLiteral("/opt/edit"));
    // The stored path is still tried but refuses to start, and the finder offers nothing else, so
    // the call reports failure.
    EXPECT_FALSE(GeneralSettings::OpenTextFile(
        file, [](TextReaderProvider) { return std::optional<QString>(); },
        [](const QString&, const QStringList&) { return false; }));
}

TEST_F(GeneralSettingsTest, AProgramThatDoesNotStartGivesWayToTheNextChoice)
{
    QStringList tried;
    // Only gedit starts, so the attempts before it are recorded as failures and the search has to
    // run to its last choice.
    const auto start = [&](const QString& p, const QStringList&) {
        tried << p;
        return p == QStringLiteral("/usr/bin/gedit");
    };
    const auto both = [](TextReaderProvider p) -> std::optional<QString> {
        return QString::fromLatin1(p == TextReaderProvider::Notepad ? "/usr/bin/gedit" : "/usr/bin/code");
    };
    const QString file = QStringLiteral("/etc/hosts");
    GeneralSettings::TextReaderProvider().Add(Platform::Windows, QStringLiteral("/opt/missing-editor"));
    EXPECT_TRUE(GeneralSettings::OpenTextFile(file, both, start));
    // The user's own program first, then the default order: VSCode, then Notepad.
    EXPECT_EQ(tried, (QStringList{QStringLiteral("/opt/missing-editor"), QStringLiteral("/usr/bin/code"),
                                  QStringLiteral("/usr/bin/gedit")}));

    tried.clear();
    EXPECT_FALSE(GeneralSettings::OpenTextFile(file, both, [&](const QString& p, const QStringList&) {
        tried << p;
        return false;
    }));
    EXPECT_EQ(tried.size(), 3) << "every choice is tried once";
}

// ---- UI ----

class UISettingsTest : public ::testing::Test
{
protected:
    // Unlike the fixtures above, this one does not load: one test starts without a file, and the
    // other has to write its file before the load.
    void SetUp() override { UISettings::ResetForTesting(); }
    void TearDown() override { UISettings::ResetForTesting(); }
    QString Path() const { return env_.PathOf(UISettings_::Name); }

    SettingsEnvironment env_;
};

TEST_F(UISettingsTest, TheMenuTabOrderSurvivesASaveAndALoad)
{
    env_.Load<UISettings_>(false);
    auto& tabs = UISettings::SortMenuTabs();
    for (const char* tab : {"Settings", "GameList", "Home", "Accelerator"}) {
        tabs.Add(QString::fromUtf8(tab));
    }
    // Taking a tab out and adding it again moves it to the end. The expected order is thus neither
    // alphabetical nor the order of the first insertions, so a set that sorts or remembers old
    // places would fail.
    tabs.Remove(QStringLiteral("GameList"));
    tabs.Add(QStringLiteral("GameList"));
    const std::vector<QString> expected{QStringLiteral("Settings"), QStringLiteral("Home"),
                                        QStringLiteral("Accelerator"), QStringLiteral("GameList")};
    EXPECT_EQ(tabs.Items(), expected);

    UISettings::WindowSizePositions().Add(QStringLiteral("MainWindow"),
                                          std::make_shared<SizePosition>(10, 20, 700, 1100));

    // As at the next start.
    UISettings::ResetForTesting();
    // False means that the load had no damage or reset value to report. The order and the window
    // placement below can now come only from the saved file, as the properties were dropped;
    // "tabs" must not be used from here on.
    EXPECT_FALSE(env_.Load<UISettings_>());
    EXPECT_EQ(UISettings::SortMenuTabs().Items(), expected);
    const auto window = UISettings::WindowSizePositions().Get(QStringLiteral("MainWindow"));
    ASSERT_TRUE(window);
    // The map holds pointers, so the placements are compared by content.
    EXPECT_EQ(*window, SizePosition(10, 20, 700, 1100));
}

TEST_F(UISettingsTest, OddStoredValuesAreKept)
{
    WriteAll(Path(),
             "{\"UISettings\":{\"ThemeAccent\":\"\",\"WindowBackgroundMaterial\":4,\"FontName\":\"微软雅黑\"}}");
    // None of these values counts as damage or as out of range, so nothing is reported.
    EXPECT_FALSE(env_.Load<UISettings_>());
    // An empty accent text reads as unset and gives way to the default colour.
    EXPECT_EQ(UISettings::ThemeAccent().Value(), QStringLiteral("#FF0078D7"));
    EXPECT_EQ(EnumUnderlying(UISettings::WindowBackgroundMaterial().Value()), 4);
    // 4 has no member name, so it is shown as a number.
    EXPECT_EQ(UISettings::WindowBackgroundMaterial().ToString(), QStringLiteral("4"));
    // Changing one setting rewrites the whole file. This shows that the odd number and the font
    // name survive a save that was not about them.
    UISettings::Theme().SetValue(AppTheme::Dark);
    const QByteArray file = ReadAll(Path());
    EXPECT_TRUE(file.contains("\"WindowBackgroundMaterial\": 4,"));
    EXPECT_TRUE(file.contains("\"FontName\": \"微软雅黑\","));
    EXPECT_TRUE(file.contains("\"Theme\": \"Dark\","));
}

TEST(SizePositionTest, SettersAnnounceOnlyRealChanges)
{
    SizePosition position;
    std::vector<QString> changing;
    std::vector<QString> changed;
    position.AddPropertyChanging([&](const SizePosition&, const QString& name) { changing.push_back(name); });
    position.AddPropertyChanged([&](const SizePosition&, const QString& name) { changed.push_back(name); });
    // A new position holds zeros, so setting 0 changes nothing; -0.0 compares equal to 0.0 and is
    // silent too.
    position.SetX(0);
    position.SetHeight(-0.0);
    EXPECT_TRUE(changed.empty());
    position.SetWidth(std::nan(""));
    // NaN is unequal even to itself, so a plain comparison would announce this second call as a
    // change. "Width" must appear just once.
    position.SetWidth(std::nan(""));
    position.SetY(3);
    EXPECT_EQ(changing, (std::vector<QString>{QStringLiteral("Width"), QStringLiteral("Y")}));
    // Both events name the same properties in the same order; which of the two fires first is not
    // checked.
    EXPECT_EQ(changed, changing);
}

} // namespace
