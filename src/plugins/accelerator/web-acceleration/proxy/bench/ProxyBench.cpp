// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy side by side with a direct connection, on 127.0.0.1: a TLS origin of its own (one
// thread per connection, keep-alive), our proxy in a child process (so that its peak memory is
// its own), and clients that ask for 1 KB or 1 MB over keep-alive connections or over a new
// connection each time, directly, intercepted by the proxy, and tunnelled through it.
//
// Run by hand: build/<dir>/benchmarks/proxy_benchmark [seconds per case, default 2] [text]
// (with a text, only the cases whose name contains it run, for a profiler).
// Direct and proxied runs of a case take turns. Prints requests (and MB) per second per case,
// the ratio to direct, the CPU time the proxy spent per request (all its threads; steadier than
// the rates, though it grows too when waking a core costs more), how often per request the
// proxy's threads went to sleep, the proxy's peak RSS during the case, for the tunnels and one
// kept-alive connection the share that a bare relay reaches, and the proxy's peak RSS over all
// cases.
//
// A proxy that sleeps while it waits wakes up once per hop: at one connection a request meets
// two more wake-ups than a direct one (the proxy's, for the request and for the answer), and
// where waking a sleeping core is dear (a virtual machine whose idle cores halt) these, not the
// proxy's work, set the share. The bare relay pays the same wake-ups without the TLS work: its
// share is what any proxy that sleeps can reach there.
#include "plugins/accelerator/web-acceleration/proxy/CertificateAuthority.h"
#include "plugins/accelerator/web-acceleration/proxy/ProxyServer.h"
#include "plugins/accelerator/web-acceleration/proxy/Resolver.h"

#include "TestPeers.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;
using Clock = std::chrono::steady_clock;

const std::string Kilobyte(1024, 'k');
const std::string Megabyte(1024 * 1024, 'm');

using ProxyTest::Check;
using Certificate = ProxyTest::TestCertificate;

class NoResolver final : public IResolver
{
public:
    void Resolve(const std::string& host, std::function<void(ResolveResult)> done) override
    {
        done({{}, "no resolver in the benchmark: " + host});
    }
};

int Listen(std::uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Check(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
    Check(listen(fd, 512) == 0, "listen");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int Connect(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The origin: "GET /1k" and "GET /1m", keep-alive until the client closes.
class Origin
{
public:
    // `fd`: a listening socket on `port`.
    Origin(const Certificate& certificate, int fd, std::uint16_t port) : fd_(fd), port_(port)
    {
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, certificate.Certificate.get());
        SSL_CTX_use_PrivateKey(context_, certificate.Key.get());
        thread_ = std::thread([this] {
            for (;;) {
                const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    return;
                }
                std::thread([this, client] { Serve(client); }).detach();
            }
        });
    }
    std::uint16_t Port() const { return port_; }

private:
    void Serve(int fd)
    {
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) == 1) {
            std::string in;
            char buffer[16384];
            for (;;) {
                const std::size_t end = in.find("\r\n\r\n");
                if (end == std::string::npos) {
                    const int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0) {
                        break;
                    }
                    in.append(buffer, static_cast<std::size_t>(n));
                    continue;
                }
                const bool big = in.compare(0, 7, "GET /1m") == 0;
                const bool close = in.substr(0, end).find("Connection: close") != std::string::npos;
                in.erase(0, end + 4);
                const std::string& body = big ? Megabyte : Kilobyte;
                std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n";
                answer += body;
                if (SSL_write(ssl, answer.data(), static_cast<int>(answer.size())) <= 0 || close) {
                    break;
                }
            }
        }
        SSL_free(ssl);
        ::close(fd);
    }

    SSL_CTX* context_ = nullptr;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// The least any tunnel costs: two blocking threads per connection that pass bytes on between
// the client and the origin and nothing else, in a process of its own. What the tunnelled cases
// reach is best read against it.
class BareRelay
{
public:
    BareRelay(int fd, std::uint16_t originPort) : fd_(fd), originPort_(originPort)
    {
        std::thread([this] {
            for (;;) {
                const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) {
                    return;
                }
                const int yes = 1;
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                const int origin = Connect(originPort_);
                if (origin < 0) {
                    ::close(client);
                    continue;
                }
                std::thread([client, origin] {
                    std::thread back([client, origin] { Pass(origin, client); });
                    Pass(client, origin);
                    back.join();
                    ::close(client);
                    ::close(origin);
                }).detach();
            }
        }).detach();
    }

private:
    static void Pass(int from, int to)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = read(from, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const ssize_t m = send(to, buffer + at, static_cast<std::size_t>(n - at), MSG_NOSIGNAL);
                if (m <= 0) {
                    return;
                }
                at += m;
            }
        }
        shutdown(to, SHUT_WR);
    }

    int fd_ = -1;
    std::uint16_t originPort_ = 0;
};

