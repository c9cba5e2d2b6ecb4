// SPDX-License-Identifier: GPL-3.0-or-later
// A DNS-over-HTTPS server for tests: TLS on 127.0.0.1 with the given certificate, one POST per
// connection, answered as the stub DNS server answers (or with the fixed bytes of `Answer`).
#pragma once

#include "../../proxy/tests/TestPeers.h"
#include "StubDnsServer.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <optional>

namespace AcceleratorTest {

class StubDohServer
{
public:
    StubDohServer(const ProxyTest::TestCertificate& certificate, std::string address) : dns_(std::move(address))
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
        socklen_t length = sizeof local;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        port_ = ntohs(local.sin_port);
        context_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(context_, certificate.Certificate.get());
        SSL_CTX_use_PrivateKey(context_, certificate.Key.get());
        EXPECT_EQ(pipe(stop_), 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StubDohServer()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(stop_[1], &byte, 1);
        thread_.join();
        close(fd_);
        close(stop_[0]);
        close(stop_[1]);
        SSL_CTX_free(context_);
    }

    std::uint16_t Port() const { return port_; }
    std::vector<std::string> Names() { return dns_.Names(); }
    // The heads of the requests seen.
    std::vector<std::string> Heads()
    {
        std::lock_guard lock(mutex_);
        return heads_;
    }
    // Answers every request with these bytes instead.
    void Answer(std::string bytes)
    {
        std::lock_guard lock(mutex_);
        fixed_ = std::move(bytes);
    }

private:
    void Serve()
    {
        for (;;) {
            pollfd waits[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            poll(waits, 2, -1);
            if (waits[1].revents != 0) {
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
        SSL* ssl = SSL_new(context_);
        SSL_set_fd(ssl, client);
        if (SSL_accept(ssl) == 1) {
            std::string request;
            char buffer[4096];
            std::size_t bodyAt = std::string::npos;
            std::size_t length = 0;
            for (;;) {
                if (bodyAt == std::string::npos && (bodyAt = request.find("\r\n\r\n")) != std::string::npos) {
                    bodyAt += 4;
                    const std::size_t field = request.find("Content-Length: ");
                    length = field < bodyAt ? std::stoul(request.substr(field + 16)) : 0;
                }
                if (bodyAt != std::string::npos && request.size() >= bodyAt + length) {
                    break;
                }
                const int n = SSL_read(ssl, buffer, sizeof buffer);
                if (n <= 0) {
                    break;
                }
                request.append(buffer, static_cast<std::size_t>(n));
            }
            std::optional<std::string> fixed;
            {
                std::lock_guard lock(mutex_);
                heads_.push_back(request.substr(0, std::min(bodyAt, request.size())));
                fixed = fixed_;
            }
            std::string answer;
            if (fixed) {
                answer = *fixed;
            } else if (bodyAt != std::string::npos && request.size() >= bodyAt + length) {
                const std::string body = request.substr(bodyAt, length);
                const std::string reply =
                    dns_.Reply(reinterpret_cast<const unsigned char*>(body.data()), body.size(), false);
                // Chunked, in two pieces, to take the longer path through the reader.
                const std::size_t half = reply.size() / 2;
                const auto hex = [](std::size_t n) {
                    char text[16];
                    std::snprintf(text, sizeof text, "%zx", n);
                    return std::string(text);
                };
                answer =
                    "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    hex(half) + "\r\n" + reply.substr(0, half) + "\r\n" + hex(reply.size() - half) + "\r\n" +
                    reply.substr(half) + "\r\n0\r\n\r\n";
            }
            SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
            SSL_shutdown(ssl);
        }
        ERR_clear_error();
        SSL_free(ssl);
    }

    StubDnsServer dns_;
    int fd_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    SSL_CTX* context_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> heads_;
    std::optional<std::string> fixed_;
    std::thread thread_;
};

} // namespace AcceleratorTest
