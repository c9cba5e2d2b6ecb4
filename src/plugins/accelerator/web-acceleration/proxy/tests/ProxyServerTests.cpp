// SPDX-License-Identifier: GPL-3.0-or-later
// The proxy end to end on 127.0.0.1: real sockets, a real TLS upstream with its own test
// authority, the proxy's own root created in a temporary folder, and a client that goes through
// CONNECT, through the hosts-mode listeners or through plain HTTP forwarding.
#include "plugins/accelerator/web-acceleration/proxy/CertificateAuthority.h"
#include "plugins/accelerator/web-acceleration/proxy/ProxyServer.h"
#include "plugins/accelerator/web-acceleration/proxy/Resolver.h"
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include "TestPeers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

namespace {

using namespace Veyra::Zentrix::Accelerator;
using ProxyTest::ClientOptions;
using ProxyTest::Exchange;
using ProxyTest::MakeTestCertificate;
using ProxyTest::TestUpstream;

// Answers from a fixed table at once, as a stand-in for the configured DNS.
class MapResolver final : public IResolver
{
public:
    // Has no lock. Resolve is called while the proxy runs on its own thread, so tests fill the
    // table before they start the proxy and leave it alone afterwards.
    std::map<std::string, std::string> Names;
    // Calls done before it returns, so the proxy must be ready for the answer while it is still
    // inside its own call to Resolve. An unknown name yields no addresses and an error text; a
    // known one yields exactly one address.
    void Resolve(const std::string& host, std::function<void(ResolveResult)> done) override
    {
        const auto found = Names.find(host);
        if (found == Names.end()) {
            done({{}, "no such name: " + host});
        } else {
            done({{found->second}, {}});
        }
    }
};

// A folder that lasts as long as the object and is then removed with everything in it. The fixture
// keeps the site's trust file and the proxy's root in it, so nothing is carried from one test to
// the next.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/lumora-proxy-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Runs a proxy on its own thread for the life of the object.
class RunningProxy
{
public:
    // Listen runs here, before the thread starts, so the ports are known and clients can connect
    // as soon as the constructor returns; a connection made before Run accepts waits in the
    // listening socket's queue. A failure is thrown while no thread exists, so there is nothing to
    // join.
    RunningProxy(ProxyConfig config, ProxyDependencies dependencies) : server_(std::move(config), dependencies)
    {
        const std::string error = server_.Listen();
        if (!error.empty()) {
            throw std::runtime_error(error);
        }
        thread_ = std::thread([this] { server_.Run(); });
    }
    // Stop is called from the test's thread and ends Run on the other one. The join must come
    // before the members go, as the thread uses server_ until Run returns.
    ~RunningProxy()
    {
        server_.Stop();
        thread_.join();
    }
    ProxyServer& Server() { return server_; }
    // The configurations ask for port 0, so the number in the configuration is of no use to a
    // client; this returns the port the listener really got.
    std::uint16_t Port(ListenerKind kind) const { return server_.Port(kind); }

private:
    ProxyServer server_;
    std::thread thread_;
};

// Returns what follows the first blank line, or an empty string when the head never ended. Chunk
// framing is not taken off, so a chunked answer is compared together with its size lines.
std::string Body(const std::string& response)
{
    const std::size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : response.substr(end + 4);
}

class ProxyServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        siteAuthority_ = MakeTestCertificate("Site Test Authority", nullptr, nullptr);
        siteCertificate_ =
            MakeTestCertificate("example.test", "DNS:example.test,DNS:plain.test,IP:127.0.0.1", &siteAuthority_);
        // The proxy is given its trusted authorities as a file path, so the test authority's
        // certificate is written out as PEM.
        trustFile_ = folder_.Path() + "/site-authority.pem";
        FILE* file = std::fopen(trustFile_.c_str(), "w");
        const std::string pem = siteAuthority_.Pem();
        std::fwrite(pem.data(), 1, pem.size(), file);
        std::fclose(file);
        // Only plain.test can be resolved. example.test is left out, because its rule names an
        // address as upstream and needs no lookup; a name in neither place fails.
        resolver_.Names["plain.test"] = "127.0.0.1";
    }

    // A configuration whose only rule steers example.test (and its subdomains) to `upstream`.
    ProxyConfig Config(std::uint16_t upstream, bool intercept)
    {
        ProxyConfig config;
        // Port 0 lets the system pick a free port, so tests that run side by side do not compete
        // for one. The SOCKS5 port is not set here; the test that needs that listener sets it
        // itself.
        config.HttpProxyPort = 0;
        config.HttpPort = 0;
        config.HttpsPort = 0;
        // Without this file the proxy would not accept the test site's certificate, and every
        // intercepted request would end in 502.
        config.UpstreamTrustFile = trustFile_;
        ProxyRule rule;
        rule.Domains = {"example.test", "*.example.test"};
        rule.UpstreamHost = "127.0.0.1";
        rule.UpstreamPort = upstream;
        rule.Intercept = intercept;
        config.Rules.push_back(rule);
        return config;
    }

    // Hands out plain pointers to members of the fixture, so a proxy must be destroyed before they
    // change. A second call that intercepts replaces authority_, which is why tests with several
    // proxies keep each in a block of its own. injection_ has to be set before the call, as its
    // pointer is read here.
    ProxyDependencies Dependencies(const ProxyConfig& config)
    {
        std::string error;
        // The proxy's root is created only when some rule intercepts. For the other configurations
        // authority_ stays empty and a null pointer is passed on.
        if (!InterceptedDomains(config).empty()) {
            authority_ = CertificateAuthority::LoadOrCreate(folder_.Path() + "/ca", InterceptedDomains(config), error);
            EXPECT_TRUE(authority_) << error;
        }
        ProxyDependencies dependencies;
        dependencies.Resolver = &resolver_;
        dependencies.Authority = authority_.get();
        dependencies.Counters = &counters_;
        dependencies.Injection = injection_.get();
        // The proxy's clock stands still until a test adds to now_, so no timeout passes by
        // itself, however slow the machine is.
        dependencies.Now = [this] {
            return std::chrono::steady_clock::time_point(std::chrono::milliseconds(now_.load()));
        };
        return dependencies;
    }

    // Needs an earlier call to Dependencies with an intercepting rule, since authority_ is null
    // before that. The empty deleter keeps the temporary certificate object from freeing the root,
    // which the authority still owns.
    std::string RootPem() const
    {
        return ProxyTest::TestCertificate{nullptr, std::shared_ptr<X509>(authority_->Root(), [](X509*) {})}.Pem();
    }

    // A TLS client for example.test that trusts only our root.
    ClientOptions OurTlsClient() const
    {
        // Connect is left empty, which suits the TLS listener of the hosts mode; for the HTTP
        // proxy the caller adds the CONNECT target. As only our root is trusted, a successful
        // handshake also proves that the proxy, and not the site, answered.
        ClientOptions options;
        options.Tls = true;
        options.ServerName = "example.test";
        options.VerifyHost = "example.test";
        options.TrustPem = RootPem();
        return options;
    }

    // The first member is destroyed last, so the folder is removed only after the authority that
    // was loaded from it is gone.
    TempFolder folder_;
    ProxyTest::TestCertificate siteAuthority_;
    ProxyTest::TestCertificate siteCertificate_;
    std::string trustFile_;
    MapResolver resolver_;
    FlowCounters counters_;
    std::unique_ptr<CertificateAuthority> authority_;
    std::unique_ptr<IScriptInjection> injection_;
    // Milliseconds on the proxy's clock. Atomic because the test moves it while the proxy's thread
    // reads it.
    std::atomic<std::int64_t> now_{1000000};
};

// Asks to close after the answer, so that the test client's read ends with it.
constexpr const char* PageRequest =
    "GET /page HTTP/1.1\r\nHost: example.test\r\nUser-Agent: TestBrowser\r\nConnection: close\r\n\r\n";

// A TLS upstream that answers every request of a connection, keeping it open; it counts its
// connections and the requests it saw.
class KeepAliveUpstream
{
public:
    // One thread serves one connection at a time: the next is accepted only after the current
    // client has closed. A test with many clients therefore has them ask for a close, or the later
    // ones would wait for ever.
    explicit KeepAliveUpstream(const ProxyTest::TestCertificate& certificate)
    {
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, certificate.Certificate.get());
        SSL_CTX_use_PrivateKey(context_, certificate.Key.get());
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in the address is zero, so the system picks one, and getsockname below reads it
        // back. Both happen before the thread starts, so Port() is settled once the constructor is
        // done.
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                // accept fails once the destructor has shut the listening socket down, and that is
                // how the thread ends.
                if (client < 0) {
                    return;
                }
                ++connections;
                SSL* ssl = SSL_new(context_);
                SSL_set_fd(ssl, client);
                std::string in;
                char buffer[4096];
                // A failed handshake is counted in connections but adds no head, so the two
                // numbers can be told apart.
                if (SSL_accept(ssl) == 1) {
                    resumed += SSL_session_reused(ssl);
                    for (;;) {
                        // Looks for a whole head in what was already read before it reads again.
                        // Several requests sent in one go are thus answered one after another;
                        // reading first would block with the second one already in the buffer. A
                        // head ends at the blank line and no body is expected after it.
                        const std::size_t end = in.find("\r\n\r\n");
                        if (end == std::string::npos) {
                            const int n = SSL_read(ssl, buffer, sizeof buffer);
                            if (n <= 0) {
                                break;
                            }
                            in.append(buffer, static_cast<std::size_t>(n));
                            continue;
                        }
                        heads.push_back(in.substr(0, end));
                        in.erase(0, end + 4);
                        // heads grows over all connections, so the number counts requests in the
                        // server's whole life: "answer 3" is the third request, whichever
                        // connection it came on.
                        const std::string body = "answer " + std::to_string(heads.size());
                        const std::string reply =
                            "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
                        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                    }
                }
                SSL_free(ssl);
                close(client);
            }
        });
    }
    ~KeepAliveUpstream()
    {
        // shutdown wakes the thread from a blocked accept, which close alone would not do
        // reliably. The context is freed only after the join, as the thread uses it. A client that
        // still held its connection would keep the thread in SSL_read, so tests declare the proxy
        // after this object and it goes first.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
        SSL_CTX_free(context_);
    }
    std::uint16_t Port() const { return port_; }

    // Counted right after accept, before the handshake, so a connection that fails in TLS is
    // included.
    std::atomic<int> connections{0};
    std::atomic<int> resumed{0}; // connections that resumed an earlier TLS session
    std::vector<std::string> heads; // read after the client is done

