// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/PacScript.h"

#include "common/base/system/File.h"

#include <QHostAddress>
#include <QJSEngine>
#include <QJSValue>
#include <QNetworkInterface>
#include <QObject>

#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace Veyra::Common {

namespace {

// The standard helper functions, over three natives of the host object: resolve(host) -> text
// ("" when it does not resolve), myIpAddress() -> text, now() -> milliseconds since 1970.
constexpr const char* HelperScript = R"JS(
(function (host) {
    var DAYS = ["SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"];
    var MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"];
    var global = this;
    function text(v) { return String(v); }
    function isAddress(v) { return /^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(v); }
    function number(address) {
        var parts = address.split(".");
        if (parts.length !== 4) return null;
        var n = 0;
        for (var i = 0; i < 4; i++) {
            var p = Number(parts[i]);
            if (!(p >= 0 && p <= 255) || parts[i] === "") return null;
            n = n * 256 + p;
        }
        return n;
    }
    // The time the range functions compare with, and how many of their arguments are values.
    function clock(args) {
        var gmt = args.length > 0 && text(args[args.length - 1]).toUpperCase() === "GMT";
        var d = new Date(host.now());
        return {
            gmt: gmt, count: args.length - (gmt ? 1 : 0),
            day: gmt ? d.getUTCDate() : d.getDate(), month: gmt ? d.getUTCMonth() : d.getMonth(),
            year: gmt ? d.getUTCFullYear() : d.getFullYear(), weekday: gmt ? d.getUTCDay() : d.getDay(),
            seconds: gmt ? d.getUTCHours() * 3600 + d.getUTCMinutes() * 60 + d.getUTCSeconds()
                         : d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds()
        };
    }
    function within(value, from, to, toIncluded) {
        if (from <= to) return value >= from && (toIncluded ? value <= to : value < to);
        return value >= from || (toIncluded ? value <= to : value < to);
    }
    global.dnsResolve = function (name) {
        var a = host.resolve(text(name));
        return a === "" ? null : a;
    };
    global.myIpAddress = function () { return host.myIpAddress(); };
    global.isResolvable = function (name) { return global.dnsResolve(name) !== null; };
    global.isPlainHostName = function (name) { return text(name).indexOf(".") < 0; };
    global.dnsDomainIs = function (name, domain) {
        name = text(name).toLowerCase(); domain = text(domain).toLowerCase();
        return name.length >= domain.length && name.substring(name.length - domain.length) === domain;
    };
    global.localHostOrDomainIs = function (name, full) {
        name = text(name).toLowerCase(); full = text(full).toLowerCase();
        return name === full || (name.indexOf(".") < 0 && full.indexOf(name + ".") === 0);
    };
    global.dnsDomainLevels = function (name) { return text(name).split(".").length - 1; };
    global.shExpMatch = function (value, pattern) {
        var source = "";
        pattern = text(pattern);
        for (var i = 0; i < pattern.length; i++) {
            var c = pattern.charAt(i);
            if (c === "*") source += ".*";
            else if (c === "?") source += ".";
            else source += c.replace(/[\\^$.|+()\[\]{}\/-]/g, "\\$&");
        }
        return new RegExp("^" + source + "$").test(text(value));
    };
    global.isInNet = function (name, pattern, mask) {
        name = text(name);
        var address = isAddress(name) ? name : global.dnsResolve(name);
        if (address === null) return false;
        var a = number(address), p = number(text(pattern)), m = number(text(mask));
        if (a === null || p === null || m === null) return false;
        // Bitwise operators work on signed 32-bit values: compare their unsigned forms.
        return ((a & m) >>> 0) === ((p & m) >>> 0);
    };
    global.weekdayRange = function () {
        var now = clock(arguments);
        if (now.count < 1 || now.count > 2) return false;
        var from = DAYS.indexOf(text(arguments[0]).toUpperCase());
        var to = now.count === 2 ? DAYS.indexOf(text(arguments[1]).toUpperCase()) : from;
        if (from < 0 || to < 0) return false;
        return within(now.weekday, from, to, true);
    };
    global.dateRange = function () {
        var now = clock(arguments);
        var values = [];
        for (var i = 0; i < now.count; i++) {
            var v = arguments[i];
            var month = typeof v === "string" ? MONTHS.indexOf(v.toUpperCase()) : -1;
            if (month >= 0) { values.push({ kind: "month", value: month }); continue; }
            var n = Number(v);
            if (typeof v === "string" || isNaN(n) || n < 1) return false;
            values.push(n > 31 ? { kind: "year", value: n } : { kind: "day", value: n });
        }
        if (values.length === 1) return now[values[0].kind] === values[0].value;
        if (values.length === 0 || values.length % 2 !== 0 || values.length > 6) return false;
        var half = values.length / 2;
        var weight = { year: 10000, month: 100, day: 1 };
        var from = 0, to = 0, current = 0;
        for (var k = 0; k < half; k++) {
            var kind = values[k].kind;
            if (values[k + half].kind !== kind) return false;
            from += values[k].value * weight[kind];
            to += values[k + half].value * weight[kind];
            current += now[kind] * weight[kind];
        }
        return within(current, from, to, true);
    };
    global.timeRange = function () {
        var now = clock(arguments);
        var a = [];
        for (var i = 0; i < now.count; i++) {
            var n = Number(arguments[i]);
            if (isNaN(n)) return false;
            a.push(n);
        }
        if (a.length === 1) return Math.floor(now.seconds / 3600) === a[0];
        var from, to;
        if (a.length === 2) { from = a[0] * 3600; to = a[1] * 3600; }
        else if (a.length === 4) { from = a[0] * 3600 + a[1] * 60; to = a[2] * 3600 + a[3] * 60; }
        else if (a.length === 6) { from = a[0] * 3600 + a[1] * 60 + a[2]; to = a[3] * 3600 + a[4] * 60 + a[5]; }
        else return false;
        return within(now.seconds, from, to, false);
    };
})
)JS";

