// SPDX-License-Identifier: GPL-3.0-or-later
// A DNS-over-HTTPS server for tests: the proxy tests' TLS upstream on 127.0.0.1 with the given
// certificate, each POST answered as the stub DNS server answers (or with the fixed bytes of
// `Answer`).
#pragma once

#include "StubDnsServer.h"
#include "TestPeers.h"

#include <cstdio>

namespace AcceleratorTest {

class StubDohServer
{
public:
    StubDohServer(const ProxyTest::TestCertificate& certificate, std::string address)
        : dns_(std::move(address)), upstream_(certificate)
    {
        upstream_.Respond([this](const std::string&, const std::string& body) {
            const std::string reply =
                dns_.Reply(reinterpret_cast<const unsigned char*>(body.data()), body.size(), false);
            // Chunked, in two pieces, to take the longer path through the reader.
            const std::size_t half = reply.size() / 2;
            const auto hex = [](std::size_t n) {
                char text[16];
                std::snprintf(text, sizeof text, "%zx", n);
                return std::string(text);
            };
            return "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\nTransfer-Encoding: chunked\r\n\r\n" +
                   hex(half) + "\r\n" + reply.substr(0, half) + "\r\n" + hex(reply.size() - half) + "\r\n" +
                   reply.substr(half) + "\r\n0\r\n\r\n";
        });
    }

    std::uint16_t Port() const { return upstream_.Port(); }
    std::vector<std::string> Names() { return dns_.Names(); }
    // The heads of the requests seen.
    std::vector<std::string> Heads()
    {
        std::vector<std::string> heads;
        for (const ProxyTest::UpstreamRequest& request : upstream_.Requests()) {
            heads.push_back(request.Head);
        }
        return heads;
    }
    // Answers every request with these bytes instead.
    void Answer(std::string bytes)
    {
        upstream_.Respond(nullptr);
        upstream_.Reply(std::move(bytes));
    }

private:
    StubDnsServer dns_;
    ProxyTest::TestUpstream upstream_;
};

} // namespace AcceleratorTest
