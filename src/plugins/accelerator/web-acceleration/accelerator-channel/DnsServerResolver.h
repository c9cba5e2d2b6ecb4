// SPDX-License-Identifier: GPL-3.0-or-later
// Resolves the proxy's upstream names through the DNS servers of the start settings, over UDP
// (and TCP when an answer comes back truncated) or DNS over HTTPS, with the engine's DNS message
// codec. In hosts mode the hosts file points the steered names back
// at this process, so the system resolver must not answer them there: with no server configured
// a lookup then fails with a clear error instead of falling back. Other modes may fall back to a
// given resolver when the settings name no server.
//
// Each lookup asks the servers in their configured order, A first and AAAA when no A came; a
// server that does not answer within the time-out, refuses, or sends a reply that is not the
// answer to our query (another id, not a response, an error code, unreadable bytes) is skipped.
// Replies are read only from the server asked (a connected socket). A DNS-over-HTTPS server is
// reached by its name through the system resolver (or by its address), and its certificate is
// verified for that name against the system store and the extra trust file, if any.
//
// Threads: lookups run on worker threads of their own; `done` is called there (or at once for a
// numeric address). Configure may be called from any thread and applies to the next lookups.
// Destruction wakes the workers, waits for them and fails the lookups not yet started.
#pragma once

#include "plugins/accelerator/web-acceleration/proxy/Resolver.h"
#include "plugins/accelerator/web-acceleration/records/DohAnswer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace Veyra::Zentrix::Accelerator {

struct DnsServer {
    std::string Address; // numeric IPv4 or IPv6; for DNS over HTTPS the server's host
    std::uint16_t Port = 53;
    std::optional<Plugins::Accelerator::DohEndpoint> Doh; // set for a DNS-over-HTTPS server
    friend bool operator==(const DnsServer&, const DnsServer&) = default;
};

// The servers of a DNS list text: entries split at line breaks, ';' and ',', trimmed; each one
// "ADDRESS", "IPV4:PORT", "[IPV6]:PORT" or a DNS-over-HTTPS address "https://host[:port]/path".
// Other entries (names, malformed addresses) are left out and listed in `skipped`.
std::vector<DnsServer> ParseDnsServerList(std::string_view text, std::vector<std::string>* skipped = nullptr);

class DnsServerResolver final : public IResolver
{
public:
    explicit DnsServerResolver(std::chrono::milliseconds timeout = std::chrono::milliseconds(2500),
                               unsigned threads = 2);
    ~DnsServerResolver() override;
    DnsServerResolver(const DnsServerResolver&) = delete;
    DnsServerResolver& operator=(const DnsServerResolver&) = delete;

    // `fallback` (may be null) answers when `servers` is empty; it must outlive this resolver.
    void Configure(std::vector<DnsServer> servers, IResolver* fallback);
    // Trusts the certificates of this PEM file too for DNS-over-HTTPS servers; false when it
    // cannot be read.
    bool AddTrustFile(const std::string& path);

    void Resolve(const std::string& host, std::function<void(ResolveResult)> done) override;

private:
    void Work();
    ResolveResult LookUp(const std::string& host, const std::vector<DnsServer>& servers);
    bool ExchangeOverHttps(const DnsServer& server, const std::vector<std::byte>& query,
                           std::chrono::steady_clock::time_point deadline, std::vector<std::byte>& reply,
                           std::string& failure, bool& stopped);

    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<std::string, std::function<void(ResolveResult)>>> queue_;
    std::vector<DnsServer> servers_;
    IResolver* fallback_ = nullptr;
    bool stopping_ = false;
    int stopPipe_[2] = {-1, -1};
    ssl_ctx_st* tls_ = nullptr; // for DNS-over-HTTPS servers
    std::vector<std::thread> workers_;
};

} // namespace Veyra::Zentrix::Accelerator
