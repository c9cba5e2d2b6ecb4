// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/SystemProxy.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"
#include "common/core/http/KdeProxySettings.h"
#include "common/core/http/PacScript.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QNetworkInterface>
#include <QProcess>
#include <QSemaphore>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

namespace Veyra::Common {

namespace {

const QString ProxyTag = QStringLiteral("DynamicSystemProxy");

bool IsProxyDelimiter(QChar c)
{
    return c == QLatin1Char(';') || c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
           c == QLatin1Char('\t');
}

// A setting that is absent and one that is present but empty mean the same to the resolver: not
// set.
bool NonEmpty(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

} // namespace

// The steady clock never goes back, so a change of the machine's wall clock neither lengthens nor
// shortens the time a proxy counts as failed.
ProxyTickSource SystemProxyTicks()
{
    return [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
}

// Matches the whole input against the pattern, in which only '*' is special. Only the latest star
// is remembered: on a mismatch it takes one more character and the match resumes behind it. With
// "a.b.com" and "*.com" the star first takes nothing, then "a", fails at "b" against "c", then
// takes "a.b", and ".com" fits to the end.
bool SimpleRegex::IsMatchWithStarWildcard(QStringView input, QStringView pattern)
{
    const auto same = [](QChar a, QChar b) { return a == b || a.toUpper() == b.toUpper(); };
    qsizetype i = 0;
    qsizetype p = 0;
    qsizetype starPattern = -1;
    qsizetype starInput = -1;
    while (i < input.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            // The star starts by taking no characters; both positions are kept so that a later
            // mismatch can come back here.
            starPattern = ++p;
            starInput = i;
            continue;
        }
        if (p < pattern.size() && same(input[i], pattern[p])) {
            ++i;
            ++p;
            continue;
        }
        if (starPattern >= 0) {
            p = starPattern;
            i = ++starInput;
            continue;
        }
        return false;
    }
    // The input is used up, so what is left of the pattern may only be stars, which match nothing
    // at all: "abc" fits "abc*" but not "abc*d".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
        ++p;
    }
    return p == pattern.size();
}

bool ProxyBypassEntry::Matches(const QUrl& uri, QStringView entry)
{
    entry = entry.trimmed();
    if (entry.isEmpty()) {
        return false;
    }
    QString host = uri.host();
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        host = host.mid(1, host.size() - 2);
    }
    // An address block: the host must be an address literal inside it.
    if (const qsizetype slash = entry.indexOf(QLatin1Char('/')); slash > 0) {
        QStringView network = entry.first(slash);
        if (network.startsWith(QLatin1Char('[')) && network.endsWith(QLatin1Char(']'))) {
            network = network.mid(1, network.size() - 2);
        }
        bool ok = false;
        const int bits = entry.mid(slash + 1).toInt(&ok);
        QHostAddress block;
        QHostAddress address;
        if (!ok || !block.setAddress(network.toString()) || !address.setAddress(host)) {
            return false;
        }
        const int width = block.protocol() == QAbstractSocket::IPv6Protocol ? 128 : 32;
        if (bits < 0 || bits > width) {
            return false;
        }
        return address.isInSubnet(block, bits);
    }
    // A host with a port: both must match (the scheme's default port when the address has none).
    QStringView name = entry;
    std::optional<int> port;
    if (entry.startsWith(QLatin1Char('['))) {
        const qsizetype close = entry.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return false;
        }
        // The brackets come off because QHostAddress reads the bare address. "[::1]:8080" gives
        // the name "::1" and port 8080; "[::1]" leaves the port unset, so any port matches.
        name = entry.mid(1, close - 1);
        if (close + 1 < entry.size()) {
            if (entry[close + 1] != QLatin1Char(':')) {
                return false;
            }
            bool ok = false;
            port = entry.mid(close + 2).toInt(&ok);
            if (!ok) {
                return false;
            }
        }
    } else if (const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
               colon > 0 && entry.indexOf(QLatin1Char(':')) == colon) {
        // Reached only with exactly one colon, so an unbracketed "::1" is not cut into a host and
        // a port. When the text after the colon is no number, the entry stays whole and goes on to
        // the wildcard match.
        bool ok = false;
        const int number = entry.mid(colon + 1).toInt(&ok);
        if (ok) {
            name = entry.first(colon);
            port = number;
        }
    }
    if (port) {
        const int defaultPort = uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ||
                                        uri.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0
                                    ? 443
                                    : 80;
        if (uri.port(defaultPort) != *port) {
            return false;
        }
    }
    // An address written another way still names the same address ("::1" and "0:0::1").
    QHostAddress written;
    QHostAddress address;
    if (written.setAddress(name.toString()) && address.setAddress(host)) {
        return written.isEqual(address, QHostAddress::TolerantConversion);
    }
    // A domain suffix: the domain and every name below it.
    if (name.startsWith(QLatin1String("*.")) || name.startsWith(QLatin1Char('.'))) {
        // "*.example.com" and ".example.com" both give ".example.com". The dot stays in the suffix
        // so that "notexample.com" does not match, and the bare "example.com" is compared
        // separately.
        const QStringView suffix = name.mid(name.indexOf(QLatin1Char('.')));
        // A suffix of only a dot, or one with a further star such as ".ex*.com", is left to the
        // wildcard match below.
        if (suffix.size() > 1 && suffix.indexOf(QLatin1Char('*')) < 0) {
            return host.endsWith(suffix, Qt::CaseInsensitive) || host.compare(suffix.mid(1), Qt::CaseInsensitive) == 0;
        }
    }
    // Plain names and masks such as "192.168.*" end here; a name without a star must equal the
    // whole host.
    return SimpleRegex::IsMatchWithStarWildcard(host, name);
}