enum class Path { Direct, Intercepted, Tunnelled, BareRelay };

// One client connection: TCP to the origin or the proxy (with CONNECT), then TLS.
struct Client {
    int fd = -1;
    SSL* ssl = nullptr;
    std::string in;
    void Close()
    {
        if (ssl) {
            SSL_free(ssl);
        }
        if (fd >= 0) {
            ::close(fd);
        }
        ssl = nullptr;
        fd = -1;
        in.clear();
    }
};

struct Target {
    std::uint16_t OriginPort = 0;
    std::uint16_t ProxyPort = 0;
    std::uint16_t RelayPort = 0;
    SSL_CTX* OriginTrust = nullptr; // trusts the origin's authority
    SSL_CTX* ProxyTrust = nullptr; // trusts our root
};

bool Open(Client& client, Path path, const Target& target)
{
    client.fd = Connect(path == Path::Direct      ? target.OriginPort
                        : path == Path::BareRelay ? target.RelayPort
                                                  : target.ProxyPort);
    if (client.fd < 0) {
        return false;
    }
    const char* name = path == Path::Intercepted ? "bench.test" : "tunnel.test";
    if (path == Path::Intercepted || path == Path::Tunnelled) {
        const std::string request = std::string("CONNECT ") + name + ":443 HTTP/1.1\r\nHost: " + name + ":443\r\n\r\n";
        send(client.fd, request.data(), request.size(), MSG_NOSIGNAL);
        std::string reply;
        char byte = 0;
        while (reply.find("\r\n\r\n") == std::string::npos && recv(client.fd, &byte, 1, 0) == 1) {
            reply += byte;
        }
        if (reply.compare(0, 12, "HTTP/1.1 200") != 0) {
            return false;
        }
    }
    client.ssl = SSL_new(path == Path::Intercepted ? target.ProxyTrust : target.OriginTrust);
    SSL_set_fd(client.ssl, client.fd);
    const char* serverName = path == Path::Intercepted ? "bench.test" : "origin.test";
    SSL_ctrl(client.ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(serverName));
    SSL_set1_host(client.ssl, serverName);
    return SSL_connect(client.ssl) == 1;
}

// One request and its whole answer; false when the connection failed. `reopen` is set when the
// answer closes the connection.
bool Exchange(Client& client, bool big, bool& reopen)
{
    const std::string request =
        std::string("GET ") + (big ? "/1m" : "/1k") + " HTTP/1.1\r\nHost: bench.test\r\nConnection: keep-alive\r\n\r\n";
    if (SSL_write(client.ssl, request.data(), static_cast<int>(request.size())) <= 0) {
        return false;
    }
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = client.in.find("\r\n\r\n")) == std::string::npos) {
        const int n = SSL_read(client.ssl, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        client.in.append(buffer, static_cast<std::size_t>(n));
    }
    const std::string head = client.in.substr(0, headEnd);
    const std::size_t lengthAt = head.find("Content-Length: ");
    if (lengthAt == std::string::npos) {
        return false;
    }
    const std::size_t length = std::stoul(head.substr(lengthAt + 16));
    reopen = head.find("Connection: close") != std::string::npos;
    const std::size_t total = headEnd + 4 + length;
    while (client.in.size() < total) {
        const int n = SSL_read(client.ssl, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        client.in.append(buffer, static_cast<std::size_t>(n));
    }
    client.in.erase(0, total);
    return true;
}

struct Figures {
    double Seconds = 0;
    std::uint64_t Errors = 0;
    std::uint64_t Requests = 0;

    double RequestsPerSecond() const { return Seconds > 0 ? static_cast<double>(Requests) / Seconds : 0; }
    Figures& operator+=(const Figures& other)
    {
        Seconds += other.Seconds;
        Errors += other.Errors;
        Requests += other.Requests;
        return *this;
    }
};

Figures Run(Path path, bool big, bool newConnections, int concurrency, const Target& target, double seconds)
{
    std::atomic<std::uint64_t> requests{0};
    std::atomic<std::uint64_t> errors{0};
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < concurrency; ++i) {
        threads.emplace_back([&] {
            Client client;
            while (Clock::now() < end) {
                if (client.fd < 0 && !Open(client, path, target)) {
                    ++errors;
                    client.Close();
                    continue;
                }
                bool reopen = false;
                if (!Exchange(client, big, reopen)) {
                    ++errors;
                    client.Close();
                    continue;
                }
                ++requests;
                if (reopen || newConnections) {
                    client.Close();
                }
            }
            client.Close();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return {elapsed, errors.load(), requests.load()};
}

// How often the threads of a process have gone to sleep so far (their voluntary context
// switches).
std::uint64_t Sleeps(pid_t pid)
{
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
                total += std::stoull(line.substr(24));
            }
        }
    }
    return total;
}

