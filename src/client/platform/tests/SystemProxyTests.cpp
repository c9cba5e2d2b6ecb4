// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/SystemProxyScripts.h"
#include "client/platform/SystemProxyService.h"

#include "common/core/common/Registry2.h"

#include "AwaitTask.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;
using Veyra::Common::Registry2;
using Veyra::Common::RegistryValue;
namespace S = SystemProxyScripts;

const std::string Bom = "\xEF\xBB\xBF";
const std::string Head = Bom + "Windows Registry Editor Version 5.00\r\n"
                               "; Zentra Dadodev Veyra.Zentrix.Services.Implementation.WindowsPlatformServiceImpl.";
const std::string Key = "[HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\r\n";

TEST(SystemProxyScriptsTest, ScriptsAreExact)
{
    const auto noProxy = S::NoProxyHostNames("api.example", "shop.example");
    ASSERT_EQ(noProxy.size(), 20U);
    EXPECT_EQ(noProxy.front(), "10.*");
    EXPECT_EQ(noProxy[1], "172.16.*");
    EXPECT_EQ(noProxy[16], "172.31.*");
    EXPECT_EQ(noProxy.back(), "shop.example");

    EXPECT_EQ(S::BuildSystemProxyScript(false, "", -1, noProxy),
              Head + "SetAsSystemProxy\r\n" + Key + "\"ProxyEnable\"=dword:00000000\r\n");
    const auto on = S::BuildSystemProxyScript(true, "127.0.0.1", 8080, {"10.*", "a.example"});
    EXPECT_EQ(on, Head + "SetAsSystemProxy\r\n" + Key +
                      "\"ProxyEnable\"=dword:00000001\r\n\"ProxyOverride\"=\"10.*;a.example\"\r\n"
                      "\"proxyServer\"=\"127.0.0.1:8080\"");
    EXPECT_EQ(S::BuildSystemProxyScript(true, "::1", -1, {"x"}),
              Head + "SetAsSystemProxy\r\n" + Key + "\"ProxyEnable\"=dword:00000001\r\n\"ProxyOverride\"=\"x\"\r\n");
    EXPECT_EQ(S::BuildPacScript(false, "http://127.0.0.1/pac"),
              Head + "SetAsSystemPACProxy\r\n" + Key + "\"AutoConfigURL\"=\"\"");
    EXPECT_EQ(S::BuildPacScript(true, "http://127.0.0.1/p\"a\\c"),
              Head + "SetAsSystemPACProxy\r\n" + Key + "\"AutoConfigURL\"=\"http://127.0.0.1/p\\\"a\\\\c\"");
    EXPECT_FALSE(S::BuildPacScript(true, "http://x/\r\n[HKEY_LOCAL_MACHINE\\X]"));
    EXPECT_FALSE(S::BuildSystemProxyScript(true, "127.0.0.1", 1, {"a\nb"}));
}

// GNOME's settings in a private key file, the registry stand-in in a temporary folder.
class SystemProxyServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
        Registry2::SetStoreDirectory(dir_.path() + QStringLiteral("/Registry"));
    }
    void TearDown() override { Registry2::SetStoreDirectory(QString()); }
    static QString Get(const char* schema, const char* key)
    {
        QProcess process;
        process.start(QStringLiteral("gsettings"), {QStringLiteral("get"), QLatin1String(schema), QLatin1String(key)});
        process.waitForFinished(10000);
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    static void Set(const char* schema, const char* key, const char* value)
    {
        QProcess process;
        process.start(QStringLiteral("gsettings"),
                      {QStringLiteral("set"), QLatin1String(schema), QLatin1String(key), QLatin1String(value)});
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0);
    }
    static std::optional<RegistryValue> Registry(const char* name)
    {
        return Registry2::ReadRegistryKey(SystemProxyService::InternetSettingsPath(QLatin1String(name)));
    }

    QTemporaryDir dir_;
};

TEST_F(SystemProxyServiceTest, SwitchingOnWritesManualAndOffRestoresWhatWasThere)
{
    Set("org.gnome.system.proxy", "mode", "'none'");
    Set("org.gnome.system.proxy.http", "host", "'old.example'");
    Set("org.gnome.system.proxy.http", "port", "3128");
    SystemProxyService service({QStringLiteral("10.*"), QStringLiteral("api.example")});

    ASSERT_TRUE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'manual'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "host"), QStringLiteral("'127.0.0.1'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "port"), QStringLiteral("8080"));
    EXPECT_EQ(Get("org.gnome.system.proxy.https", "port"), QStringLiteral("8080"));
    EXPECT_EQ(Get("org.gnome.system.proxy", "ignore-hosts"), QStringLiteral("['10.*', 'api.example']"));
    EXPECT_EQ(Registry("ProxyEnable"), RegistryValue::DWord(1));
    EXPECT_EQ(Registry("proxyServer"), RegistryValue::String(QStringLiteral("127.0.0.1:8080")));
    EXPECT_EQ(Registry("ProxyOverride"), RegistryValue::String(QStringLiteral("10.*;api.example")));

    Await(service.RestoreAtExitAsync());
    EXPECT_FALSE(service.SystemProxyOn());
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "host"), QStringLiteral("'old.example'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "port"), QStringLiteral("3128"));
    EXPECT_EQ(Registry("ProxyEnable"), RegistryValue::DWord(0));
}

TEST_F(SystemProxyServiceTest, PacSwitchesAutoAndBack)
{
    Set("org.gnome.system.proxy", "mode", "'none'");
    SystemProxyService service({});
    ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'auto'"));
    EXPECT_EQ(Get("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("'http://127.0.0.1:9/pac'"));
    EXPECT_EQ(Registry("AutoConfigURL"), RegistryValue::String(QStringLiteral("http://127.0.0.1:9/pac")));
    ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(false, QString())));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_EQ(Get("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("''"));
    EXPECT_EQ(Registry("AutoConfigURL"), RegistryValue::String(QString()));
}

TEST_F(SystemProxyServiceTest, BadValuesAreRefusedAndNothingChanges)
{
    Set("org.gnome.system.proxy", "mode", "'none'");
    SystemProxyService service({});
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1'; x"), 8080)));
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 70000)));
    EXPECT_FALSE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://x/\n"))));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_FALSE(Registry("ProxyEnable"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
