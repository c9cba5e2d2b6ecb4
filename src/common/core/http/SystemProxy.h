// SPDX-License-Identifier: GPL-3.0-or-later
// The system proxy reader: a proxy object that answers, for every request address, the proxy
// the user's settings prescribe, and rebuilds itself when those settings change.
//
// The settings are read from what the desktop obeys, in this order of precedence: GNOME's proxy
// settings (org.gnome.system.proxy through `gsettings`) when the desktop is GNOME, or KDE's (the
// proxy group of kioslaverc, KdeProxySettings.h) when it is KDE, each when they name a proxy, a
// configuration script or automatic detection; then the environment (http_proxy, https_proxy,
// no_proxy). These are also the settings the platform's proxy service writes. A configuration
// script the settings name (a file
// or an http or https address) is read once per snapshot and evaluated for each request
// (PacScript.h); automatic detection has no service here and counts as a failed evaluation. A
// failed evaluation falls back to the manual list when there is one and a direct connection
// otherwise.
//
// Threads: GetProxy runs concurrently on any thread. A snapshot (SystemProxySnapshot) is immutable
// apart from its autodetection-failure record and its failed-proxy cache, both synchronised.
// DynamicSystemProxy's snapshot is replaced from the "RegistryMonitor" thread, which
// watches the files gsettings and KDE keep the settings in.
// Credentials in proxy addresses are handed to the transport only and never logged.
#pragma once

#include "common/core/http/WebProxy.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QFileSystemWatcher;
class QThread;

namespace Veyra::Common {

class PacScript;

// A monotonic millisecond tick count; tests inject their own.
using ProxyTickSource = std::function<std::int64_t()>;
ProxyTickSource SystemProxyTicks();

// The star-wildcard matcher of bypass lists; letters compare ignoring case.
struct SimpleRegex {
    static bool IsMatchWithStarWildcard(QStringView input, QStringView pattern);
};

// One entry of a bypass list as the desktops write them: an address block ("127.0.0.0/8",
// "fd00::/8"), a host with a port ("intranet:8080", "[::1]:8080"), a domain suffix (".corp",
// "*.corp": the domain itself and every name below it) or a star-wildcard pattern. Safe on any
// text (fuzzed).
struct ProxyBypassEntry {
    static bool Matches(const QUrl& uri, QStringView entry);
};

// Proxies that failed recently and the tick at which each may be used again.
class FailedProxyCache
{
public:
    static constexpr std::int64_t FailureTimeoutMs = 1800000;
    static constexpr std::int64_t CleanupIntervalMs = 300000;
    static constexpr int CleanupThreshold = 8;

    explicit FailedProxyCache(ProxyTickSource ticks = SystemProxyTicks());

    // 0 when usable now, else the tick it may be used again.
    std::int64_t GetProxyRenewTicks(const QUrl& uri);
    void SetProxyFailed(const QUrl& uri);
    // Removes the entry only when its tick is still `renewTicks`.
    bool TryRenewProxy(const QUrl& uri, std::int64_t renewTicks);
    std::size_t Count() const;

private:
    void CleanupHelper();

    ProxyTickSource ticks_;
    mutable std::mutex mutex_;
    QHash<QString, std::int64_t> failed_;
    std::atomic<std::int64_t> nextCleanup_;
    std::mutex cleanupLock_;
};

// The ordered proxy addresses for one request, with fail-over: reading the next address reports
// the current one as failed.
class MultiProxy
{
public:
    MultiProxy() = default;
    static MultiProxy Parse(std::shared_ptr<FailedProxyCache> cache, const QString& text, bool secure);
    static MultiProxy CreateLazy(std::shared_ptr<FailedProxyCache> cache, const QString& text, bool secure);
    // Addresses already parsed (a configuration script's answer).
    static MultiProxy FromUris(std::shared_ptr<FailedProxyCache> cache, std::vector<QUrl> uris);

    // The next usable address; false when none is left.
    bool ReadNext(QUrl& uri, bool& isFinal);
    const std::optional<QUrl>& Current() const noexcept { return current_; }

    // One part of a proxy list ("http=a:80", "https=b:443", "c:3128", "https://d:443") for the
    // wanted kind of request; `consumed` counts the characters used up to the end of the part.
    // A part written with "https://" keeps that scheme (a proxy reached over TLS); every other
    // part is an http proxy.
    static bool TryParseProxyConfigPart(QStringView text, bool secure, QUrl& uri, qsizetype& consumed);

private:
    bool ReadNextHelper(QUrl& uri, bool& isFinal);

