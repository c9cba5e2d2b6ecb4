// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/SystemProxyService.h"

#include "AwaitTask.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;

TEST(SystemProxyServiceNoProxyTest, PrivateRangesFirstThenTheServiceHosts)
{
    const QStringList noProxy =
        SystemProxyService::NoProxyHostNames(QStringLiteral("api.example"), QStringLiteral("shop.example"));
    ASSERT_EQ(noProxy.size(), 20);
    EXPECT_EQ(noProxy.front(), QStringLiteral("10.*"));
    EXPECT_EQ(noProxy[1], QStringLiteral("172.16.*"));
    EXPECT_EQ(noProxy[16], QStringLiteral("172.31.*"));
    EXPECT_EQ(noProxy[17], QStringLiteral("192.168.*"));
    EXPECT_EQ(noProxy.back(), QStringLiteral("shop.example"));
    EXPECT_EQ(SystemProxyService::NoProxyHostNames(QString(), QString()).size(), 18);
}

// GNOME's settings in a private key file (gsettings' key-file backend).
class SystemProxyServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
    }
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

    Await(service.RestoreAtExitAsync());
    EXPECT_FALSE(service.SystemProxyOn());
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "host"), QStringLiteral("'old.example'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "port"), QStringLiteral("3128"));
}

TEST_F(SystemProxyServiceTest, PacSwitchesAutoAndBack)
{
    Set("org.gnome.system.proxy", "mode", "'none'");
    SystemProxyService service({});
    ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'auto'"));
    EXPECT_EQ(Get("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("'http://127.0.0.1:9/pac'"));
    ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(false, QString())));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_EQ(Get("org.gnome.system.proxy", "autoconfig-url"), QStringLiteral("''"));
}

TEST_F(SystemProxyServiceTest, BadValuesAreRefusedAndNothingChanges)
{
    Set("org.gnome.system.proxy", "mode", "'none'");
    SystemProxyService service({});
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1'; x"), 8080)));
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 70000)));
    EXPECT_FALSE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://x/\n"))));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
}

TEST_F(SystemProxyServiceTest, WithoutTheDesktopsProxySettingsSwitchingOnFails)
{
    // No schemas where gsettings looks: nothing on this desktop would obey a switch.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", dir_.path().toLocal8Bit());
    SystemProxyService service({});
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_FALSE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
    EXPECT_FALSE(service.SystemProxyOn());
    EXPECT_FALSE(service.PacOn());
    EXPECT_TRUE(Await(service.SetAsSystemProxyAsync(false, QString(), -1)));
    EXPECT_TRUE(Await(service.SetAsSystemPACProxyAsync(false, QString())));
    qputenv("XDG_DATA_DIRS", dataDirs);
}

} // namespace
} // namespace Veyra::Zentrix::Client
