// SPDX-License-Identifier: GPL-3.0-or-later
#include "client/platform/SystemProxyService.h"

#include "AwaitTask.h"

#include <QDir>
#include <QFile>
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
    // The person's own bypass entries (GNOME's defaults here) stay, ahead of ours.
    EXPECT_EQ(Get("org.gnome.system.proxy", "ignore-hosts"),
              QStringLiteral("['localhost', '127.0.0.0/8', '::1', '10.*', 'api.example']"));

    Await(service.RestoreAtExitAsync());
    EXPECT_FALSE(service.SystemProxyOn());
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "host"), QStringLiteral("'old.example'"));
    EXPECT_EQ(Get("org.gnome.system.proxy.http", "port"), QStringLiteral("3128"));
}

TEST_F(SystemProxyServiceTest, ThePersonsBypassEntriesStayAndComeBackExactly)
{
    Set("org.gnome.system.proxy", "ignore-hosts", "['intranet.corp', '*.local', 'it\\'s.example', '10.*']");
    SystemProxyService service({QStringLiteral("10.*"), QStringLiteral("api.example")});
    ASSERT_TRUE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_EQ(Get("org.gnome.system.proxy", "ignore-hosts"),
              QStringLiteral("['intranet.corp', '*.local', \"it's.example\", '10.*', 'localhost', '127.0.0.0/8', "
                             "'::1', 'api.example']"));
    Await(service.RestoreAtExitAsync());
    EXPECT_EQ(Get("org.gnome.system.proxy", "ignore-hosts"),
              QStringLiteral("['intranet.corp', '*.local', \"it's.example\", '10.*']"));
}

