// SPDX-License-Identifier: GPL-3.0-or-later
// Proxy configuration scripts: the standard helper functions against a fixed clock and resolver,
// answers turned into proxy lists, scripts that are refused or stopped, and where a script may be
// read from.
#include "common/core/http/PacScript.h"
#include "common/core/http/SystemProxy.h"

#include "LocalHttpServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <future>
#include <map>

using namespace Veyra::Common;

namespace {

// Wednesday 18 March 2026, 14:30:15 UTC.
const QDateTime kNow(QDate(2026, 3, 18), QTime(14, 30, 15), Qt::UTC);

PacScript::Environment FixedWorld()
{
    PacScript::Environment world;
    world.Resolve = [](const QString& host) {
        static const std::map<QString, QString> names{
            {QStringLiteral("intranet.corp"), QStringLiteral("10.1.2.3")},
            {QStringLiteral("www.example.com"), QStringLiteral("93.184.216.34")}};
        const auto found = names.find(host);
        return found == names.end() ? QString() : found->second;
    };
    world.MyIpAddress = [] { return QStringLiteral("192.168.1.20"); };
    world.Now = [] { return kNow; };
    world.Limit = std::chrono::milliseconds(300);
    return world;
}

// A script that answers the value of the expression in the request's query.
constexpr char kEvaluator[] =
    "function FindProxyForURL(url, host) { return String(eval(decodeURIComponent(url.split('?')[1]))); }";

QString Evaluate(const PacScript& pac, const QString& expression)
{
    QUrl url(QStringLiteral("http://www.example.com/"));
    url.setQuery(QString::fromLatin1(QUrl::toPercentEncoding(expression)), QUrl::StrictMode);
    QString error;
    const auto answer = pac.FindProxyForUrl(url, error);
    return answer ? *answer : QStringLiteral("failed: ") + error;
}

// Fetch blocks; the test server answers from this thread's event loop meanwhile.
std::optional<QByteArray> FetchWhileServing(const QUrl& url, QString& error)
{
    auto fetched = std::async(std::launch::async, [&] { return PacScript::Fetch(url, error); });
    while (fetched.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return fetched.get();
}

} // namespace

TEST(PacScriptTests, TheHelperFunctionsAnswerAsTheStandardSays)
{
    QString error;
    const auto pac = PacScript::Create(kEvaluator, error, FixedWorld());
    ASSERT_TRUE(pac) << error.toStdString();
    struct Case {
        const char* expression;
        const char* answer;
    };
    const Case cases[] = {
        {"isPlainHostName('www')", "true"},
        {"isPlainHostName('www.example.com')", "false"},
        {"dnsDomainIs('www.EXAMPLE.com', '.example.com')", "true"},
        {"dnsDomainIs('www', '.example.com')", "false"},
        {"localHostOrDomainIs('www.example.com', 'www.example.com')", "true"},
        {"localHostOrDomainIs('www', 'www.example.com')", "true"},
        {"localHostOrDomainIs('www.other.com', 'www.example.com')", "false"},
        {"localHostOrDomainIs('home', 'www.example.com')", "false"},
        {"isResolvable('intranet.corp')", "true"},
        {"isResolvable('nowhere.invalid')", "false"},
        {"dnsResolve('www.example.com')", "93.184.216.34"},
        {"dnsResolve('nowhere.invalid')", "null"},
        {"myIpAddress()", "192.168.1.20"},
        {"isInNet('intranet.corp', '10.0.0.0', '255.0.0.0')", "true"},
        {"isInNet('93.184.216.34', '93.184.0.0', '255.255.0.0')", "true"},
        {"isInNet('200.1.1.1', '10.0.0.0', '255.0.0.0')", "false"},
        {"isInNet('200.1.1.1', '200.0.0.0', '255.0.0.0')", "true"}, // the high bit set
        {"isInNet('nowhere.invalid', '0.0.0.0', '0.0.0.0')", "false"},
        {"isInNet('10.1.2.3', '10.0.0', '255.0.0.0')", "false"},
        {"dnsDomainLevels('www')", "0"},
        {"dnsDomainLevels('www.example.com')", "2"},
        {"shExpMatch('http://home.example.com/a/b', '*/a/*')", "true"},
        {"shExpMatch('www.example.com', '*.example.?om')", "true"},
        {"shExpMatch('x.y', 'x.y.z')", "false"},
        {"shExpMatch('xay', 'x.y')", "false"},
        {"shExpMatch('a+b(c)[d]', 'a+b(c)[d]')", "true"},
        {"weekdayRange('WED', 'GMT')", "true"},
        {"weekdayRange('MON', 'FRI', 'GMT')", "true"},
        {"weekdayRange('SAT', 'GMT')", "false"},
        {"weekdayRange('FRI', 'TUE', 'GMT')", "false"},
        {"weekdayRange('TUE', 'MON', 'GMT')", "true"},
        {"weekdayRange('XYZ', 'GMT')", "false"},
        {"dateRange(18, 'GMT')", "true"},
        {"dateRange('MAR', 'GMT')", "true"},
        {"dateRange(2026, 'GMT')", "true"},
        {"dateRange(1, 15, 'GMT')", "false"},
        {"dateRange('FEB', 'APR', 'GMT')", "true"},
        {"dateRange('NOV', 'FEB', 'GMT')", "false"},
        {"dateRange(2020, 2025, 'GMT')", "false"},
        {"dateRange(1, 'MAR', 31, 'MAR', 'GMT')", "true"},
        {"dateRange(15, 'MAR', 2026, 18, 'MAR', 2026, 'GMT')", "true"},
        {"dateRange(19, 'MAR', 2026, 1, 'APR', 2026, 'GMT')", "false"},
        {"dateRange(1, 'MAR', 'GMT', 2)", "false"},
        {"timeRange(14, 'GMT')", "true"},
        {"timeRange(9, 17, 'GMT')", "true"},
        {"timeRange(15, 17, 'GMT')", "false"},
        {"timeRange(22, 6, 'GMT')", "false"},
        {"timeRange(14, 30, 14, 31, 'GMT')", "true"},
        {"timeRange(14, 30, 15, 14, 30, 16, 'GMT')", "true"},
        {"timeRange(14, 30, 16, 23, 0, 0, 'GMT')", "false"},
        {"timeRange(1, 2, 3, 'GMT')", "false"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Evaluate(*pac, QString::fromLatin1(c.expression)), QString::fromLatin1(c.answer)) << c.expression;
    }
}

TEST(PacScriptTests, AnswersBecomeProxyAddresses)
{
    struct Case {
        const char* answer;
        const char* proxies;
    };
    const Case cases[] = {
        {"DIRECT", ""},
        {"", ""},
        {"PROXY a:80; DIRECT", "http://a:80"},
        {"PROXY a:80;HTTPS b:443", "http://a:80 https://b:443"},
        {"  proxy A:1 ;  http B:2", "http://a:1 http://b:2"},
        {"SOCKS s:1080; SOCKS5 t:1080; PROXY a:80", "http://a:80"},
        {"DIRECT; PROXY a:80", ""},
        {"PROXY [::1]:3128", "http://[::1]:3128"},
        {"PROXY user@evil:80; PROXY a/b:1; PROXY ; PROXY [; PROXY a:x; PROXY a:80", "http://a:80"},
        {"garbage", ""},
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const QUrl& proxy : PacScript::ToProxies(QString::fromLatin1(c.answer))) {
            found.append(proxy.toString());
        }
        EXPECT_EQ(found.join(QLatin1Char(' ')), QString::fromLatin1(c.proxies)) << c.answer;
    }
}

