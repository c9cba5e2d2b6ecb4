// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator's proxy: an HTTP proxy (forwarding and CONNECT, and the PAC file), a SOCKS5
// proxy, and the
// listeners that take port 80 and 443 connections when the hosts file points steered names at
// this machine. Each connection is routed by the name it asks for (CONNECT authority, Host
// header or TLS server name): a name no rule matches is tunnelled or forwarded untouched to what
// it resolves to; a matched name connects to the rule's upstream instead, and a rule that
// intercepts answers the client's TLS with a certificate of our own authority, opens TLS
// upstream with the rule's server name (verifying the upstream for the requested name) and can
// have scripts injected into HTML responses.
//
// Threads: Run runs the event loop on the thread that calls it and, as ProxyLimits::Workers
// says, further loops on threads of its own that take connections from the same listeners (so
// the TLS work spreads over cores); a connection stays on the loop that accepted it. The loops
// share their TLS contexts (one per intercepted name) and the upstreams' sessions, so that a
// client resumes on any loop and a new connection to a known upstream takes the short handshake. Stop and
// Wake may be called from any thread. Sockets are non-blocking and polled with epoll; TLS runs over
// memory buffers so that the first bytes of a connection can be read before deciding. Every
// buffer is bounded: the proxy stops reading from one peer while the other has too much queued.
#pragma once

#include "plugins/accelerator/web-acceleration/proxy/FlowCounters.h"
#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

class CertificateAuthority;
class IResolver;
class IScriptInjection;

enum class ListenerKind { HttpProxy, Http, Https, Socks5 };

struct ProxyDependencies {
    IResolver* Resolver = nullptr; // required
    CertificateAuthority* Authority = nullptr; // required when a rule intercepts
    IScriptInjection* Injection = nullptr; // optional
    FlowCounters* Counters = nullptr; // optional
    std::function<std::chrono::steady_clock::time_point()> Now; // defaults to the steady clock
    std::function<void(std::string_view)> Log; // one line per event worth telling; optional
};

class ProxyServer
{
public:
    ProxyServer(ProxyConfig config, ProxyDependencies dependencies);
    ~ProxyServer();
    ProxyServer(const ProxyServer&) = delete;
    ProxyServer& operator=(const ProxyServer&) = delete;

    // Binds the configured listeners (port 0 lets the system choose). Empty on success, else a
    // message naming the address and port that failed; nothing stays bound then.
    std::string Listen();
    // Takes over a socket already bound and listening (the elevated helper binds the privileged
    // ports and hands them over) in place of binding that listener.
    void AdoptListener(ListenerKind kind, int fd);
    // The bound port of a listener, 0 when it is not listening.
    std::uint16_t Port(ListenerKind kind) const;

    // Runs the event loop until Stop; then closes every connection and listener.
    void Run();
    void Stop();
    // Makes the loop run one more round at once (for example after an injected clock moved).
    void Wake();

    std::size_t ConnectionCount() const { return connectionCount_.load(); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    // The further loops of Run (ProxyLimits::Workers), made and ended by it.
    std::mutex workersMutex_;
    std::vector<std::unique_ptr<Impl>> workers_;
    std::atomic<std::size_t> connectionCount_{0};
};

} // namespace Veyra::Zentrix::Accelerator