// --- FailedProxyCache ----------------------------------------------------------------------

FailedProxyCache::FailedProxyCache(ProxyTickSource ticks) : ticks_(std::move(ticks))
{
    failed_.reserve(31);
    // The first sweep is due one interval after construction, however many entries there are by
    // then.
    nextCleanup_ = ticks_() + CleanupIntervalMs;
}

std::size_t FailedProxyCache::Count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(failed_.size());
}

// Answers 0 when the proxy may be used, else the tick until which it counts as failed. An entry
// whose time has come is erased on the way, so asking is also what brings a proxy back.
std::int64_t FailedProxyCache::GetProxyRenewTicks(const QUrl& uri)
{
    const std::int64_t now = ticks_();
    // Runs before mutex_ is taken, because Count() and CleanupHelper() each lock it themselves. A
    // sweep needs both a cache above the threshold and an elapsed interval, which keeps the usual
    // lookup cheap.
    if (Count() > static_cast<std::size_t>(CleanupThreshold) && now >= nextCleanup_.load()) {
        CleanupHelper();
    }
    std::lock_guard lock(mutex_);
    const auto found = failed_.find(uri.toString());
    if (found == failed_.end()) {
        return 0;
    }
    if (found.value() > now) {
        return found.value();
    }
    failed_.erase(found);
    return 0;
}

// A proxy that fails again has its time replaced, so the timeout counts from the latest failure.
void FailedProxyCache::SetProxyFailed(const QUrl& uri)
{
    const std::int64_t now = ticks_();
    std::size_t count = 0;
    {
        std::lock_guard lock(mutex_);
        failed_.insert(uri.toString(), now + FailureTimeoutMs);
        // The size is read under the lock and used after it is released, since CleanupHelper()
        // takes mutex_ too.
        count = static_cast<std::size_t>(failed_.size());
    }
    if (count > static_cast<std::size_t>(CleanupThreshold) && now >= nextCleanup_.load()) {
        CleanupHelper();
    }
}

// Clears the failure only if it is still the one the caller saw. When another thread has renewed
// the proxy, or marked it failed again with a later tick, the ticks differ and nothing changes.
bool FailedProxyCache::TryRenewProxy(const QUrl& uri, std::int64_t renewTicks)
{
    std::lock_guard lock(mutex_);
    const auto found = failed_.find(uri.toString());
    if (found == failed_.end() || found.value() != renewTicks) {
        return false;
    }
    failed_.erase(found);
    return true;
}

void FailedProxyCache::CleanupHelper()
{
    std::unique_lock cleanup(cleanupLock_, std::try_to_lock);
    if (!cleanup.owns_lock()) {
        return; // another thread is cleaning up; nobody waits for it
    }
    const std::int64_t now = ticks_();
    {
        std::lock_guard lock(mutex_);
        // The same limit as in GetProxyRenewTicks: an entry whose tick equals now has expired.
        failed_.removeIf([now](const auto& entry) { return entry.value() <= now; });
    }
    nextCleanup_.exchange(now + CleanupIntervalMs);
}

// --- MultiProxy -----------------------------------------------------------------------------

bool MultiProxy::TryParseProxyConfigPart(QStringView text, bool secure, QUrl& uri, qsizetype& consumed)
{
    // The types are bits: 1 serves secure requests, 2 insecure ones, 3 both. An entry is taken
    // when its type shares a bit with the wanted one.
    const int wanted = secure ? 1 : 2;
    qsizetype pos = 0;
    while (true) {
        while (pos < text.size() && IsProxyDelimiter(text[pos])) {
            ++pos;
        }
        if (pos >= text.size()) {
            // Nothing suitable is left. Reporting the whole text as consumed puts a caller that
            // adds it to its position at the end, so it stops asking.
            uri = QUrl();
            consumed = text.size();
            return false;
        }
        // An address with neither a tag nor a scheme, such as "proxy:3128", serves both kinds of
        // request.
        int type = 3;
        if (text.mid(pos).startsWith(QLatin1String("http="))) {
            type = 2;
            pos += 5;
        } else if (text.mid(pos).startsWith(QLatin1String("https="))) {
            type = 1;
            pos += 6;
        }
        QString scheme = QStringLiteral("http");
        // A scheme in front of the address sets the type anew, whatever the tag before it said.
        // Tags and schemes are compared in lower case only.
        if (text.mid(pos).startsWith(QLatin1String("http://"))) {
            type = 2;
            pos += 7;
        } else if (text.mid(pos).startsWith(QLatin1String("https://"))) {
            type = 1;
            pos += 8;
            scheme = QStringLiteral("https"); // a proxy reached over TLS stays one
        }
        qsizetype end = pos;
        while (end < text.size() && !IsProxyDelimiter(text[end])) {
            ++end;
        }
        if ((type & wanted) != 0 && end > pos) {
            const QUrl candidate(scheme + QStringLiteral("://") + text.mid(pos, end - pos).toString(),
                                 QUrl::StrictMode);
            if (candidate.isValid() && !candidate.host().isEmpty()) {
                uri = candidate;
                consumed = end;
                return true;
            }
        }
        pos = end;
    }
}

// Reads all suitable proxies at once, for a list that is used for many requests. Each round
// consumes at least one character or stops, so the loop ends on any text.
MultiProxy MultiProxy::Parse(std::shared_ptr<FailedProxyCache> cache, const QString& text, bool secure)
{
    MultiProxy proxy;
    proxy.cache_ = std::move(cache);
    proxy.secure_ = secure;
    QStringView rest(text);
    while (!rest.isEmpty()) {
        QUrl uri;
        qsizetype consumed = 0;
        if (!TryParseProxyConfigPart(rest, secure, uri, consumed)) {
            break;
        }
        proxy.uris_.push_back(uri);
        rest = rest.mid(consumed);
    }
    return proxy;
}