private:
    SSL_CTX* context_ = nullptr;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(ProxyServerTest, InterceptedNameIsAnsweredWithOurRootAndReachesTheRuleUpstreamWithTheRewrittenName)
{
    TestUpstream upstream(siteCertificate_);
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nsite");
    ProxyConfig config = Config(upstream.Port(), true);
    // Changes only the name sent to the upstream in the handshake. The site's certificate does not
    // list front.test, so the answers below also show that it is checked against the requested
    // example.test.
    config.Rules[0].ServerName = "front.test";
    config.Rules[0].UserAgent = "Rule Agent";
    RunningProxy proxy(config, Dependencies(config));

    struct Case {
        const char* Label;
        bool ViaConnect;
    };
    for (const Case& each : {Case{"CONNECT", true}, Case{"hosts-mode TLS listener", false}}) {
        SCOPED_TRACE(each.Label);
        ClientOptions options = OurTlsClient();
        if (each.ViaConnect) {
            options.Connect = "example.test:443";
        }
        // The two ways in differ in where the proxy learns the name: from the CONNECT line, or
        // from the server name of the client's handshake alone.
        const auto result =
            Exchange(proxy.Port(each.ViaConnect ? ListenerKind::HttpProxy : ListenerKind::Https), PageRequest, options);
        ASSERT_TRUE(result.TlsOk) << result.Error;
        EXPECT_NE(result.PeerSubject.find("CN=example.test"), std::string::npos);
        EXPECT_TRUE(result.Response.starts_with("HTTP/1.1 200 OK\r\n")) << result.Response;
        EXPECT_EQ(Body(result.Response), "site");
        // The upstream's reply has no such header; the proxy adds it because the client asked to
        // close.
        EXPECT_NE(result.Response.find("Connection: close"), std::string::npos);
        const auto requests = upstream.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().ServerName, "front.test");
        EXPECT_TRUE(requests.back().Head.starts_with("GET /page HTTP/1.1\r\n"));
        EXPECT_NE(requests.back().Head.find("User-Agent: Rule Agent"), std::string::npos);
        EXPECT_EQ(requests.back().Head.find("TestBrowser"), std::string::npos);
    }
    // One request for each way in, so neither was answered from memory and neither was sent twice.
    EXPECT_EQ(upstream.Requests().size(), 2u);
    const FlowSnapshot totals = counters_.Sample(std::chrono::steady_clock::time_point{});
    EXPECT_GT(totals.TotalRead, 0);
    EXPECT_GT(totals.TotalWrite, 0);
}

TEST_F(ProxyServerTest, ClientsAreAnsweredWithTheCheapestKeyExchangeTheyOffer)
{
    TestUpstream upstream(siteCertificate_);
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nsite");
    ProxyConfig config = Config(upstream.Port(), true);
    RunningProxy proxy(config, Dependencies(config));
    // A client's first group is the one it sends a key share for; ours go X25519, P-256, P-384.
    struct Case {
        // Group names in the client's order of preference, as OpenSSL takes them.
        const char* Offered;
        int Expected;
    } cases[] = {
        {"P-384:P-521:P-256:X25519", NID_X25519}, // as a system list may put them
        {"P-384:P-256", NID_X9_62_prime256v1},
        {"X25519:P-384", NID_X25519},
        {"P-384", NID_secp384r1}, // nothing cheaper offered: its own choice
        {"P-521", NID_secp521r1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Offered);
        ClientOptions options = OurTlsClient();
        options.Groups = c.Offered;
        const auto result = Exchange(proxy.Port(ListenerKind::Https), PageRequest, options);
        ASSERT_TRUE(result.TlsOk) << result.Error;
        // The proxy's order decides and not the client's. With "P-384:P-256" the client sends its
        // key share for P-384, yet the result is P-256: the proxy asks for another share, which
        // costs one more round trip but a cheaper computation. With "P-384" alone there is nothing
        // to ask for, and P-384 is used.
        EXPECT_EQ(result.Group, c.Expected) << OBJ_nid2sn(result.Group);
        EXPECT_EQ(Body(result.Response), "site");
    }
}

TEST_F(ProxyServerTest, NamesWithoutAnInterceptingRuleAreTunnelledUntouched)
{
    TestUpstream upstream(siteCertificate_);
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ndirect");
    // example.test only has its address rewritten; plain.test has no rule at all.
    ProxyConfig config = Config(upstream.Port(), false);
    RunningProxy proxy(config, Dependencies(config));

    struct Case {
        const char* Name;
        std::string Connect;
        ListenerKind Listener;
    };
    // plain.test has no rule, so its CONNECT must carry the upstream's real port. example.test can
    // ask for 443, because the rule replaces both address and port. The last case has no CONNECT,
    // so the name can come only from the client's first TLS message, which must still reach the
    // site whole.
    const Case cases[] = {
        {"plain.test", "plain.test:" + std::to_string(upstream.Port()), ListenerKind::HttpProxy},
        {"example.test", "example.test:443", ListenerKind::HttpProxy},
        {"example.test", "", ListenerKind::Https},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.Name) + " " + each.Connect);
        ClientOptions options;
        options.Connect = each.Connect;
        options.Tls = true;
        options.ServerName = each.Name;
        options.VerifyHost = each.Name;
        options.TrustPem = siteAuthority_.Pem(); // the site's own certificate reaches the client
        const auto result = Exchange(proxy.Port(each.Listener), PageRequest, options);
        ASSERT_TRUE(result.TlsOk) << result.Error;
        EXPECT_EQ(Body(result.Response), "direct");
        EXPECT_EQ(upstream.Requests().back().ServerName, each.Name);
        // Untouched: the client's own head, user agent and all, reached the site.
        EXPECT_EQ(upstream.Requests().back().Head, PageRequest);
    }
}

TEST_F(ProxyServerTest, LargeBodiesCrossTunnelsAndInterceptionIntact)
{
    // Far more than the proxy queues towards one peer, so reading pauses and resumes many times.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        // 7919 leaves 15 when divided by 26, and 15 shares no factor with 26, so the letters run
        // through a cycle of all 26. A lost or doubled block shifts the pattern unless its length
        // is a multiple of 26; a block of 4096 bytes, for one, leaves 14 and is noticed.
        body[i] = static_cast<char>('a' + (i * 7919) % 26);
    }
    TestUpstream upstream(siteCertificate_);
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                   "\r\n\r\n" + body);
    ProxyConfig config = Config(upstream.Port(), true);
    config.Rules[0].InjectScripts = true; // with no hook nothing is held back
    RunningProxy proxy(config, Dependencies(config));
    // The first name has an intercepting rule, so its body is decrypted and encrypted again; the
    // second has none and crosses as a tunnel. One upstream serves both.
    for (const char* name : {"example.test", "plain.test"}) {
        SCOPED_TRACE(name);
        ClientOptions options;
        options.Connect = std::string(name) + ":" + std::to_string(upstream.Port());
        options.Tls = true;
        options.ServerName = name;
        const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
        ASSERT_TRUE(result.TlsOk) << result.Error;
        // Compared inside EXPECT_TRUE, so that a failure prints the size and not two strings of 3
        // MB.
        EXPECT_TRUE(Body(result.Response) == body) << result.Response.size();
    }
}

