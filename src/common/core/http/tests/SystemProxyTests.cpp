// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/Exceptions.h"
#include "common/core/http/KdeProxySettings.h"
#include "common/core/http/SystemProxy.h"

#include "QtTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace Veyra::Common;

namespace {

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<std::int64_t> now = std::make_shared<std::int64_t>(1000000);
    ProxyTickSource Source() const
    {
        return [now = now] { return *now; };
    }
    void Advance(std::int64_t ms) const { *now += ms; }
};

ProxySettings Manual(const char* proxy, const char* bypass = nullptr)
{
    ProxySettings settings;
    settings.Proxy = QString::fromLatin1(proxy);
    if (bypass) {
        settings.ProxyBypass = QString::fromLatin1(bypass);
    }
    settings.UseProxy = true;
    return settings;
}

QString ProxyFor(const IWebProxy& proxy, const char* url)
{
    const std::optional<QUrl> answer = proxy.GetProxy(QUrl(QString::fromLatin1(url)));
    return answer ? answer->toString() : QStringLiteral("direct");
}

// Sets an environment variable for one scope and puts back what was there.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

} // namespace

TEST(SystemProxyTests, ManualListWithBypassForms)
{
    auto proxy = SystemProxySnapshot::TryCreate(Manual("proxy:8080", "*.local;<local>"));
    ASSERT_TRUE(proxy);
    proxy->SetLocalAddressesForTesting({QHostAddress(QStringLiteral("10.1.2.3"))});
    const std::pair<const char*, const char*> cases[] = {
        {"http://intranet/page", "direct"},
        {"http://a.b.local/", "direct"},
        {"http://A.B.LOCAL/", "direct"},
        {"http://localhost:8080/", "direct"},
        {"http://127.0.0.1/", "direct"},
        {"http://[::1]/", "direct"},
        {"http://10.1.2.3/", "direct"},
        {"https://store.example.com/", "http://proxy:8080"},
        {"http://10.1.2.4/", "http://proxy:8080"},
        {"http://[fe80::2]/", "http://proxy:8080"},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(ProxyFor(*proxy, url), QString::fromLatin1(expected)) << url;
        EXPECT_FALSE(proxy->IsBypassed(QUrl(QString::fromLatin1(url))));
    }

    auto parsed = SystemProxySnapshot::TryCreate(Manual("p:1", "  http://host; [fe80::1]; host2;HTTPS://x.y ;;"));
    ASSERT_TRUE(parsed && parsed->BypassList());
    EXPECT_EQ(*parsed->BypassList(), QStringList({QStringLiteral("host"), QStringLiteral("fe80::1"),
                                                  QStringLiteral("host2"), QStringLiteral("x.y")}));
    EXPECT_FALSE(parsed->BypassLocal());
    EXPECT_FALSE(SystemProxySnapshot::TryCreate(ProxySettings{}));
    EXPECT_TRUE(HttpNoProxy::Instance()->IsBypassed(QUrl(QStringLiteral("http://anything/"))));
}