// Looks up IPv4 only. An empty result tells the helper dnsResolve to answer null, which in turn
// makes isResolvable and isInNet false.
QString SystemResolve(const QString& host)
{
    QHostAddress literal;
    // An IPv4 literal is answered without a look-up, in the form QHostAddress writes it. An IPv6
    // literal goes on to the IPv4-only look-up below and ends as unresolved.
    if (literal.setAddress(host) && literal.protocol() == QAbstractSocket::IPv4Protocol) {
        return literal.toString();
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The script may pass the host in its Unicode form, but getaddrinfo needs the ASCII form.
    // toAce gives an empty name for a host it cannot convert, which counts as unresolved.
    const QByteArray name = QUrl::toAce(host);
    if (name.isEmpty() || ::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return {};
    }
    // Only the first address found is used. QHostAddress copies it, so the list can be freed
    // before the address is turned into text.
    QHostAddress address(found->ai_addr);
    ::freeaddrinfo(found);
    return address.toString();
}

// The first IPv4 address that is not a loopback one, in the order Qt lists the interfaces. With
// several interfaces the answer depends on that order; without a usable one it is the loopback
// address.
QString SystemIpAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback()) {
            return address.toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

// What the helper functions call into; lives on the engine's thread.
class PacHost final : public QObject
{
    Q_OBJECT

public:
    // Keeps a reference, not a copy: the environment must outlive this object. It does, because
    // the host is a local of Engine::Run and ~PacScript joins that thread before the engine goes.
    explicit PacHost(const PacScript::Environment& environment) : environment_(environment) {}

    Q_INVOKABLE QString resolve(const QString& host) const
    {
        // The environment's functions are called on the engine's thread, not on the thread that
        // asked for a proxy, so whatever they touch must allow that. While one runs, an interrupt
        // of the script has no effect.
        return environment_.Resolve ? environment_.Resolve(host) : SystemResolve(host);
    }
    Q_INVOKABLE QString myIpAddress() const
    {
        return environment_.MyIpAddress ? environment_.MyIpAddress() : SystemIpAddress();
    }
    Q_INVOKABLE double now() const
    {
        const QDateTime at = environment_.Now ? environment_.Now() : QDateTime::currentDateTime();
        // JavaScript numbers are doubles; milliseconds since 1970 are far below 2^53, so the
        // conversion is exact.
        return static_cast<double>(at.toMSecsSinceEpoch());
    }

private:
    const PacScript::Environment& environment_;
};

QString Describe(const QJSValue& failure)
{
    QString text = failure.toString();
    const QJSValue line = failure.property(QStringLiteral("lineNumber"));
    if (line.isNumber()) {
        text += QStringLiteral(" (line %1)").arg(line.toInt());
    }
    return text;
}

} // namespace