TEST(PacScriptTests, ScriptsThatFailOrRunTooLongAreRefusedAndTheEngineGoesOn)
{
    struct Case {
        const char* what;
        QByteArray script;
        const char* told;
    };
    const Case refused[] = {
        {"too large", QByteArray(PacScript::MaxScriptBytes + 1, ' '), "larger than"},
        {"not JavaScript", "function FindProxyForURL(url, host) {", "SyntaxError"},
        {"no function", "var FindProxyForURL = 5;", "no FindProxyForURL"},
        {"throws at its top level", "throw new Error('broken on purpose');", "broken on purpose"},
        {"endless at its top level", "while (true) {}", "ran longer than"},
    };
    for (const Case& c : refused) {
        QString error;
        EXPECT_FALSE(PacScript::Create(c.script, error, FixedWorld())) << c.what;
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.told))) << c.what << ": " << error.toStdString();
    }

    QString error;
    const auto pac = PacScript::Create("function FindProxyForURL(url, host) {\n"
                                       "  if (host == 'loop') while (true) {}\n"
                                       "  if (host == 'throw') throw new Error('no proxy for ' + host);\n"
                                       "  if (host == 'number') return 42;\n"
                                       "  return 'PROXY ok:1';\n"
                                       "}",
                                       error, FixedWorld());
    ASSERT_TRUE(pac) << error.toStdString();
    const auto answer = [&](const char* host) {
        QString why;
        const auto found = pac->FindProxyForUrl(QUrl(QStringLiteral("http://%1/").arg(QLatin1String(host))), why);
        return found ? *found : QStringLiteral("failed: ") + why;
    };
    EXPECT_TRUE(answer("loop").startsWith(QStringLiteral("failed: the script ran longer than")))
        << answer("loop").toStdString();
    EXPECT_EQ(answer("after"), QStringLiteral("PROXY ok:1")) << "an interrupted engine answers the next request";
    EXPECT_TRUE(answer("throw").contains(QStringLiteral("no proxy for throw")));
    EXPECT_EQ(answer("number"), QStringLiteral("failed: FindProxyForURL answered no text"));
}