TEST(SystemProxyTests, BypassEntriesOfAddressBlocksPortsAndSuffixes)
{
    struct Case {
        const char* url;
        const char* entry;
        bool bypassed;
    };
    const Case cases[] = {
        // address blocks (GNOME's default 127.0.0.0/8, no_proxy=10.0.0.0/8)
        {"http://127.0.0.1/", "127.0.0.0/8", true},
        {"http://127.255.1.2:8080/", "127.0.0.0/8", true},
        {"http://128.0.0.1/", "127.0.0.0/8", false},
        {"http://10.20.30.40/", "10.0.0.0/8", true},
        {"http://192.168.1.9/", "192.168.0.0/16", true},
        {"http://[fd12::1]/", "fd00::/8", true},
        {"http://[fe80::1]/", "fd00::/8", false},
        {"http://ten.example/", "10.0.0.0/8", false},
        {"http://10.0.0.1/", "10.0.0.0/33", false},
        {"http://10.0.0.1/", "10.0.0.0/x", false},
        // hosts with ports
        {"http://intranet:8080/", "intranet:8080", true},
        {"http://intranet:8081/", "intranet:8080", false},
        {"http://intranet/", "intranet:80", true},
        {"https://intranet/", "intranet:443", true},
        {"http://[::1]:8080/", "[::1]:8080", true},
        {"http://[::1]:9/", "[::1]:8080", false},
        // addresses written another way
        {"http://[::1]/", "0:0::1", true},
        // suffixes
        {"http://git.corp/", ".corp", true},
        {"http://corp/", ".corp", true},
        {"http://notcorp/", ".corp", false},
        {"http://a.b.corp/", "*.corp", true},
        {"http://corp/", "*.corp", true},
        {"http://corp.evil/", ".corp", false},
        // patterns as before
        {"http://a.lan/", "*.lan", true},
        {"http://a.lan/", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProxyBypassEntry::Matches(QUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.entry)), c.bypassed)
            << c.url << " ~ " << c.entry;
    }

    // GNOME's default list and a no_proxy of address blocks reach the proxy object.
    auto proxy = SystemProxySnapshot::TryCreate(Manual("proxy:8080", "localhost;127.0.0.0/8;::1;10.0.0.0/8"));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(ProxyFor(*proxy, "http://127.0.0.1:8080/"), QStringLiteral("direct"));
    EXPECT_EQ(ProxyFor(*proxy, "http://10.1.1.1/"), QStringLiteral("direct"));
    EXPECT_EQ(ProxyFor(*proxy, "http://11.1.1.1/"), QStringLiteral("http://proxy:8080"));
}

TEST(SystemProxyTests, ProxyListPartsByRequestKind)
{
    struct Case {
        const char* list;
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"http=p1:80;https=p2:443", "http://a.example/", "http://p1:80"},
        {"http=p1:80;https=p2:443", "https://a.example/", "http://p2:443"},
        {"http=p1:80;https=p2:443", "wss://a.example/", "http://p2:443"},
        {"p3:3128", "http://a.example/", "http://p3:3128"},
        {"p3:3128", "https://a.example/", "http://p3:3128"},
        {"https=p2:443", "http://a.example/", "direct"},
        {" \t;http=p1:80", "http://a.example/", "http://p1:80"},
        {"https=https://tls.proxy:443", "https://a.example/", "https://tls.proxy:443"},
        {"HTTP=p1:80", "http://a.example/", "direct"}, // prefixes are exact lower case
    };
    for (const Case& c : cases) {
        auto proxy = SystemProxySnapshot::TryCreate(Manual(c.list));
        ASSERT_TRUE(proxy);
        EXPECT_EQ(ProxyFor(*proxy, c.url), QString::fromLatin1(c.expected)) << c.list << " " << c.url;
    }
}

TEST(SystemProxyTests, StarWildcard)
{
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"abc", "a*c", true},  {"ABC", "a*c", true},   {"axbyc", "a*b*c", true},       {"abd", "a*c", false},
        {"", "**", true},      {"", "a", false},       {"a.b.local", "*.local", true}, {"local", "*.local", false},
        {"abc", "abc*", true}, {"abcd", "abc", false},
    };
    for (const auto& [input, pattern, expected] : cases) {
        EXPECT_EQ(SimpleRegex::IsMatchWithStarWildcard(QString::fromLatin1(input), QString::fromLatin1(pattern)),
                  expected)
            << input << " ~ " << pattern;
    }
}