// Keeps only the text; ReadNextHelper parses it piece by piece as proxies are asked for, so a
// request content with the first one never parses the rest.
MultiProxy MultiProxy::CreateLazy(std::shared_ptr<FailedProxyCache> cache, const QString& text, bool secure)
{
    if (text.isEmpty()) {
        return {};
    }
    MultiProxy proxy;
    proxy.cache_ = std::move(cache);
    proxy.text_ = text;
    proxy.lazy_ = true;
    proxy.secure_ = secure;
    return proxy;
}

// The addresses are taken as they are, with no choice by secure or insecure, because the script
// was asked about one particular request.
MultiProxy MultiProxy::FromUris(std::shared_ptr<FailedProxyCache> cache, std::vector<QUrl> uris)
{
    MultiProxy proxy;
    proxy.cache_ = std::move(cache);
    proxy.uris_ = std::move(uris);
    return proxy;
}

// Hands out the next proxy in order, without regard to past failures. For a parsed list isFinal is
// exact. For a lazy text it is true only when the text is used up, so after "a:80;" it is still
// false and the next call finds nothing.
bool MultiProxy::ReadNextHelper(QUrl& uri, bool& isFinal)
{
    if (!lazy_) {
        if (position_ >= static_cast<qsizetype>(uris_.size())) {
            return false;
        }
        uri = uris_[static_cast<std::size_t>(position_++)];
        isFinal = position_ == static_cast<qsizetype>(uris_.size());
        return true;
    }
    if (position_ >= text_.size()) {
        return false;
    }
    qsizetype consumed = 0;
    const bool found = TryParseProxyConfigPart(QStringView(text_).mid(position_), secure_, uri, consumed);
    position_ += consumed;
    isFinal = position_ >= text_.size();
    return found;
}

// The first call gives the proxy to try, and each further call says that the last one failed and
// asks for another. Proxies that failed recently are passed over, in the order of the list. False
// means that no proxy is left to try.
bool MultiProxy::ReadNext(QUrl& uri, bool& isFinal)
{
    // Noted before current_ changes, because the fallback at the end is only for the first call.
    const bool firstRead = !current_.has_value();
    if (current_ && cache_) {
        cache_->SetProxyFailed(*current_); // asked again: the current one failed
    }
    QUrl candidate;
    bool final = false;
    if (!ReadNextHelper(candidate, final)) {
        current_.reset();
        return false;
    }
    std::optional<QUrl> best;
    std::int64_t bestTicks = std::numeric_limits<std::int64_t>::max();
    do {
        const std::int64_t renew = cache_ ? cache_->GetProxyRenewTicks(candidate) : 0;
        // A tick of 0 means no recent failure, also when there is no cache at all; the first such
        // proxy in the list wins.
        if (renew == 0) {
            current_ = candidate;
            uri = candidate;
            isFinal = final;
            return true;
        }
        // Of the failed ones, the one due back soonest is kept: with ticks 5000 and 3000 it is the
        // second.
        if (renew < bestTicks) {
            bestTicks = renew;
            best = candidate;
        }
    } while (ReadNextHelper(candidate, final));
    // On a later call the loop gives up instead, since the caller has already tried a proxy and
    // going back to failed ones could keep it trying. A best candidate exists only if the cache
    // gave a tick, so cache_ is set here.
    if (firstRead && best) {
        // Every candidate failed recently: the one renewed first is the best guess.
        current_ = best;
        uri = *best;
        isFinal = true;
        // Takes the failure out of the cache, so that other requests may use this proxy too. The
        // answer does not matter: if another thread was faster, the proxy is tried all the same.
        cache_->TryRenewProxy(*best, bestTicks);
        return true;
    }
    current_.reset();
    return false;
}

// --- Settings -------------------------------------------------------------------------------

ProxySettings ProxySettings::FromEnvironment(const std::function<QString(const char*)>& getenv)
{
    // The lower-case name wins; the upper-case one counts only when the first is unset or blank.
    const auto value = [&](const char* lower, const char* upper) {
        QString v = getenv(lower).trimmed();
        return v.isEmpty() ? getenv(upper).trimmed() : v;
    };
    // "http://host:port" serves as "host:port"; a TLS proxy keeps its "https://".
    const auto part = [](const QString& prefix, QString proxy) -> QString {
        if (proxy.isEmpty()) {
            return {};
        }
        if (proxy.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
            proxy = proxy.mid(7);
        } else if (proxy.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
            proxy = QStringLiteral("https://") + proxy.mid(8);
        } else if (proxy.contains(QLatin1String("://"))) {
            return {}; // socks and the like are not used for HTTP here
        }
        while (proxy.endsWith(QLatin1Char('/'))) {
            proxy.chop(1);
        }
        return prefix + proxy;
    };
    QStringList parts;
    for (const QString& p : {part(QStringLiteral("http="), value("http_proxy", "HTTP_PROXY")),
                             part(QStringLiteral("https="), value("https_proxy", "HTTPS_PROXY"))}) {
        if (!p.isEmpty()) {
            parts.append(p);
        }
    }
    ProxySettings settings;
    // Without a proxy the exceptions have no use, so no_proxy is not even read.
    if (parts.isEmpty()) {
        return settings;
    }
    settings.Proxy = parts.join(QLatin1Char(';'));
    QStringList bypass;
    for (QString entry : value("no_proxy", "NO_PROXY").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed();
        if (entry.startsWith(QLatin1Char('.'))) {
            // ".example.com" becomes "*.example.com" and "example.com", so that the domain itself
            // is excepted along with the names below it.
            bypass.append(QLatin1Char('*') + entry);
            bypass.append(entry.mid(1));
        } else if (!entry.isEmpty()) {
            bypass.append(entry);
        }
    }
    if (!bypass.isEmpty()) {
        settings.ProxyBypass = bypass.join(QLatin1Char(';'));
    }
    settings.UseProxy = true;
    return settings;
}