    std::shared_ptr<FailedProxyCache> cache_;
    std::vector<QUrl> uris_;
    QString text_;
    bool lazy_ = false;
    bool secure_ = false;
    qsizetype position_ = 0;
    std::optional<QUrl> current_;
};

// A proxy that hands out the ordered candidates for an address, so that a request can move on
// to the next one when a proxy cannot be reached.
class IMultiWebProxy
{
public:
    virtual ~IMultiWebProxy() = default;
    virtual MultiProxy GetMultiProxy(const QUrl& uri) const = 0;
};

// The user's proxy settings, one snapshot.
struct ProxySettings {
    std::optional<QString> AutoConfigUrl;
    bool AutoDetect = false;
    std::optional<QString> Proxy;
    std::optional<QString> ProxyBypass;
    // KDE's reversed exceptions: only the hosts of ProxyBypass use the proxy, every other host
    // is reached directly.
    bool BypassReversed = false;
    // A SOCKS proxy the desktop names ("host:port"), for those who can speak to one; the
    // program's own requests do not use it.
    std::optional<QString> SocksProxy;
    // True when settings could be read at all.
    bool UseProxy = false;

    // GNOME's settings on a GNOME desktop, KDE's on a KDE desktop, when they name a proxy;
    // else the environment.
    static ProxySettings ReadSystem();
    // GNOME's settings as `gsettings` gives them, on any desktop; unused (UseProxy false) when
    // gsettings or the schema is missing or the mode is "none".
    static ProxySettings FromGsettings();
    // The settings the environment gives (http_proxy and HTTP_PROXY, https_proxy, no_proxy).
    static ProxySettings FromEnvironment(const std::function<QString(const char*)>& getenv);
    // GNOME's org.gnome.system.proxy keys, given as a key-to-value lookup of their text forms.
    static ProxySettings FromGnome(const std::function<std::optional<QString>(const QString&)>& key);

    // Sets ProxyBypass from a comma-separated list of hosts (blank entries dropped; none leaves
    // it unset), and UseProxy from whether a proxy is named.
    void TakeBypassList(const QString& commaSeparated);
};

// Reads the settings and evaluates automatic configuration.
class ProxySettingsResolver
{
public:
    static constexpr std::int64_t RecentAutoDetectionIntervalMs = 120000;

    struct ProxyInfo {
        int AccessType = 1; // 1 = direct, 3 = named proxy
        std::optional<QString> Proxy;
        std::optional<QString> ProxyBypass;
        // KDE's reversed exceptions: only the hosts of ProxyBypass use the proxy, every other host
        // is reached directly.
        bool BypassReversed = false;
        // A configuration script's proxies (access type 3, no Proxy text).
        std::vector<QUrl> ScriptProxies;
    };

    explicit ProxySettingsResolver(ProxySettings settings, ProxyTickSource ticks = SystemProxyTicks());

    const ProxySettings& Settings() const noexcept { return settings_; }
    bool AutoSettingsUsed() const;
    bool ManualSettingsUsed() const;
    bool RecentAutoDetectionFailure() const;
    // A configuration script answers first: DIRECT gives access type 1, proxies type 3 with their
    // addresses. A script that cannot be read, and automatic detection (which has no service here),
    // record a failure, so automatic settings are skipped for two minutes; then, and when the
    // script fails for this address, the manual list is answered when there is one.
    bool GetProxyForUrl(const QUrl& uri, ProxyInfo& info);
    // Evaluations tried so far (for tests of the two-minute pause).
    int Evaluations() const noexcept { return evaluations_.load(); }

private:
    ProxySettings settings_;
    ProxyTickSource ticks_;
    std::atomic_bool autoDetectionFailed_{false};
    std::atomic<std::int64_t> lastFailure_{0};
    std::atomic_int evaluations_{0};
    // The configuration script, read at its first use (again after a failure).
    std::shared_ptr<PacScript> Script();
    std::mutex pacMutex_;
    std::shared_ptr<PacScript> pac_;
};

// One immutable snapshot of the settings with the mapping from address to proxies.
class SystemProxySnapshot final : public IWebProxy, public IMultiWebProxy
{
public:
    // Nothing when the settings use neither automatic nor manual configuration.
    static std::shared_ptr<SystemProxySnapshot> TryCreate(ProxySettings settings,
                                                          ProxyTickSource ticks = SystemProxyTicks());

    SystemProxySnapshot(ProxySettings settings, ProxyTickSource ticks);

    MultiProxy GetMultiProxy(const QUrl& uri) const override;
    static bool IsSecureUri(const QUrl& uri);

