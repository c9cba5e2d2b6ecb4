// SPDX-License-Identifier: GPL-3.0-or-later
// What the accelerator's proxy needs to run: where it listens, and one rule per steered site
// (which names it matches, where it connects instead, which server name it presents, whether it
// answers TLS itself and injects scripts). The controller's proxy settings and catalogue
// projects are mapped onto this in one place (the accelerator process's settings mapping), so
// that the proxy core knows nothing of their wire forms. Plain values; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Accelerator {

struct ProxyRule {
    // Names the rule applies to: "example.com" matches that name only, "*.example.com" its
    // subdomains (not the name itself). Lower case.
    std::vector<std::string> Domains;
    // Where to connect instead of what the requested name resolves to: an IP literal or a host
    // name (resolved through the proxy's resolver). None keeps the requested name.
    std::optional<std::string> UpstreamHost;
    // The upstream port; 0 keeps the requested port.
    std::uint16_t UpstreamPort = 0;
    // Answer the client's TLS with a certificate of our own authority and open a new TLS
    // connection upstream. Without it the connection is tunnelled untouched (only the address
    // changes), so ServerName and script injection need it.
    bool Intercept = false;
    // The server name sent upstream when intercepting: none sends the requested name, an empty
    // text sends no server name.
    std::optional<std::string> ServerName;
    // Verify the upstream's certificate against the trust store, for the requested name.
    bool VerifyUpstream = true;
    // User agent sent upstream in place of the client's; none keeps the client's.
    std::optional<std::string> UserAgent;
    // Hand HTML responses of this rule to the script injection hook.
    bool InjectScripts = false;
};

struct ProxyLimits {
    // Bytes queued towards one peer before the proxy stops reading from the other.
    std::size_t MaxQueuedBytes = 256 * 1024;
    // Largest HTML body that is held back for script injection; a larger one passes unchanged.
    std::size_t MaxInjectedBodyBytes = 8 * 1024 * 1024;
    std::size_t MaxConnections = 2048;
    // Connections of one client address that have not sent their request yet; a new one closes
    // the oldest of them (and a full table the oldest of anyone's), so idle connections give
    // way to new ones.
    std::size_t MaxIdlePerPeer = 256;
    // Event loops, each on its own thread; 0: one per core the process may run on, up to
    // sixteen. The limits above hold per loop.
    std::size_t Workers = 1;
    std::chrono::milliseconds HandshakeTimeout{15000}; // until the request or hello is read
    std::chrono::milliseconds ConnectTimeout{10000}; // resolving and connecting upstream
    std::chrono::milliseconds IdleTimeout{120000}; // no byte in either direction
};

// The person's own proxy, which the accelerator's outgoing connections go through (a network
// where a proxy is mandatory has no other way out). An HTTP parent gets CONNECT for tunnels and
// TLS upstreams and the absolute form for plain HTTP requests; a SOCKS parent gets a CONNECT of
// its own for every connection, with the names for it to resolve.
enum class ParentKind { Http, Socks4, Socks5 };

struct ParentProxy {
    std::string Host; // an IP literal or a name (resolved through the proxy's resolver)
    std::uint16_t Port = 0;
    // Credentials: Basic for an HTTP parent, the user name and password method for SOCKS5, the
    // user id for SOCKS4; none sends none.
    std::optional<std::string> UserName;
    std::optional<std::string> Password;
    // Hosts reached directly: "example.com" that name only, "*.example.com" and ".example.com"
    // its subdomains (the latter the name too), an IP literal, an IPv4 range "10.0.0.0/8", "*"
    // everything. Loopback names and addresses always go direct.
    std::vector<std::string> Bypass;
    ParentKind Kind = ParentKind::Http;
    // The person's desktop named this proxy (we took its place there), rather than our own
    // settings: the PAC file then sends the names we do not accelerate to it, as their desktop
    // did before.
    bool FromDesktop = false;
};

// True when a connection to `host` (lower case) goes direct rather than through `parent`.
bool BypassesParent(const ParentProxy& parent, std::string_view host);

struct ProxyConfig {
    // The address of every listener. Loopback unless the user chose otherwise: another address
    // opens an intercepting proxy to the network.
    std::string ListenAddress = "127.0.0.1";
    // The HTTP proxy (forwarding and CONNECT, and the PAC file at "/pac"); none = not started.
    std::optional<std::uint16_t> HttpProxyPort;
    // The listeners that take the sites' own ports when the hosts file points them at us.
    std::optional<std::uint16_t> HttpPort;
    std::optional<std::uint16_t> HttpsPort;
    // The SOCKS5 proxy (CONNECT, no authentication); none = not started.
    std::optional<std::uint16_t> Socks5Port;
    std::vector<ProxyRule> Rules;
    // Plain HTTP (the hosts mode's port 80, or an http:// request to the HTTP proxy) for a name
    // whose rule intercepts: answered with a redirect to https by default; with this, served
    // over the rule's TLS upstream as the HTTPS request would be.
    bool HttpToHttps = false;
    // Catalogue names that are no domain name (a blank, a control character ...), left out of
    // the rules so that one bad entry costs only itself; for the log.
    std::vector<std::string> SkippedNames;
    // Extra trust anchors (PEM) for upstream certificates besides the system store; empty for
    // none.
    std::string UpstreamTrustFile;
    // Where outgoing connections go instead of straight to the upstream; none: direct.
    std::optional<ParentProxy> Parent;
    ProxyLimits Limits;
};

// The rule whose domains match `host` (lower case), first match wins; null when none does.
const ProxyRule* MatchRule(const ProxyConfig& config, std::string_view host);

// True when `host` is `domain` or, for "*.domain", one of its subdomains.
bool DomainMatches(std::string_view domain, std::string_view host);

// True for a name a rule may match and a root certificate may permit (lower case): letters,
// digits, '-', '_' and dots, with a leading "*." for the subdomains. A catalogue name that is
// not one (a blank inside, a control character ...) is skipped.
bool IsDomainPattern(std::string_view name);

// The names a root certificate must permit so that every intercepting rule can be served:
// each intercepting rule's domains without their "*." prefix, sorted, without repeats.
std::vector<std::string> InterceptedDomains(const ProxyConfig& config);

// The PAC file of the HTTP proxy: matched names go through `proxyAddress` ("host:port"). The
// others go directly, or, when the parent came from the desktop (PacKeepsParent), through it
// unless its bypass list or loopback sends them direct. The file is served to any local program:
// it never holds credentials, and bypass entries it cannot write safely are left out.
std::string MakePacFile(const ProxyConfig& config, std::string_view proxyAddress);

// True when the PAC file sends the names we do not accelerate to the desktop's proxy: there is a
// parent from the desktop and its host can be written into the script.
bool PacKeepsParent(const ProxyConfig& config);

} // namespace Veyra::Zentrix::Accelerator