ProxySettings ProxySettings::FromGnome(const std::function<std::optional<QString>(const QString&)>& key)
{
    // gsettings prints texts in single quotes, so 'manual' has to become manual before it is
    // compared. A missing key reads as an empty text.
    const auto text = [&](const char* name) {
        QString v = key(QLatin1String(name)).value_or(QString()).trimmed();
        if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\''))) {
            v = v.mid(1, v.size() - 2);
        }
        return v;
    };
    ProxySettings settings;
    const QString mode = text("org.gnome.system.proxy mode");
    // In this mode the manual keys are not read at all. Without a script address the settings ask
    // for detection instead.
    if (mode == QLatin1String("auto")) {
        const QString url = text("org.gnome.system.proxy autoconfig-url");
        settings.AutoConfigUrl = url;
        settings.AutoDetect = url.isEmpty();
        settings.UseProxy = true;
        return settings;
    }
    // Any other mode, a missing key included, leaves the settings as they were constructed.
    if (mode != QLatin1String("manual")) {
        return settings;
    }
    QStringList parts;
    const QString httpHost = text("org.gnome.system.proxy.http host");
    const QString httpPort = text("org.gnome.system.proxy.http port");
    if (!httpHost.isEmpty()) {
        QString user;
        if (text("org.gnome.system.proxy.http use-authentication") == QLatin1String("true")) {
            const QString name = text("org.gnome.system.proxy.http authentication-user");
            const QString password = text("org.gnome.system.proxy.http authentication-password");
            if (!name.isEmpty()) {
                // Encoded so that the characters of a name or password cannot end the user part or
                // the list entry early: "a@b" becomes "a%40b", and a ';' or a space would
                // otherwise cut the entry in TryParseProxyConfigPart.
                user = QString::fromLatin1(QUrl::toPercentEncoding(name)) + QLatin1Char(':') +
                       QString::fromLatin1(QUrl::toPercentEncoding(password)) + QLatin1Char('@');
            }
        }
        parts.append(QStringLiteral("http=") + user + httpHost + QLatin1Char(':') + httpPort);
    }
    const QString httpsHost = text("org.gnome.system.proxy.https host");
    if (!httpsHost.isEmpty()) {
        parts.append(QStringLiteral("https=") + httpsHost + QLatin1Char(':') +
                     text("org.gnome.system.proxy.https port"));
    }
    const QString socksHost = text("org.gnome.system.proxy.socks host");
    const QString socksPort = text("org.gnome.system.proxy.socks port");
    // toUShort gives 0 for text that is no number and for a port above 65535, so neither yields a
    // SOCKS proxy.
    if (!socksHost.isEmpty() && socksPort.toUShort() != 0) {
        settings.SocksProxy = socksHost + QLatin1Char(':') + socksPort;
    }
    if (parts.isEmpty() && !settings.SocksProxy) {
        return settings;
    }
    if (!parts.isEmpty()) {
        settings.Proxy = parts.join(QLatin1Char(';'));
    }
    // A list in GVariant text form: ['localhost', '127.0.0.0/8', '::1']
    QString ignore = text("org.gnome.system.proxy ignore-hosts");
    // Leaves a plain comma-separated list: "['localhost', '::1']" becomes "localhost, ::1", and
    // TakeBypassList trims the blanks.
    ignore.remove(QLatin1Char('[')).remove(QLatin1Char(']')).remove(QLatin1Char('\''));
    settings.TakeBypassList(ignore);
    return settings;
}

// Call this after Proxy has been filled in, because it also derives UseProxy from it. Settings
// with nothing but a SOCKS proxy therefore keep UseProxy false. The list is rejoined with ';', the
// separator that SystemProxySnapshot splits at.
void ProxySettings::TakeBypassList(const QString& commaSeparated)
{
    QStringList bypass;
    for (const QString& host : commaSeparated.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!host.trimmed().isEmpty()) {
            bypass.append(host.trimmed());
        }
    }
    if (!bypass.isEmpty()) {
        ProxyBypass = bypass.join(QLatin1Char(';'));
    }
    UseProxy = Proxy.has_value();
}

namespace {

// GNOME's proxy keys in one run of gsettings (started with an argument vector); nothing when
// gsettings or the schema is missing.
std::optional<QHash<QString, QString>> ReadGnomeProxyKeys()
{
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty()) {
        return std::nullopt;
    }
    QProcess process;
    process.start(gsettings, {QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy")});
    // Also false when the program could not be started. The kill and the second wait end a process
    // that hangs, so that the QProcess is not destroyed while it still runs.
    if (!process.waitForFinished(3000) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    QHash<QString, QString> keys;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() >= 3) {
            // Each line reads "schema key value". The first two words make the key that FromGnome
            // asks for, such as "org.gnome.system.proxy mode", and the value is the rest of the
            // line with its own spaces, which a list needs. The 2 stands for the two spaces
            // between them.
            keys.insert(QString::fromUtf8(words[0] + ' ' + words[1]),
                        QString::fromUtf8(line.mid(words[0].size() + words[1].size() + 2)));
        }
    }
    return keys;
}

} // namespace

