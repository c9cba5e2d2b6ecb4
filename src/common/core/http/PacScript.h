// SPDX-License-Identifier: GPL-3.0-or-later
// Proxy auto-configuration scripts: the JavaScript file a desktop's "automatic" proxy setting
// names, whose FindProxyForURL(url, host) answers the proxies for each request. The script runs
// in a JavaScript engine of its own with the standard helper functions (isPlainHostName,
// dnsDomainIs, localHostOrDomainIs, isResolvable, isInNet, dnsResolve, myIpAddress,
// dnsDomainLevels, shExpMatch, weekdayRange, dateRange, timeRange) and nothing else: no file,
// network or process access. It is bounded: a script above MaxScriptBytes is refused, and an
// evaluation that runs longer than the limit is interrupted and counts as failed.
//
// Threads: FindProxyForUrl may be called from any thread. The engine lives on a thread of its own
// and evaluates one call at a time; a caller waits at most the limit.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Common {

// What a configuration script's helper functions see of the machine; tests replace them.
struct PacScriptEnvironment {
    // The IPv4 address of a host name as text, empty when it does not resolve (dnsResolve,
    // isResolvable, isInNet). By default the system resolver.
    std::function<QString(const QString& host)> Resolve;
    // This machine's address (myIpAddress): by default the first IPv4 address that is not a
    // loopback one, else "127.0.0.1".
    std::function<QString()> MyIpAddress;
    // The current time (weekdayRange, dateRange, timeRange).
    std::function<QDateTime()> Now;
    // How long one evaluation may run.
    std::chrono::milliseconds Limit{3000};
};

class PacScript
{
public:
    static constexpr qsizetype MaxScriptBytes = 1024 * 1024;
    using Environment = PacScriptEnvironment;

    // Compiles the script; nothing, with the reason in `error`, when it is too large, is not valid
    // JavaScript, fails while it runs its top level, or defines no FindProxyForURL function.
    static std::unique_ptr<PacScript> Create(const QByteArray& script, QString& error, Environment environment = {});
    ~PacScript();
    PacScript(const PacScript&) = delete;
    PacScript& operator=(const PacScript&) = delete;

    // FindProxyForURL for the request address, as the script answered it ("PROXY a:80; DIRECT").
    // Nothing, with the reason in `error`, when the script threw, ran out of time or answered
    // something other than a text.
    std::optional<QString> FindProxyForUrl(const QUrl& url, QString& error) const;

    // An answer of FindProxyForURL as proxy addresses, in its order: PROXY and HTTP entries
    // become http proxies, HTTPS entries proxies reached over TLS; entries after the first DIRECT,
    // SOCKS entries (not offered by the HTTP stack) and entries that are no plain host:port are
    // left out. None means a direct connection. Safe on any text (fuzzed).
    static std::vector<QUrl> ToProxies(QStringView answer);

    // Reads the script the setting names: a local file ("file://", a regular file, read without
    // waiting) or an http or https address (fetched directly, never through a proxy, following
    // at most 5 redirects within http and https). Any other scheme is refused. Nothing, with the
    // reason in `error`, when it cannot be had or is larger than MaxScriptBytes.
    static std::optional<QByteArray> Fetch(const QUrl& url, QString& error,
                                           std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Engine;
    explicit PacScript(std::shared_ptr<Engine> engine);
    std::shared_ptr<Engine> engine_;
};

} // namespace Veyra::Common
