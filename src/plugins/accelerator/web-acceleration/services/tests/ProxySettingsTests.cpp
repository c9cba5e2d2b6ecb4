// SPDX-License-Identifier: GPL-3.0-or-later
// The settings class over a real settings file in a temporary data folder.
#include "plugins/accelerator/web-acceleration/services/ProxyScriptScopeSettings.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/essentials/MainThread.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"
#include "common/core/settings/ISettings.h"
#include "common/core/settings/SettingsJson.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using Client::ISettings;
using Client::OptionsMonitor;
using Client::SettingsExtensions::ReadFromBytes;

// Not real protection: enough to see what reaches the file.
class SealingProtector final : public Client::ISettingsSecretProtector
{
public:
    QByteArray Protect(const QByteArray& plain) override { return QByteArray("sealed:") + plain; }
    std::optional<QByteArray> Unprotect(const QByteArray& bytes) override
    {
        if (!bytes.startsWith("sealed:"))
            return std::nullopt;
        return bytes.mid(7);
    }
};

class ProxySettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainThread_ = std::make_shared<Common::MainThreadPlatformServiceImpl>(true);
        Load();
    }
    void TearDown() override
    {
        ProxySettings::ResetForTesting();
        Client::SetSettingsSecretProtector(nullptr);
        Common::Ioc::SetProvider(nullptr);
        Common::MainThread::ResetForTesting();
    }

    // Loads the class afresh, as at a process start.
    void Load()
    {
        ProxySettings::ResetForTesting();
        ISettings::ResetForTesting<ProxySettingsFile_>();
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<ProxySettingsFile_>> monitor;
        ISettings::Load<ProxySettingsFile_>(true, configure, monitor, dir_.path());
        ASSERT_TRUE(configure);
        Common::ServiceCollection services;
        configure(services);
        services.AddSingleton<Common::IMainThreadPlatformService>(mainThread_);
        Common::Ioc::SetProvider(services.BuildServiceProvider());
        Common::MainThread::ResetForTesting();
    }

    QByteArray File() const
    {
        QFile file(dir_.filePath(QStringLiteral("Settings/ProxySettings.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    std::shared_ptr<Common::MainThreadPlatformServiceImpl> mainThread_;
};

TEST_F(ProxySettingsTest, FileFormsAndDefaults)
{
    EXPECT_EQ(ProxySettings::SystemProxyPortId().Value(), 26561);
    EXPECT_EQ(ProxySettings::ProxyMasterDns().ActualValue(),
              QString::fromStdString(IProxySettings::DefaultProxyMasterDns()));
    Client::SetSettingsSecretProtector(std::make_shared<SealingProtector>());
    ProxySettings::EnableHttpProxyToHttps().SetValue(true);
    ProxySettings::ScriptUserAgentPresets().SetValue(ScriptUserAgentPreset::SteamBrowser |
                                                     ScriptUserAgentPreset::Chrome);
    ProxySettings::TwoLevelAgentPassword().SetValue(QStringLiteral("hunter2"));
    ProxySettings::SupportProxyServicesStatus().Add(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    const QByteArray file = File();
    EXPECT_TRUE(file.contains("\"EnableHttpProxyToHttps2\": true")) << file.toStdString();
    EXPECT_TRUE(file.contains("\"ProxyMode\": \"Hosts\""));
    EXPECT_TRUE(file.contains("\"TwoLevelAgentProxyType\": \"Socks5\""));
    EXPECT_TRUE(file.contains("\"ScriptUserAgentPresets\": \"SteamBrowser, Chrome\""));
    EXPECT_FALSE(file.contains("hunter2"));
    EXPECT_LT(file.indexOf("IsAutoCheckScriptUpdate"), file.indexOf("ScriptScopeMigrated"));

    // Numbers and names are both read back.
    QByteArray edited = file;
    edited.replace("\"ProxyMode\": \"Hosts\"", "\"ProxyMode\": 3");
    edited.replace("\"SteamBrowser, Chrome\"", "6");
    const auto read = ReadFromBytes<ProxySettingsFile_>(edited);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ProxyMode, ProxyMode::VPN);
    EXPECT_EQ(read->ScriptUserAgentPresets, ScriptUserAgentPreset::Chrome | ScriptUserAgentPreset::Edge);
    EXPECT_EQ(read->TwoLevelAgentPassword, QStringLiteral("hunter2"));
}

TEST_F(ProxySettingsTest, ModesAndMigrationsRunOncePerFile)
{
    ProxySettings::ProxyMode().SetValue(ProxyMode::VPN);
    EXPECT_EQ(ProxySettings::ProxyModeValue(), ProxyMode::Hosts);
    EXPECT_EQ(ProxySettings::ProxyMode().Value(), ProxyMode::VPN);
    ProxySettings::ProxyMode().SetValue(ProxyMode::PAC);
    EXPECT_EQ(ProxySettings::ProxyModeValue(), ProxyMode::PAC);

    ProxySettings::ProxyMasterDns().SetValue(QStringLiteral("9.9.9.9\r\nhttps://doh.pub/resolve"));
    ProxySettings::UseDoh().SetValue(false);
    ProxySettings::MigrateDnsServerList();
    EXPECT_EQ(ProxySettings::ProxyMasterDns().Value(),
              QStringLiteral("9.9.9.9\nhttps://doh.pub/dns-query\nhttps://dns.alidns.com/dns-query\n"
                             "https://1.12.12.12/dns-query"));
    EXPECT_TRUE(ProxySettings::ResolverServersMigrated().Value());
    ProxySettings::ProxyMasterDns().SetValue(QStringLiteral("1.1.1.1"));
    ProxySettings::MigrateDnsServerList();
    EXPECT_EQ(ProxySettings::ProxyMasterDns().Value(), QStringLiteral("1.1.1.1"));

    ProxySettings::IsOnlyWorkSteamBrowser().SetValue(true);
    ProxySettings::ScriptUserAgentPresets().SetValue(ScriptUserAgentPreset::Edge);
    ProxySettings::MigrateScriptScope();
    EXPECT_EQ(ProxySettings::ScriptUserAgentPresets().Value(), ScriptUserAgentPreset::SteamBrowser);
    EXPECT_EQ(ProxySettings::ScriptInjectScopeMode().Value(), ScriptInjectScopeMode::SelectedUserAgents);

    // The flags persist: a restart finds the migrations done.
    Load();
    EXPECT_TRUE(ProxySettings::ScriptScopeMigrated().Value());
    EXPECT_EQ(ProxySettings::ProxyMasterDns().Value(), QStringLiteral("1.1.1.1"));
    ProxySettings::ScriptInjectScopeMode().SetValue(ScriptInjectScopeMode::All);
    ProxySettings::MigrateScriptScope();
    EXPECT_EQ(ProxySettings::ScriptInjectScopeMode().Value(), ScriptInjectScopeMode::All);
}

TEST_F(ProxySettingsTest, ScriptScopeKeysReachTheFileAndTellEveryChange)
{
    ProxyScriptScopeSettings scope;
    std::vector<std::string> told;
    const auto token = scope.Subscribe([&](std::string_view key) { told.emplace_back(key); });
    scope.SetIsEnableScript(true);
    scope.SetScriptInjectScopeMode(1);
    scope.SetScriptUserAgentPresets(1u | 4u);
    scope.SetScriptCustomUserAgents(std::string("Firefox/\n/Safari/i"));
    // A change made through the settings class directly is told too.
    ProxySettings::OnlyEnableProxyScript().SetValue(true);
    EXPECT_EQ(told, (std::vector<std::string>{"IsEnableScript", "ScriptInjectScopeMode", "ScriptUserAgentPresets",
                                              "ScriptCustomUserAgents", "OnlyEnableProxyScript"}));
    EXPECT_TRUE(scope.OnlyEnableProxyScript());
    EXPECT_EQ(scope.ScriptUserAgentPresets(), 5u);

    Load(); // a restart reads the same values back
    ProxyScriptScopeSettings again;
    EXPECT_TRUE(again.IsEnableScript());
    EXPECT_EQ(again.ScriptInjectScopeMode(), 1);
    EXPECT_EQ(again.ScriptUserAgentPresets(), 5u);
    EXPECT_EQ(again.ScriptCustomUserAgents(), "Firefox/\n/Safari/i");
    again.SetScriptCustomUserAgents(std::nullopt);
    EXPECT_EQ(again.ScriptCustomUserAgents(), std::nullopt);
    scope.Unsubscribe(token);
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
