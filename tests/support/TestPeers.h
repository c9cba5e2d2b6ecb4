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
        if (certificate) {
            context_ = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(context_, certificate->Certificate.get());
            SSL_CTX_use_PrivateKey(context_, certificate->Key.get());
        }
        thread_ = std::thread([this] { Serve(); });
    }

    ~TestUpstream()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(stop_[1], &byte, 1);
        thread_.join();
        close(fd_);
        close(stop_[0]);
        close(stop_[1]);
        if (context_) {
            SSL_CTX_free(context_);
        }
    }

    std::uint16_t Port() const { return port_; }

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
            Handle(client);
            close(client);
        }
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

    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    SSL_CTX* context_ = nullptr;
    std::mutex mutex_;
    std::string reply_ = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    bool keepOpen_ = false;
    std::function<std::string(const std::string&, const std::string&)> responder_;
    std::vector<UpstreamRequest> requests_;
    std::thread thread_;
};

// A parent proxy on 127.0.0.1, like the one a person's network may require: CONNECT opens a
// tunnel, an absolute-form request is forwarded in origin form. Every name it is asked for is
// reached on 127.0.0.1 at the asked port. It keeps each request head it took, and can refuse
// everything with a fixed answer. One connection at a time.
class ParentProxyStandIn
{
public:
    ParentProxyStandIn()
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

    ~ParentProxyStandIn()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(stop_[1], &byte, 1);
        thread_.join();
        close(fd_);
        close(stop_[0]);
        close(stop_[1]);
    }

    std::uint16_t Port() const { return port_; }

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
            Handle(client);
            close(client);
        }
    }

    static int ConnectLoopback(std::uint16_t port)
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

    static std::uint16_t PortOf(const std::string& authority, std::uint16_t fallback)
    {
        const std::size_t colon = authority.rfind(':');
        return colon == std::string::npos ? fallback
                                          : static_cast<std::uint16_t>(std::stoul(authority.substr(colon + 1)));
    }

    void Handle(int client)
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
        // Both ways until either side ends.
        while (true) {
            pollfd fds[3] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}, {stop_[0], POLLIN, 0}};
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

    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::string refusal_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

struct ClientOptions {
    std::string Connect; // "host:port" to ask of the proxy with CONNECT first; empty for none
    std::string SocksHost; // a name or IPv4 address to ask of a SOCKS5 proxy first; empty for none
    std::uint16_t SocksPort = 0;
    bool Tls = false;
    std::string ServerName; // sent in the hello; empty for none
    std::string VerifyHost; // verify the peer for this name against TrustPem; empty to not verify
    std::string TrustPem;
};

struct ClientResult {
    bool Connected = false; // the CONNECT (when asked) answered 200
    int SocksReply = -1; // the SOCKS5 reply code (when asked)
    bool TlsOk = false; // the handshake and verification succeeded (when asked)
    std::string ConnectHead; // what the proxy answered to CONNECT
    std::string Response; // everything read until the peer closed
    std::string PeerSubject; // the TLS peer certificate's subject line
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