// One JavaScript engine with its own thread and a queue of calls. The QJSEngine and its values are
// used on that thread alone; other threads only queue work and set the interrupt flag. Mutex
// guards Calls, Stopping and each call's Done. Calls run one at a time, in the order they came.
struct PacScript::Engine {
    explicit Engine(Environment environment) : Environment_(std::move(environment)) {}

    // One call on the engine's thread; the caller waits for `Done` or gives up.
    struct Call {
        // Runs on the engine's thread, possibly after the caller has given up. It must therefore
        // own what it captures and never refer to the caller's locals.
        std::function<void(QJSEngine&, QJSValue& findProxy, Call&)> Work;
        // Present means success, even when the text is empty; Error counts only when this is none.
        std::optional<QString> Answer;
        QString Error;
        bool Done = false;
    };

    Environment Environment_;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Finished;
    std::deque<std::shared_ptr<Call>> Calls;
    bool Stopping = false;
    // Points at the engine that lives on Run's stack: null until the helpers are installed and
    // again once Run stops.
    std::atomic<QJSEngine*> Js{nullptr};
    // Started by Create and joined by ~PacScript. Destroying a std::thread that is still joinable
    // ends the program, so an Engine with a started thread needs that join.
    std::thread Thread;

    // The body of the thread. The engine is created here because a QJSEngine belongs to the thread
    // that makes it. The locals go in reverse order, so findProxy and the host object are gone
    // before the engine they are tied to.
    void Run()
    {
        QJSEngine js;
        PacHost host(Environment_);
        // An object without a parent that is handed to newQObject would otherwise belong to the
        // JavaScript garbage collector, which would then delete this stack object.
        QJSEngine::setObjectOwnership(&host, QJSEngine::CppOwnership);
        // The helpers see the host object as an argument only: the script cannot reach it.
        QJSValue install = js.evaluate(QString::fromLatin1(HelperScript), QStringLiteral("pac-helpers.js"));
        // The helper script evaluates to a function. It is called with the global object as
        // "this", because it defines dnsResolve, isInNet and the others as properties of "this".
        install.callWithInstance(js.globalObject(), {js.newQObject(&host)});
        QJSValue findProxy;
        {
            // From here on a caller whose time runs out can interrupt the engine. Calls queued
            // earlier simply wait in Calls until the loop below starts.
            std::lock_guard lock(Mutex);
            Js = &js;
        }
        for (;;) {
            std::shared_ptr<Call> call;
            {
                std::unique_lock lock(Mutex);
                Wake.wait(lock, [this] { return Stopping || !Calls.empty(); });
                // Stopping is looked at before the queue, so calls still waiting are dropped. The
                // pointer is cleared under the mutex before the engine is destroyed; other threads
                // read it under the same mutex and so cannot use a dead engine.
                if (Stopping) {
                    Js = nullptr;
                    break;
                }
                call = Calls.front();
                Calls.pop_front();
                // The flag stays set after an interrupted call. Without this reset the next call
                // would be stopped at once and reported as too slow.
                js.setInterrupted(false);
            }
            // Runs without the mutex, so that other callers can queue work and a waiting caller
            // can wake up and interrupt this very call.
            call->Work(js, findProxy, *call);
            // An interrupted evaluation ends in an error of the engine's own; it is replaced by
            // the message about the limit, and an answer that was set just before the interrupt is
            // dropped.
            if (js.isInterrupted()) {
                call->Answer.reset();
                call->Error = QStringLiteral("the script ran longer than %1 ms").arg(Environment_.Limit.count());
            }
            {
                // Done is set under the mutex, after Answer and Error are complete. A caller that
                // sees it true can read both without a further lock, and cannot miss the wake-up
                // between testing Done and going to sleep.
                std::lock_guard lock(Mutex);
                call->Done = true;
            }
            // All callers share this condition variable, so all are woken and each tests its own
            // call's Done.
            Finished.notify_all();
        }
    }

