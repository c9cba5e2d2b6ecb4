// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/accelerator-channel/DnsServerResolver.h"

#include "plugins/accelerator/web-acceleration/records/DnsMessage.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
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
    if (std::optional<Dns::DohEndpoint> doh = Dns::ParseDohEndpoint(entry)) {
        server.Address = doh->Host;
        server.Port = doh->Port;
        server.Doh = std::move(doh);
        return server;
    }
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

// Fills `address` for a numeric IPv4 or IPv6 text and `port`; false for anything else.
bool NumericSocketAddress(const std::string& text, std::uint16_t port, sockaddr_storage& address, socklen_t& length)
{
    address = {};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
        return true;
    }
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
        return true;
    }
    return false;
}

// A UDP socket connected to `server`, or -1.
int ConnectDnsSocket(const DnsServer& server)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!NumericSocketAddress(server.Address, server.Port, address, length)) {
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

// One stream connection's waits: until `fd` is ready for `events`, the deadline passes (false,
// `failure` set) or the resolver stops (false, `stopped` set).
struct StreamWait {
    std::chrono::steady_clock::time_point Deadline;
    int Stop = -1;
    std::string& Failure;
    bool& Stopped;

    bool operator()(int fd, short events) const
    {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                Failure = "no answer in time";
                return false;
            }
            pollfd waits[2] = {{fd, events, 0}, {Stop, POLLIN, 0}};
            if (poll(waits, 2, static_cast<int>(left.count())) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                Failure = std::strerror(errno);
                return false;
            }
            if (waits[1].revents != 0) {
                Stopped = true;
                return false;
            }
            if (waits[0].revents != 0) {
                return true;
            }
        }
    }
};

