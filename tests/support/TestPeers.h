// SPDX-License-Identifier: GPL-3.0-or-later
// Real peers for the proxy's tests, all on 127.0.0.1: a test certificate authority, an upstream
// HTTP(S) server on its own thread that records what it was asked (and the TLS server name it
// saw), and a blocking client that speaks plain HTTP, CONNECT and TLS with a chosen server name.
#pragma once

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ProxyTest {

inline void Check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string(what) + " failed");
    }
}

// A key and certificate, self-signed or signed by an issuer.
struct TestCertificate {
    std::shared_ptr<EVP_PKEY> Key;
    std::shared_ptr<X509> Certificate;

    std::string Pem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, Certificate.get());
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        std::string text(data, static_cast<std::size_t>(size));
        BIO_free(bio);
        return text;
    }
};

inline void AddTestExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    Check(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

// `alternativeNames` like "DNS:example.test,IP:127.0.0.1"; no issuer makes a CA.
inline TestCertificate MakeTestCertificate(const std::string& commonName, const char* alternativeNames,
                                           const TestCertificate* issuer)
{
    TestCertificate result;
    result.Key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    result.Certificate.reset(X509_new(), X509_free);
    X509* certificate = result.Certificate.get();
    X509_set_version(certificate, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), static_cast<long>(std::rand() % 100000 + 1));
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, result.Key.get());
    X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    X509* issuerCertificate = issuer ? issuer->Certificate.get() : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(issuerCertificate));
    if (issuer) {
        AddTestExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:FALSE");
        AddTestExtension(certificate, issuerCertificate, NID_subject_alt_name, alternativeNames);
    } else {
        AddTestExtension(certificate, issuerCertificate, NID_basic_constraints, "critical,CA:TRUE");
        AddTestExtension(certificate, issuerCertificate, NID_key_usage, "critical,keyCertSign");
    }
    X509_sign(certificate, issuer ? issuer->Key.get() : result.Key.get(), EVP_sha256());
    return result;
}

// Listens on 127.0.0.1 (a free port) and hands each accepted connection to `handle` on a thread
// of its own, one connection at a time, closing it afterwards; reads give up after 10 s. `handle`
// gets the connection and a descriptor that turns readable once the loop stops. An owner declares
// it as its last member, so that the loop is joined before the owner's other members go.
class LoopbackAcceptLoop
{
public:
    explicit LoopbackAcceptLoop(std::function<void(int client, int stopFd)> handle) : handle_(std::move(handle))
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Check(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, "bind");
        Check(listen(fd_, 16) == 0, "listen");
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        Check(pipe(stop_) == 0, "pipe");
        thread_ = std::thread([this] { Serve(); });
    }

    ~LoopbackAcceptLoop()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(stop_[1], &byte, 1);
        thread_.join();
        close(fd_);
        close(stop_[0]);
        close(stop_[1]);
    }

    LoopbackAcceptLoop(const LoopbackAcceptLoop&) = delete;
    LoopbackAcceptLoop& operator=(const LoopbackAcceptLoop&) = delete;

    std::uint16_t Port() const { return port_; }

private:
    void Serve()
    {
        while (true) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) {
                return;
            }
            const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) {
                continue;
            }
            timeval timeout{10, 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            handle_(client, stop_[0]);
            close(client);
        }
    }

    std::function<void(int, int)> handle_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// A connection to 127.0.0.1:`port`; -1 when nothing listens there.
inline int ConnectLoopback(std::uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

// Passes bytes both ways until either side ends, 10 s pass without any, or `stopFd` turns
// readable; then closes `upstream`.
inline void RelayBothWays(int client, int upstream, int stopFd)
{
    char buffer[16384];
    while (true) {
        pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 3, 10000) <= 0 || (fds[2].revents & POLLIN)) {
            break;
        }
        const int from = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) ? client : upstream;
        const int to = from == client ? upstream : client;
        const ssize_t n = recv(from, buffer, sizeof buffer, 0);
        if (n <= 0 || send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) {
            break;
        }
    }
    close(upstream);
}

struct UpstreamRequest {
    std::string Head; // request line and fields as received
    std::string ServerName;
};

struct UpstreamReply {
    std::string Bytes; // the whole answer, head and body, sent as is before closing
};

// One connection at a time on its own thread; each connection gets the reply after the request
// head arrived and is then closed.
class TestUpstream
{
public:
    explicit TestUpstream(std::optional<TestCertificate> certificate = std::nullopt)
        : context_(certificate ? MakeContext(*certificate) : nullptr)
    {
    }

