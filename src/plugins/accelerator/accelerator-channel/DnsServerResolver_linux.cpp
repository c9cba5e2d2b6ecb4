// SPDX-License-Identifier: GPL-3.0-or-later
#include "accelerator-channel/DnsServerResolver.h"

#include "engine/DnsMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Veyra::Zentrix::Accelerator {

namespace Dns = Plugins::Accelerator;

namespace {

bool IsNumericAddress(const std::string& text)
{
    in6_addr any{};
    return inet_pton(AF_INET, text.c_str(), &any) == 1 || inet_pton(AF_INET6, text.c_str(), &any) == 1;
}

std::string_view TrimDnsEntry(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool ParseDnsPort(std::string_view text, std::uint16_t& port)
{
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const unsigned long value = std::stoul(std::string(text));
    if (value == 0 || value > 65535) {
        return false;
    }
    port = static_cast<std::uint16_t>(value);
    return true;
}

std::optional<DnsServer> ParseDnsEntry(std::string_view entry)
{
    DnsServer server;
    if (entry.front() == '[') {
        const std::size_t close = entry.find(']');
        if (close == std::string_view::npos || close + 1 >= entry.size() || entry[close + 1] != ':' ||
            !ParseDnsPort(entry.substr(close + 2), server.Port)) {
            return std::nullopt;
        }
        server.Address = std::string(entry.substr(1, close - 1));
        in6_addr v6{};
        return inet_pton(AF_INET6, server.Address.c_str(), &v6) == 1 ? std::optional(server) : std::nullopt;
    }
    const std::size_t colon = entry.find(':');
    if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
        if (!ParseDnsPort(entry.substr(colon + 1), server.Port)) {
            return std::nullopt;
        }
        entry = entry.substr(0, colon);
        in_addr v4{};
        server.Address = std::string(entry);
        return inet_pton(AF_INET, server.Address.c_str(), &v4) == 1 ? std::optional(server) : std::nullopt;
    }
    server.Address = std::string(entry);
    return IsNumericAddress(server.Address) ? std::optional(server) : std::nullopt;
}

// A UDP socket connected to `server`, or -1.
int ConnectDnsSocket(const DnsServer& server)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, server.Address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(server.Port);
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, server.Address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(server.Port);
        length = sizeof *v6;
    } else {
        return -1;
    }
    const int fd = socket(address.ss_family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::vector<DnsServer> ParseDnsServerList(std::string_view text, std::vector<std::string>* skipped)
{
    std::vector<DnsServer> servers;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\r\n;,", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::string_view entry = TrimDnsEntry(text.substr(start, end - start));
        if (!entry.empty()) {
            if (std::optional<DnsServer> server = ParseDnsEntry(entry)) {
                servers.push_back(std::move(*server));
            } else if (skipped) {
                skipped->emplace_back(entry);
            }
        }
        start = end + 1;
    }
    return servers;
}

DnsServerResolver::DnsServerResolver(std::chrono::milliseconds timeout, unsigned threads) : timeout_(timeout)
{
    if (pipe2(stopPipe_, O_CLOEXEC) != 0) {
        stopPipe_[0] = stopPipe_[1] = -1;
    }
    for (unsigned i = 0; i < std::max(1u, threads); ++i) {
        workers_.emplace_back([this] { Work(); });
    }
}

DnsServerResolver::~DnsServerResolver()
{
    decltype(queue_) dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    if (stopPipe_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(stopPipe_[1], &byte, 1);
    }
    for (std::thread& worker : workers_) {
        worker.join();
    }
    for (auto& [host, done] : dropped) {
        done({{}, "Lookup of '" + host + "' cancelled: the resolver is stopping"});
    }
    for (const int fd : stopPipe_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void DnsServerResolver::Configure(std::vector<DnsServer> servers, IResolver* fallback)
{
    std::lock_guard lock(mutex_);
    servers_ = std::move(servers);
    fallback_ = fallback;
}

void DnsServerResolver::Resolve(const std::string& host, std::function<void(ResolveResult)> done)
{
    if (IsNumericAddress(host)) {
        done({{host}, {}});
        return;
    }
    IResolver* fallback = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (servers_.empty()) {
            fallback = fallback_;
            if (!fallback) {
                done({{}, "Cannot resolve '" + host + "': no DNS server is configured for the accelerator"});
                return;
            }
        } else {
            queue_.emplace_back(host, std::move(done));
        }
    }
    if (fallback) {
        fallback->Resolve(host, std::move(done));
        return;
    }
    wake_.notify_one();
}

void DnsServerResolver::Work()
{
    for (;;) {
        std::pair<std::string, std::function<void(ResolveResult)>> job;
        std::vector<DnsServer> servers;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            servers = servers_;
        }
        job.second(LookUp(job.first, servers));
    }
}

ResolveResult DnsServerResolver::LookUp(const std::string& host, const std::vector<DnsServer>& servers)
{
    std::string failure = "no DNS server is configured";
    for (const Dns::DnsRecordType type : {Dns::DnsRecordType::A, Dns::DnsRecordType::AAAA}) {
        for (const DnsServer& server : servers) {
            std::vector<std::byte> query;
            try {
                query = Dns::CreateDnsQuery(host, type);
            } catch (const std::exception& error) {
                return {{}, "Cannot resolve '" + host + "': " + error.what()};
            }
            const std::uint16_t id = static_cast<std::uint16_t>((std::to_integer<unsigned>(query[0]) << 8) |
                                                                std::to_integer<unsigned>(query[1]));
            const std::string label = server.Address + " port " + std::to_string(server.Port);
            const int fd = ConnectDnsSocket(server);
            if (fd < 0 || send(fd, query.data(), query.size(), 0) != static_cast<ssize_t>(query.size())) {
                failure = label + ": " + std::strerror(errno);
                if (fd >= 0) {
                    close(fd);
                }
                continue;
            }
            const auto deadline = std::chrono::steady_clock::now() + timeout_;
            bool answered = false;
            while (!answered) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                if (left.count() <= 0) {
                    failure = label + ": no answer in time";
                    break;
                }
                pollfd waits[2] = {{fd, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
                if (poll(waits, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) {
                    failure = label + ": " + std::strerror(errno);
                    break;
                }
                if (waits[1].revents != 0) {
                    close(fd);
                    return {{}, "Lookup of '" + host + "' cancelled: the resolver is stopping"};
                }
                if (waits[0].revents == 0) {
                    continue;
                }
                std::byte buffer[4096];
                const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got < 0) {
                    if (errno == EAGAIN || errno == EINTR) {
                        continue;
                    }
                    failure = label + ": " + std::strerror(errno);
                    break;
                }
                try {
                    const Dns::DnsQueryUdpResponse response(std::span(buffer, static_cast<std::size_t>(got)));
                    Dns::ValidateDnsResponse(response, id);
                    answered = true;
                    if (std::vector<std::string> addresses = response.GetAddresses(); !addresses.empty()) {
                        close(fd);
                        return {std::move(addresses), {}};
                    }
                    failure = label + ": no address";
                } catch (const std::exception& error) {
                    // Not the answer to this query: wait on for the real one until the time-out.
                    failure = label + ": " + error.what();
                }
            }
            close(fd);
        }
    }
    return {{}, "Cannot resolve '" + host + "' through the configured DNS (" + failure + ")"};
}

} // namespace Veyra::Zentrix::Accelerator
