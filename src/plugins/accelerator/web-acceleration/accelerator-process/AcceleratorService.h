// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator's service behind the controller's remote contract: starts the proxy from the
// controller's start settings (or a ready configuration), stops it, and answers for its state,
// traffic counters, live log and root certificate. The channel side decodes the controller's
// requests and calls these members; nothing here knows the channel.
//
// Threads: the proxy runs on a thread of its own between a start and a stop. The members may be
// called from any thread; starts and stops are serialised.
#pragma once

#include "plugins/accelerator/web-acceleration/accelerator-process/ProxyLog.h"
#include "plugins/accelerator/web-acceleration/accelerator-process/StartSettings.h"
#include "plugins/accelerator/web-acceleration/proxy/FlowCounters.h"
#include "plugins/accelerator/web-acceleration/proxy/ProxyServer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

class CertificateAuthority;
class IResolver;
class IScriptInjection;

// Outcomes of a start, with the values the controller's result codes give them.
enum class ProxyStartCode : std::uint8_t {
    GenerateCertificateFail = 1,
    Ok = 121,
    Exception = 124,
    ListenerBindFailed = 131,
    // More names to route than one root may permit; the outcome says how many and how many fit.
    TooManySites = 134,
};

struct ProxyStartOutcome {
    ProxyStartCode Code = ProxyStartCode::Ok;
    std::string Error; // empty on success
    std::size_t Sites = 0; // TooManySites: the names to route
    std::size_t SitesAtOnce = 0; // TooManySites: how many of them one root may permit
};

struct AcceleratorServiceOptions {
    std::string DataDir; // where the root certificate lives
    std::string UpstreamTrustFile; // extra upstream trust anchors; empty for none
    IResolver* Resolver = nullptr; // required; outlives the service
    IScriptInjection* Injection = nullptr;
    std::function<void(std::string_view)> Echo; // also gets every log line; optional
    // The home folder whose browser certificate databases learn the root; empty for none.
    std::string NssHome;
};

class AcceleratorService
{
public:
    explicit AcceleratorService(AcceleratorServiceOptions options);
    ~AcceleratorService();
    AcceleratorService(const AcceleratorService&) = delete;
    AcceleratorService& operator=(const AcceleratorService&) = delete;

    // Stops a running proxy (keeping the handed-over sockets), then starts one for these settings.
    ProxyStartOutcome StartProxy(const AcceleratorStartSettings& settings);
    ProxyStartOutcome StartProxy(ProxyConfig config);
    // Listening sockets handed over by the elevated helper, used by every later start in place of
    // binding those listeners (each start listens on a copy) until StopProxy. The service owns
    // them from here on.
    void AdoptListener(ListenerKind kind, int fd);
    // Stops the proxy and closes the handed-over sockets, so that their ports are free.
    void StopProxy();

    bool ProxyRunning() const;
    // The bound port of a listener of the running proxy, 0 when none.
    std::uint16_t Port(ListenerKind kind) const;
    FlowSnapshot FlowStatistics(std::chrono::steady_clock::time_point now);
    ProxyLog& Log() { return log_; }
    // The root certificate's PEM file once a start needed it; empty before.
    std::string RootCertificatePath() const;
    // Loads the root, or creates it anew when it is missing or its name constraints do not cover
    // every name these settings intercept (the catalogue's domains); a start does the same. False,
    // with the reason, when no root could be made or the settings intercept nothing.
    bool EnsureRootCertificate(const AcceleratorStartSettings& settings, std::string& error);
    // Whether the root (the current one, or before any start the one on disk) is trusted in every
    // browser certificate database of NssHome: the person is asked once per root, and again
    // only when the root changed or its trust was taken away.
    bool RootCertificateTrusted() const;
    // The root's permitted domains, ";"-separated; empty without a root.
    std::string RootCertificateDomains() const;
    // Trusts the current root in the browsers' certificate databases of NssHome. False, with
    // the reason, when there is no root yet, NssHome holds no such database or a database
    // refused it.
    bool TrustRootCertificate(std::string& error);
    // Whether NssHome holds a browser certificate database to trust the root in.
    bool HasBrowserCertificateStore() const;
    // Stops the proxy, takes the root out of those databases and removes its certificate and key
    // files, so that no later start can use the old key; the next intercepting start creates a
    // new root. False, with the reason, when a database or file could not be cleaned.
    bool DeleteRootCertificate(std::string& error);

private:
    // With mutex_ held.
    void StopServerLocked();
    bool EnsureAuthorityLocked(const std::vector<std::string>& intercepted, std::string& error);

    AcceleratorServiceOptions options_;
    mutable std::mutex mutex_;
    std::unique_ptr<CertificateAuthority> authority_;
    std::unique_ptr<ProxyServer> server_;
    std::thread thread_;
    std::vector<std::pair<ListenerKind, int>> adopted_;
    FlowCounters counters_;
    ProxyLog log_;
};

} // namespace Veyra::Zentrix::Accelerator