TEST(SystemProxyServiceBypassTest, VariantStringArraysAreReadAsGsettingsPrintsThem)
{
    struct Case {
        const char* Text;
        QStringList Expected;
    };
    const Case cases[] = {
        {"['a', 'b']", {QStringLiteral("a"), QStringLiteral("b")}},
        {"@as []", {}},
        {"[\"it's\", 'x\\'y']", {QStringLiteral("it's"), QStringLiteral("x'y")}},
        {"['unterminated]", {}},
        {"'not an array'", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SystemProxyService::ParseVariantStrings(QLatin1String(c.Text)), c.Expected) << c.Text;
    }
    EXPECT_EQ(SystemProxyService::BypassList({QStringLiteral("LOCALHOST"), QStringLiteral(" a ")},
                                             {QStringLiteral("a"), QStringLiteral("b")}),
              (QStringList{QStringLiteral("LOCALHOST"), QStringLiteral("a"), QStringLiteral("127.0.0.0/8"),
                           QStringLiteral("::1"), QStringLiteral("b")}));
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

// A KDE session: stand-ins for kwriteconfig5 and kreadconfig5 on PATH keep each key of
// kioslaverc in a file of its own.
class KdeProxyTest : public SystemProxyServiceTest
{
protected:
    void SetUp() override
    {
        SystemProxyServiceTest::SetUp();
        path_ = qgetenv("PATH");
        desktop_ = qgetenv("XDG_CURRENT_DESKTOP");
        dataDirs_ = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        // No GNOME schemas: only KDE's settings can be switched.
        qputenv("XDG_DATA_DIRS", dir_.path().toLocal8Bit());
        const QString tools = dir_.path() + QStringLiteral("/bin");
        QDir().mkpath(tools);
        Script(tools + QStringLiteral("/kwriteconfig5"),
               "while [ $# -gt 0 ]; do case \"$1\" in --file) f=$2; shift 2;; --group) g=$2; shift 2;;"
               " --key) k=$2; shift 2;; --delete) d=1; shift;; *) v=$1; shift;; esac; done\n"
               "mkdir -p \"$KDE_STORE/$f/$g\"\n"
               "if [ -n \"$d\" ]; then rm -f \"$KDE_STORE/$f/$g/$k\"; else printf '%s' \"$v\" > "
               "\"$KDE_STORE/$f/$g/$k\"; fi\n");
        Script(tools + QStringLiteral("/kreadconfig5"),
               "while [ $# -gt 0 ]; do case \"$1\" in --file) f=$2; shift 2;; --group) g=$2; shift 2;;"
               " --key) k=$2; shift 2;; *) shift;; esac; done\n"
               "cat \"$KDE_STORE/$f/$g/$k\" 2>/dev/null; echo\n");
        qputenv("KDE_STORE", (dir_.path() + QStringLiteral("/kde")).toLocal8Bit());
        tools_ = tools;
    }
    void TearDown() override
    {
        qputenv("PATH", path_);
        qputenv("XDG_CURRENT_DESKTOP", desktop_);
        qputenv("XDG_DATA_DIRS", dataDirs_);
        qunsetenv("KDE_STORE");
    }
    void UseTools(bool on)
    {
        QByteArray path;
        if (on) {
            path = tools_.toLocal8Bit();
            path += ':';
        }
        path += path_;
        qputenv("PATH", path);
    }
    static void Script(const QString& path, const char* body)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray script("#!/bin/sh\n");
        script += body;
        file.write(script);
        file.close();
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    QString Kde(const char* key) const
    {
        QFile file(dir_.path() + QStringLiteral("/kde/kioslaverc/Proxy Settings/") + QLatin1String(key));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<none>");
    }

    QByteArray path_;
    QByteArray desktop_;
    QByteArray dataDirs_;
    QString tools_;
};

TEST_F(KdeProxyTest, AKdeSessionGetsItsOwnProxySettingsAndGetsThemBack)
{
    UseTools(true);
    QDir().mkpath(dir_.path() + QStringLiteral("/kde/kioslaverc/Proxy Settings"));
    {
        QFile old(dir_.path() + QStringLiteral("/kde/kioslaverc/Proxy Settings/ProxyType"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("0");
    }
    SystemProxyService service({QStringLiteral("10.*"), QStringLiteral("api.example")});
    ASSERT_TRUE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_EQ(Kde("ProxyType"), QStringLiteral("1"));
    EXPECT_EQ(Kde("httpProxy"), QStringLiteral("http://127.0.0.1 8080"));
    EXPECT_EQ(Kde("httpsProxy"), QStringLiteral("http://127.0.0.1 8080"));
    EXPECT_EQ(Kde("NoProxyFor"), QStringLiteral("localhost,127.0.0.0/8,::1,10.*,api.example"));

    ASSERT_TRUE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
    EXPECT_EQ(Kde("ProxyType"), QStringLiteral("2"));
    EXPECT_EQ(Kde("Proxy Config Script"), QStringLiteral("http://127.0.0.1:9/pac"));

    Await(service.RestoreAtExitAsync());
    EXPECT_EQ(Kde("ProxyType"), QStringLiteral("0"));
    EXPECT_EQ(Kde("httpProxy"), QStringLiteral("<none>"));
    EXPECT_EQ(Kde("Proxy Config Script"), QStringLiteral("<none>"));
}

TEST_F(KdeProxyTest, AKdeSessionWithoutItsToolsReportsTheFailure)
{
    // GNOME's schema is there (writing it would succeed), but KDE's programs would not see it.
    UseTools(false);
    qputenv("XDG_DATA_DIRS", dataDirs_);
    Set("org.gnome.system.proxy", "mode", "'none'");
    SystemProxyService service({});
    EXPECT_FALSE(Await(service.SetAsSystemProxyAsync(true, QStringLiteral("127.0.0.1"), 8080)));
    EXPECT_FALSE(Await(service.SetAsSystemPACProxyAsync(true, QStringLiteral("http://127.0.0.1:9/pac"))));
    EXPECT_FALSE(service.SystemProxyOn());
    EXPECT_EQ(Kde("ProxyType"), QStringLiteral("<none>"));
    EXPECT_EQ(Get("org.gnome.system.proxy", "mode"), QStringLiteral("'none'"));
}

} // namespace
} // namespace Veyra::Zentrix::Client