TEST(PacScriptTests, ScriptsAreReadFromLocalFilesAndHttpOnly)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("proxy.pac"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kEvaluator);
    }
    QString error;
    EXPECT_EQ(PacScript::Fetch(QUrl::fromLocalFile(path), error), QByteArray(kEvaluator)) << error.toStdString();

    // A FIFO where the script should be is refused at once rather than waited on.
    const QString fifo = folder.filePath(QStringLiteral("fifo.pac"));
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    EXPECT_FALSE(PacScript::Fetch(QUrl::fromLocalFile(fifo), error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a regular file"))) << error.toStdString();

    LumoraTest::LocalHttpServer server;
    server.On("/proxy.pac", [](const LumoraTest::HttpTestRequest&) {
        return LumoraTest::HttpTestReply{
            200, "OK", {{"Content-Type", "application/x-ns-proxy-autoconfig"}}, kEvaluator};
    });
    server.On("/huge.pac", [](const LumoraTest::HttpTestRequest&) {
        return LumoraTest::HttpTestReply{200, "OK", {}, QByteArray(PacScript::MaxScriptBytes + 10, ' ')};
    });
    EXPECT_EQ(FetchWhileServing(server.Url("/proxy.pac"), error), QByteArray(kEvaluator)) << error.toStdString();

    struct Case {
        QUrl url;
        const char* told;
    };
    const Case refused[] = {
        {server.Url("/missing.pac"), "404"},
        {server.Url("/huge.pac"), "larger than"},
        {QUrl(QStringLiteral("ftp://127.0.0.1/proxy.pac")), "not from \"ftp\""},
        {QUrl(QStringLiteral("data:application/x-ns-proxy-autoconfig,function")), "not from \"data\""},
    };
    for (const Case& c : refused) {
        EXPECT_FALSE(FetchWhileServing(c.url, error)) << c.url.toString().toStdString();
        EXPECT_TRUE(error.contains(QString::fromLatin1(c.told)))
            << c.url.toString().toStdString() << ": " << error.toStdString();
    }
}

TEST(PacScriptTests, TheSystemProxyFollowsTheScriptItsSettingsName)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("proxy.pac"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("function FindProxyForURL(url, host) {\n"
                   "  if (isPlainHostName(host) || dnsDomainIs(host, '.corp')) return 'DIRECT';\n"
                   "  if (shExpMatch(url, 'https:*')) return 'HTTPS tls.proxy:443';\n"
                   "  return 'PROXY pac.proxy:3128; DIRECT';\n"
                   "}\n");
    }
    ProxySettings settings;
    settings.AutoConfigUrl = QUrl::fromLocalFile(path).toString();
    settings.Proxy = QStringLiteral("manual:1");
    settings.UseProxy = true;
    const auto proxy = SystemProxySnapshot::TryCreate(settings);
    ASSERT_TRUE(proxy);
    const auto proxyFor = [&](const char* url) {
        const auto found = proxy->GetProxy(QUrl(QString::fromLatin1(url)));
        return found ? found->toString() : QStringLiteral("direct");
    };
    EXPECT_EQ(proxyFor("http://www.example.com/a"), QStringLiteral("http://pac.proxy:3128"));
    EXPECT_EQ(proxyFor("https://www.example.com/a"), QStringLiteral("https://tls.proxy:443"));
    EXPECT_EQ(proxyFor("ws://www.example.com/a"), QStringLiteral("http://pac.proxy:3128"));
    EXPECT_EQ(proxyFor("http://build.corp/"), QStringLiteral("direct"));
    EXPECT_EQ(proxyFor("http://nas/"), QStringLiteral("direct"));

    // A script that cannot be read: the manual list, and no new attempt for two minutes.
    settings.AutoConfigUrl = QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing.pac"))).toString();
    const auto fallback = SystemProxySnapshot::TryCreate(settings);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetProxy(QUrl(QStringLiteral("http://www.example.com/")))->toString(),
              QStringLiteral("http://manual:1"));
    EXPECT_TRUE(fallback->Helper().RecentAutoDetectionFailure());
}