    ~TestUpstream()
    {
        loop_.reset();
        if (context_) {
            SSL_CTX_free(context_);
        }
    }

    std::uint16_t Port() const { return loop_->Port(); }

    // `keepOpen`: after the reply, wait for the peer to close instead of closing, like a server
    // that ignores "Connection: close".
    void Reply(std::string bytes, bool keepOpen = false)
    {
        std::lock_guard lock(mutex_);
        reply_ = std::move(bytes);
        keepOpen_ = keepOpen;
    }

    // Answers each request with what `responder` makes of its head and body (read up to its
    // Content-Length) instead of the fixed reply; empty to go back to the fixed reply.
    void Respond(std::function<std::string(const std::string& head, const std::string& body)> responder)
    {
        std::lock_guard lock(mutex_);
        responder_ = std::move(responder);
    }

    std::vector<UpstreamRequest> Requests()
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    static SSL_CTX* MakeContext(const TestCertificate& certificate)
    {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context, certificate.Certificate.get());
        SSL_CTX_use_PrivateKey(context, certificate.Key.get());
        return context;
    }

    void Handle(int client)
    {
        UpstreamRequest request;
        SSL* ssl = nullptr;
        if (context_) {
            ssl = SSL_new(context_);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) != 1) {
                ERR_clear_error();
                SSL_free(ssl);
                return;
            }
            const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
            request.ServerName = name ? name : "";
        }
        char buffer[4096];
        while (request.Head.find("\r\n\r\n") == std::string::npos) {
            const int n =
                ssl ? SSL_read(ssl, buffer, sizeof buffer) : static_cast<int>(recv(client, buffer, sizeof buffer, 0));
            if (n <= 0) {
                break;
            }
            request.Head.append(buffer, static_cast<std::size_t>(n));
        }
        std::string reply;
        bool keepOpen = false;
        std::function<std::string(const std::string&, const std::string&)> responder;
        {
            std::lock_guard lock(mutex_);
            reply = reply_;
            keepOpen = keepOpen_;
            responder = responder_;
        }
        if (responder) {
            const std::size_t end = request.Head.find("\r\n\r\n");
            std::string body = end == std::string::npos ? std::string() : request.Head.substr(end + 4);
            request.Head.resize(
                std::min(request.Head.size(), end == std::string::npos ? request.Head.size() : end + 4));
            const std::size_t field = request.Head.find("Content-Length: ");
            const std::size_t length = field == std::string::npos ? 0 : std::stoul(request.Head.substr(field + 16));
            while (body.size() < length) {
                const int n = ssl ? SSL_read(ssl, buffer, sizeof buffer)
                                  : static_cast<int>(recv(client, buffer, sizeof buffer, 0));
                if (n <= 0) {
                    break;
                }
                body.append(buffer, static_cast<std::size_t>(n));
            }
            reply = responder(request.Head, body.substr(0, length));
        }
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        if (ssl) {
            SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
        } else {
            send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        // Until the peer goes (or the 10 s receive limit passes).
        while (keepOpen && (ssl ? SSL_read(ssl, buffer, sizeof buffer) : recv(client, buffer, sizeof buffer, 0)) > 0) {
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
    }

    SSL_CTX* context_ = nullptr;
    std::mutex mutex_;
    std::string reply_ = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    bool keepOpen_ = false;
    std::function<std::string(const std::string&, const std::string&)> responder_;
    std::vector<UpstreamRequest> requests_;
    std::unique_ptr<LoopbackAcceptLoop> loop_ =
        std::make_unique<LoopbackAcceptLoop>([this](int client, int) { Handle(client); });
};

// A parent proxy on 127.0.0.1, like the one a person's network may require: CONNECT opens a
// tunnel, an absolute-form request is forwarded in origin form. Every name it is asked for is
// reached on 127.0.0.1 at the asked port. It keeps each request head it took, and can refuse
// everything with a fixed answer. One connection at a time.
class ParentProxyStandIn
{
public:
    std::uint16_t Port() const { return loop_.Port(); }

    // Answers every request with `reply` and closes; empty to serve again.
    void Refuse(std::string reply)
    {
        std::lock_guard lock(mutex_);
        refusal_ = std::move(reply);
    }

    std::vector<std::string> Heads()
    {
        std::lock_guard lock(mutex_);
        return heads_;
    }

private:
    static std::uint16_t PortOf(const std::string& authority, std::uint16_t fallback)
    {
        const std::size_t colon = authority.rfind(':');
        return colon == std::string::npos ? fallback
                                          : static_cast<std::uint16_t>(std::stoul(authority.substr(colon + 1)));
    }