    std::optional<NetworkCredential> Credentials() const override;
    void SetCredentials(std::optional<NetworkCredential> credentials) override;
    std::optional<QUrl> GetProxy(const QUrl& destination) const override;
    // Bypassing is expressed by GetProxy answering nothing.
    bool IsBypassed(const QUrl&) const override { return false; }

    const std::optional<QStringList>& BypassList() const noexcept { return bypass_; }
    bool BypassLocal() const noexcept { return bypassLocal_; }
    const std::shared_ptr<FailedProxyCache>& FailedProxies() const noexcept { return failedProxyCache_; }
    ProxySettingsResolver& Helper() noexcept { return helper_; }

    // The addresses of this machine that count as local; tests replace them.
    void SetLocalAddressesForTesting(QList<QHostAddress> addresses) { localAddresses_ = std::move(addresses); }

private:
    bool IsLocalHost(const QUrl& uri) const;

    mutable ProxySettingsResolver helper_;
    std::shared_ptr<FailedProxyCache> failedProxyCache_;
    MultiProxy secureProxy_;
    MultiProxy insecureProxy_;
    std::optional<QStringList> bypass_;
    bool bypassLocal_ = false;
    QList<QHostAddress> localAddresses_;
    mutable std::mutex mutex_;
    std::optional<NetworkCredential> credentials_;
};

// Watches the places of the proxy settings on a background thread named "RegistryMonitor" and
// calls SettingsChanged there on every change. A folder (gsettings' stores) counts as changed
// whenever anything in it changes; a file (KDE's kioslaverc, which is replaced by rename and may
// not exist yet) only when it is created, removed, replaced or written, which is seen through
// its folder.
class ProxySettingsWatcher
{
public:
    explicit ProxySettingsWatcher(QStringList paths);
    ~ProxySettingsWatcher();
    ProxySettingsWatcher(const ProxySettingsWatcher&) = delete;
    ProxySettingsWatcher& operator=(const ProxySettingsWatcher&) = delete;

    std::function<void()> SettingsChanged;
    std::function<void(std::exception_ptr)> OnError;

    // ObjectDisposedException "This instance is already disposed" after Dispose.
    void Start();
    void Stop();
    void Dispose();
    bool IsRunning() const;

private:
    void CheckDisposed() const;

    QStringList paths_;
    mutable std::mutex mutex_;
    QThread* thread_ = nullptr;
    // Lives in thread_ while it runs.
    QFileSystemWatcher* watcher_ = nullptr;
    bool disposed_ = false;
};

// The shared proxy object that follows the system settings.
class DynamicSystemProxy final : public IWebProxy, public IMultiWebProxy
{
public:
    // Created on first use; reads the settings and starts watching them.
    static const std::shared_ptr<DynamicSystemProxy>& Instance();

    // With a reader of the settings and the paths whose changes rebuild the snapshot.
    DynamicSystemProxy(std::function<ProxySettings()> read, QStringList watchedPaths,
                       ProxyTickSource ticks = SystemProxyTicks());
    ~DynamicSystemProxy() override;

    std::shared_ptr<IWebProxy> InnerProxy() const;
    void SetInnerProxy(std::shared_ptr<IWebProxy> proxy);
    // Reads the settings again (what a change notification does).
    void Rebuild();

    std::optional<NetworkCredential> Credentials() const override { return InnerProxy()->Credentials(); }
    void SetCredentials(std::optional<NetworkCredential> credentials) override
    {
        InnerProxy()->SetCredentials(std::move(credentials));
    }
    std::optional<QUrl> GetProxy(const QUrl& destination) const override { return InnerProxy()->GetProxy(destination); }
    bool IsBypassed(const QUrl& destination) const override { return InnerProxy()->IsBypassed(destination); }
    // The current snapshot's candidates; none when it connects directly.
    MultiProxy GetMultiProxy(const QUrl& uri) const override;

    void Dispose();

    // The places whose changes rebuild the snapshot: dconf's database folder, the key file's
    // folder when gsettings runs on its key-file backend (GSETTINGS_BACKEND=keyfile), and
    // kioslaverc in a KDE session.
    static QStringList SystemWatchedPaths();

private:
    std::function<ProxySettings()> read_;
    ProxyTickSource ticks_;
    mutable std::mutex mutex_;
    std::mutex rebuildMutex_;
    std::shared_ptr<IWebProxy> inner_;
    std::unique_ptr<ProxySettingsWatcher> monitor_;
    bool disposed_ = false;
};

} // namespace Veyra::Common