ProxySettings ProxySettings::FromGsettings()
{
    const auto gnome = ReadGnomeProxyKeys();
    if (!gnome) {
        return {};
    }
    return FromGnome([&](const QString& name) -> std::optional<QString> {
        const auto found = gnome->constFind(name);
        return found == gnome->constEnd() ? std::nullopt : std::optional<QString>(*found);
    });
}

// Asks the sources in order: GNOME, then KDE, then the environment variables. A desktop whose
// settings name no proxy to use does not end the search, so http_proxy still works in a session
// whose proxy mode is off.
ProxySettings ProxySettings::ReadSystem()
{
    const auto environment = [](const char* name) { return qEnvironmentVariable(name); };
    if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("GNOME"), Qt::CaseInsensitive)) {
        ProxySettings fromGnome = FromGsettings();
        if (fromGnome.UseProxy) {
            return fromGnome;
        }
    }
    if (KdeProxy::IsSession()) {
        QString error;
        if (std::optional<ProxySettings> fromKde = KdeProxy::ReadSessionSettings(environment, &error)) {
            if (fromKde->UseProxy) {
                return *std::move(fromKde);
            }
        } else {
            Log::Warn(ProxyTag, QStringLiteral("KDE's proxy settings are not followed: ") + error);
        }
    }
    return FromEnvironment(environment);
}

// --- ProxySettingsResolver ---------------------------------------------------------------------

ProxySettingsResolver::ProxySettingsResolver(ProxySettings settings, ProxyTickSource ticks)
    : settings_(std::move(settings)), ticks_(std::move(ticks))
{
    if (settings_.AutoConfigUrl && settings_.AutoConfigUrl->isNull()) {
        settings_.AutoConfigUrl = QString(QLatin1String(""));
    }
}

bool ProxySettingsResolver::AutoSettingsUsed() const
{
    return settings_.AutoDetect || NonEmpty(settings_.AutoConfigUrl);
}

bool ProxySettingsResolver::ManualSettingsUsed() const
{
    return NonEmpty(settings_.Proxy);
}

// The flag is tested first, so the time of the last failure counts only once there has been one.
// The + 1 includes the last millisecond of the interval; after it, the next request tries the
// script again.
bool ProxySettingsResolver::RecentAutoDetectionFailure() const
{
    return autoDetectionFailed_.load() && ticks_() - lastFailure_.load() < RecentAutoDetectionIntervalMs + 1;
}

// Fetches and compiles the script on first use and keeps it for as long as this object lives. The
// lock is held throughout, so requests that arrive meanwhile wait for one download instead of
// starting their own. A failure is not kept, and the next call tries again. AutoConfigUrl must be
// set.
std::shared_ptr<PacScript> ProxySettingsResolver::Script()
{
    std::lock_guard lock(pacMutex_);
    if (pac_) {
        return pac_;
    }
    const QUrl url(*settings_.AutoConfigUrl);
    // The address goes to the log, so a user name and password in it are left out.
    const QString shown = url.toDisplayString(QUrl::RemoveUserInfo);
    QString error;
    const std::optional<QByteArray> script = PacScript::Fetch(url, error);
    if (script) {
        pac_ = PacScript::Create(*script, error);
    }
    if (!pac_) {
        Log::Error(ProxyTag, QStringLiteral("The proxy configuration script %1 is not used: %2").arg(shown, error));
    }
    return pac_;
}

// Decides for one address: the script first, then the manual proxy. True with an empty info means
// a direct connection; false means that nothing could be decided.
bool ProxySettingsResolver::GetProxyForUrl(const QUrl& uri, ProxyInfo& info)
{
    info = ProxyInfo{};
    if (!settings_.UseProxy) {
        return false;
    }
    ++evaluations_;
    autoDetectionFailed_ = false;
    if (NonEmpty(settings_.AutoConfigUrl)) {
        if (const std::shared_ptr<PacScript> pac = Script()) {
            QString error;
            if (const std::optional<QString> answer = pac->FindProxyForUrl(uri, error)) {
                // An answer such as "DIRECT" gives an empty list. It is still an answer, so the
                // manual proxy is not consulted.
                info.ScriptProxies = PacScript::ToProxies(*answer);
                if (!info.ScriptProxies.empty()) {
                    info.AccessType = 3;
                }
                return true;
            }
            // Only this evaluation failed. The failure flag stays clear, so the script is asked
            // again for the next request while this one falls back to the manual proxy.
            Log::Error(ProxyTag,
                       QStringLiteral("The proxy configuration script failed for %1: %2").arg(uri.host(), error));
        } else {
            // The time is stored before the flag, so a thread that sees the flag in
            // RecentAutoDetectionFailure also sees the matching time.
            lastFailure_ = ticks_();
            autoDetectionFailed_ = true;
        }
    } else if (settings_.AutoDetect) {
        // No detection service here: the same outcome as a network without a script.
        lastFailure_ = ticks_();
        autoDetectionFailed_ = true;
    }
    if (NonEmpty(settings_.Proxy)) {
        info.AccessType = 3;
        info.Proxy = settings_.Proxy;
        if (NonEmpty(settings_.ProxyBypass)) {
            info.ProxyBypass = settings_.ProxyBypass;
        }
        return true;
    }
    return false;
}

// --- SystemProxySnapshot -----------------------------------------------------------------------

std::shared_ptr<SystemProxySnapshot> SystemProxySnapshot::TryCreate(ProxySettings settings, ProxyTickSource ticks)
{
    // A throwaway resolver answers whether there is anything to use; its constructor fetches
    // nothing. Null tells the caller to go without a proxy.
    ProxySettingsResolver probe(settings, ticks);
    if (!probe.AutoSettingsUsed() && !probe.ManualSettingsUsed()) {
        return nullptr;
    }
    return std::make_shared<SystemProxySnapshot>(std::move(settings), std::move(ticks));
}