    // Runs `work` on the engine's thread and waits at most the limit; an evaluation still running
    // then is interrupted.
    std::shared_ptr<Call> Submit(std::function<void(QJSEngine&, QJSValue&, Call&)> work)
    {
        // Shared between the caller and the queue or engine thread, so a call that the caller
        // abandons stays alive until its work returns.
        auto call = std::make_shared<Call>();
        call->Work = std::move(work);
        std::unique_lock lock(Mutex);
        Calls.push_back(call);
        Wake.notify_all();
        // The limit covers the wait in the queue and the start of the engine as well as the
        // script's own time. The wait gives up the mutex, which lets the engine's thread take the
        // call.
        if (Finished.wait_for(lock, Environment_.Limit, [&] { return call->Done; })) {
            return call;
        }
        if (QJSEngine* js = Js.load()) {
            js->setInterrupted(true);
        }
        // The interrupt takes at once, unless the script waits outside the engine (a name
        // look-up) or the call is still queued behind one that does: then it is abandoned.
        if (!Finished.wait_for(lock, std::chrono::milliseconds(500), [&] { return call->Done; })) {
            // Removes the call only if it is still queued. One that has been taken is no longer in
            // Calls, and the engine's thread finishes it with nobody waiting. With a limit of 1000
            // ms the caller is back after about 1500 ms.
            std::erase(Calls, call);
        }
        // A fresh object, because the engine's thread may still be writing to the abandoned one. A
        // call that finishes during the extra 500 ms is reported as timed out too.
        auto timedOut = std::make_shared<Call>();
        timedOut->Error = QStringLiteral("the script ran longer than %1 ms").arg(Environment_.Limit.count());
        return timedOut;
    }
};

PacScript::PacScript(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}

// No other thread may still be inside FindProxyForUrl at this point, as it waits on the engine
// that is about to go.
PacScript::~PacScript()
{
    {
        std::lock_guard lock(engine_->Mutex);
        engine_->Stopping = true;
        // Ends a running script, so that Run gets back to its loop and sees Stopping. A name
        // look-up is not cut short: the join below waits for it to return.
        if (QJSEngine* js = engine_->Js.load()) {
            js->setInterrupted(true);
        }
    }
    engine_->Wake.notify_all();
    engine_->Thread.join();
}

// Loads the script once and keeps its engine for all later calls, so global variables that the
// script sets last from one FindProxyForUrl to the next. On failure the result is null and `error`
// holds the reason.
std::unique_ptr<PacScript> PacScript::Create(const QByteArray& script, QString& error, Environment environment)
{
    error.clear();
    if (script.size() > MaxScriptBytes) {
        error = QStringLiteral("the script is larger than %1 bytes").arg(MaxScriptBytes);
        return nullptr;
    }
    auto engine = std::make_shared<Engine>(std::move(environment));
    // The raw pointer stays valid for the thread's whole life: the PacScript made next holds the
    // engine and joins the thread before letting go of it. Every later return, the failures
    // included, thus stops the thread.
    engine->Thread = std::thread([raw = engine.get()] { raw->Run(); });
    std::unique_ptr<PacScript> pac(new PacScript(engine));
    const QString source = QString::fromUtf8(script);
    // The source is captured by value since the work can outlast this function. The script's
    // top-level code runs here and falls under the time limit like any other call.
    const auto call = engine->Submit([source](QJSEngine& js, QJSValue& findProxy, Engine::Call& call) {
        const QJSValue loaded = js.evaluate(source, QStringLiteral("proxy.pac"));
        if (loaded.isError()) {
            call.Error = Describe(loaded);
            return;
        }
        // Stored in Run's local value, which is handed to every call. This is how FindProxyForUrl
        // later finds the function without a new look-up.
        findProxy = js.globalObject().property(QStringLiteral("FindProxyForURL"));
        if (!findProxy.isCallable()) {
            call.Error = QStringLiteral("the script defines no FindProxyForURL function");
            return;
        }
        // Empty but present: it only marks success for the test below.
        call.Answer = QString();
    });
    if (!call->Answer) {
        error = call->Error;
        return nullptr;
    }
    return pac;
}