TEST(SystemProxyTests, FailedProxyIsSkippedForItsCooldown)
{
    ManualClock clock;
    auto cache = std::make_shared<FailedProxyCache>(clock.Source());
    QUrl uri;
    bool isFinal = false;

    MultiProxy list = MultiProxy::Parse(cache, QStringLiteral("a:1;b:2"), false);
    ASSERT_TRUE(list.ReadNext(uri, isFinal));
    EXPECT_EQ(uri, QUrl(QStringLiteral("http://a:1")));
    EXPECT_FALSE(isFinal);
    ASSERT_TRUE(list.ReadNext(uri, isFinal)); // a failed
    EXPECT_EQ(uri, QUrl(QStringLiteral("http://b:2")));
    EXPECT_TRUE(isFinal);

    MultiProxy next = MultiProxy::Parse(cache, QStringLiteral("a:1;b:2"), false);
    ASSERT_TRUE(next.ReadNext(uri, isFinal));
    EXPECT_EQ(uri, QUrl(QStringLiteral("http://b:2"))); // a is cooling down
    clock.Advance(1000);
    EXPECT_FALSE(next.ReadNext(uri, isFinal)); // b failed too, nothing left

    // All failed: a first read gives the one renewed first (a, it failed earlier).
    MultiProxy third = MultiProxy::Parse(cache, QStringLiteral("b:2;a:1"), false);
    ASSERT_TRUE(third.ReadNext(uri, isFinal));
    EXPECT_EQ(uri, QUrl(QStringLiteral("http://a:1")));

    // Thirty minutes after its failure b is usable again.
    clock.Advance(FailedProxyCache::FailureTimeoutMs);
    MultiProxy later = MultiProxy::Parse(cache, QStringLiteral("b:2"), false);
    ASSERT_TRUE(later.ReadNext(uri, isFinal));
    EXPECT_EQ(uri, QUrl(QStringLiteral("http://b:2")));
    EXPECT_EQ(cache->GetProxyRenewTicks(QUrl(QStringLiteral("http://b:2"))), 0);
}

TEST(SystemProxyTests, AutomaticSettingsFallBackToManualAndPauseAfterDetectionFails)
{
    ManualClock clock;
    ProxySettings settings = Manual("m:1");
    settings.AutoDetect = true;
    auto proxy = SystemProxySnapshot::TryCreate(settings, clock.Source());
    ASSERT_TRUE(proxy);
    EXPECT_EQ(ProxyFor(*proxy, "http://a.example/"), QStringLiteral("http://m:1"));
    EXPECT_EQ(proxy->Helper().Evaluations(), 1);
    clock.Advance(ProxySettingsResolver::RecentAutoDetectionIntervalMs);
    EXPECT_EQ(ProxyFor(*proxy, "http://b.example/"), QStringLiteral("http://m:1"));
    EXPECT_EQ(proxy->Helper().Evaluations(), 1); // skipped for two minutes
    clock.Advance(1);
    ProxyFor(*proxy, "http://c.example/");
    EXPECT_EQ(proxy->Helper().Evaluations(), 2);

    // A script that cannot be read, without a manual list, connects directly.
    ProxySettings script;
    script.AutoConfigUrl = QStringLiteral("file:///nonexistent/wpad.dat");
    script.UseProxy = true;
    auto scripted = SystemProxySnapshot::TryCreate(script, clock.Source());
    ASSERT_TRUE(scripted);
    EXPECT_EQ(ProxyFor(*scripted, "http://a.example/"), QStringLiteral("direct"));
}