SystemProxySnapshot::SystemProxySnapshot(ProxySettings settings, ProxyTickSource ticks)
    : helper_(std::move(settings), ticks), failedProxyCache_(std::make_shared<FailedProxyCache>(ticks))
{
    const ProxySettings& s = helper_.Settings();
    const QString proxy = s.Proxy.value_or(QString());
    // One text is parsed twice, once for each kind of request. Both lists share one cache, so a
    // proxy that failed for a secure request is passed over for an insecure one too.
    secureProxy_ = MultiProxy::Parse(failedProxyCache_, proxy, true);
    insecureProxy_ = MultiProxy::Parse(failedProxyCache_, proxy, false);

    const QString text = s.ProxyBypass.value_or(QString());
    if (!text.trimmed().isEmpty()) {
        QStringList list;
        list.reserve(text.size() / 5);
        qsizetype pos = 0;
        while (pos < text.size()) {
            while (pos < text.size() && text[pos] == QLatin1Char(' ')) {
                ++pos;
            }
            if (QStringView(text).mid(pos).startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) {
                pos += 7;
            } else if (QStringView(text).mid(pos).startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
                pos += 8;
            }
            if (pos < text.size() && text[pos] == QLatin1Char('[')) {
                ++pos;
            }
            const qsizetype start = pos;
            while (pos < text.size() && text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char(';') &&
                   text[pos] != QLatin1Char(']')) {
                ++pos;
            }
            const QString take = text.mid(start, pos - start);
            // The word "<local>" is no host but a switch for IsLocalHost, so it does not go into
            // the list.
            if (take.startsWith(QLatin1String("<local>"), Qt::CaseInsensitive)) {
                bypassLocal_ = true;
            } else if (!take.isEmpty()) {
                list.append(take);
            }
            // An entry ends at a space or a closing bracket too, and what follows it up to the
            // next ';' is dropped: "a.example b.example;c.example" gives "a.example" and
            // "c.example".
            if (pos < text.size() && text[pos] != QLatin1Char(';')) {
                pos = text.indexOf(QLatin1Char(';'), pos);
                if (pos < 0) {
                    pos = text.size();
                }
            }
            if (pos < text.size()) {
                ++pos;
            }
        }
        if (!list.isEmpty()) {
            // Left unset when there is no entry, so that GetMultiProxy can skip the matching
            // altogether.
            bypass_ = std::move(list);
        }
    }
    if (bypassLocal_) {
        // Read once and only when "<local>" asks for it; addresses the machine gets later are seen
        // by the next snapshot.
        localAddresses_ = QNetworkInterface::allAddresses();
    }
}

bool SystemProxySnapshot::IsSecureUri(const QUrl& uri)
{
    return uri.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ||
           uri.scheme().compare(QLatin1String("wss"), Qt::CaseInsensitive) == 0;
}

bool SystemProxySnapshot::IsLocalHost(const QUrl& uri) const
{
    const QString host = uri.host();
    QHostAddress address;
    const bool isAddress = address.setAddress(host);
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || (isAddress && address.isLoopback())) {
        return true;
    }
    if (isAddress && localAddresses_.contains(address)) {
        return true;
    }
    // A name without a dot, such as "intranet", counts as local. An IPv6 address has no dot
    // either, hence the exception.
    const bool isIPv6 = isAddress && address.protocol() == QAbstractSocket::IPv6Protocol;
    return !isIPv6 && !host.contains(QLatin1Char('.'));
}

// Chooses the proxies for one address; an empty result means a direct connection. The script comes
// first, unless it recently could not be had. Then the manual proxy applies, less its exceptions.
MultiProxy SystemProxySnapshot::GetMultiProxy(const QUrl& uri) const
{
    if (helper_.AutoSettingsUsed() && !helper_.RecentAutoDetectionFailure()) {
        ProxySettingsResolver::ProxyInfo info;
        if (!helper_.GetProxyForUrl(uri, info)) {
            return {};
        }
        if (!info.ScriptProxies.empty()) {
            return MultiProxy::FromUris(failedProxyCache_, std::move(info.ScriptProxies));
        }
        // Here the script gave no answer and the resolver fell back to the manual proxy. Without
        // exceptions it can be returned at once; with them the code goes on to the matching below.
        if (info.Proxy && !info.ProxyBypass) {
            return MultiProxy::CreateLazy(failedProxyCache_, *info.Proxy, IsSecureUri(uri));
        }
        // The script answered with a direct connection, so the manual settings must not be
        // reached.
        if (!info.Proxy && !info.ProxyBypass) {
            return {};
        }
    }
    if (helper_.ManualSettingsUsed()) {
        if (helper_.Settings().BypassReversed) {
            // Only the hosts of the list use the proxy.
            const bool listed = bypass_ && std::any_of(bypass_->begin(), bypass_->end(), [&](const QString& entry) {
                                    return ProxyBypassEntry::Matches(uri, entry);
                                });
            return !listed ? MultiProxy() : IsSecureUri(uri) ? secureProxy_ : insecureProxy_;
        }
        if (bypassLocal_ && IsLocalHost(uri)) {
            return {};
        }
        if (bypass_) {
            for (const QString& entry : *bypass_) {
                if (ProxyBypassEntry::Matches(uri, entry)) {
                    return {};
                }
            }
        }
        // Returned by value: each request walks its own copy from the start, while the copies
        // share the cache of failures.
        return IsSecureUri(uri) ? secureProxy_ : insecureProxy_;
    }
    return {};
}