    void Handle(int client, int stopFd)
    {
        std::string head;
        char buffer[16384];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return;
            }
            head.append(buffer, static_cast<std::size_t>(n));
        }
        const std::size_t end = head.find("\r\n\r\n") + 4;
        std::string rest = head.substr(end);
        head.resize(end);
        std::string refusal;
        {
            std::lock_guard lock(mutex_);
            heads_.push_back(head);
            refusal = refusal_;
        }
        if (!refusal.empty()) {
            send(client, refusal.data(), refusal.size(), MSG_NOSIGNAL);
            return;
        }
        const std::size_t space = head.find(' ');
        const std::size_t target = head.find(' ', space + 1);
        const std::string method = head.substr(0, space);
        std::string uri = head.substr(space + 1, target - space - 1);
        int upstream = -1;
        if (method == "CONNECT") {
            upstream = ConnectLoopback(PortOf(uri, 443));
            const std::string answer =
                upstream < 0 ? "HTTP/1.1 502 Bad Gateway\r\n\r\n" : "HTTP/1.1 200 Connection established\r\n\r\n";
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        } else if (uri.starts_with("http://")) {
            const std::size_t slash = uri.find('/', 7);
            const std::string authority = uri.substr(7, slash == std::string::npos ? std::string::npos : slash - 7);
            upstream = ConnectLoopback(PortOf(authority, 80));
            const std::string path = slash == std::string::npos ? "/" : uri.substr(slash);
            rest.insert(0, head.substr(0, space + 1) + path + head.substr(target));
        } else {
            const std::string answer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        if (upstream < 0) {
            return;
        }
        if (!rest.empty()) {
            send(upstream, rest.data(), rest.size(), MSG_NOSIGNAL);
        }
        RelayBothWays(client, upstream, stopFd);
    }

    std::mutex mutex_;
    std::string refusal_;
    std::vector<std::string> heads_;
    LoopbackAcceptLoop loop_{[this](int client, int stopFd) { Handle(client, stopFd); }};
};

// A person's SOCKS proxy on 127.0.0.1, for SOCKS5 (no authentication, or user name and password
// when it is given them to require) and SOCKS4a. Every name or address it is asked for is reached
// on 127.0.0.1 at the asked port. It keeps what each connection asked, and can refuse CONNECT
// with a reply code of its choice. One connection at a time.
class SocksParentStandIn
{
public:
    struct Asked {
        int Version = 0; // 4 or 5
        std::string Host; // the name or address asked for, as sent
        std::uint16_t Port = 0;
        std::string User; // SOCKS5's user name, or SOCKS4's user id
        std::string Password;
        std::vector<int> Methods; // the SOCKS5 methods offered
    };

    std::uint16_t Port() const { return loop_.Port(); }

    // SOCKS5 clients must log in with these; empty user to take anyone without.
    void RequirePassword(std::string user, std::string password)
    {
        std::lock_guard lock(mutex_);
        user_ = std::move(user);
        password_ = std::move(password);
    }

    // Answers CONNECT with this code (a SOCKS5 reply code, or a SOCKS4 result code for version
    // 4 clients); 0 to grant again.
    void Refuse(int code)
    {
        std::lock_guard lock(mutex_);
        refusal_ = code;
    }