TEST(SystemProxyTests, EnvironmentAndGnomeSettings)
{
    std::map<std::string, QString> env = {
        {"http_proxy", QStringLiteral("http://user:secret@proxy:3128/")},
        {"HTTPS_PROXY", QStringLiteral("https://tls.proxy:443")},
        {"no_proxy", QStringLiteral(".corp, localhost")},
    };
    const ProxySettings fromEnv = ProxySettings::FromEnvironment([&](const char* name) {
        const auto found = env.find(name);
        return found == env.end() ? QString() : found->second;
    });
    ASSERT_TRUE(fromEnv.UseProxy);
    auto proxy = SystemProxySnapshot::TryCreate(fromEnv);
    ASSERT_TRUE(proxy);
    const std::optional<QUrl> plain = proxy->GetProxy(QUrl(QStringLiteral("http://a.example/")));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->host(), QStringLiteral("proxy"));
    EXPECT_EQ(plain->password(), QStringLiteral("secret")); // handed to the transport, not logged
    EXPECT_EQ(ProxyFor(*proxy, "https://a.example/"), QStringLiteral("https://tls.proxy:443"));
    EXPECT_EQ(ProxyFor(*proxy, "https://git.corp/"), QStringLiteral("direct"));
    EXPECT_EQ(ProxyFor(*proxy, "https://corp/"), QStringLiteral("direct"));
    EXPECT_EQ(ProxyFor(*proxy, "http://localhost/"), QStringLiteral("direct"));
    EXPECT_FALSE(ProxySettings::FromEnvironment([](const char*) { return QString(); }).UseProxy);

    std::map<QString, QString> gnome = {
        {QStringLiteral("org.gnome.system.proxy mode"), QStringLiteral("'manual'")},
        {QStringLiteral("org.gnome.system.proxy.http host"), QStringLiteral("'gp'")},
        {QStringLiteral("org.gnome.system.proxy.http port"), QStringLiteral("8080")},
        {QStringLiteral("org.gnome.system.proxy ignore-hosts"), QStringLiteral("['localhost', '*.lan']")},
    };
    const auto lookup = [&](const QString& key) -> std::optional<QString> {
        const auto found = gnome.find(key);
        return found == gnome.end() ? std::nullopt : std::optional<QString>(found->second);
    };
    auto fromGnome = SystemProxySnapshot::TryCreate(ProxySettings::FromGnome(lookup));
    ASSERT_TRUE(fromGnome);
    EXPECT_EQ(ProxyFor(*fromGnome, "http://a.example/"), QStringLiteral("http://gp:8080"));
    EXPECT_EQ(ProxyFor(*fromGnome, "https://a.example/"), QStringLiteral("direct"));
    EXPECT_EQ(ProxyFor(*fromGnome, "http://nas.lan/"), QStringLiteral("direct"));
    gnome[QStringLiteral("org.gnome.system.proxy mode")] = QStringLiteral("'none'");
    EXPECT_FALSE(ProxySettings::FromGnome(lookup).UseProxy);
}

// GNOME's settings in a private key file (gsettings' key-file backend), changed by gsettings
// itself while the shared proxy follows them.
TEST(SystemProxyTests, GsettingsChangesRebuildTheSharedProxy)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const ScopedEnv backend("GSETTINGS_BACKEND", "keyfile");
    const ScopedEnv home("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const auto set = [](const char* schema, const char* key, const char* value) {
        QProcess process;
        process.start(QStringLiteral("gsettings"),
                      {QStringLiteral("set"), QLatin1String(schema), QLatin1String(key), QLatin1String(value)});
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    ASSERT_TRUE(set("org.gnome.system.proxy.http", "host", "'first'"));
    ASSERT_TRUE(set("org.gnome.system.proxy.http", "port", "8080"));
    ASSERT_TRUE(set("org.gnome.system.proxy", "mode", "'manual'"));
    {
        const QStringList watched = DynamicSystemProxy::SystemWatchedPaths();
        ASSERT_TRUE(watched.contains(config.path() + QStringLiteral("/glib-2.0/settings")))
            << watched.join(u' ').toStdString();
        DynamicSystemProxy proxy(&ProxySettings::FromGsettings, watched);
        EXPECT_EQ(ProxyFor(proxy, "http://a.example/"), QStringLiteral("http://first:8080"));

        ASSERT_TRUE(set("org.gnome.system.proxy.http", "host", "'second'"));
        EXPECT_TRUE(LumoraTest::WaitUntil(
            [&] { return ProxyFor(proxy, "http://a.example/") == QLatin1String("http://second:8080"); }));

        ASSERT_TRUE(set("org.gnome.system.proxy", "mode", "'none'"));
        EXPECT_TRUE(
            LumoraTest::WaitUntil([&] { return ProxyFor(proxy, "http://a.example/") == QLatin1String("direct"); }));
        EXPECT_EQ(proxy.InnerProxy(), HttpNoProxy::Instance());
    }
}