// May be called from several threads; the queue runs the calls one after another, and the wait for
// earlier ones counts towards the limit.
std::optional<QString> PacScript::FindProxyForUrl(const QUrl& url, QString& error) const
{
    error.clear();
    // The script learns no credentials or fragment, and of an encrypted request only its origin.
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    // With path "/a" and query "q=1", an https address is shown to the script with the path "/"
    // alone, while an http address keeps both.
    if (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("wss")) {
        shown = shown.adjusted(QUrl::RemovePath | QUrl::RemoveQuery);
        shown.setPath(QStringLiteral("/"));
    }
    const QString address = shown.toString(QUrl::FullyEncoded);
    // The bare host, without the port. It comes from the original address, which loses nothing
    // here as the host is never removed from `shown`.
    const QString host = url.host();
    const auto call = engine_->Submit([address, host](QJSEngine&, QJSValue& findProxy, Engine::Call& call) {
        if (!findProxy.isCallable()) {
            call.Error = QStringLiteral("the script defines no FindProxyForURL function");
            return;
        }
        const QJSValue answer = findProxy.call({QJSValue(address), QJSValue(host)});
        // A thrown error and an answer of another type, such as null or undefined, leave Answer
        // unset. An empty text is an answer, which ToProxies turns into an empty list.
        if (answer.isError()) {
            call.Error = Describe(answer);
        } else if (!answer.isString()) {
            call.Error = QStringLiteral("FindProxyForURL answered no text");
        } else {
            call.Answer = answer.toString();
        }
    });
    if (!call->Answer) {
        error = call->Error;
    }
    return call->Answer;
}

// Keeps the script's order of preference. "PROXY a:8080; SOCKS b:1080; DIRECT; PROXY c:3128" gives
// just the HTTP proxy a on port 8080: the SOCKS entry is skipped and DIRECT ends the list. An
// empty list results from a leading DIRECT, an empty answer or entries that were all skipped.
std::vector<QUrl> PacScript::ToProxies(QStringView answer)
{
    std::vector<QUrl> proxies;
    for (QStringView entry : answer.split(QLatin1Char(';'))) {
        entry = entry.trimmed();
        if (entry.isEmpty()) {
            continue;
        }
        // The kind is the text up to the first blank of any sort, so a tab or several blanks
        // before the host work as well.
        qsizetype blank = 0;
        while (blank < entry.size() && !entry[blank].isSpace()) {
            ++blank;
        }
        const QStringView kind = entry.left(blank);
        const QStringView where = entry.mid(blank).trimmed();
        // Must come before the check of `where`: DIRECT has no host after it and would be skipped
        // there as an entry without one, letting later proxies into the list.
        if (kind.compare(QLatin1String("DIRECT"), Qt::CaseInsensitive) == 0) {
            break;
        }
        // host:port, an IPv6 literal in brackets, with nothing else in it.
        bool plain = !where.isEmpty() && where.size() <= 300;
        for (QChar c : where) {
            plain = plain && c.unicode() > 0x20 && c.unicode() < 0x7f && c != QLatin1Char('/') &&
                    c != QLatin1Char('@') && c != QLatin1Char('?') && c != QLatin1Char('#') && c != QLatin1Char('\\') &&
                    c != QLatin1Char('=');
        }
        if (!plain) {
            continue;
        }
        QString scheme;
        if (kind.compare(QLatin1String("PROXY"), Qt::CaseInsensitive) == 0 ||
            kind.compare(QLatin1String("HTTP"), Qt::CaseInsensitive) == 0) {
            scheme = QStringLiteral("http://");
        } else if (kind.compare(QLatin1String("HTTPS"), Qt::CaseInsensitive) == 0) {
            scheme = QStringLiteral("https://");
        } else {
            continue;
        }
        // The parser has the last word on what the character check cannot judge, such as a
        // malformed port or unbalanced brackets.
        const QUrl proxy(scheme + where, QUrl::StrictMode);
        if (proxy.isValid() && !proxy.host().isEmpty() && proxy.path().isEmpty()) {
            proxies.push_back(proxy);
        }
    }
    return proxies;
}