// Gives only the first choice. As it reads once from a fresh copy, it marks no proxy as failed.
std::optional<QUrl> SystemProxySnapshot::GetProxy(const QUrl& destination) const
{
    MultiProxy proxies = GetMultiProxy(destination);
    QUrl uri;
    bool isFinal = false;
    if (proxies.ReadNext(uri, isFinal)) {
        return uri;
    }
    return std::nullopt;
}

std::optional<NetworkCredential> SystemProxySnapshot::Credentials() const
{
    std::lock_guard lock(mutex_);
    return credentials_;
}

void SystemProxySnapshot::SetCredentials(std::optional<NetworkCredential> credentials)
{
    std::lock_guard lock(mutex_);
    credentials_ = std::move(credentials);
}

// --- ProxySettingsWatcher -----------------------------------------------------------------------

ProxySettingsWatcher::ProxySettingsWatcher(QStringList paths) : paths_(std::move(paths)) {}

ProxySettingsWatcher::~ProxySettingsWatcher()
{
    if (!disposed_) {
        Dispose();
    }
}

void ProxySettingsWatcher::CheckDisposed() const
{
    if (disposed_) {
        throw ObjectDisposedException(std::string(), "This instance is already disposed");
    }
}

bool ProxySettingsWatcher::IsRunning() const
{
    std::lock_guard lock(mutex_);
    return thread_ != nullptr;
}

namespace {

// What tells that a watched file changed: whether it is there, which file it is, its size and
// the time it was written.
struct FileSignature {
    // A path that cannot be read by stat keeps these defaults, so a file that appears or vanishes
    // differs from its former signature like one that was rewritten.
    bool Exists = false;
    // Shows a file that was replaced by rename even when size and time are the same.
    ino_t Inode = 0;
    off_t Size = 0;
    std::int64_t Seconds = 0;
    long Nanoseconds = 0;
    bool operator==(const FileSignature&) const = default;

    static FileSignature Of(const QString& path)
    {
        FileSignature signature;
        struct stat info {
        };
        const QByteArray native = QFile::encodeName(path);
        if (::stat(native.constData(), &info) == 0) {
            signature = {true, info.st_ino, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
        }
        return signature;
    }
};

// The watcher thread's own view of what it watches; touched only on that thread.
struct WatchedPlaces {
    QStringList Folders;
    std::map<QString, FileSignature> Files;
};

} // namespace

// Does nothing while the watch is running, and may be called again after Stop(). It throws once
// the object is disposed.
void ProxySettingsWatcher::Start()
{
    std::lock_guard lock(mutex_);
    CheckDisposed();
    if (thread_) {
        return;
    }
    thread_ = new QThread();
    thread_->setObjectName(QStringLiteral("RegistryMonitor"));
    auto* watcher = new QFileSystemWatcher();
    watcher_ = watcher;
    // Done before the thread starts. The handlers below have the watcher as their context, so they
    // run on its thread.
    watcher->moveToThread(thread_);
    auto places = std::make_shared<WatchedPlaces>();
    for (const QString& path : paths_) {
        // A path that does not exist yet is taken for a file, so a folder has to be there before
        // Start() to be watched as one.
        if (QFileInfo(path).isDir()) {
            places->Folders.append(path);
        } else {
            places->Files[path] = FileSignature::Of(path);
        }
    }
    // A file is watched through its folder, which sees it come, go and be replaced, and itself
    // while it is there; each is watched again once it is back.
    const auto watch = [watcher, places] {
        const auto add = [watcher](const QString& path) {
            // QFileSystemWatcher drops a file once it is removed or renamed, which is why this
            // runs again after each change. Paths already watched are left alone.
            if (QFileInfo::exists(path) && !watcher->files().contains(path) && !watcher->directories().contains(path)) {
                watcher->addPath(path);
            }
        };
        for (const QString& folder : places->Folders) {
            add(folder);
        }
        for (const auto& [file, signature] : places->Files) {
            add(QFileInfo(file).absolutePath());
            add(file);
        }
    };
    auto watching = std::make_shared<QSemaphore>();
    const bool anything = !paths_.isEmpty();
    QObject::connect(thread_, &QThread::started, watcher, [this, watch, watcher, anything, watching] {
        watch();
        // Released before OnError is called: Start() holds mutex_ while it waits, so a handler
        // that asked IsRunning() would otherwise block both threads for good.
        watching->release();
        if (watcher->files().isEmpty() && watcher->directories().isEmpty() && anything && OnError) {
            OnError(std::make_exception_ptr(IOException("None of the proxy settings' files can be watched.")));
        }
    });
    const auto changed = [this, watch, places](const QString& path) {
        // The watch is renewed before the signatures are taken, so a change after this point
        // raises a notification of its own.
        watch();
        bool settingsChanged = places->Folders.contains(path);
        for (auto& [file, signature] : places->Files) {
            // A folder reports changes to its other files too. Comparing signatures keeps those
            // quiet, and storing the new one reports each change once. All files are checked, so
            // several changes together make one call.
            const FileSignature now = FileSignature::Of(file);
            if (now != signature) {
                signature = now;
                settingsChanged = true;
            }
        }
        if (settingsChanged && SettingsChanged) {
            SettingsChanged();
        }
    };
    QObject::connect(watcher, &QFileSystemWatcher::fileChanged, watcher, changed);
    QObject::connect(watcher, &QFileSystemWatcher::directoryChanged, watcher, changed);
    thread_->start();
    // Returns once the watch is in place, so that no change after Start() goes unnoticed.
    watching->acquire();
}

// The pointers are taken out under the lock, but the wait happens without it, so a handler still
// running can finish even if it needs mutex_. Call it from another thread than the watcher's,
// since a thread cannot wait for its own end; the handlers therefore must not call it.
void ProxySettingsWatcher::Stop()
{
    QThread* thread = nullptr;
    QFileSystemWatcher* watcher = nullptr;
    {
        std::lock_guard lock(mutex_);
        CheckDisposed();
        thread = thread_;
        thread_ = nullptr;
        watcher = watcher_;
        watcher_ = nullptr;
    }
    if (thread) {
        thread->quit();
        thread->wait();
        // Deleted here once its thread has ended, not by a deleteLater at the thread's end: that
        // event is never delivered when the watch stops at the program's exit, after the
        // application object (the process-wide system proxy ends then).
        delete watcher;
        delete thread;
    }
}

void ProxySettingsWatcher::Dispose()
{
    if (disposed_) {
        return;
    }
    // Comes before the flag is set, because Stop() throws on a disposed object.
    Stop();
    std::lock_guard lock(mutex_);
    disposed_ = true;
}

// --- DynamicSystemProxy ----------------------------------------------------------------

QStringList DynamicSystemProxy::SystemWatchedPaths()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QStringList paths;
    // GNOME keeps its settings in the dconf database of this folder.
    const QString dconf = config + QStringLiteral("/dconf");
    // Start() would take a missing folder for a file, so only an existing one is listed.
    if (QFileInfo(dconf).isDir()) {
        paths.append(dconf);
    }
    if (KdeProxy::IsSession()) {
        // The administrator's files as well: the person's file is read over them.
        paths.append(KdeProxy::SystemFilePaths());
        paths.append(KdeProxy::FilePath());
    }
    if (qEnvironmentVariable("GSETTINGS_BACKEND") == QLatin1String("keyfile")) {
        // The key file is replaced by rename, so its folder is what can be watched.
        const QString keyfile = config + QStringLiteral("/glib-2.0/settings");
        // Creates the folder if need be, so that Start() finds a folder to watch even before the
        // first setting is written.
        if (QDir().mkpath(keyfile)) {
            paths.append(keyfile);
        } else {
            Log::Warn(ProxyTag,
                      QStringLiteral("The proxy settings in ") + keyfile + QStringLiteral(" are not watched."));
        }
    }
    return paths;
}