// A plain TCP upstream that sends back what it reads, as it reads it, and closes once the
// client has half-closed and everything went back.
class EchoUpstream
{
public:
    EchoUpstream()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 8);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            // Takes a single connection, after which the thread ends; a test that needs a second
            // one needs another object.
            const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                return;
            }
            // Ends the read after 10 s without data, so a tunnel that loses the client's end makes
            // the test fail and not hang.
            const timeval wait{10, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            char buffer[65536];
            for (;;) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    // Only a read of zero is an orderly end. A timeout or a reset gives -1 and
                    // leaves sawEnd false. The flag is set before the socket is closed, so a
                    // client that has seen the end of the stream will also find the flag set.
                    sawEnd = n == 0;
                    break;
                }
                // The socket blocks, so this waits while the way back is full, and nothing is read
                // meanwhile. That is what fills the proxy's queue towards this side.
                if (send(client, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
                    break;
                }
            }
            close(client);
        });
    }
    ~EchoUpstream()
    {
        // Wakes the thread if no client ever came. With a client already served, the thread ends
        // when that connection does.
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::uint16_t Port() const { return port_; }
    std::atomic<bool> sawEnd{false}; // the client's half-close reached it

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

TEST_F(ProxyServerTest, ATunnelCarriesBothDirectionsAtOnceAndPassesTheHalfClose)
{
    // Several times what the proxy queues towards one peer, each way, while the other way flows.
    std::string upload(16 * 1024 * 1024 + 5, '\0');
    for (std::size_t i = 0; i < upload.size(); ++i) {
        // The byte depends on its position, so data that was lost, repeated or reordered on the
        // way shows up in the final comparison.
        upload[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    EchoUpstream upstream;
    ProxyConfig config = Config(upstream.Port(), false);
    RunningProxy proxy(config, Dependencies(config));
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval wait{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    // So that the proxy's writes back come up short and it queues and pauses.
    const int small = 4096;
    // Set before connect, because the size has to be known when the connection's window is agreed.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(proxy.Port(ListenerKind::HttpProxy));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string connectHead = "CONNECT plain.test:" + std::to_string(upstream.Port()) + " HTTP/1.1\r\n\r\n";
    ASSERT_EQ(send(fd, connectHead.data(), connectHead.size(), MSG_NOSIGNAL), static_cast<ssize_t>(connectHead.size()));
    std::string head;
    char byte = 0;
    // Reads one byte at a time, so that nothing after the blank line is taken along with the head;
    // those bytes would be missing from the echo.
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &byte, 1, 0) == 1) {
        head += byte;
    }
    ASSERT_EQ(head.compare(0, 12, "HTTP/1.1 200"), 0) << head;
    // The upload needs its own thread. Were all 16 MB sent before the first read, the echo would
    // fill every buffer on the way back, the proxy would stop reading, and this send would never
    // finish.
    std::thread writer([&] {
        for (std::size_t at = 0; at < upload.size();) {
            const ssize_t n =
                send(fd, upload.data() + at, std::min<std::size_t>(upload.size() - at, 100000), MSG_NOSIGNAL);
            if (n <= 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        // Closes only the sending direction. The end travels through the proxy to the upstream,
        // which then closes, and that close comes back to end the read loop below. If the proxy
        // dropped the half-close, the loop would run into its 10 s timeout.
        shutdown(fd, SHUT_WR);
    });
    std::string echoed;
    char buffer[65536];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            EXPECT_EQ(n, 0) << "the tunnel did not end: " << std::strerror(errno);
            break;
        }
        echoed.append(buffer, static_cast<std::size_t>(n));
    }
    // Joined before the close, as the writer still uses the descriptor; a closed number could be
    // given to another socket.
    writer.join();
    close(fd);
    EXPECT_TRUE(upstream.sawEnd.load());
    EXPECT_EQ(echoed.size(), upload.size());
    EXPECT_TRUE(echoed == upload);
}

TEST_F(ProxyServerTest, UpstreamCertificatesAreVerifiedForTheRequestedNameUnlessTheRuleSaysOtherwise)
{
    // Issued by an authority nobody trusts.
    const auto stranger = MakeTestCertificate("Stranger", nullptr, nullptr);
    // The certificate names example.test correctly, so the only thing wrong with it is an issuer
    // that is not in the proxy's trust file.
    TestUpstream upstream(MakeTestCertificate("example.test", "DNS:example.test", &stranger));
    ProxyConfig config = Config(upstream.Port(), true);
    ProxyConfig insecure = config;
    insecure.Rules[0].VerifyUpstream = false;
    insecure.Rules[0].Domains = {"example.test"};

    ClientOptions options;
    options.Connect = "example.test:443";
    options.Tls = true;
    options.ServerName = "example.test";
    {
        RunningProxy proxy(config, Dependencies(config));
        options.VerifyHost = "example.test";
        // Read after Dependencies has run for this proxy, because that call is what creates or
        // loads the root.
        options.TrustPem = RootPem();
        const auto refused = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
        // The client's own handshake succeeds: the proxy ends that TLS connection itself and
        // reports the upstream's bad certificate as an HTTP answer inside it.
        ASSERT_TRUE(refused.TlsOk) << refused.Error;
        EXPECT_TRUE(refused.Response.starts_with("HTTP/1.1 502 ")) << refused.Response;
    }
    {
        RunningProxy proxy(insecure, Dependencies(insecure));
        options.TrustPem = RootPem();
        const auto accepted = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
        ASSERT_TRUE(accepted.TlsOk) << accepted.Error;
        EXPECT_EQ(Body(accepted.Response), "ok");
    }
}

TEST_F(ProxyServerTest, ScriptsAreInjectedOnceIntoHtmlWithTheLengthFixed)
{
    // Must come before Dependencies, which copies the pointer. The markup is 33 bytes long.
    injection_ = std::make_unique<FixedScriptInjection>("<script src=\"lumora.js\"></script>");
    TestUpstream upstream(siteCertificate_);
    ProxyConfig config = Config(upstream.Port(), true);
    config.Rules[0].InjectScripts = true;
    RunningProxy proxy(config, Dependencies(config));

    const std::string page = "<html><head><title>t</title></head><body>hi</body></html>";
    struct Case {
        const char* Label;
        std::string Reply;
        bool Injected;
    };
    // The first three cases are the three ways HTTP marks the end of a body. In the chunked case
    // "10" is hexadecimal for 16, which cuts the page inside "<title>", so the head must be put
    // together before it is searched. The last two must pass untouched: one is not HTML, the other
    // is declared as compressed.
    const Case cases[] = {
        {"content length",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
             "\r\n\r\n" + page,
         true},
        {"chunked",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n" + page.substr(0, 16) +
             "\r\n" +
             [&] {
                 // Chunk sizes are written in hexadecimal. The page has 57 bytes, so after the
                 // first 16 there remain 41, written as 29.
                 char size[16];
                 std::snprintf(size, sizeof size, "%zx", page.size() - 16);
                 return std::string(size);
             }() +
             "\r\n" + page.substr(16) + "\r\n0\r\n\r\n",
         true},
        {"until close", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + page, true},
        {"not html",
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" +
             page,
         false},
        {"compressed",
         "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\nContent-Length: " +
             std::to_string(page.size()) + "\r\n\r\n" + page,
         false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        upstream.Reply(each.Reply);
        ClientOptions options;
        options.Connect = "example.test:443";
        options.Tls = true;
        options.ServerName = "example.test";
        options.VerifyHost = "example.test";
        options.TrustPem = RootPem();
        const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
        ASSERT_TRUE(result.TlsOk) << result.Error;
        const std::string body = Body(result.Response);
        if (each.Injected) {
            EXPECT_EQ(body,
                      "<html><head><title>t</title><script src=\"lumora.js\"></script></head><body>hi</body></html>");
            // However the body was framed, it goes out with a length: 57 bytes of page and 33 of
            // markup give 90. The proxy can know that only after it has held the whole body.
            EXPECT_NE(result.Response.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
                      std::string::npos);
            // The old framing has to go, because an answer with both a length and chunked coding
            // tells the client two different ends.
            EXPECT_EQ(result.Response.find("Transfer-Encoding"), std::string::npos);
        } else {
            EXPECT_EQ(body, page);
        }
        // The proxy asks for an uncompressed answer on every request of a rule that injects, since
        // it leaves compressed pages alone. The "compressed" case is an upstream that ignores the
        // request.
        EXPECT_NE(upstream.Requests().back().Head.find("Accept-Encoding: identity"), std::string::npos);
    }
}

TEST_F(ProxyServerTest, APagesPolicyLetsTheInjectedScriptsRunByAFreshNonce)
{
    injection_ = std::make_unique<FixedScriptInjection>("<script>lumora()</script>");
    TestUpstream upstream(siteCertificate_);
    ProxyConfig config = Config(upstream.Port(), true);
    config.Rules[0].InjectScripts = true;
    std::vector<std::string> logged;
    std::mutex loggedMutex;
    ProxyDependencies dependencies = Dependencies(config);
    // Called on the proxy's thread, hence the lock. Both the list and the mutex are declared
    // before the proxy, so they outlive its thread.
    dependencies.Log = [&](std::string_view line) {
        std::lock_guard lock(loggedMutex);
        logged.emplace_back(line);
    };
    RunningProxy proxy(config, dependencies);
    const std::string page = "<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'\">"
                             "</head><body>hi</body></html>";
    const std::string policies = "Content-Security-Policy: script-src 'self'; img-src *\r\n"
                                 "Content-Security-Policy-Report-Only: script-src 'none'\r\n";
    std::vector<std::string> nonces;
    // Two loads of the same page: the second shows that the nonce is new and that the log line is
    // not repeated.
    for (int load = 0; load < 2; ++load) {
        upstream.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" + policies +
                       "Content-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page);
        ClientOptions options = OurTlsClient();
        options.Connect = "example.test:443";
        const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
        ASSERT_TRUE(result.TlsOk) << result.Error;
        const std::string body = Body(result.Response);
        const std::size_t at = body.find("<script nonce=\"");
        ASSERT_NE(at, std::string::npos) << body;
        // 15 is the length of "<script nonce=\"" and 32 the length of a nonce.
        const std::string nonce = body.substr(at + 15, 32);
        nonces.push_back(nonce);
        // The header's policy and the page's own, each with the element's nonce; the rest as sent.
        EXPECT_NE(
            result.Response.find("Content-Security-Policy: script-src 'self' 'nonce-" + nonce + "'; img-src *\r\n"),
            std::string::npos)
            << result.Response;
        // The header's policy and the page's own are both enforced, so both must carry the same
        // nonce as the element. If one had another value or none, the browser would still block
        // the script.
        EXPECT_NE(body.find("content=\"default-src 'nonce-" + nonce + "'\""), std::string::npos) << body;
        // A report-only policy blocks nothing, so it is passed on as it came, even with 'none'.
        EXPECT_NE(result.Response.find("Content-Security-Policy-Report-Only: script-src 'none'\r\n"),
                  std::string::npos);
    }
    EXPECT_NE(nonces[0], nonces[1]);
    // The log says once that the page allowed no script and that ours run all the same.
    std::lock_guard lock(loggedMutex);
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& line) {
                                return line.find("The content security policy of example.test allows no scripts "
                                                 "('none')") != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(logged);
}

// A page in UTF-16 by its Content-Type gets the markup in UTF-16; one that is no whole UTF-16
// text passes as it came, its policy header too, and the log says why.
TEST_F(ProxyServerTest, AUtf16PageGetsTheMarkupInUtf16OrPassesAsItCame)
{
    injection_ = std::make_unique<FixedScriptInjection>("<script>s</script>");
    TestUpstream upstream(siteCertificate_);
    ProxyConfig config = Config(upstream.Port(), true);
    config.Rules[0].InjectScripts = true;
    std::vector<std::string> logged;
    std::mutex loggedMutex;
    ProxyDependencies dependencies = Dependencies(config);
    dependencies.Log = [&](std::string_view line) {
        std::lock_guard lock(loggedMutex);
        logged.emplace_back(line);
    };
    RunningProxy proxy(config, dependencies);
    // Works for ASCII only: each character becomes its byte and a zero, which is UTF-16 in
    // little-endian order.
    const auto utf16 = [](std::string_view ascii) {
        std::string out;
        for (const char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    // The page is sent without a byte-order mark, so the charset in the Content-Type is all that
    // tells its encoding.
    const auto load = [&](const std::string& page) {
        upstream.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-16le\r\n"
                       "Content-Security-Policy: script-src 'self'\r\nContent-Length: " +
                       std::to_string(page.size()) + "\r\n\r\n" + page);
        ClientOptions options = OurTlsClient();
        options.Connect = "example.test:443";
        const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
        EXPECT_TRUE(result.TlsOk) << result.Error;
        return result.Response;
    };
    const std::string whole = load(utf16("<head></head>"));
    const std::string body = Body(whole);
    const std::size_t at = body.find(utf16("<script nonce=\""));
    ASSERT_NE(at, std::string::npos) << body;
    // Each character takes two bytes, so the text after the nonce starts 2 * (15 + 32) = 94 bytes
    // after the match.
    EXPECT_EQ(body.substr(at + 2 * (15 + 32)), utf16("\">s</script></head>")) << body;
    // The header must have changed along with the body, so the line as the site sent it is no
    // longer there.
    EXPECT_EQ(whole.find("Content-Security-Policy: script-src 'self'\r\n"), std::string::npos) << whole;

    // 13 characters make 26 bytes, and the extra one makes 27, an odd length that no UTF-16 text
    // has.
    const std::string broken = utf16("<head></head>") + "x";
    const std::string passed = load(broken);
    EXPECT_EQ(Body(passed), broken);
    // The header is amended only if the markup went in. The proxy must therefore hold the head
    // back until the body has been examined; a head sent early would loosen the page's policy for
    // nothing.
    EXPECT_NE(passed.find("Content-Security-Policy: script-src 'self'\r\n"), std::string::npos) << passed;
    // Declared after the proxy, so it is released before the proxy's destructor runs. Otherwise
    // that destructor would wait for a thread that may itself be waiting here to log.
    std::lock_guard lock(loggedMutex);
    EXPECT_NE(std::find(logged.begin(), logged.end(),
                        "A page of example.test is in UTF-16 that does not read as whole text, so the user scripts "
                        "were left out of it"),
              logged.end())
        << ::testing::PrintToString(logged);
}

TEST_F(ProxyServerTest, Socks5ConnectsAreRoutedLikeTheHttpProxy)
{
    TestUpstream upstream(siteCertificate_);
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nsocks");
    ProxyConfig config = Config(upstream.Port(), true);
    // The shared configuration does not set this port; 0 asks for the listener on a port of the
    // system's choice.
    config.Socks5Port = 0;
    RunningProxy proxy(config, Dependencies(config));
    struct Case {
        const char* Host;
        std::uint16_t Port;
        // Each client trusts a single root, so a successful handshake tells who answered: the
        // proxy with its own root, or the site through a tunnel.
        std::string Trust; // whose certificate the client sees
    };
    const Case cases[] = {
        {"example.test", 443, RootPem()}, // intercepted
        {"127.0.0.1", upstream.Port(), siteAuthority_.Pem()}, // no rule: tunnelled
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Host);
        ClientOptions options;
        options.SocksHost = each.Host;
        options.SocksPort = each.Port;
        options.Tls = true;
        options.ServerName = "example.test";
        options.VerifyHost = "example.test";
        options.TrustPem = each.Trust;
        const auto result = Exchange(proxy.Port(ListenerKind::Socks5), PageRequest, options);
        EXPECT_EQ(result.SocksReply, 0);
        ASSERT_TRUE(result.TlsOk) << result.Error;
        EXPECT_EQ(Body(result.Response), "socks");
    }
    // Unknown names get "host unreachable"; only "no authentication" is served.
    ClientOptions nowhere;
    nowhere.SocksHost = "nowhere.test";
    nowhere.SocksPort = 443;
    EXPECT_EQ(Exchange(proxy.Port(ListenerKind::Socks5), "", nowhere).SocksReply, 4);
    // The greeting offers a single method, 2, user name and password. The proxy answers 0xff,
    // meaning that no offered method is acceptable.
    const auto password = Exchange(proxy.Port(ListenerKind::Socks5), std::string("\x05\x01\x02", 3));
    EXPECT_EQ(password.Response, std::string("\x05\xff", 2));
}

TEST_F(ProxyServerTest, InterceptedRequestsShareOneClientAndOneUpstreamConnection)
{
    KeepAliveUpstream upstream(siteCertificate_);
    ProxyConfig config = Config(upstream.Port(), true);
    RunningProxy proxy(config, Dependencies(config));
    // Three requests on one connection, the last two sent together; the last asks to close.
    ClientOptions options;
    options.Connect = "example.test:443";
    options.Tls = true;
    options.ServerName = "example.test";
    // No Connection header: in HTTP/1.1 the connection then stays open by default.
    const std::string keep = "GET /a HTTP/1.1\r\nHost: example.test\r\n\r\n";
    const std::string last = "GET /c HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n";
    const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), keep + keep + last, options);
    ASSERT_TRUE(result.TlsOk) << result.Error;
    EXPECT_EQ(result.Error, "");
    // Each answer in order, the first two kept alive, the last closing.
    const std::size_t first = result.Response.find("answer 1");
    const std::size_t second = result.Response.find("answer 2");
    const std::size_t third = result.Response.find("answer 3");
    ASSERT_NE(third, std::string::npos) << result.Response;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_NE(result.Response.find("Connection: keep-alive"), std::string::npos) << result.Response;
    EXPECT_NE(result.Response.rfind("Connection: close"), std::string::npos);
    // All three requests used one upstream connection; a count of 3 would mean a new TLS handshake
    // for each.
    EXPECT_EQ(upstream.connections.load(), 1);
    ASSERT_EQ(upstream.heads.size(), 3u);
    // The client sent no such header for this request; the proxy writes its own, according to
    // whether it means to use the upstream connection again.
    EXPECT_NE(upstream.heads[0].find("Connection: keep-alive"), std::string::npos) << upstream.heads[0];
    EXPECT_NE(upstream.heads[2].find("Connection: close"), std::string::npos) << upstream.heads[2];
}

TEST_F(ProxyServerTest, SeveralLoopsShareTheListenersAndTheRoot)
{
    KeepAliveUpstream upstream(siteCertificate_);
    ProxyConfig config = Config(upstream.Port(), true);
    // Three loops serve the same listeners, so which of them takes a given client is not fixed,
    // and each must be able to issue certificates from the one root.
    config.Limits.Workers = 3;
    RunningProxy proxy(config, Dependencies(config));
    // Read once before the threads start, so they share a finished string and do not all reach
    // into the fixture's authority.
    const std::string root = RootPem();
    std::vector<std::thread> clients;
    std::atomic<int> answered{0};
    // The upstream serves one connection at a time, so the clients queue up there. Each asks to
    // close, which frees the upstream for the next.
    for (int i = 0; i < 12; ++i) {
        clients.emplace_back([&] {
            ClientOptions options;
            options.Connect = "example.test:443";
            options.Tls = true;
            options.ServerName = "example.test";
            options.VerifyHost = options.ServerName;
            options.TrustPem = root;
            const auto result =
                Exchange(proxy.Port(ListenerKind::HttpProxy),
                         "GET / HTTP/1.1\r\nHost: " + options.ServerName + "\r\nConnection: close\r\n\r\n", options);
            if (result.TlsOk && result.Response.find("answer") != std::string::npos) {
                ++answered;
            }
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_EQ(answered.load(), 12);
    // A client can have its answer before the proxy has dropped the connection, so the count is
    // waited for and not checked once. A connection that some loop never let go would keep the
    // test here.
    while (proxy.Server().ConnectionCount() != 0) {
        std::this_thread::yield();
    }
}

TEST_F(ProxyServerTest, AnUpstreamSessionIsResumedOnlyForTheNameItWasVerifiedFor)
{
    // The upstream's certificate names example.test, not other.example.test; both are sent
    // with the same server name, so only the requested name tells the sessions apart.
    struct Case {
        const char* Second;
        bool Answered;
    };
    const Case cases[] = {
        {"example.test", true},
        {"other.example.test", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Second);
        // A new upstream for each case, so resumed starts from zero and the first answer is always
        // "answer 1".
        KeepAliveUpstream upstream(siteCertificate_);
        ProxyConfig config = Config(upstream.Port(), true);
        // Gives both hosts the same server name towards the upstream. A store of sessions keyed by
        // that name alone would hand the second host the first one's session.
        config.Rules[0].ServerName = "example.test";
        RunningProxy proxy(config, Dependencies(config));
        // Each request closes its connection, so the second one needs a new connection to the
        // upstream and gets the chance to resume the session.
        const auto ask = [&](const std::string& host) {
            ClientOptions options;
            options.Connect = host + ":443";
            options.Tls = true;
            options.ServerName = host;
            return Exchange(proxy.Port(ListenerKind::HttpProxy),
                            "GET / HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n", options);
        };
        const auto first = ask("example.test");
        ASSERT_NE(first.Response.find("answer 1"), std::string::npos) << first.Response;
        const auto second = ask(each.Second);
        ASSERT_TRUE(second.TlsOk) << second.Error;
        if (each.Answered) {
            EXPECT_NE(second.Response.find("answer"), std::string::npos) << second.Response;
            EXPECT_EQ(upstream.resumed.load(), 1); // no second full handshake with the upstream
        } else {
            // A resumed TLS session sends no certificate, so the name check would have nothing new
            // to look at. The full handshake shows a certificate without other.example.test, and
            // the request fails.
            EXPECT_TRUE(second.Response.starts_with("HTTP/1.1 502 ")) << second.Response;
            EXPECT_EQ(upstream.resumed.load(), 0);
        }
    }
}

TEST_F(ProxyServerTest, AnUpstreamThatKeepsItsConnectionOpenStillEndsTheAnswerAtTheBodysEnd)
{
    TestUpstream upstream(siteCertificate_);
    ProxyConfig config = Config(upstream.Port(), true);
    RunningProxy proxy(config, Dependencies(config));
    struct Case {
        const char* Label;
        std::string Reply;
        std::string Body;
    };
    // "EXTRA" lies beyond the end that the framing gives and must not reach the client. The
    // chunked body is expected with its size lines, as Body does not decode them. A 304 has no
    // body whatever its headers say, so it ends with its head.
    const Case cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbodyEXTRA", "body"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\nEXTRA",
         "4\r\nbody\r\n0\r\n\r\n"},
        {"no body", "HTTP/1.1 304 Not Modified\r\n\r\n", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        // The second argument keeps the upstream's connection open after the reply, so a proxy
        // that waited for a close to end the answer would never finish it.
        upstream.Reply(each.Reply, true);
        ClientOptions options;
        options.Connect = "example.test:443";
        options.Tls = true;
        options.ServerName = "example.test";
        const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
        ASSERT_TRUE(result.TlsOk) << result.Error;
        EXPECT_EQ(Body(result.Response), each.Body);
    }
}

TEST_F(ProxyServerTest, PlainHttpIsForwardedByAbsoluteTargetAndByHostHeader)
{
    // Made without a certificate, so it speaks plain HTTP.
    TestUpstream upstream;
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nplain");
    ProxyConfig config = Config(upstream.Port(), false);
    RunningProxy proxy(config, Dependencies(config));

    // A proxy is asked with the full address and a site with the path alone, so the target is cut
    // to "/a?b=1" on the way. Proxy-Connection is meant for the proxy itself and is dropped.
    const auto forwarded =
        Exchange(proxy.Port(ListenerKind::HttpProxy), "GET http://example.test/a?b=1 HTTP/1.1\r\nHost: example.test\r\n"
                                                      "Proxy-Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(Body(forwarded.Response), "plain");
    const std::string head = upstream.Requests().back().Head;
    EXPECT_TRUE(head.starts_with("GET /a?b=1 HTTP/1.1\r\n")) << head;
    EXPECT_EQ(head.find("Proxy-Connection"), std::string::npos);

    const auto routed = Exchange(proxy.Port(ListenerKind::Http), "GET /b HTTP/1.1\r\nHost: www.example.test\r\n\r\n");
    EXPECT_EQ(Body(routed.Response), "plain");
    EXPECT_TRUE(upstream.Requests().back().Head.starts_with("GET /b HTTP/1.1\r\n"));

    // nowhere.test has neither a rule nor an entry in the resolver's table, so the lookup fails
    // and the client gets a 502.
    const auto unknown = Exchange(proxy.Port(ListenerKind::Http), "GET / HTTP/1.1\r\nHost: nowhere.test\r\n\r\n");
    EXPECT_TRUE(unknown.Response.starts_with("HTTP/1.1 502 ")) << unknown.Response;
}

TEST_F(ProxyServerTest, PlainHttpToAnInterceptedNameIsSentToHttpsOrServedOverTheTlsUpstream)
{
    TestUpstream upstream(siteCertificate_);
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 4\r\n\r\nsite");
    for (const bool served : {false, true}) {
        SCOPED_TRACE(served ? "served over TLS" : "redirected");
        ProxyConfig config = Config(upstream.Port(), true);
        // True serves the page over the TLS upstream; false answers with a redirect and leaves the
        // upstream alone.
        config.HttpToHttps = served;
        RunningProxy proxy(config, Dependencies(config));
        const std::string tls = std::to_string(proxy.Port(ListenerKind::Https));
        struct Case {
            ListenerKind Listener;
            const char* Request;
            std::string Location;
        } cases[] = {
            // The hosts mode's port 80: to its TLS listener (its port, as this one is not 443).
            {ListenerKind::Http, "GET /page?a=1 HTTP/1.1\r\nHost: example.test\r\nConnection: close\r\n\r\n",
             "https://example.test:" + tls + "/page?a=1"},
            // The HTTP proxy's absolute form: to the name's https address through the proxy.
            {ListenerKind::HttpProxy,
             "POST http://example.test/form HTTP/1.1\r\nHost: example.test\r\nContent-Length: 0\r\n\r\n",
             "https://example.test/form"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Request);
            // The upstream is shared by both passes and both listeners, so requests are counted
            // from here.
            const std::size_t before = upstream.Requests().size();
            const auto result = Exchange(proxy.Port(c.Listener), c.Request);
            if (!served) {
                // 307 makes the client repeat the request with the same method and body. With a
                // 301 or 302 many clients would turn the form's POST into a GET.
                EXPECT_TRUE(result.Response.starts_with("HTTP/1.1 307 Temporary Redirect\r\n")) << result.Response;
                EXPECT_NE(result.Response.find("\r\nLocation: " + c.Location + "\r\n"), std::string::npos)
                    << result.Response;
                EXPECT_EQ(upstream.Requests().size(), before);
                continue;
            }
            EXPECT_TRUE(result.Response.starts_with("HTTP/1.1 200 OK\r\n")) << result.Response;
            EXPECT_EQ(Body(result.Response), "site");
            // One request a connection: the next one may be for another site.
            EXPECT_NE(result.Response.find("Connection: close"), std::string::npos) << result.Response;
            const auto requests = upstream.Requests();
            ASSERT_EQ(requests.size(), before + 1);
            const auto& seen = requests.back();
            EXPECT_EQ(seen.ServerName, "example.test");
            // Builds the method and the start of a path, "GET /" or "POST /". A target passed on
            // in absolute form would begin with "http:" and fail this.
            const std::string line = std::string(c.Request).substr(0, std::string(c.Request).find(' ')) + " /";
            EXPECT_TRUE(seen.Head.starts_with(line)) << seen.Head;
            EXPECT_EQ(seen.Head.find("http://"), std::string::npos) << seen.Head;
        }
    }
}

TEST_F(ProxyServerTest, AnHtmlBodyAboveTheInjectionLimitPassesUnchanged)
{
    injection_ = std::make_unique<FixedScriptInjection>("<script></script>");
    const std::string page = "<html><head></head><body>" + std::string(5000, 'x') + "</body></html>";
    TestUpstream upstream(siteCertificate_);
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                   "\r\n\r\n" + page);
    ProxyConfig config = Config(upstream.Port(), true);
    config.Rules[0].InjectScripts = true;
    // The page has 5039 bytes, well above this limit of 1024.
    config.Limits.MaxInjectedBodyBytes = 1024;
    RunningProxy proxy(config, Dependencies(config));
    ClientOptions options;
    options.Connect = "example.test:443";
    options.Tls = true;
    options.ServerName = "example.test";
    const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
    ASSERT_TRUE(result.TlsOk) << result.Error;
    EXPECT_TRUE(Body(result.Response) == page) << result.Response.substr(0, 200);
    EXPECT_NE(result.Response.find("Content-Length: " + std::to_string(page.size())), std::string::npos);
    // The same without a length: held until the limit, then given back as it came.
    upstream.Reply("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n" + page);
    // With a length the proxy can decide from the head alone. Without one it has to collect the
    // body until the limit is passed, and what it collected must then be sent before the rest, in
    // order and without loss.
    const auto unframed = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
    EXPECT_TRUE(Body(unframed.Response) == page) << unframed.Response.substr(0, 200);
}

TEST_F(ProxyServerTest, ANameThatResolvesBackToTheProxyIsNotConnectedToItself)
{
    // As in hosts mode, where the hosts file points the steered names at the proxy.
    resolver_.Names["loop.test"] = "127.0.0.1";
    // No rule fits loop.test, so the upstream port 1 given here plays no part.
    ProxyConfig config = Config(1, false);
    RunningProxy proxy(config, Dependencies(config));
    // The Host header names the very listener the request is sent to. Without a check the proxy
    // would connect to itself, read the same request again and open one connection after another.
    const std::string host = "loop.test:" + std::to_string(proxy.Port(ListenerKind::Http));
    const auto result = Exchange(proxy.Port(ListenerKind::Http), "GET / HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    EXPECT_TRUE(result.Response.starts_with("HTTP/1.1 502 ")) << result.Response;
}

TEST_F(ProxyServerTest, ThePacFileSendsOnlyMatchedNamesThroughTheProxy)
{
    ProxyConfig config = Config(1, false);
    RunningProxy proxy(config, Dependencies(config));
    // The request has a bare path, which the proxy's listener refuses for other targets; /pac is
    // the one it answers itself. The Host value does not matter.
    const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), "GET /pac HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(result.Response.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_NE(result.Response.find("Content-Type: application/x-ns-proxy-autoconfig"), std::string::npos);
    const std::string body = Body(result.Response);
    const std::string proxyLine = "PROXY 127.0.0.1:" + std::to_string(proxy.Port(ListenerKind::HttpProxy));
    // An exact name is compared with ==, and a wildcard becomes dnsDomainIs with the leading dot
    // kept, so that notexample.test would not fit ".example.test".
    EXPECT_NE(body.find("host == \"example.test\") return \"" + proxyLine), std::string::npos) << body;
    EXPECT_NE(body.find("dnsDomainIs(host, \".example.test\")) return \"" + proxyLine), std::string::npos);
    EXPECT_NE(body.find("return \"DIRECT\""), std::string::npos);
}

// With the desktop's proxy as parent, the served file sends the other names to it, without the
// parent's credentials (any local program can read the file).
TEST_F(ProxyServerTest, ThePacFileSendsOtherNamesToTheDesktopsProxy)
{
    ProxyConfig config = Config(1, false);
    config.Parent = ParentProxy{"192.0.2.1", 3128, "corp-user", "hunter2", {"intranet.test"}};
    // Set apart from the list above, which fills fields by position. Without it the parent counts
    // as the proxy's own setting, and the file would end in DIRECT.
    config.Parent->FromDesktop = true;
    RunningProxy proxy(config, Dependencies(config));
    const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), "GET /pac HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(result.Response.starts_with("HTTP/1.1 200 OK\r\n")) << result.Response << result.Error;
    const std::string body = Body(result.Response);
    const std::string proxyLine = "PROXY 127.0.0.1:" + std::to_string(proxy.Port(ListenerKind::HttpProxy));
    EXPECT_NE(body.find("host == \"example.test\") return \"" + proxyLine), std::string::npos) << body;
    EXPECT_NE(body.find("if (host == \"intranet.test\") return \"DIRECT\";"), std::string::npos) << body;
    // The last line is the answer for every name that nothing above it caught, so its place at the
    // very end matters and not only its presence.
    EXPECT_TRUE(body.ends_with("    return \"PROXY 192.0.2.1:3128\";\n}\n")) << body;
    EXPECT_EQ(result.Response.find("hunter2"), std::string::npos);
    EXPECT_EQ(result.Response.find("corp-user"), std::string::npos);
}

TEST_F(ProxyServerTest, MalformedRequestsGetBadRequestAndTheConnectionCloses)
{
    ProxyConfig config = Config(1, false);
    RunningProxy proxy(config, Dependencies(config));
    struct Case {
        ListenerKind Listener;
        std::string Request;
        std::string Status;
    };
    // The CONNECT lacks its port. The POST gives both a length and chunked coding, which would let
    // two readers see different ends of the body, so it is refused and not guessed at. The
    // 40000-byte header goes over the proxy's limit for a head and has a status of its own, 431.
    const Case cases[] = {
        {ListenerKind::HttpProxy, "GARBAGE\r\n\r\n", "400"},
        {ListenerKind::HttpProxy, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "400"}, // origin form to a proxy
        {ListenerKind::HttpProxy, "CONNECT example.test HTTP/1.1\r\n\r\n", "400"},
        {ListenerKind::HttpProxy, "GET http://example.test/ HTTP/1.1\r\nBad Header\r\n\r\n", "400"},
        {ListenerKind::Http,
         "POST / HTTP/1.1\r\nHost: example.test\r\nContent-Length: 3\r\n"
         "Transfer-Encoding: chunked\r\n\r\n",
         "400"},
        {ListenerKind::Http, "GET / HTTP/1.1\r\n\r\n", "400"}, // no Host
        {ListenerKind::Http, "GET / HTTP/1.1\r\nHost: a/b\r\n\r\n", "400"},
        {ListenerKind::Http, "GET / HTTP/1.1\r\nX: " + std::string(40000, 'a') + "\r\n\r\n", "431"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Request.substr(0, 60));
        const auto result = Exchange(proxy.Port(each.Listener), each.Request);
        EXPECT_TRUE(result.Response.starts_with("HTTP/1.1 " + each.Status + ' ')) << result.Response;
        EXPECT_NE(result.Response.find("Connection: close"), std::string::npos);
    }
    // Not TLS on the TLS listener: closed without a word.
    const auto garbage = Exchange(proxy.Port(ListenerKind::Https), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(garbage.Response, "");
    EXPECT_EQ(garbage.Error, "");
}

// A client connection to the proxy's `port` whose reads give up after 10 s; -1 when it failed.
int ConnectToProxy(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // The descriptor is closed here on failure, so a caller that gets -1 has nothing to release;
    // otherwise the caller must close it.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return fd;
}

// A client that stops talking is closed once its timeout passes on the proxy's clock: in the TLS
// handshake (a partial hello) and in an established tunnel to an upstream that waits too.
TEST_F(ProxyServerTest, ASilentClientIsClosedAfterItsTimeout)
{
    TestUpstream upstream; // waits for a request head that never comes
    const struct {
        const char* Name;
        ListenerKind Listener;
        bool Tunnel;
    } cases[] = {{"handshake", ListenerKind::Https, false}, {"idle tunnel", ListenerKind::HttpProxy, true}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Name);
        // Upstream port 1 is never used: the first case does not get past its handshake, and
        // plain.test has no rule.
        ProxyConfig config = Config(1, false);
        RunningProxy proxy(config, Dependencies(config));
        const int fd = ConnectToProxy(proxy.Port(each.Listener));
        ASSERT_GE(fd, 0);
        long long timeout = 0;
        if (each.Tunnel) {
            const std::string connectHead =
                "CONNECT plain.test:" + std::to_string(upstream.Port()) + " HTTP/1.1\r\n\r\n";
            // The answer is read before the clock moves. It shows that the tunnel stands, so that
            // the idle timeout applies and not the one for connecting.
            send(fd, connectHead.data(), connectHead.size(), MSG_NOSIGNAL);
            char buffer[256];
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            ASSERT_GT(n, 0);
            EXPECT_TRUE(std::string(buffer, static_cast<std::size_t>(n)).starts_with("HTTP/1.1 200 "));
            timeout = config.Limits.IdleTimeout.count();
        } else {
            // The first three bytes of a TLS record, without its length, so the proxy has to wait
            // for more. The count 3 is given because the array also holds a terminating zero.
            const char partial[] = "\x16\x03\x01";
            send(fd, partial, 3, MSG_NOSIGNAL);
            // Let the proxy take the connection: it answers nothing, so wait until it counts it.
            while (proxy.Server().ConnectionCount() == 0) {
                std::this_thread::yield();
            }
            timeout = config.Limits.HandshakeTimeout.count();
        }
        // One millisecond past the limit. The connection must already be known to the proxy at
        // this point: one that arrived later would start its wait from the new time and never run
        // out.
        now_ += timeout + 1;
        // Moving now_ does not disturb a proxy that is asleep waiting for its sockets. Wake makes
        // it go round its loop and look at the clock.
        proxy.Server().Wake();
        char byte = 0;
        // Closed by the proxy (a reset when it had not read everything), not timed out on our side.
        const ssize_t end = recv(fd, &byte, 1, 0);
        EXPECT_TRUE(end == 0 || (end < 0 && errno == ECONNRESET)) << end << ' ' << std::strerror(errno);
        close(fd);
    }
}

TEST_F(ProxyServerTest, IdleConnectionsGiveWayToNewOnes)
{
    // The peer's share of idle connections reached, and the whole table full.
    for (const auto [perPeer, table] : {std::pair<std::size_t, std::size_t>{3, 16}, {16, 3}}) {
        SCOPED_TRACE(perPeer);
        ProxyConfig config = Config(1, false);
        // In each pass one limit is 3 and the other 16, so the three idle connections reach
        // exactly one of them, and each limit is tested without help from the other.
        config.Limits.MaxConnections = table;
        config.Limits.MaxIdlePerPeer = perPeer;
        RunningProxy proxy(config, Dependencies(config));
        // A program that opens connections and sends nothing.
        std::vector<int> idle;
        for (int i = 0; i < 3; ++i) {
            const int fd = ConnectToProxy(proxy.Port(ListenerKind::HttpProxy));
            ASSERT_GE(fd, 0);
            idle.push_back(fd);
            // Waits until the proxy has counted each connection before opening the next. That
            // fixes their order, so idle.front() is certain to be the oldest.
            while (proxy.Server().ConnectionCount() < idle.size()) {
                std::this_thread::yield();
            }
        }
        // A new client still gets its answer at once (no time passes on the proxy's clock) ...
        const auto result = Exchange(proxy.Port(ListenerKind::HttpProxy), "GET /pac HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(result.Response.starts_with("HTTP/1.1 200 OK\r\n")) << result.Response << result.Error;
        // ... and the oldest idle connection made the room.
        char byte = 0;
        // Blocks until the proxy closes this connection, or until the 10 s receive timeout gives
        // another error and fails the check.
        const ssize_t n = recv(idle.front(), &byte, 1, 0);
        EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << n << ' ' << std::strerror(errno);
        for (const int fd : idle) {
            close(fd);
        }
    }
}

// A resolver that never answers, like a DNS server that dropped the query.
class SilentResolver final : public IResolver
{
public:
    std::mutex Mutex;
    // The callbacks are kept and never called. They stay until the resolver is destroyed, which in
    // the test comes after the proxy, as the resolver is declared first.
    std::vector<std::function<void(ResolveResult)>> Pending;
    std::atomic<int> Asked{0};
    void Resolve(const std::string&, std::function<void(ResolveResult)> done) override
    {
        std::lock_guard lock(Mutex);
        Pending.push_back(std::move(done));
        // Raised after the callback is stored, so a test that sees the count knows that the
        // request is already waiting.
        ++Asked;
    }
};

TEST_F(ProxyServerTest, AnUpstreamThatCannotBeReachedInTimeGivesGatewayTimeout)
{
    SilentResolver silent;
    ProxyConfig config = Config(1, false);
    ProxyDependencies dependencies = Dependencies(config);
    // Replaces the table resolver that the fixture put in; the rest of the dependencies stays.
    dependencies.Resolver = &silent;
    RunningProxy proxy(config, dependencies);
    // Exchange returns only with the answer, and the answer comes only after this test has moved
    // the clock, so the client needs its own thread.
    std::thread client([&] {
        const auto result = Exchange(proxy.Port(ListenerKind::Http), "GET / HTTP/1.1\r\nHost: somewhere.test\r\n\r\n");
        EXPECT_TRUE(result.Response.starts_with("HTTP/1.1 504 ")) << result.Response;
    });
    // The request is waiting for its name once the resolver was asked.
    while (silent.Asked.load() == 0) {
        std::this_thread::yield();
    }
    // Must follow the wait above. If the clock moved before the request was waiting, its time
    // would be counted from the later moment and the client would never be answered.
    now_ += config.Limits.ConnectTimeout.count() + 1;
    proxy.Server().Wake();
    client.join();
}

// The person's own proxy in front of every outgoing connection: tunnels and TLS upstreams go
// through its CONNECT, plain HTTP in absolute form, bypassed names straight out.
TEST_F(ProxyServerTest, OutgoingConnectionsGoThroughTheParentProxyUnlessBypassed)
{
    TestUpstream tlsUpstream(siteCertificate_);
    tlsUpstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure");
    TestUpstream plainUpstream;
    plainUpstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nplain");
    ProxyTest::ParentProxyStandIn parent;
    // The rules' upstreams go by a name that only the parent resolves (loopback goes direct).
    ProxyConfig config = Config(tlsUpstream.Port(), true);
    // The fixture's resolver does not know origin.test, so an answer proves that the name was
    // passed to the parent and not looked up here.
    config.Rules[0].UpstreamHost = "origin.test";
    // A second rule steers plain HTTP of www.plain.test to the plain upstream.
    ProxyRule plainRule;
    plainRule.Domains = {"www.plain.test"};
    plainRule.UpstreamHost = "origin.test";
    plainRule.UpstreamPort = plainUpstream.Port();
    config.Rules.push_back(plainRule);
    config.Parent = ParentProxy{"127.0.0.1", parent.Port(), "user", "secret", {"direct.test", ".inside.test"}};
    // Bypassed names are connected to directly, so for these the proxy needs an address of its
    // own.
    resolver_.Names["direct.test"] = "127.0.0.1";
    resolver_.Names["a.inside.test"] = "127.0.0.1";
    RunningProxy proxy(config, Dependencies(config));
    const std::string tlsTarget = "origin.test:" + std::to_string(tlsUpstream.Port());
    const std::string plainTarget = "origin.test:" + std::to_string(plainUpstream.Port());

    struct Case {
        const char* Label;
        ListenerKind Listener;
        std::string Connect; // empty: no CONNECT to our proxy
        std::string Name; // TLS server name; empty for plain HTTP
        std::string Request;
        std::string Body;
        std::string ParentHead; // how the parent was asked; empty: it was not
    };
    const std::string plainPort = std::to_string(plainUpstream.Port());
    const std::string tlsPort = std::to_string(tlsUpstream.Port());
    // The parent hears the rule's target and not the client's: a CONNECT for example.test:443
    // reaches it as origin.test with the upstream's port. For plain HTTP the request line is
    // rewritten in the same way, with the full address in front of the path.
    const Case cases[] = {
        {"intercepted CONNECT", ListenerKind::HttpProxy, "example.test:443", "example.test", PageRequest, "secure",
         "CONNECT " + tlsTarget + " HTTP/1.1\r\n"},
        {"hosts-mode TLS listener", ListenerKind::Https, "", "example.test", PageRequest, "secure",
         "CONNECT " + tlsTarget + " HTTP/1.1\r\n"},
        {"tunnel without a rule", ListenerKind::HttpProxy, "plain.test:" + tlsPort, "plain.test", PageRequest, "secure",
         "CONNECT plain.test:" + tlsPort + " HTTP/1.1\r\n"},
        {"plain HTTP, absolute form", ListenerKind::HttpProxy, "", "",
         "GET http://www.plain.test/a?b=1 HTTP/1.1\r\nHost: www.plain.test\r\n\r\n", "plain",
         "GET http://" + plainTarget + "/a?b=1 HTTP/1.1\r\n"},
        {"plain HTTP, hosts-mode listener", ListenerKind::Http, "", "",
         "GET /c HTTP/1.1\r\nHost: www.plain.test\r\n\r\n", "plain", "GET http://" + plainTarget + "/c HTTP/1.1\r\n"},
        {"bypassed name", ListenerKind::HttpProxy, "direct.test:" + tlsPort, "direct.test", PageRequest, "secure", ""},
        {"bypassed subdomain", ListenerKind::HttpProxy, "", "",
         "GET http://a.inside.test:" + plainPort + "/ HTTP/1.1\r\nHost: a.inside.test\r\n\r\n", "plain", ""},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        const std::size_t before = parent.Heads().size();
        ClientOptions options;
        options.Connect = each.Connect;
        if (!each.Name.empty()) {
            options.Tls = true;
            options.ServerName = each.Name;
            // A tunnelled name meets the site's own certificate, which names plain.test.
            options.VerifyHost = MatchRule(config, each.Name) ? each.Name : "plain.test";
            // Trust follows the route: a name with a rule is answered under our root, one without
            // meets the site's own authority. An interception by mistake would fail the handshake.
            options.TrustPem = MatchRule(config, each.Name) ? RootPem() : siteAuthority_.Pem();
        }
        const auto result = Exchange(proxy.Port(each.Listener), each.Request, options);
        ASSERT_TRUE(each.Name.empty() || result.TlsOk) << result.Error << result.ConnectHead;
        EXPECT_EQ(Body(result.Response), each.Body) << result.Response;
        const std::vector<std::string> heads = parent.Heads();
        if (each.ParentHead.empty()) {
            // A bypassed name must not touch the parent at all; getting the right body alone would
            // not show that.
            EXPECT_EQ(heads.size(), before);
            continue;
        }
        ASSERT_EQ(heads.size(), before + 1);
        EXPECT_TRUE(heads.back().starts_with(each.ParentHead)) << heads.back();
        // "user:secret"
        EXPECT_NE(heads.back().find("\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
    }
}

TEST_F(ProxyServerTest, AParentProxyThatRefusesOrIsAbsentGivesBadGatewayWithTheReason)
{
    TestUpstream upstream;
    ProxyTest::ParentProxyStandIn parent;
    parent.Refuse("HTTP/1.1 403 Forbidden by policy\r\nContent-Length: 0\r\n\r\n");
    std::uint16_t closedPort = 0;
    {
        ProxyTest::ParentProxyStandIn gone;
        closedPort = gone.Port();
    }
    std::mutex logMutex;
    std::vector<std::string> log;
    // Starts a proxy that differs only in its parent's port. The callers keep each one in a block,
    // so the first has ended before the second begins.
    auto start = [&](std::uint16_t parentPort) {
        ProxyConfig config = Config(upstream.Port(), false);
        config.Parent = ParentProxy{"127.0.0.1", parentPort, std::nullopt, std::nullopt, {}};
        ProxyDependencies dependencies = Dependencies(config);
        dependencies.Log = [&](std::string_view line) {
            std::lock_guard lock(logMutex);
            log.emplace_back(line);
        };
        return std::make_unique<RunningProxy>(config, dependencies);
    };
    auto logged = [&](const std::string& part) {
        std::lock_guard lock(logMutex);
        return std::any_of(log.begin(), log.end(),
                           [&](const std::string& line) { return line.find(part) != line.npos; });
    };

    {
        const auto proxy = start(parent.Port());
        ClientOptions options;
        options.Connect = "plain.test:443";
        const auto tunnel = Exchange(proxy->Port(ListenerKind::HttpProxy), "", options);
        EXPECT_FALSE(tunnel.Connected);
        // The parent's 403 was an answer to our CONNECT and not to the client's, so the client
        // hears 502 and the parent's reason goes to the log.
        EXPECT_TRUE(tunnel.ConnectHead.starts_with("HTTP/1.1 502 ")) << tunnel.ConnectHead;
        EXPECT_TRUE(logged("refused plain.test:443: 403 Forbidden by policy"));
        // Plain HTTP hears the parent's own answer.
        const auto plain = Exchange(proxy->Port(ListenerKind::HttpProxy),
                                    "GET http://plain.test/ HTTP/1.1\r\nHost: plain.test\r\n\r\n");
        // Here the parent is the next HTTP server in line and its reply is a complete answer to
        // the request, so it is passed on unchanged and not turned into a 502.
        EXPECT_TRUE(plain.Response.starts_with("HTTP/1.1 403 Forbidden by policy\r\n")) << plain.Response;
        EXPECT_TRUE(upstream.Requests().empty());
    }
    {
        const auto proxy = start(closedPort);
        const auto plain = Exchange(proxy->Port(ListenerKind::HttpProxy),
                                    "GET http://plain.test/ HTTP/1.1\r\nHost: plain.test\r\n\r\n");
        EXPECT_TRUE(plain.Response.starts_with("HTTP/1.1 502 Bad Gateway\r\n")) << plain.Response;
        const std::string reason = "The parent proxy 127.0.0.1:" + std::to_string(closedPort) + " could not be reached";
        // The reason stands both in the page the person sees and in the log, here with the
        // parent's address and port.
        EXPECT_NE(Body(plain.Response).find(reason), std::string::npos) << plain.Response;
        EXPECT_TRUE(logged(reason));
        EXPECT_TRUE(upstream.Requests().empty());
    }
}

// A SOCKS parent gets a CONNECT of its own for every outgoing connection, with the name for it
// to resolve; plain HTTP then goes in origin form, as to the site itself.
TEST_F(ProxyServerTest, OutgoingConnectionsGoThroughASocksParent)
{
    TestUpstream tlsUpstream(siteCertificate_);
    tlsUpstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecure");
    TestUpstream plainUpstream;
    plainUpstream.Reply("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nplain");
    ProxyTest::SocksParentStandIn socks;
    struct Case {
        const char* Label;
        ParentKind Kind;
        std::optional<std::string> User; // configured, and required by the parent when set
        int Version;
        // The numbers are SOCKS5 method codes: 0 for no authentication, and 2 for user name and
        // password, offered only when a user is configured. SOCKS4 has no such choice, so its list
        // is empty.
        std::vector<int> Methods; // what our greeting offers
    };
    const Case cases[] = {
        {"SOCKS5 without authentication", ParentKind::Socks5, std::nullopt, 5, {0}},
        {"SOCKS5 with a user name and password", ParentKind::Socks5, "user", 5, {0, 2}},
        {"SOCKS4a", ParentKind::Socks4, "someone", 4, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        // An empty name turns the demand off. SOCKS4 can pass a user name but has no password, so
        // nothing is demanded there.
        socks.RequirePassword(each.Kind == ParentKind::Socks5 ? each.User.value_or("") : "", "secret");
        ProxyConfig config = Config(tlsUpstream.Port(), true);
        config.Rules[0].UpstreamHost = "origin.test"; // a name only the parent knows
        ProxyRule plainRule;
        plainRule.Domains = {"www.plain.test"};
        plainRule.UpstreamHost = "origin.test";
        plainRule.UpstreamPort = plainUpstream.Port();
        config.Rules.push_back(plainRule);
        config.Parent = ParentProxy{"127.0.0.1", socks.Port(),
                                    each.User,   each.User ? std::optional<std::string>("secret") : std::nullopt,
                                    {},          each.Kind};
        RunningProxy proxy(config, Dependencies(config));
        const std::size_t before = socks.Connections().size();

        ClientOptions options;
        options.Connect = "example.test:443";
        options.Tls = true;
        options.ServerName = "example.test";
        options.VerifyHost = "example.test";
        options.TrustPem = RootPem();
        const auto secure = Exchange(proxy.Port(ListenerKind::HttpProxy), PageRequest, options);
        ASSERT_TRUE(secure.TlsOk) << secure.Error << secure.ConnectHead;
        EXPECT_EQ(Body(secure.Response), "secure") << secure.Response;
        const auto plain = Exchange(proxy.Port(ListenerKind::HttpProxy),
                                    "GET http://www.plain.test/a?b=1 HTTP/1.1\r\nHost: www.plain.test\r\n\r\n");
        EXPECT_EQ(Body(plain.Response), "plain") << plain.Response;
        ASSERT_FALSE(plainUpstream.Requests().empty());
        // A SOCKS parent only carries bytes, so the site itself reads this request and must get
        // the path alone. With an HTTP parent the same request has the full address.
        EXPECT_TRUE(plainUpstream.Requests().back().Head.starts_with("GET /a?b=1 HTTP/1.1\r\n"))
            << plainUpstream.Requests().back().Head;

        const std::vector<ProxyTest::SocksParentStandIn::Asked> asked = socks.Connections();
        ASSERT_EQ(asked.size(), before + 2);
        // The connections are recorded in the order of the two exchanges above: first the TLS
        // site, then the plain one.
        const std::uint16_t ports[] = {tlsUpstream.Port(), plainUpstream.Port()};
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& one = asked[before + i];
            EXPECT_EQ(one.Version, each.Version);
            // The parent receives the name and not an address. The fixture's resolver does not
            // know origin.test, so a lookup on our side would have failed.
            EXPECT_EQ(one.Host, "origin.test");
            EXPECT_EQ(one.Port, ports[i]);
            EXPECT_EQ(one.Methods, each.Methods);
            EXPECT_EQ(one.User, each.User.value_or(""));
            // A password is configured whenever a user is, for SOCKS4 as well, but only SOCKS5 has
            // a place for it, so for SOCKS4 none must arrive.
            EXPECT_EQ(one.Password, each.Kind == ParentKind::Socks5 && each.User ? "secret" : "");
        }
    }
}

TEST_F(ProxyServerTest, ASocksParentThatRefusesGivesBadGatewayWithTheReason)
{
    TestUpstream upstream;
    ProxyTest::SocksParentStandIn socks;
    struct Case {
        const char* Label;
        ParentKind Kind;
        std::optional<std::string> User;
        std::optional<std::string> Password;
        std::string Required; // the user the parent asks for; empty: none
        // The codes belong to different protocols: 2 is a SOCKS5 reply and 91 a SOCKS4 one. The
        // two login cases leave it at 0, because they must fail before CONNECT is sent.
        int Refusal; // the parent's answer to CONNECT; 0 grants
        std::string Reason;
    };
    const Case cases[] = {
        {"CONNECT refused", ParentKind::Socks5, std::nullopt, std::nullopt, "", 2,
         "refused plain.test:443: connection not allowed by its rules"},
        {"wrong password", ParentKind::Socks5, "user", "wrong", "user", 0, "refused the user name and password"},
        {"login required, none set", ParentKind::Socks5, std::nullopt, std::nullopt, "user", 0,
         "asks for authentication, and no user name is set"},
        {"SOCKS4 rejected", ParentKind::Socks4, std::nullopt, std::nullopt, "", 91,
         "refused plain.test:443: rejected or failed"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        socks.RequirePassword(each.Required, "secret");
        socks.Refuse(each.Refusal);
        // List and mutex are made anew for each case, so a line from an earlier case cannot
        // satisfy this one; they are declared before the proxy that writes to them.
        std::mutex logMutex;
        std::vector<std::string> log;
        ProxyConfig config = Config(upstream.Port(), false);
        config.Parent = ParentProxy{"127.0.0.1", socks.Port(), each.User, each.Password, {}, each.Kind};
        ProxyDependencies dependencies = Dependencies(config);
        dependencies.Log = [&](std::string_view line) {
            std::lock_guard lock(logMutex);
            log.emplace_back(line);
        };
        RunningProxy proxy(config, dependencies);
        ClientOptions options;
        options.Connect = "plain.test:443";
        const auto tunnel = Exchange(proxy.Port(ListenerKind::HttpProxy), "", options);
        EXPECT_FALSE(tunnel.Connected);
        EXPECT_TRUE(tunnel.ConnectHead.starts_with("HTTP/1.1 502 ")) << tunnel.ConnectHead;
        const std::string line = "The parent proxy 127.0.0.1:" + std::to_string(socks.Port()) + ' ' + each.Reason;
        std::lock_guard lock(logMutex);
        // find must return 0, so the log line has to begin with the parent's address and the
        // reason; more text may follow.
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(line) == 0; }))
            << line;
        EXPECT_TRUE(upstream.Requests().empty());
    }
}

TEST(FlowCountersTest, RatesAreTheBytesBetweenTwoSamplesOverTheirTime)
{
    FlowCounters counters;
    const std::chrono::steady_clock::time_point start{std::chrono::seconds(100)};
    counters.AddRead(1000);
    // The first sample has no earlier one to measure from, so its rate is 0 although 1000 bytes
    // are already counted. It does set the starting point for the next.
    EXPECT_EQ(counters.Sample(start).ReadRate, 0);
    counters.AddRead(4000);
    counters.AddWrite(500);
    const FlowSnapshot later = counters.Sample(start + std::chrono::seconds(2));
    EXPECT_EQ(later.TotalRead, 5000);
    EXPECT_EQ(later.TotalWrite, 500);
    // Only the bytes since the last sample count: 4000 read in 2 s give 2000 a second, and 500
    // written give 250. The first 1000 are in the total of 5000 but not in the rate.
    EXPECT_DOUBLE_EQ(later.ReadRate, 2000);
    EXPECT_DOUBLE_EQ(later.WriteRate, 250);
    // A sample at the same instant keeps the last rates instead of dividing by zero.
    EXPECT_DOUBLE_EQ(counters.Sample(start + std::chrono::seconds(2)).ReadRate, 2000);
}

} // namespace
