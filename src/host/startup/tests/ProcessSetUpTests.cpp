// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up of a process that needs services: service flags, settings that fall back, plugin
// conflicts and settings, the web proxy, the container and the UI start.
#include "HostTestSupport.h"

#include "host/startup/IApplication.h"
#include "host/startup/ProcessSetUp.h"

#include "common/core/http/WebProxy.h"
#include "host/startup/SettingsSecretProtector.h"

#include "common/core/settings/IOptionsMonitor.h"

#include "common/core/toast/IToast.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using HostTest::TestStartup;
using Veyra::Zentrix::Client::AppServicesLevel;
using Veyra::Zentrix::Client::ProcessSetUp;

// Takes a process through its set-up, with TestStartup as the startup object, and checks what
// ProcessSetUp leaves in it. A test either runs the whole path through RunUIApplication or calls
// single ProcessSetUp steps. Flags, plugins and failed settings are kept on the startup object,
// but the web proxy, the secret protector, the logger level, the shutdown request and the UI hooks
// are shared by the whole process, so several tests end by resetting them. Plugins are handed over
// with Register before the start that is to find them.
class ProcessSetUpTest : public HostTest::HostFixture
{
};

// Without a level the main process gets every service but not the channel child's flag, and
// another process gets none. With a level the flags follow its bits: 0x4C contains 0x40 and 0x04,
// and its row is the union of theirs, UI with Steam and the HTTP factory.
TEST_F(ProcessSetUpTest, ServiceFlagsFollowTheLevel)
{
    struct Case {
        std::optional<std::uint32_t> level;
        bool mainProcess;
        // tray, UI, server API, repositories, Steam, HTTP factory, proxy, hosts, channel child
        std::array<bool, 9> flags;
    };
    const Case cases[] = {
        {std::nullopt, true, {true, true, true, true, true, true, true, true, false}},
        {std::nullopt, false, {false, false, false, false, false, false, false, false, false}},
        {0x40, false, {false, false, false, false, true, true, false, false, false}},
        {0x4C, false, {false, true, false, false, true, true, false, false, false}},
        {0x110, false, {false, false, false, false, false, false, false, true, true}},
        {0x04, false, {false, true, false, false, false, false, false, false, false}},
        {0x208, false, {false, false, false, true, false, true, false, false, false}},
    };
    for (const Case& c : cases) {
        TestStartup startup;
        startup.IsMainProcess = c.mainProcess;
        ProcessSetUp::ApplyServiceFlags(
            startup, c.level ? std::optional<AppServicesLevel>(static_cast<AppServicesLevel>(*c.level)) : std::nullopt);
        const std::array<bool, 9> flags = {startup.HasTrayIcon,          startup.HasUI,    startup.HasServerApi,
                                           startup.HasLocalRepositories, startup.HasSteam, startup.HasHttpClientFactory,
                                           startup.HasHttpProxy,         startup.HasHosts, startup.HasIPCSubProcess};
        EXPECT_EQ(flags, c.flags) << std::hex << c.level.value_or(0xFFFF);
        // Plugins read the same flags through the host interface.
        const Veyra::Zentrix::Plugins::Abstractions::IPluginHost& host = startup;
        const std::array<bool, 9> hostFlags = {
            host.GetHasTrayIcon(),          host.GetHasUI(),    host.GetHasServerApi(),
            host.GetHasLocalRepositories(), host.GetHasSteam(), host.GetHasHttpClientFactory(),
            host.GetHasHttpProxy(),         host.GetHasHosts(), host.GetHasIPCSubProcess()};
        EXPECT_EQ(hostFlags, c.flags) << std::hex << c.level.value_or(0xFFFF);
    }
}