// The CPU time a process has used so far, all its threads, in microseconds.
double CpuMicroseconds(pid_t pid)
{
    clockid_t clock = 0;
    timespec time{};
    if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &time) != 0) {
        return 0;
    }
    return static_cast<double>(time.tv_sec) * 1e6 + static_cast<double>(time.tv_nsec) / 1e3;
}

// Starts the peak RSS of a process anew from what it holds now.
void ResetPeakRss(pid_t pid)
{
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

long PeakRssKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    const std::string only = argc > 2 ? argv[2] : "";
    std::signal(SIGPIPE, SIG_IGN);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumora-proxy-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const Certificate authority = ProxyTest::MakeTestCertificate("Bench Origin Authority", nullptr, nullptr);
    const Certificate site =
        ProxyTest::MakeTestCertificate("origin.test", "DNS:origin.test,DNS:bench.test", &authority);
    const std::string trustFile = (folder / "origin-ca.pem").string();
    std::ofstream(trustFile) << authority.Pem();

    // The proxy's root first, so that the child and the clients share it.
    std::string error;
    const std::unique_ptr<CertificateAuthority> root =
        CertificateAuthority::LoadOrCreate((folder / "root").string(), {"bench.test"}, error);
    if (!root) {
        std::fprintf(stderr, "proxy_benchmark: %s\n", error.c_str());
        return 1;
    }
    // The origin's socket before the fork (its threads start after it, in the parent).
    std::uint16_t originPort = 0;
    const int originFd = Listen(originPort);
    int ready[2];
    Check(pipe(ready) == 0, "pipe");
    const pid_t child = fork();
    if (child == 0) {
        close(originFd);
        // Under a profiler the proxy's threads (named after this one) stand apart from the clients.
        prctl(PR_SET_NAME, "proxy-loop");
        ProxyConfig config;
        config.HttpProxyPort = 0;
        config.Limits.Workers = 0; // as the accelerator runs it
        config.UpstreamTrustFile = trustFile;
        ProxyRule intercepted;
        intercepted.Domains = {"bench.test"};
        intercepted.UpstreamHost = "127.0.0.1";
        intercepted.UpstreamPort = originPort;
        intercepted.Intercept = true;
        intercepted.ServerName = "origin.test";
        intercepted.VerifyUpstream = false; // the origin's name is not the requested one
        ProxyRule tunnelled;
        tunnelled.Domains = {"tunnel.test"};
        tunnelled.UpstreamHost = "127.0.0.1";
        tunnelled.UpstreamPort = originPort;
        config.Rules = {intercepted, tunnelled};
        std::unique_ptr<CertificateAuthority> own =
            CertificateAuthority::LoadOrCreate((folder / "root").string(), {"bench.test"}, error);
        NoResolver resolver;
        ProxyDependencies dependencies;
        dependencies.Resolver = &resolver;
        dependencies.Authority = own.get();
        ProxyServer server(config, dependencies);
        if (!server.Listen().empty()) {
            std::_Exit(2);
        }
        const std::uint16_t port = server.Port(ListenerKind::HttpProxy);
        [[maybe_unused]] const ssize_t n = write(ready[1], &port, sizeof port);
        server.Run();
        std::_Exit(0);
    }
    Target target;
    target.OriginPort = originPort;
    if (read(ready[0], &target.ProxyPort, sizeof target.ProxyPort) != sizeof target.ProxyPort) {
        std::fprintf(stderr, "proxy_benchmark: the proxy did not start\n");
        return 1;
    }
    // The bare relay in a process of its own, as the proxy is: passing bytes between processes
    // costs more than between threads of one, and the browser, the accelerator and the site are
    // never one process.
    const int relayFd = Listen(target.RelayPort);
    const pid_t relayChild = fork();
    if (relayChild == 0) {
        close(originFd);
        prctl(PR_SET_NAME, "bare-relay");
        const BareRelay relay(relayFd, originPort);
        for (;;) {
            pause();
        }
    }
    close(relayFd);
    const Origin origin(site, originFd, originPort);
    target.OriginTrust = SSL_CTX_new(TLS_client_method());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(target.OriginTrust), authority.Certificate.get());
    SSL_CTX_set_verify(target.OriginTrust, SSL_VERIFY_PEER, nullptr);
    target.ProxyTrust = SSL_CTX_new(TLS_client_method());
    X509_STORE_add_cert(SSL_CTX_get_cert_store(target.ProxyTrust), root->Root());
    SSL_CTX_set_verify(target.ProxyTrust, SSL_VERIFY_PEER, nullptr);

    struct Case {
        const char* Name;
        bool Big;
        bool NewConnections;
        int Concurrency;
        Path Compared;
        double Target; // the share of direct to reach
        bool Bare; // the bare relay is timed beside it
    };
    const Case cases[] = {
        {"1 KB keep-alive, c=1", false, false, 1, Path::Intercepted, 0.25, true},
        {"1 KB keep-alive, c=16", false, false, 16, Path::Intercepted, 0.25, false},
        {"1 KB new connections, c=16", false, true, 16, Path::Intercepted, 0.60, false},
        {"1 MB keep-alive, c=16", true, false, 16, Path::Intercepted, 0.25, false},
        {"1 KB tunnelled, c=1", false, false, 1, Path::Tunnelled, 0.80, true},
        {"1 MB tunnelled, c=1", true, false, 1, Path::Tunnelled, 0.80, true},
    };
    constexpr int Turns = 4;
    std::uint64_t errors = 0;
    std::uint64_t total = 0;
    std::printf("%-30s %12s %12s %10s %8s %8s %8s %8s\n", "case", "direct/s", "proxy/s", "proxy us", "sleeps", "share",
                "target", "peak MB");
    long peak = 0;
    for (const Case& each : cases) {
        if (!only.empty() && std::string_view(each.Name).find(only) == std::string_view::npos) {
            continue;
        }
        // Direct and through the proxy take turns, so that a change in the machine's load
        // falls on both alike.
        Figures direct;
        Figures ours;
        Figures bare;
        double cpu = 0;
        double bareCpu = 0;
        std::uint64_t sleeps = 0;
        peak = std::max(peak, PeakRssKilobytes(child));
        ResetPeakRss(child);
        for (int turn = 0; turn < Turns; ++turn) {
            direct += Run(Path::Direct, each.Big, each.NewConnections, each.Concurrency, target, seconds / Turns);
            const double cpuBefore = CpuMicroseconds(child);
            const std::uint64_t sleepsBefore = Sleeps(child);
            ours += Run(each.Compared, each.Big, each.NewConnections, each.Concurrency, target, seconds / Turns);
            cpu += CpuMicroseconds(child) - cpuBefore;
            sleeps += Sleeps(child) - sleepsBefore;
            if (each.Bare) {
                const double bareBefore = CpuMicroseconds(relayChild);
                bare += Run(Path::BareRelay, each.Big, each.NewConnections, each.Concurrency, target, seconds / Turns);
                bareCpu += CpuMicroseconds(relayChild) - bareBefore;
            }
        }
        const double cpuPerRequest = ours.Requests > 0 ? cpu / static_cast<double>(ours.Requests) : 0;
        const double sleepsPerRequest =
            ours.Requests > 0 ? static_cast<double>(sleeps) / static_cast<double>(ours.Requests) : 0;
        errors += direct.Errors + ours.Errors;
        total += direct.Requests + ours.Requests;
        const double share = direct.RequestsPerSecond() > 0 ? ours.RequestsPerSecond() / direct.RequestsPerSecond() : 0;
        const long casePeak = PeakRssKilobytes(child);
        std::printf("%-30s %12.0f %12.0f %10.1f %8.2f %7.0f%% %7.0f%% %8.1f %s", each.Name, direct.RequestsPerSecond(),
                    ours.RequestsPerSecond(), cpuPerRequest, sleepsPerRequest, share * 100, each.Target * 100,
                    static_cast<double>(casePeak) / 1024.0, share >= each.Target ? "met" : "MISSED");
        if (each.Big) {
            std::printf("  (%.0f vs %.0f MB/s)", direct.RequestsPerSecond(), ours.RequestsPerSecond());
        }
        if (each.Bare && direct.RequestsPerSecond() > 0) {
            errors += bare.Errors;
            total += bare.Requests;
            std::printf("  bare relay %.0f%% (%.1f us)", bare.RequestsPerSecond() / direct.RequestsPerSecond() * 100,
                        bare.Requests > 0 ? bareCpu / static_cast<double>(bare.Requests) : 0);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    const long rss = std::max(peak, PeakRssKilobytes(child));
    std::printf("proxy peak RSS: %.1f MB (target 40 MB) %s\n", static_cast<double>(rss) / 1024.0,
                rss >= 0 && rss <= 40 * 1024 ? "met" : "MISSED");
    std::printf("errors: %llu in %llu requests\n", static_cast<unsigned long long>(errors),
                static_cast<unsigned long long>(total));
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    kill(relayChild, SIGTERM);
    waitpid(relayChild, nullptr, 0);
    std::filesystem::remove_all(folder);
    std::fflush(stdout);
    // The origin's connection threads are detached: end without waiting for them.
    std::_Exit(0);
}
