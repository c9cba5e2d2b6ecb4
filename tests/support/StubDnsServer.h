// SPDX-License-Identifier: GPL-3.0-or-later
// A DNS server for tests, on 127.0.0.1 and a thread of its own.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace AcceleratorTest {

// A DNS server on 127.0.0.1 that answers every A query with `address` (and AAAA with nothing),
// after sending the replies of `before` first. It records the query names it saw. It answers
// over TCP on the same port too; with Prelude::Truncated its UDP answers are empty and marked
// truncated, so that only a client retrying over TCP gets the address.
class StubDnsServer
{
public:
    enum class Prelude { None, WrongId, NotAResponse, Truncated };

    explicit StubDnsServer(std::string address, Prelude before = Prelude::None, std::uint8_t rcode = 0)
        : address_(std::move(address)), before_(before), rcode_(rcode)
    {
        // The system picks a free UDP port; the same TCP port may be another program's, so
        // another UDP port is taken until both are free.
        bool bound = false;
        for (int attempt = 0; attempt < 64 && !bound; ++attempt) {
            if (fd_ >= 0) {
                close(fd_);
                close(tcp_);
            }
            fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            tcp_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
                continue;
            }
            socklen_t length = sizeof local;
            getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
            port_ = ntohs(local.sin_port);
            bound = bind(tcp_, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
        }
        EXPECT_TRUE(bound) << "no port free for both UDP and TCP";
        EXPECT_EQ(listen(tcp_, 4), 0);
        EXPECT_EQ(pipe(stop_), 0);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StubDnsServer()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t written = write(stop_[1], &byte, 1);
        thread_.join();
        close(fd_);
        close(tcp_);
        close(stop_[0]);
        close(stop_[1]);
    }

    std::uint16_t Port() const { return port_; }
    std::vector<std::string> Names()
    {
        std::lock_guard lock(mutex_);
        return names_;
    }

    // The reply to one query, or empty when it is not one; records the name asked.
    std::string Reply(const unsigned char* query, std::size_t got, bool truncate)
    {
        if (got < 12) {
            return {};
        }
        // The question: labels up to the root, then type and class.
        std::size_t end = 12;
        std::string name;
        while (end < got && query[end] != 0) {
            name += (name.empty() ? "" : ".") + std::string(reinterpret_cast<const char*>(query + end + 1), query[end]);
            end += query[end] + 1u;
        }
        end += 5;
        if (end > got) {
            return {};
        }
        const bool typeA = query[end - 3] == 1;
        {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
        }
        std::string reply(reinterpret_cast<const char*>(query), end);
        reply[2] = static_cast<char>(truncate ? 0x83 : 0x81);
        reply[3] = static_cast<char>(0x80 | rcode_);
        in_addr v4{};
        if (!truncate && typeA && rcode_ == 0 && inet_pton(AF_INET, address_.c_str(), &v4) == 1) {
            reply[7] = 1;
            reply += std::string("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04", 12);
            reply.append(reinterpret_cast<const char*>(&v4), 4);
        }
        return reply;
    }

private:
    // One query over a TCP connection: two length bytes, the message; answered the same way.
    void ServeTcp(int client)
    {
        unsigned char buffer[2 + 512];
        std::size_t have = 0;
        while (have < 2 || have < 2u + ((buffer[0] << 8) | buffer[1])) {
            pollfd wait{client, POLLIN, 0};
            if (poll(&wait, 1, 10000) <= 0) {
                return;
            }
            const ssize_t got = recv(client, buffer + have, sizeof buffer - have, 0);
            if (got <= 0) {
                return;
            }
            have += static_cast<std::size_t>(got);
            if (have == sizeof buffer) {
                break;
            }
        }
        const std::string reply = Reply(buffer + 2, have - 2, false);
        std::string framed;
        framed += static_cast<char>(reply.size() >> 8);
        framed += static_cast<char>(reply.size() & 0xff);
        framed += reply;
        [[maybe_unused]] const ssize_t sent = ::send(client, framed.data(), framed.size(), MSG_NOSIGNAL);
    }

    void Serve()
    {
        for (;;) {
            pollfd waits[3] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}, {tcp_, POLLIN, 0}};
            poll(waits, 3, -1);
            if (waits[1].revents != 0) {
                return;
            }
            if (waits[2].revents != 0) {
                if (const int client = accept4(tcp_, nullptr, nullptr, SOCK_CLOEXEC); client >= 0) {
                    ServeTcp(client);
                    close(client);
                }
            }
            if (waits[0].revents == 0) {
                continue;
            }
            unsigned char query[512];
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got < 12) {
                continue;
            }
            const std::string reply = Reply(query, static_cast<std::size_t>(got), before_ == Prelude::Truncated);
            if (reply.empty()) {
                continue;
            }
            const auto send = [&](std::string bytes) {
                sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
            };
            if (before_ == Prelude::WrongId) {
                std::string spoofed = reply;
                spoofed[1] = static_cast<char>(spoofed[1] ^ 0x5a);
                spoofed.replace(spoofed.size() - 4, 4, "\x0a\x00\x00\x66", 4);
                send(spoofed);
            } else if (before_ == Prelude::NotAResponse) {
                std::string echo(reinterpret_cast<char*>(query), static_cast<std::size_t>(got));
                send(echo);
            }
            send(reply);
        }
    }

    std::string address_;
    Prelude before_;
    std::uint8_t rcode_;
    int fd_ = -1;
    int tcp_ = -1;
    int stop_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> names_;
    std::thread thread_;
};

} // namespace AcceleratorTest