TEST_F(ProcessSetUpTest, PluginsSeeTheArgumentsAndTheRoleThroughTheHostInterface)
{
    struct Case {
        // No command line and an empty one are different cases, and the host interface must keep
        // them apart.
        std::optional<QStringList> commandLine;
        QString moduleName;
        // main process, command-line tool, design mode, proxy service
        std::array<bool, 4> role;
    };
    const Case cases[] = {
        {std::nullopt, QString(), {false, false, false, false}},
        {QStringList(), QString(), {true, false, false, false}},
        {QStringList{QStringLiteral("-clt"), QStringLiteral("sudo")},
         QStringLiteral("Administrator"),
         {false, true, false, false}},
        {QStringList{QStringLiteral("-clt"), QStringLiteral("proxy")}, QString(), {false, true, false, true}},
        {QStringList(), QString(), {true, false, true, false}},
    };
    for (const Case& c : cases) {
        TestStartup startup;
        startup.CommandLine = c.commandLine;
        startup.ModuleName = c.moduleName;
        startup.IsMainProcess = c.role[0];
        startup.IsCLTProcess = c.role[1];
        startup.IsDesignMode = c.role[2];
        startup.IsProxyService = c.role[3];
        const Veyra::Zentrix::Plugins::Abstractions::IPluginHost& host = startup;
        const QString label = c.commandLine ? c.commandLine->join(QLatin1Char(' ')) : QStringLiteral("(none)");
        EXPECT_EQ(host.GetCommandLine(), c.commandLine) << label.toStdString();
        EXPECT_EQ(host.GetModuleName(), c.moduleName) << label.toStdString();
        const std::array<bool, 4> role = {host.GetIsMainProcess(), host.GetIsCLTProcess(), host.GetIsDesignMode(),
                                          host.GetIsProxyService()};
        EXPECT_EQ(role, c.role) << label.toStdString();
    }
}

TEST_F(ProcessSetUpTest, DamagedSettingsFileIsSetAsideAndTheStartGoesOn)
{
    ASSERT_TRUE(QDir().mkpath(AppData(QStringLiteral("Settings"))));
    const QString uiSettings = AppData(QStringLiteral("Settings/UISettings.json"));
    QFile damaged(uiSettings);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"UISettings\": {\"Theme\": ");
    damaged.close();

    TestStartup startup;
    startup.RunUIApplication(AppServicesLevel::Steam, {}, {});

    EXPECT_TRUE(startup.FailedSettings.contains(QStringLiteral("UISettings")));
    EXPECT_FALSE(startup.FailedSettings.contains(QStringLiteral("GeneralSettings")));
    EXPECT_TRUE(QFileInfo::exists(uiSettings + QStringLiteral(".load.bak")));
    EXPECT_TRUE(startup.ServicesReady.IsCompleted());
    // The class still runs, on its defaults, and is registered in the container.
    const auto monitor = Veyra::Common::Ioc::Get_Nullable<
        Veyra::Zentrix::Client::IOptionsMonitor<Veyra::Zentrix::Client::UISettings_>>();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->CurrentValue()->Theme, Veyra::Zentrix::Client::UISettings_().Theme);
    EXPECT_NE(Veyra::Common::Ioc::Get_Nullable<
                  Veyra::Zentrix::Client::IOptionsMonitor<Veyra::Zentrix::Client::SteamSettings_>>(),
              nullptr);
    // Not the UI main process: no plugins, no UI.
    EXPECT_FALSE(startup.HasPlugins);
    EXPECT_EQ(startup.uiStarts, 0);

    // The report names each failed file; blank names are left out, but the report stays.
    const QString report = ProcessSetUp::InvalidSettingsMessage(
        {QStringLiteral("UISettings"), QStringLiteral(" "), QStringLiteral("GeneralSettings")});
    EXPECT_TRUE(report.endsWith(QStringLiteral("\r\n\r\nGeneralSettings.json\r\nUISettings.json\r\n")))
        << report.toStdString();
    // With a blank name alone the report has just the two line ends after its opening text, and no
    // file line.
    EXPECT_EQ(ProcessSetUp::InvalidSettingsMessage({QStringLiteral("")}).count(u'\n'), 2);
    // A file that was set aside is named with its kept copy, so a person can find what was lost.
    ASSERT_EQ(startup.SettingsSetAside.count(QStringLiteral("UISettings")), 1u);
    EXPECT_EQ(startup.SettingsSetAside.at(QStringLiteral("UISettings")), uiSettings + QStringLiteral(".load.bak"));
    const QString kept = ProcessSetUp::InvalidSettingsMessage(startup.FailedSettings, startup.SettingsSetAside);
    // value(0) gives an empty string when no line matches, so the check below fails instead of
    // reading past the list.
    const QString line = kept.split(QStringLiteral("\r\n")).filter(QStringLiteral("UISettings.json")).value(0);
    EXPECT_TRUE(line.contains(uiSettings + QStringLiteral(".load.bak"))) << kept.toStdString();
    EXPECT_TRUE(ProcessSetUp::InvalidSettingsMessage({}).isEmpty());
}