    std::vector<Asked> Connections()
    {
        std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    static bool Read(int fd, std::string& into, std::size_t count)
    {
        std::string bytes(count, '\0');
        if (count > 0 && recv(fd, bytes.data(), count, MSG_WAITALL) != static_cast<ssize_t>(count)) {
            return false;
        }
        into += bytes;
        return true;
    }

    static std::string ReadUntilZero(int fd)
    {
        std::string text;
        char c = 0;
        while (recv(fd, &c, 1, 0) == 1 && c != '\0') {
            text += c;
        }
        return text;
    }

    static void Send(int fd, const std::string& bytes) { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

    void Keep(const Asked& asked)
    {
        std::lock_guard lock(mutex_);
        asked_.push_back(asked);
    }

    void Handle(int client, int stopFd)
    {
        std::string user;
        std::string password;
        int refusal = 0;
        {
            std::lock_guard lock(mutex_);
            user = user_;
            password = password_;
            refusal = refusal_;
        }
        Asked asked;
        std::string bytes;
        if (!Read(client, bytes, 1)) {
            return;
        }
        asked.Version = bytes[0];
        if (asked.Version == 4) {
            if (!Read(client, bytes, 7)) {
                return;
            }
            asked.Port = static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[2]) << 8) |
                                                    static_cast<unsigned char>(bytes[3]));
            const auto* ip = reinterpret_cast<const unsigned char*>(bytes.data() + 4);
            asked.User = ReadUntilZero(client);
            if (ip[0] == 0 && ip[1] == 0 && ip[2] == 0 && ip[3] != 0) {
                asked.Host = ReadUntilZero(client);
            } else {
                asked.Host = std::to_string(ip[0]) + '.' + std::to_string(ip[1]) + '.' + std::to_string(ip[2]) + '.' +
                             std::to_string(ip[3]);
            }
            Keep(asked);
            const int upstream = refusal ? -1 : ConnectLoopback(asked.Port);
            const char code = static_cast<char>(refusal ? refusal : upstream < 0 ? 91 : 90);
            Send(client, std::string{'\0', code, '\0', '\0', '\0', '\0', '\0', '\0'});
            if (upstream >= 0) {
                RelayBothWays(client, upstream, stopFd);
            }
            return;
        }
        if (asked.Version != 5 || !Read(client, bytes, 1) ||
            !Read(client, bytes, static_cast<unsigned char>(bytes[1]))) {
            return;
        }
        for (std::size_t i = 2; i < bytes.size(); ++i) {
            asked.Methods.push_back(static_cast<unsigned char>(bytes[i]));
        }
        const int wanted = user.empty() ? 0 : 2;
        if (std::find(asked.Methods.begin(), asked.Methods.end(), wanted) == asked.Methods.end()) {
            Keep(asked);
            Send(client, std::string{'\x05', '\xff'});
            return;
        }
        Send(client, std::string{'\x05', static_cast<char>(wanted)});
        if (wanted == 2) {
            std::string login;
            if (!Read(client, login, 2) || !Read(client, login, static_cast<unsigned char>(login[1]))) {
                return;
            }
            asked.User = login.substr(2);
            login.clear();
            if (!Read(client, login, 1) || !Read(client, login, static_cast<unsigned char>(login[0]))) {
                return;
            }
            asked.Password = login.substr(1);
            const bool accepted = asked.User == user && asked.Password == password;
            Send(client, std::string{'\x01', accepted ? '\x00' : '\x01'});
            if (!accepted) {
                Keep(asked);
                return;
            }
        }
        std::string request;
        if (!Read(client, request, 4)) {
            return;
        }
        const unsigned char type = static_cast<unsigned char>(request[3]);
        if (type == 3) {
            std::string length;
            if (!Read(client, length, 1) || !Read(client, asked.Host, static_cast<unsigned char>(length[0]))) {
                return;
            }
        } else {
            std::string address;
            if (!Read(client, address, type == 1 ? 4 : 16)) {
                return;
            }
            char text[INET6_ADDRSTRLEN] = {};
            inet_ntop(type == 1 ? AF_INET : AF_INET6, address.data(), text, sizeof text);
            asked.Host = text;
        }
        std::string port;
        if (!Read(client, port, 2)) {
            return;
        }
        asked.Port = static_cast<std::uint16_t>((static_cast<unsigned char>(port[0]) << 8) |
                                                static_cast<unsigned char>(port[1]));
        Keep(asked);
        const int upstream = refusal ? -1 : ConnectLoopback(asked.Port);
        const char code = static_cast<char>(refusal ? refusal : upstream < 0 ? 5 : 0);
        Send(client, std::string{'\x05', code, '\0', '\x01', '\0', '\0', '\0', '\0', '\0', '\0'});
        if (upstream >= 0) {
            RelayBothWays(client, upstream, stopFd);
        }
    }

    std::mutex mutex_;
    std::string user_;
    std::string password_;
    int refusal_ = 0;
    std::vector<Asked> asked_;
    LoopbackAcceptLoop loop_{[this](int client, int stopFd) { Handle(client, stopFd); }};
};

struct ClientOptions {
    std::string Connect; // "host:port" to ask of the proxy with CONNECT first; empty for none
    std::string SocksHost; // a name or IPv4 address to ask of a SOCKS5 proxy first; empty for none
    std::uint16_t SocksPort = 0;
    bool Tls = false;
    std::string ServerName; // sent in the hello; empty for none
    std::string VerifyHost; // verify the peer for this name against TrustPem; empty to not verify
    std::string TrustPem;
    std::string Groups; // the key-exchange groups offered, in order ("P-384:X25519"); empty: the system's
};