// In a KDE session the program's own requests follow kioslaverc as KDE's programs do: its manual
// proxy (with reversed exceptions, only for the listed hosts), its configuration script, and
// "no proxy", each taken up when KDE replaces the file, and the environment when it names none.
TEST(SystemProxyTests, KdesSettingsRebuildTheSharedProxyInAKdeSession)
{
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    const ScopedEnv home("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", "KDE");
    const ScopedEnv plain("http_proxy", "");
    const ScopedEnv secure("https_proxy", "");
    const ScopedEnv upper("HTTP_PROXY", "");
    const ScopedEnv upperSecure("HTTPS_PROXY", "");
    const QString kioslaverc = config.filePath(QStringLiteral("kioslaverc"));
    const QString script = config.filePath(QStringLiteral("proxy.pac"));
    QFile pac(script);
    ASSERT_TRUE(pac.open(QIODevice::WriteOnly));
    pac.write("function FindProxyForURL(url, host) { return \"PROXY pac.test:8080\"; }\n");
    pac.close();
    ASSERT_TRUE(
        KdeProxy::WriteValues(kioslaverc, {{QStringLiteral("ProxyType"), QStringLiteral("1")},
                                           {QStringLiteral("httpProxy"), QStringLiteral("http://kde.test 3128")},
                                           {QStringLiteral("NoProxyFor"), QStringLiteral("intranet.test")}}));

    const QStringList watched = DynamicSystemProxy::SystemWatchedPaths();
    ASSERT_TRUE(watched.contains(kioslaverc)) << watched.join(u' ').toStdString();
    DynamicSystemProxy proxy(&ProxySettings::ReadSystem, watched);
    EXPECT_EQ(ProxyFor(proxy, "http://a.example/"), QStringLiteral("http://kde.test:3128"));
    EXPECT_EQ(ProxyFor(proxy, "http://intranet.test/"), QStringLiteral("direct"));

    ASSERT_TRUE(KdeProxy::WriteValues(kioslaverc, {{QStringLiteral("ReversedException"), QStringLiteral("true")}}));
    ASSERT_TRUE(LumoraTest::WaitUntil(
        [&] { return ProxyFor(proxy, "http://intranet.test/") == QLatin1String("http://kde.test:3128"); }));
    EXPECT_EQ(ProxyFor(proxy, "http://a.example/"), QStringLiteral("direct"));

    ASSERT_TRUE(KdeProxy::WriteValues(kioslaverc, {{QStringLiteral("ProxyType"), QStringLiteral("2")},
                                                   {QStringLiteral("Proxy Config Script"), script}}));
    EXPECT_TRUE(LumoraTest::WaitUntil(
        [&] { return ProxyFor(proxy, "http://a.example/") == QLatin1String("http://pac.test:8080"); }));

    ASSERT_TRUE(KdeProxy::WriteValues(kioslaverc, {{QStringLiteral("ProxyType"), QStringLiteral("0")}}));
    EXPECT_TRUE(LumoraTest::WaitUntil([&] { return ProxyFor(proxy, "http://a.example/") == QLatin1String("direct"); }));

    // KDE names no proxy: the environment's, as for GNOME.
    qputenv("http_proxy", "http://env.test:8080");
    ASSERT_TRUE(KdeProxy::WriteValues(
        kioslaverc, {{QStringLiteral("ProxyType"), QStringLiteral("0")}, {QStringLiteral("httpProxy"), std::nullopt}}));
    EXPECT_TRUE(LumoraTest::WaitUntil(
        [&] { return ProxyFor(proxy, "http://a.example/") == QLatin1String("http://env.test:8080"); }));
}

// The process-wide system proxy ends its watch at the program's exit, after the application
// object is gone: the watch still frees all it made (the leak check at exit finds nothing).
TEST(SystemProxyTests, AWatchEndedAtTheProgramsExitFreesWhatItMade)
{
    struct KeptToTheEnd {
        QTemporaryDir folder;
        ProxySettingsWatcher watcher{{folder.path()}};
    };
    static KeptToTheEnd kept;
    ASSERT_TRUE(kept.folder.isValid());
    kept.watcher.Start();
    EXPECT_TRUE(kept.watcher.IsRunning());
}

TEST(SystemProxyTests, DisposedMonitorRefusesToStart)
{
    ProxySettingsWatcher monitor({});
    monitor.Dispose();
    try {
        monitor.Start();
        ADD_FAILURE() << "a disposed monitor started";
    } catch (const ObjectDisposedException& e) {
        EXPECT_NE(std::string(e.what()).find("This instance is already disposed"), std::string::npos);
    }
}