// A value of the right kind that its setting may not take is named on the first page with the
// copy of the file as it was; the other values of the file stand.
TEST_F(ProcessSetUpTest, AValueOutOfRangeIsNamedWithTheKeptCopy)
{
    ASSERT_TRUE(QDir().mkpath(AppData(QStringLiteral("Settings"))));
    const QString uiSettings = AppData(QStringLiteral("Settings/UISettings.json"));
    QFile file(uiSettings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // This is well-formed JSON, unlike the damaged file above, so the file loads and just the one
    // value is refused.
    file.write(R"({"UISettings": {"Theme": 99, "FontName": "Noto Sans"}})");
    file.close();

    TestStartup startup;
    startup.RunUIApplication(AppServicesLevel::Steam, {}, {});
    EXPECT_TRUE(startup.FailedSettings.contains(QStringLiteral("UISettings")));
    const QString message = ProcessSetUp::InvalidSettingsMessage(startup.FailedSettings, startup.SettingsSetAside);
    const QString line = message.split(QStringLiteral("\r\n")).filter(QStringLiteral("UISettings.json")).value(0);
    EXPECT_TRUE(line.contains(QStringLiteral("Theme")) && line.contains(uiSettings + QStringLiteral(".load.bak")))
        << message.toStdString();
    const auto monitor = Veyra::Common::Ioc::Get_Nullable<
        Veyra::Zentrix::Client::IOptionsMonitor<Veyra::Zentrix::Client::UISettings_>>();
    ASSERT_NE(monitor, nullptr);
    // The refused value is replaced by the default of the class.
    EXPECT_EQ(monitor->CurrentValue()->Theme, Veyra::Zentrix::Client::UISettings_().Theme);
    EXPECT_EQ(monitor->CurrentValue()->FontName, QStringLiteral("Noto Sans"));
}

TEST_F(ProcessSetUpTest, SecretSettingsAreSealedForThisUserBeforeTheSettingsLoad)
{
    using Veyra::Zentrix::Client::GetSettingsSecretProtector;
    using Veyra::Zentrix::Client::SetSettingsSecretProtector;
    // Points the state folder into the test's own tree, so that what the start puts there stays
    // out of the user's own.
    qputenv("XDG_STATE_HOME", QFile::encodeName(root.path() + QStringLiteral("/state")));
    // Cleared first, so that the protector found after the start must have been set by it.
    SetSettingsSecretProtector(nullptr);

    TestStartup startup;
    startup.RunUIApplication(AppServicesLevel::Steam, {}, {});

    const auto protector = GetSettingsSecretProtector();
    ASSERT_NE(protector, nullptr);
    const QByteArray sealed = protector->Protect(QByteArrayLiteral("p@ss"));
    EXPECT_FALSE(sealed.contains(QByteArrayLiteral("p@ss")));
    EXPECT_EQ(protector->Unprotect(sealed), QByteArrayLiteral("p@ss"));
    // Plain bytes that were never sealed are turned down with nullopt, not handed back as they
    // are.
    EXPECT_EQ(protector->Unprotect(QByteArrayLiteral("p@ss")), std::nullopt);
    QByteArray altered = sealed;
    // Flips the lowest bit of the last byte; one changed bit must be enough for Unprotect to
    // refuse the whole value.
    altered[altered.size() - 1] = static_cast<char>(altered[altered.size() - 1] ^ 1);
    EXPECT_EQ(protector->Unprotect(altered), std::nullopt);

    // The protector and the variable belong to the process and would reach later tests.
    SetSettingsSecretProtector(nullptr);
    qunsetenv("XDG_STATE_HOME");
}

// The order of registration decides: the first plugin with an id stays, and a later one with the
// same id is moved to PluginConflicts. It must then be missing from both Plugins and AllPlugins.
TEST_F(ProcessSetUpTest, PluginsWithAnIdSeenBeforeAreDropped)
{
    auto first = Plugin(QStringLiteral("First"));
    auto twin = Plugin(QStringLiteral("Twin"));
    twin->id = first->id;
    auto other = Plugin(QStringLiteral("Other"));
    Register({first, twin, other});

    TestStartup startup;
    ProcessSetUp::LoadPlugins(startup, std::nullopt, {});

    ASSERT_TRUE(startup.PluginConflicts.has_value());
    const QString id = QString::fromStdString(first->id.ToString());
    ASSERT_EQ((*startup.PluginConflicts)[5].size(), 1U);
    // Compared by address, because first and twin have the same id.
    EXPECT_EQ((*startup.PluginConflicts)[5][id].get(), twin.get());
    ASSERT_EQ(startup.Plugins.size(), 2U);
    ASSERT_EQ(startup.AllPlugins->size(), 2U);
    for (const auto& result : *startup.AllPlugins) {
        EXPECT_NE(result->Data().get(), twin.get());
    }
    EXPECT_TRUE(startup.HasPlugins);
}

TEST_F(ProcessSetUpTest, PluginSettingsLoadFromThePluginFolderAndAFailureStopsNoOther)
{
    auto broken = Plugin(QStringLiteral("Broken"));
    // Throws when asked for its settings. It is registered before good, so a failure that ended
    // the loop would show in the checks on good.
    broken->configuration = [](bool) -> std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginSettingsEntry> {
        throw Veyra::Common::InvalidOperationException("bad settings");
    };
    auto good = Plugin(QStringLiteral("Good"));
    // Empty until the callback runs, which tells never called from called with false.
    std::optional<bool> existedSeen;
    bool registered = false;
    good->configuration = [&](bool existed) {
        existedSeen = existed;
        // The second field marks settings that failed to load and the third registers them in the
        // container. GoodSettings is reported as failed yet still registered; OtherSettings has
        // nothing to register, and its null callback must be tolerated.
        return std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginSettingsEntry>{
            {QStringLiteral("GoodSettings"), true, [&](Veyra::Common::ServiceCollection&) { registered = true; }},
            {QStringLiteral("OtherSettings"), false, nullptr},
        };
    };
    Register({broken, good});

    TestStartup startup;
    startup.RunUIApplication(AppServicesLevel::IPCRoot, {}, {});

    // False because the settings folder was not there before; the start has created it by now.
    EXPECT_EQ(existedSeen, false);
    EXPECT_TRUE(QFileInfo(AppData(QStringLiteral("Plugins/Good/Settings"))).isDir());
    EXPECT_TRUE(startup.FailedSettings.contains(QStringLiteral("GoodSettings")));
    EXPECT_FALSE(startup.FailedSettings.contains(QStringLiteral("OtherSettings")));
    EXPECT_TRUE(registered);
    EXPECT_TRUE(Logged(QStringLiteral("name: BrokenGetConfiguration")));
    EXPECT_EQ(startup.Plugins.size(), 2U); // the broken plugin keeps running without its settings
}

// Port 0 makes the custom mode fall back to the system proxy, even with a host name set. With port
// 8080 the same settings give the custom address.
TEST_F(ProcessSetUpTest, CustomProxyWithoutAPortOrAddressFollowsTheSystem)
{
    Veyra::Zentrix::Client::GeneralSettings_ settings;
    settings.CustomWebProxyModeHost = QStringLiteral("proxy.example");
    settings.CustomWebProxyModePort = 0;
    using Kind = Veyra::Zentrix::Client::AppWebProxy::Kind;
    EXPECT_EQ(ProcessSetUp::SetWebProxyMode(Veyra::Zentrix::Client::AppWebProxyMode::Custom, settings).Mode,
              Kind::System);
    EXPECT_EQ(ProcessSetUp::DefaultWebProxy().Mode, Kind::System);

    settings.CustomWebProxyModePort = 8080;
    const auto custom = ProcessSetUp::SetWebProxyMode(Veyra::Zentrix::Client::AppWebProxyMode::Custom, settings);
    EXPECT_EQ(custom.Mode, Kind::Custom);
    EXPECT_EQ(custom.Address.port(), 8080);
    // The HTTP stack follows: a custom address is asked for every request, no proxy is direct.
    const QUrl target(QStringLiteral("https://store.example/"));
    EXPECT_EQ(Veyra::Common::DefaultWebProxy::GetDefaultProxy()->GetProxy(target), custom.Address);
    EXPECT_EQ(ProcessSetUp::SetWebProxyMode(Veyra::Zentrix::Client::AppWebProxyMode::NoProxy, settings).Mode,
              Kind::NoProxy);
    EXPECT_EQ(Veyra::Common::DefaultWebProxy::Get(), Veyra::Common::HttpNoProxy::Instance());
    Veyra::Common::DefaultWebProxy::Set(nullptr);
}

TEST_F(ProcessSetUpTest, UIMainProcessLoadsAllPluginsBuildsTheContainerAndStartsTheUIOnce)
{
    Register({Plugin(QStringLiteral("One")), Plugin(QStringLiteral("Two"))});
    TestStartup startup;
    // A main process with no level takes the full path: plugins, single-instance object, container
    // and UI. The start at the Steam level above ends with uiStarts at 0 instead.
    startup.IsMainProcess = true;
    // The override is what LoggerMinLevel reports after the start. It outlives the test, which is
    // why the level is set again at the end.
    startup.LogLevelOverride = 1;
    startup.RunUIApplication(std::nullopt, {}, {});

    EXPECT_TRUE(startup.HasUI);
    EXPECT_EQ(startup.Plugins.size(), 2U);
    EXPECT_TRUE(startup.SingleInstance != nullptr);
    EXPECT_TRUE(startup.ServicesReady.IsCompleted());
    EXPECT_EQ(Veyra::Zentrix::Client::IApplication::LoggerMinLevel(), 1);
    EXPECT_EQ(startup.uiStarts, 1);
    Veyra::Zentrix::Client::IApplication::SetLoggerMinLevel(4);
}

TEST_F(ProcessSetUpTest, UIStartWithoutAUserEndsAtOnceAndOtherwiseRunsTheDesktopUI)
{
    TestStartup startup;
    // Overrides the check for a user, so the result does not depend on the machine running the
    // test.
    ProcessSetUp::SetCanInteractWithUserForTesting(false);
    EXPECT_EQ(ProcessSetUp::RunUILoop(startup), 0);
    // With nobody to interact with, the loop ends before the application object is created, and
    // AppReady stays open.
    EXPECT_EQ(startup.App, nullptr);
    EXPECT_FALSE(startup.AppReady.IsCompleted());

    ProcessSetUp::SetCanInteractWithUserForTesting(true);
    Veyra::Zentrix::Client::IApplication* seen = nullptr;
    ProcessSetUp::SetDesktopUIRunner([&](Veyra::Zentrix::Client::Startup&, Veyra::Zentrix::Client::IApplication& app) {
        seen = &app;
        // Any code other than 0 would do: it shows that RunUILoop returns what the runner
        // returned.
        return 7;
    });
    EXPECT_EQ(ProcessSetUp::RunUILoop(startup), 7);
    ASSERT_NE(startup.App, nullptr);
    EXPECT_EQ(seen, startup.App.get());
    // AppReady hands out the same object as startup.App, so waiters and the runner work on one
    // application.
    EXPECT_EQ(startup.AppReady.TryGet(), startup.App);

    // The runner captures a local by reference and is kept beyond the test, so it has to be
    // removed here.
    ProcessSetUp::SetDesktopUIRunner(nullptr);
    ProcessSetUp::SetCanInteractWithUserForTesting(std::nullopt);
}

TEST_F(ProcessSetUpTest, AShutdownRequestEndsTheUILoopOrKeepsItFromStarting)
{
    TestStartup startup;
    ProcessSetUp::SetCanInteractWithUserForTesting(true);
    // Asked while the loop runs: the application object's Shutdown(0) ends it.
    QTimer::singleShot(0, [&startup] { ProcessSetUp::RequestShutdown(startup); });
    // The timer fires once an event loop runs, so the request arrives inside it. The return of the
    // call is itself part of the check, as a loop that ignored the request would go on for ever.
    EXPECT_EQ(ProcessSetUp::RunUILoop(startup), 0);
    // The request stays set after the loop has ended, and the second half builds on that.
    EXPECT_TRUE(ProcessSetUp::IsShutdownRequested());
    ASSERT_NE(startup.App, nullptr);

    // Asked before: no loop starts.
    bool ran = false;
    ProcessSetUp::SetDesktopUIRunner([&ran](Veyra::Zentrix::Client::Startup&, Veyra::Zentrix::Client::IApplication&) {
        ran = true;
        return 7;
    });
    EXPECT_EQ(ProcessSetUp::RunUILoop(startup), 0);
    EXPECT_FALSE(ran);

    ProcessSetUp::SetDesktopUIRunner(nullptr);
    ProcessSetUp::SetCanInteractWithUserForTesting(std::nullopt);
    // Clears the request, which would keep later tests from starting a loop.
    ProcessSetUp::ResetStartupForTesting();
    EXPECT_FALSE(ProcessSetUp::IsShutdownRequested());
}

// Keeps notices in a list in the order shown instead of displaying them. Both overloads record the
// same pair and leave the duration out, as the test looks at icon and text.
class RecordingToast final : public Veyra::Common::IToast
{
public:
    std::vector<std::pair<Veyra::Common::ToastIcon, QString>> shown;
    void Show(Veyra::Common::ToastIcon icon, const QString& text, std::optional<int>) override
    {
        shown.emplace_back(icon, text);
    }
    void Show(Veyra::Common::ToastIcon icon, const QString& text, Veyra::Common::ToastLength) override
    {
        shown.emplace_back(icon, text);
    }
};

TEST_F(ProcessSetUpTest, SettingsSubscriptionsApplyTheThemeAndHoldTheRestartNoticeDuringStart)
{
    auto toast = std::make_shared<RecordingToast>();
    auto plugin = Plugin(QStringLiteral("Toasts"));
    // The toast reaches the container through the plugin's own registration; the shared pointer
    // lets the test read the list afterwards.
    plugin->required = [toast](Veyra::Common::ServiceCollection& services) {
        services.AddSingleton<Veyra::Common::IToast>(toast);
    };
    Register({plugin});
    TestStartup startup;
    startup.RunUIApplication(AppServicesLevel::IPCRoot, {}, {});
    const auto app = ProcessSetUp::GetOrCreateApplication(startup);
    // Starts from another theme, so that the check after InitSettingSubscribe can show that it
    // applies the current setting at once.
    app->SetTheme(Veyra::Zentrix::Client::AppTheme::HighContrast);

    ProcessSetUp::InitSettingSubscribe(startup);
    EXPECT_EQ(app->Theme(), Veyra::Zentrix::Client::UISettings_().Theme);
    // The setter notifies before it returns, so the application has the new theme on the next
    // line.
    Veyra::Zentrix::Client::UISettings::Theme().SetValue(Veyra::Zentrix::Client::AppTheme::Dark);
    EXPECT_EQ(app->Theme(), Veyra::Zentrix::Client::AppTheme::Dark);

    ProcessSetUp::ShowRestartNotice();
    EXPECT_TRUE(toast->shown.empty()); // the start is not over yet
    ProcessSetUp::OnStartup(startup);
    // The call held back before OnStartup is dropped, not queued: only this one is shown, which
    // makes the list one long.
    ProcessSetUp::ShowRestartNotice();
    ASSERT_EQ(toast->shown.size(), 1U);
    EXPECT_EQ(toast->shown[0].first, Veyra::Common::ToastIcon::Info);
    EXPECT_EQ(toast->shown[0].second,
              QStringLiteral("The settings have been modified and will take effect after restarting the software"));
    // OnStartup marked the start as over for the whole process; this undoes it for later tests.
    ProcessSetUp::ResetStartupForTesting();
}

} // namespace