// Built on the first call, which reads the settings and starts the watch before it returns; C++
// lets other threads wait for that one construction.
const std::shared_ptr<DynamicSystemProxy>& DynamicSystemProxy::Instance()
{
    static const std::shared_ptr<DynamicSystemProxy> instance =
        std::make_shared<DynamicSystemProxy>(&ProxySettings::ReadSystem, SystemWatchedPaths());
    return instance;
}

DynamicSystemProxy::DynamicSystemProxy(std::function<ProxySettings()> read, QStringList watchedPaths,
                                       ProxyTickSource ticks)
    : read_(std::move(read)), ticks_(std::move(ticks))
{
    // Gives InnerProxy() something valid from the start, before the first Rebuild().
    inner_ = HttpNoProxy::Instance();
    // Watching starts before the first read, so that a change in between is not lost.
    monitor_ = std::make_unique<ProxySettingsWatcher>(std::move(watchedPaths));
    // Both handlers are set before Start(), because the watcher's thread reads them without a
    // lock.
    monitor_->SettingsChanged = [this] { Rebuild(); };
    monitor_->OnError = [](std::exception_ptr error) {
        Log::Warn(ProxyTag, error, QStringLiteral("The proxy settings are no longer followed."));
    };
    monitor_->Start();
    Rebuild();
}

DynamicSystemProxy::~DynamicSystemProxy()
{
    // Ends the watcher's thread before the members go, since its handler calls Rebuild() on this
    // object.
    Dispose();
}

std::shared_ptr<IWebProxy> DynamicSystemProxy::InnerProxy() const
{
    std::lock_guard lock(mutex_);
    return inner_;
}

void DynamicSystemProxy::SetInnerProxy(std::shared_ptr<IWebProxy> proxy)
{
    std::lock_guard lock(mutex_);
    if (proxy != inner_) {
        inner_ = std::move(proxy);
    }
}

MultiProxy DynamicSystemProxy::GetMultiProxy(const QUrl& uri) const
{
    // The shared pointer keeps this snapshot alive for the call even if Rebuild() replaces it
    // meanwhile. With any other proxy in place the answer is an empty list.
    if (auto snapshot = std::dynamic_pointer_cast<SystemProxySnapshot>(InnerProxy())) {
        return snapshot->GetMultiProxy(uri);
    }
    return {};
}

void DynamicSystemProxy::Rebuild()
{
    // One rebuild at a time, so that an older read never replaces a newer one.
    std::lock_guard rebuild(rebuildMutex_);
    // The settings are read without mutex_, so a slow read does not hold up requests, which go on
    // with the old proxy. A new snapshot starts with an empty failure cache and loads its script
    // afresh.
    std::shared_ptr<SystemProxySnapshot> snapshot = SystemProxySnapshot::TryCreate(read_(), ticks_);
    if (snapshot) {
        SetInnerProxy(std::move(snapshot));
    } else {
        SetInnerProxy(HttpNoProxy::Instance());
    }
}

void DynamicSystemProxy::Dispose()
{
    {
        std::lock_guard lock(mutex_);
        if (disposed_) {
            return;
        }
        disposed_ = true;
    }
    // Called after mutex_ is released: it waits for the watcher's thread, which may be inside
    // Rebuild() and need mutex_ in SetInnerProxy(). The proxy in place stays usable but no longer
    // follows changes.
    monitor_->Dispose();
}

} // namespace Veyra::Common