struct ClientResult {
    bool Connected = false; // the CONNECT (when asked) answered 200
    int SocksReply = -1; // the SOCKS5 reply code (when asked)
    bool TlsOk = false; // the handshake and verification succeeded (when asked)
    std::string ConnectHead; // what the proxy answered to CONNECT
    std::string Response; // everything read until the peer closed
    std::string PeerSubject; // the TLS peer certificate's subject line
    int Group = 0; // the key-exchange group of the handshake (an OpenSSL NID)
    std::string Error;
};

// Sends `request` to 127.0.0.1:`port` as the options say and reads the answer until the
// connection ends. Reads give up after 10 s, so a hung proxy fails the test instead of hanging.
inline ClientResult Exchange(std::uint16_t port, const std::string& request, const ClientOptions& options = {})
{
    ClientResult result;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        result.Error = "connect failed";
        close(fd);
        return result;
    }
    char buffer[4096];
    if (!options.Connect.empty()) {
        const std::string head = "CONNECT " + options.Connect + " HTTP/1.1\r\nHost: " + options.Connect + "\r\n\r\n";
        send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        // Byte by byte, so that nothing after the blank line is taken from the tunnel.
        while (result.ConnectHead.find("\r\n\r\n") == std::string::npos) {
            if (recv(fd, buffer, 1, 0) != 1) {
                break;
            }
            result.ConnectHead += buffer[0];
        }
        result.Connected = result.ConnectHead.starts_with("HTTP/1.1 200");
        if (!result.Connected) {
            close(fd);
            return result;
        }
    }
    if (!options.SocksHost.empty()) {
        send(fd, "\x05\x01\x00", 3, MSG_NOSIGNAL);
        if (recv(fd, buffer, 2, MSG_WAITALL) != 2 || buffer[0] != 5 || buffer[1] != 0) {
            result.Error = "SOCKS greeting refused";
            close(fd);
            return result;
        }
        std::string request = "\x05\x01";
        request += '\0';
        in_addr v4{};
        if (inet_pton(AF_INET, options.SocksHost.c_str(), &v4) == 1) {
            request += '\x01';
            request.append(reinterpret_cast<const char*>(&v4), 4);
        } else {
            request += '\x03';
            request += static_cast<char>(options.SocksHost.size());
            request += options.SocksHost;
        }
        request += static_cast<char>(options.SocksPort >> 8);
        request += static_cast<char>(options.SocksPort & 0xff);
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        if (recv(fd, buffer, 10, MSG_WAITALL) != 10) {
            result.Error = "no SOCKS reply";
            close(fd);
            return result;
        }
        result.SocksReply = static_cast<unsigned char>(buffer[1]);
        if (result.SocksReply != 0) {
            close(fd);
            return result;
        }
    }
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    if (options.Tls) {
        context = SSL_CTX_new(TLS_client_method());
        if (!options.Groups.empty()) {
            SSL_CTX_set1_groups_list(context, options.Groups.c_str());
        }
        if (!options.VerifyHost.empty()) {
            BIO* bio = BIO_new_mem_buf(options.TrustPem.data(), static_cast<int>(options.TrustPem.size()));
            X509* anchor = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
            BIO_free(bio);
            X509_STORE_add_cert(SSL_CTX_get_cert_store(context), anchor);
            X509_free(anchor);
            SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
        }
        ssl = SSL_new(context);
        SSL_set_fd(ssl, fd);
        if (!options.ServerName.empty()) {
            SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                     const_cast<char*>(options.ServerName.c_str()));
        }
        if (!options.VerifyHost.empty()) {
            SSL_set1_host(ssl, options.VerifyHost.c_str());
        }
        if (SSL_connect(ssl) != 1) {
            result.Error = "TLS: " + std::string(X509_verify_cert_error_string(SSL_get_verify_result(ssl)));
            ERR_clear_error();
            SSL_free(ssl);
            SSL_CTX_free(context);
            close(fd);
            return result;
        }
        result.TlsOk = true;
        result.Group = SSL_get_negotiated_group(ssl);
        if (X509* peer = SSL_get1_peer_certificate(ssl)) {
            char line[512];
            X509_NAME_oneline(X509_get_subject_name(peer), line, sizeof line);
            result.PeerSubject = line;
            X509_free(peer);
        }
        SSL_write(ssl, request.data(), static_cast<int>(request.size()));
    } else {
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    }
    while (true) {
        const int n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : static_cast<int>(recv(fd, buffer, sizeof buffer, 0));
        if (n <= 0) {
            break;
        }
        result.Response.append(buffer, static_cast<std::size_t>(n));
    }
    ERR_clear_error();
    if (ssl) {
        SSL_free(ssl);
        SSL_CTX_free(context);
    }
    close(fd);
    return result;
}

} // namespace ProxyTest