// A connected non-blocking TCP socket, or -1 with the wait's failure or stop set.
int ConnectStream(const sockaddr_storage& address, socklen_t length, const StreamWait& wait)
{
    const int fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        wait.Failure = std::strerror(errno);
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 && errno != EINPROGRESS) {
        wait.Failure = std::strerror(errno);
        close(fd);
        return -1;
    }
    if (!wait(fd, POLLOUT)) {
        close(fd);
        return -1;
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        wait.Failure = std::strerror(error != 0 ? error : errno);
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `query` to `server` over TCP (two length bytes before each message) and reads one
// framed reply; false with the wait's failure or stop set when it cannot.
bool ExchangeOverTcp(const DnsServer& server, const std::vector<std::byte>& query, const StreamWait& wait,
                     std::vector<std::byte>& reply)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    if (!NumericSocketAddress(server.Address, server.Port, address, length)) {
        wait.Failure = "not a numeric address";
        return false;
    }
    const int fd = ConnectStream(address, length, wait);
    if (fd < 0) {
        return false;
    }
    bool ok = false;
    [&] {
        std::vector<std::byte> framed;
        framed.push_back(static_cast<std::byte>(query.size() >> 8));
        framed.push_back(static_cast<std::byte>(query.size() & 0xff));
        framed.insert(framed.end(), query.begin(), query.end());
        std::size_t sent = 0;
        while (sent < framed.size()) {
            const ssize_t n = send(fd, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
            if (n < 0) {
                if ((errno == EAGAIN || errno == EINTR) && wait(fd, POLLOUT)) {
                    continue;
                }
                if (wait.Failure.empty() && !wait.Stopped) {
                    wait.Failure = std::strerror(errno);
                }
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
        // The two length bytes, then at most 65535 bytes of message.
        std::vector<std::byte> received;
        std::size_t expected = 2;
        while (received.size() < expected) {
            std::byte buffer[4096];
            const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, expected - received.size()), 0);
            if (n == 0) {
                wait.Failure = "the server closed the connection before answering";
                return;
            }
            if (n < 0) {
                if ((errno == EAGAIN || errno == EINTR) && wait(fd, POLLIN)) {
                    continue;
                }
                if (wait.Failure.empty() && !wait.Stopped) {
                    wait.Failure = std::strerror(errno);
                }
                return;
            }
            received.insert(received.end(), buffer, buffer + n);
            if (expected == 2 && received.size() == 2) {
                expected =
                    2 + ((std::to_integer<std::size_t>(received[0]) << 8) | std::to_integer<std::size_t>(received[1]));
            }
        }
        reply.assign(received.begin() + 2, received.end());
        ok = true;
    }();
    close(fd);
    return ok;
}

// The text of OpenSSL's last failure, for messages.
std::string TlsFailure(const char* what)
{
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return what;
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return std::string(what) + " (" + text + ")";
}

// Whether a reply of at least a header is marked truncated (the TC bit of its flags).
bool IsTruncatedReply(std::span<const std::byte> reply)
{
    return reply.size() >= 12 && (std::to_integer<unsigned>(reply[2]) & 0x02) != 0;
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
    tls_ = SSL_CTX_new(TLS_client_method());
    if (tls_) {
        SSL_CTX_set_min_proto_version(tls_, TLS1_2_VERSION);
        SSL_CTX_set_default_verify_paths(tls_);
        SSL_CTX_set_verify(tls_, SSL_VERIFY_PEER, nullptr);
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
    SSL_CTX_free(tls_);
}

bool DnsServerResolver::AddTrustFile(const std::string& path)
{
    std::lock_guard lock(mutex_);
    return tls_ && SSL_CTX_load_verify_locations(tls_, path.c_str(), nullptr) == 1;
}

bool DnsServerResolver::ExchangeOverHttps(const DnsServer& server, const std::vector<std::byte>& query,
                                          std::chrono::steady_clock::time_point deadline, std::vector<std::byte>& reply,
                                          std::string& failure, bool& stopped)
{
    const Dns::DohEndpoint& endpoint = *server.Doh;
    if (!tls_) {
        failure = TlsFailure("TLS is not available");
        return false;
    }
    // The server's addresses: its own when numeric, else the system resolver's (the names of
    // DNS servers are not ones the hosts file steers).
    std::vector<std::pair<sockaddr_storage, socklen_t>> addresses;
    sockaddr_storage numeric{};
    socklen_t numericLength = 0;
    const bool isAddress = NumericSocketAddress(endpoint.Host, endpoint.Port, numeric, numericLength);
    if (isAddress) {
        addresses.emplace_back(numeric, numericLength);
    } else {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string port = std::to_string(endpoint.Port);
        if (const int error = getaddrinfo(endpoint.Host.c_str(), port.c_str(), &hints, &found); error != 0) {
            failure = "cannot find the server: " + std::string(gai_strerror(error));
            return false;
        }
        for (const addrinfo* entry = found; entry && addresses.size() < 4; entry = entry->ai_next) {
            sockaddr_storage address{};
            std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
            addresses.emplace_back(address, static_cast<socklen_t>(entry->ai_addrlen));
        }
        freeaddrinfo(found);
    }
    const StreamWait wait{deadline, stopPipe_[0], failure, stopped};
    int fd = -1;
    for (const auto& [address, length] : addresses) {
        fd = ConnectStream(address, length, wait);
        if (fd >= 0 || stopped) {
            break;
        }
    }
    if (fd < 0) {
        return false;
    }
    SSL* ssl = nullptr;
    {
        std::lock_guard lock(mutex_);
        ssl = SSL_new(tls_);
    }
    bool ok = false;
    [&] {
        if (!ssl || SSL_set_fd(ssl, fd) != 1) {
            failure = TlsFailure("cannot start TLS");
            return;
        }
        // The certificate must be the server's: its name, or its address when it has none.
        if (isAddress) {
            if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), endpoint.Host.c_str()) != 1) {
                failure = TlsFailure("cannot check the server's certificate");
                return;
            }
        } else if (SSL_set_tlsext_host_name(ssl, endpoint.Host.c_str()) != 1 ||
                   SSL_set1_host(ssl, endpoint.Host.c_str()) != 1) {
            failure = TlsFailure("cannot check the server's certificate");
            return;
        }
        // Runs one TLS step to completion, waiting on the socket as OpenSSL asks.
        const auto step = [&](auto&& call, const char* what) -> int {
            for (;;) {
                const int result = call();
                if (result > 0) {
                    return result;
                }
                const int error = SSL_get_error(ssl, result);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                    if (!wait(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT)) {
                        return -1;
                    }
                    continue;
                }
                if (error == SSL_ERROR_ZERO_RETURN || (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0)) {
                    return 0; // the server closed the connection
                }
                if (SSL_get_verify_result(ssl) != X509_V_OK) {
                    failure = std::string("the server's certificate is not trusted (") +
                              X509_verify_cert_error_string(SSL_get_verify_result(ssl)) + ")";
                    ERR_clear_error();
                } else {
                    failure = TlsFailure(what);
                }
                return -1;
            }
        };
        if (step([&] { return SSL_connect(ssl); }, "the TLS handshake failed") <= 0) {
            if (failure.empty() && !stopped) {
                failure = "the server closed the connection during the TLS handshake";
            }
            return;
        }
        const std::string request = Dns::DohPostRequest(endpoint, query);
        std::size_t sent = 0;
        while (sent < request.size()) {
            const int n =
                step([&] { return SSL_write(ssl, request.data() + sent, static_cast<int>(request.size() - sent)); },
                     "sending the query failed");
            if (n <= 0) {
                if (failure.empty() && !stopped) {
                    failure = "the server closed the connection before the query was sent";
                }
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
        std::string received;
        for (;;) {
            char buffer[4096];
            const int n = step([&] { return SSL_read(ssl, buffer, sizeof buffer); }, "reading the answer failed");
            if (n < 0) {
                return;
            }
            if (n > 0) {
                received.append(buffer, static_cast<std::size_t>(n));
                if (received.size() > Dns::MaxDohHeadBytes + 2 * Dns::MaxDohMessageBytes) {
                    failure = "the server's answer is too large";
                    return;
                }
            }
            if (std::optional<Dns::DohAnswer> answer = Dns::ReadDohAnswer(received, n == 0)) {
                if (!answer->Error.empty()) {
                    failure = answer->Error;
                    return;
                }
                reply = std::move(answer->Message);
                ok = true;
                return;
            }
        }
    }();
    if (ssl) {
        SSL_free(ssl);
    }
    close(fd);
    return ok;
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

namespace {

// The response code of a reply to the query `id`.
unsigned ResponseCode(const Dns::DnsQueryUdpResponse& response)
{
    return response.Flags & 0x000Fu;
}

// NXDOMAIN: the name does not exist, whatever the record type or the server asked.
bool IsNoSuchName(const Dns::DnsQueryUdpResponse& response)
{
    return ResponseCode(response) == 3;
}

// The failure text of a real reply to query `id` that refuses it (NXDOMAIN, SERVFAIL, REFUSED
// ...): such a reply is final for this server. None for a successful reply or for bytes that are
// not the reply to this query (those are waited past).
std::optional<std::string> DefiniteRefusal(const Dns::DnsQueryUdpResponse& response, std::uint16_t id,
                                           const std::string& host, const std::string& label)
{
    if (response.QueryId != id || (response.Flags & 0x8000) == 0 || ResponseCode(response) == 0) {
        return std::nullopt;
    }
    switch (ResponseCode(response)) {
    case 2:
        return label + ": server failure";
    case 3:
        return label + ": no such name '" + host + "'";
    case 5:
        return label + ": refused";
    default:
        return label + ": error code " + std::to_string(ResponseCode(response));
    }
}

} // namespace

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
            const std::string label =
                server.Doh ? "https://" + server.Address + ":" + std::to_string(server.Port) + server.Doh->Path
                           : server.Address + " port " + std::to_string(server.Port);
            if (server.Doh) {
                std::vector<std::byte> reply;
                bool stopped = false;
                std::string dohFailure;
                if (!ExchangeOverHttps(server, query, std::chrono::steady_clock::now() + timeout_, reply, dohFailure,
                                       stopped)) {
                    if (stopped) {
                        return {{}, "Lookup of '" + host + "' cancelled: the resolver is stopping"};
                    }
                    failure = label + ": " + dohFailure;
                    continue;
                }
                try {
                    const Dns::DnsQueryUdpResponse response(reply);
                    if (const std::optional<std::string> definite = DefiniteRefusal(response, id, host, label)) {
                        failure = *definite;
                        if (IsNoSuchName(response)) {
                            return {{}, "Cannot resolve '" + host + "' through the configured DNS (" + failure + ")"};
                        }
                        continue;
                    }
                    Dns::ValidateDnsResponse(response, id);
                    if (std::vector<std::string> addresses = response.GetAddresses(); !addresses.empty()) {
                        return {std::move(addresses), {}};
                    }
                    failure = label + ": no address";
                } catch (const std::exception& error) {
                    failure = label + ": " + error.what();
                }
                continue;
            }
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
                std::span<const std::byte> message(buffer, static_cast<std::size_t>(got));
                std::vector<std::byte> tcpReply;
                try {
                    if (IsTruncatedReply(message) && Dns::DnsQueryUdpRequest(message).QueryId == id &&
                        (Dns::DnsQueryUdpRequest(message).Flags & 0x8000) != 0) {
                        // Too long for a datagram: the whole answer is asked again over TCP.
                        bool stopped = false;
                        std::string tcpFailure;
                        if (!ExchangeOverTcp(server, query, StreamWait{deadline, stopPipe_[0], tcpFailure, stopped},
                                             tcpReply)) {
                            if (stopped) {
                                close(fd);
                                return {{}, "Lookup of '" + host + "' cancelled: the resolver is stopping"};
                            }
                            answered = true;
                            failure = label + ": truncated answer, and over TCP " + tcpFailure;
                            continue;
                        }
                        message = tcpReply;
                    }
                    const Dns::DnsQueryUdpResponse response(message);
                    if (const std::optional<std::string> definite = DefiniteRefusal(response, id, host, label)) {
                        // The server's own answer that it has no address: no use waiting on.
                        answered = true;
                        failure = *definite;
                        if (IsNoSuchName(response)) {
                            close(fd);
                            return {{}, "Cannot resolve '" + host + "' through the configured DNS (" + failure + ")"};
                        }
                        continue;
                    }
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
