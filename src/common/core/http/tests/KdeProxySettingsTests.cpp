// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/KdeProxySettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Common {
namespace {

TEST(KdeProxySettingsTest, TheGroupIsReadWithKdesEscapesAndNothingElse)
{
    const QString text = QStringLiteral("[Proxy Settings]\n"
                                        "httpProxy = http://a.test 8080\n"
                                        "NoProxyFor=\\slocal,x\\x41\\\\\n"
                                        "ProxyType=0\n"
                                        "ProxyType[de]=2\n"
                                        "# ProxyType=3\n"
                                        "[Proxy Settings][Nested]\n"
                                        "socksProxy=socks://nested 1\n"
                                        "[Other]\n"
                                        "httpsProxy=http://other 1\n"
                                        "[Proxy Settings]\n"
                                        "ProxyType[$e]=1\n");
    const std::map<QString, QString> group = KdeProxy::ParseGroup(text);
    const std::map<QString, QString> expected{{QStringLiteral("httpProxy"), QStringLiteral("http://a.test 8080")},
                                              {QStringLiteral("NoProxyFor"), QStringLiteral(" local,xA\\")},
                                              {QStringLiteral("ProxyType"), QStringLiteral("1")}};
    EXPECT_EQ(group, expected);
    EXPECT_FALSE(KdeProxy::IsLocked(text));
    EXPECT_TRUE(KdeProxy::IsLocked(u"[Proxy Settings][$i]\nProxyType=1\n"));
    EXPECT_TRUE(KdeProxy::IsLocked(u"[$i]\n[Proxy Settings]\nProxyType=1\n"));
    EXPECT_FALSE(KdeProxy::IsLocked(u"[Other][$i]\n[Proxy Settings]\nProxyType=1\n"));
}

TEST(KdeProxySettingsTest, WritingChangesOnlyTheKeysGiven)
{
    struct Case {
        const char* Label;
        QString Before;
        KdeProxy::Values Values;
        QString After;
    };
    const Case cases[] = {
        {"in place, new keys at the group's end, removed ones gone",
         QStringLiteral("[Proxy Settings]\nProxyType=0\nsocksProxy=s 1\nhttpProxy=old\n\n[Other]\nProxyType=9\n"),
         {{QStringLiteral("ProxyType"), QStringLiteral("1")},
          {QStringLiteral("socksProxy"), std::nullopt},
          {QStringLiteral("NoProxyFor"), QStringLiteral(" a,b\n")}},
         QStringLiteral(
             "[Proxy Settings]\nProxyType=1\nhttpProxy=old\nNoProxyFor=\\sa,b\\n\n\n[Other]\nProxyType=9\n")},
        {"no group yet",
         QStringLiteral("[Other]\nKey=1"),
         {{QStringLiteral("ProxyType"), QStringLiteral("1")}},
         QStringLiteral("[Other]\nKey=1\n\n[Proxy Settings]\nProxyType=1\n")},
        {"no file yet",
         QString(),
         {{QStringLiteral("ProxyType"), QStringLiteral("2")}},
         QStringLiteral("[Proxy Settings]\nProxyType=2\n")},
        {"an empty value stays a key",
         QStringLiteral("[Proxy Settings]\nsocksProxy=s 1\n"),
         {{QStringLiteral("socksProxy"), QString()}},
         QStringLiteral("[Proxy Settings]\nsocksProxy=\n")},
        {"white space other than ASCII's stays in the value",
         QStringLiteral("[Proxy Settings]\n"),
         {{QStringLiteral("httpProxy"), QStringLiteral("\u0085p 1\u00a0")}},
         QStringLiteral("[Proxy Settings]\nhttpProxy=\u0085p 1\u00a0\n")},
        {"a key given twice keeps one line",
         QStringLiteral("[Proxy Settings]\nA=1\n[Proxy Settings]\nA=2\n"),
         {{QStringLiteral("A"), QStringLiteral("3")}},
         QStringLiteral("[Proxy Settings]\nA=3\n[Proxy Settings]\n")},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        EXPECT_EQ(KdeProxy::WithValues(each.Before, each.Values), each.After);
        // What is written reads back as written.
        const std::map<QString, QString> read = KdeProxy::ParseGroup(each.After);
        for (const auto& [key, value] : each.Values) {
            if (value) {
                EXPECT_EQ(read.contains(key) ? read.at(key) : QStringLiteral("(none)"), *value) << key.toStdString();
            }
        }
    }
}

TEST(KdeProxySettingsTest, TheSettingsAsTheProgramsProxyReaderTakesThem)
{
    struct Case {
        const char* Label;
        std::map<QString, QString> Group;
        std::optional<QString> Proxy;
        std::optional<QString> Socks;
        std::optional<QString> Bypass;
        std::optional<QString> Script;
        bool Reversed = false;
        bool AutoDetect = false;
    };
    const auto group = [](std::initializer_list<std::pair<const char*, const char*>> keys) {
        std::map<QString, QString> out;
        for (const auto& [key, value] : keys) {
            out[QLatin1String(key)] = QLatin1String(value);
        }
        return out;
    };
    const Case cases[] = {
        {"manual, KDE's own form",
         group({{"ProxyType", "1"},
                {"httpProxy", "http://proxy.test 3128"},
                {"httpsProxy", "http://user:p%40ss@proxy.test:3129"},
                {"socksProxy", "socks://socks.test 1080"},
                {"NoProxyFor", "intranet.test, .corp.test"}}),
         QStringLiteral("http=proxy.test:3128;https=user:p%40ss@proxy.test:3129"), QStringLiteral("socks.test:1080"),
         QStringLiteral("intranet.test;.corp.test"), std::nullopt},
        {"SOCKS alone", group({{"ProxyType", "1"}, {"socksProxy", "socks://[2001:db8::1] 1080"}}), std::nullopt,
         QStringLiteral("[2001:db8::1]:1080"), std::nullopt, std::nullopt},
        {"a TLS proxy and a bad port are not used",
         group({{"ProxyType", "1"}, {"httpProxy", "https://p.test 443"}, {"httpsProxy", "http://p.test x"}}),
         std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"reversed exceptions: only the listed hosts use the proxy",
         group({{"ProxyType", "1"},
                {"httpProxy", "http://p 1"},
                {"NoProxyFor", "only.test,.corp.test"},
                {"ReversedException", "true"}}),
         QStringLiteral("http=p:1"), std::nullopt, QStringLiteral("only.test;.corp.test"), std::nullopt, true},
        {"reversed exceptions without a list: no host uses it",
         group({{"ProxyType", "1"}, {"httpProxy", "http://p 1"}, {"ReversedException", "true"}}), std::nullopt,
         std::nullopt, std::nullopt, std::nullopt},
        {"a script by its path", group({{"ProxyType", "2"}, {"Proxy Config Script", "/home/u/my proxy.pac"}}),
         std::nullopt, std::nullopt, std::nullopt, QStringLiteral("file:///home/u/my%20proxy.pac")},
        {"automatic detection", group({{"ProxyType", "3"}}), std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         false, true},
        {"no proxy", group({{"ProxyType", "0"}, {"httpProxy", "http://p 1"}}), std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
        {"script", group({{"ProxyType", "2"}, {"Proxy Config Script", "http://wpad.test/p.pac"}}), std::nullopt,
         std::nullopt, std::nullopt, QStringLiteral("http://wpad.test/p.pac")},
        {"environment", group({{"ProxyType", "4"}, {"httpProxy", "MY_PROXY"}, {"NoProxyFor", "MY_NO_PROXY"}}),
         QStringLiteral("http=env.test:8080"), std::nullopt, QStringLiteral("a.test;b.test"), std::nullopt},
    };
    const auto environment = [](const char* name) {
        return QString::fromLatin1(name) == QLatin1String("MY_PROXY")      ? QStringLiteral("http://env.test:8080/")
               : QString::fromLatin1(name) == QLatin1String("MY_NO_PROXY") ? QStringLiteral("a.test,b.test")
                                                                           : QString();
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        const ProxySettings settings = KdeProxy::ToProxySettings(each.Group, environment);
        EXPECT_EQ(settings.Proxy, each.Proxy);
        EXPECT_EQ(settings.UseProxy, each.Proxy.has_value() || each.Script.has_value() || each.AutoDetect);
        EXPECT_EQ(settings.SocksProxy, each.Socks);
        EXPECT_EQ(settings.ProxyBypass, each.Bypass);
        EXPECT_EQ(settings.AutoConfigUrl, each.Script);
        EXPECT_EQ(settings.BypassReversed, each.Reversed);
        EXPECT_EQ(settings.AutoDetect, each.AutoDetect);
    }
}

// The administrator's files under $XDG_CONFIG_DIRS and the person's own, read as KDE's own
// configuration library reads them.
TEST(KdeProxySettingsTest, TheSystemFilesComeFirstAndTheirLocksHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto file = [&](const char* name, const char* text) {
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text);
        return path;
    };
    const QString important = file("important", "[Proxy Settings]\nhttpProxy=http://site 3128\n");
    const QString less = file("less", "[Proxy Settings]\nProxyType=1\nhttpProxy=http://lesser 1\n"
                                      "NoProxyFor=corp.test\n");
    const QString mine = file("mine", "[Proxy Settings]\nNoProxyFor=mine.test\n");
    const QString missing = dir.path() + QStringLiteral("/missing");
    using Map = std::map<QString, QString>;

    // The most important system file over the less important one, the person's file over both.
    auto cascade = KdeProxy::ReadCascade({important, missing, less}, mine);
    ASSERT_TRUE(cascade);
    EXPECT_EQ(cascade->Group, (Map{{QStringLiteral("ProxyType"), QStringLiteral("1")},
                                   {QStringLiteral("httpProxy"), QStringLiteral("http://site 3128")},
                                   {QStringLiteral("NoProxyFor"), QStringLiteral("mine.test")}}));
    EXPECT_FALSE(cascade->LockedIn);

    // Without a file of the person's own, the administrator's settings are the settings.
    cascade = KdeProxy::ReadCascade({important, less}, missing);
    ASSERT_TRUE(cascade);
    const ProxySettings settings = KdeProxy::ToProxySettings(cascade->Group, [](const char*) { return QString(); });
    EXPECT_EQ(settings.Proxy, QStringLiteral("http=site:3128"));
    EXPECT_EQ(settings.ProxyBypass, QStringLiteral("corp.test"));

    // A locked group keeps the person's values out and says where the lock is; a locked key keeps
    // only that key; the person's own lock keeps nothing out.
    const QString locked = file("locked", "[Proxy Settings][$i]\nProxyType=1\nhttpProxy=http://locked 8080\n");
    const QString wholeFile = file("whole", "[$i]\n[Proxy Settings]\nProxyType=2\n");
    const QString key = file("key", "[Proxy Settings]\nhttpProxy[$i]=http://key 1\nProxyType=1\n");
    const QString mineAll = file("mine-all", "[Proxy Settings]\nProxyType=0\nhttpProxy=http://mine 2\n");
    const QString mineLocked = file("mine-locked", "[Proxy Settings][$i]\nProxyType=0\n");
    cascade = KdeProxy::ReadCascade({locked}, mineAll);
    ASSERT_TRUE(cascade);
    EXPECT_EQ(cascade->Group, (Map{{QStringLiteral("ProxyType"), QStringLiteral("1")},
                                   {QStringLiteral("httpProxy"), QStringLiteral("http://locked 8080")}}));
    EXPECT_EQ(cascade->LockedIn, locked);
    cascade = KdeProxy::ReadCascade({wholeFile}, mineAll);
    ASSERT_TRUE(cascade);
    EXPECT_EQ(cascade->Group, (Map{{QStringLiteral("ProxyType"), QStringLiteral("2")}}));
    EXPECT_EQ(cascade->LockedIn, wholeFile);
    cascade = KdeProxy::ReadCascade({key}, mineAll);
    ASSERT_TRUE(cascade);
    EXPECT_EQ(cascade->Group, (Map{{QStringLiteral("ProxyType"), QStringLiteral("0")},
                                   {QStringLiteral("httpProxy"), QStringLiteral("http://key 1")}}));
    EXPECT_FALSE(cascade->LockedIn);
    cascade = KdeProxy::ReadCascade({less}, mineLocked);
    ASSERT_TRUE(cascade);
    EXPECT_EQ(cascade->Group.at(QStringLiteral("ProxyType")), QStringLiteral("0"));
    EXPECT_FALSE(cascade->LockedIn);

    // A system file that cannot be read is said, not skipped.
    QString error;
    EXPECT_FALSE(KdeProxy::ReadCascade({dir.path()}, mine, &error));
    EXPECT_TRUE(error.startsWith(dir.path())) << error.toStdString();

    // $XDG_CONFIG_DIRS in its order, relative entries left out; /etc/xdg without it.
    qputenv("XDG_CONFIG_DIRS", "/opt/a/:relative:/etc/b");
    EXPECT_EQ(KdeProxy::SystemFilePaths(),
              (QStringList{QStringLiteral("/opt/a/kioslaverc"), QStringLiteral("/etc/b/kioslaverc")}));
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(KdeProxy::SystemFilePaths(), QStringList{QStringLiteral("/etc/xdg/kioslaverc")});
}

} // namespace
} // namespace Veyra::Common