namespace {

// Called by curl for each block of the body, with the QByteArray that Fetch sets as
// CURLOPT_WRITEDATA.
std::size_t CollectBody(char* data, std::size_t size, std::size_t count, void* userp)
{
    auto* body = static_cast<QByteArray*>(userp);
    const std::size_t bytes = size * count;
    // Tested before appending, so the body never grows past the limit. With 10 bytes of room left,
    // a block of 10 is taken and a block of 11 is refused whole.
    if (body->size() + static_cast<qsizetype>(bytes) > PacScript::MaxScriptBytes) {
        return 0; // curl ends the transfer with CURLE_WRITE_ERROR
    }
    body->append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

} // namespace

// Blocks the calling thread until the script is read or the attempt fails. The timeout applies to
// http and https; the file branch does not use it.
std::optional<QByteArray> PacScript::Fetch(const QUrl& url, QString& error, std::chrono::milliseconds timeout)
{
    error.clear();
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file")) {
        const auto read = ReadRegularFile(url.toLocalFile().toStdString(),
                                          RegularFileOptions{.MaxSize = static_cast<std::size_t>(MaxScriptBytes)});
        if (!read) {
            error = QString::fromStdString(read.Error().Message);
            return std::nullopt;
        }
        return QByteArray::fromStdString(read.Value());
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        error = QStringLiteral("a configuration script is read only from a file or an http or https address, not "
                               "from \"%1\"")
                    .arg(url.scheme());
        return std::nullopt;
    }
    CURL* easy = curl_easy_init();
    if (easy == nullptr) {
        error = QStringLiteral("the HTTP stack could not start");
        return std::nullopt;
    }
    QByteArray body;
    const QByteArray address = url.toEncoded();
    // Starts out zeroed, so an empty first byte later shows that curl wrote no text of its own and
    // the general text for the code is used.
    char failure[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Holds redirects to the same two schemes, so a server cannot send the transfer on to a local
    // file.
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // The script decides the proxies: it is never fetched through one.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // The star matches every host, so a proxy named in the environment is not used either.
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    // Bounds the whole transfer, redirects included. curl takes 0 as no limit.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    // Keeps curl from using signals for its timeouts, which do not go together with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Stops early when the server announces a size over the limit; CollectBody covers a body whose
    // size is not known beforehand.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MaxScriptBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, failure);
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    // CollectBody refuses a block only for its size, so a write error means the same as curl's own
    // size check. This comes before the status check: an oversized error page is reported as too
    // large.
    if (result == CURLE_WRITE_ERROR || result == CURLE_FILESIZE_EXCEEDED) {
        error = QStringLiteral("the script is larger than %1 bytes").arg(MaxScriptBytes);
        return std::nullopt;
    }
    if (result != CURLE_OK) {
        error = QString::fromUtf8(failure[0] != '\0' ? failure : curl_easy_strerror(result));
        return std::nullopt;
    }
    // Only 200 counts, after any redirects were followed. The text of an error page would
    // otherwise be handed on as a script.
    if (status != 200) {
        error = QStringLiteral("the server answered %1").arg(status);
        return std::nullopt;
    }
    return body;
}

} // namespace Veyra::Common

#include "PacScript.moc"
