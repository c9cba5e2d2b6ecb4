// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP half of DNS over HTTPS: server addresses, the request, and answers read piece by
// piece as they arrive, whole or refused.
#include "plugins/accelerator/web-acceleration/records/DohAnswer.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Plugins::Accelerator;

// Tests the path of a DNS query over HTTPS from server address to request text to the answer read
// back, without a network. Most tests run a table of cases, so a new form is covered by adding a
// row. The answer reader gets all the bytes received so far and a flag saying whether the
// connection has ended. It returns nothing while it needs more, otherwise a message or an error
// text. One answer test covers messages and waits, the other failures.
std::string Text(const std::vector<std::byte>& bytes)
{
    // The size is passed along, so a zero byte inside a message does not end the text early.
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(DohEndpoints, AddressesAreReadOrRefused)
{
    // The scheme matches in any letter case and the host comes back in lower case, without the
    // brackets of an IPv6 address. A missing path becomes "/", also in front of a bare query, and
    // a missing port becomes 443. A port that is written must lie within 1 to 65535, so 0, 65536
    // and an empty one are refused. Blanks and line breaks are refused as well: host and path are
    // copied into the request's head, where a line break would start another header.
    struct Case {
        const char* text;
        std::optional<DohEndpoint> expected;
    } cases[] = {
        {"https://dns.alidns.com/dns-query", DohEndpoint{"dns.alidns.com", 443, "/dns-query"}},
        {"HTTPS://DNS.Example/dns-query", DohEndpoint{"dns.example", 443, "/dns-query"}},
        {"https://101.6.6.6:8443/dns-query", DohEndpoint{"101.6.6.6", 8443, "/dns-query"}},
        {"https://1.12.12.12", DohEndpoint{"1.12.12.12", 443, "/dns-query"}},
        {"https://[2001:db8::1]:444/q?ct", DohEndpoint{"2001:db8::1", 444, "/q?ct"}},
        {"https://doh.example?dns", DohEndpoint{"doh.example", 443, "/?dns"}},
        {"http://dns.example/dns-query", std::nullopt},
        {"https://", std::nullopt},
        {"https://user@dns.example/", std::nullopt},
        {"https://dns.example:0/", std::nullopt},
        {"https://dns.example:65536/", std::nullopt},
        {"https://dns.example:/", std::nullopt},
        {"https://dns example/", std::nullopt},
        {"https://dns.example/a b", std::nullopt},
        {"https://dns.example/#x", std::nullopt},
        {"https://[]/", std::nullopt},
        {"https://dns_evil.example\r\nX: y/", std::nullopt},
        {"223.5.5.5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDohEndpoint(c.text), c.expected) << c.text;
    }
}

TEST(DohRequests, ThePostCarriesTheQueryAndItsLength)
{
    // The query contains a zero byte, so the expected body is also built with an explicit length
    // of 3. Stopping at the zero would lose its last two bytes.
    const std::vector<std::byte> query{std::byte{0x12}, std::byte{0x00}, std::byte{0xff}};
    EXPECT_EQ(DohPostRequest({"dns.example", 443, "/dns-query"}, query),
              "POST /dns-query HTTP/1.1\r\nHost: dns.example\r\nAccept: application/dns-message\r\n"
              "Content-Type: application/dns-message\r\nContent-Length: 3\r\nConnection: close\r\n\r\n" +
                  std::string("\x12\x00\xff", 3));
    // The Host header puts an IPv6 address back into brackets and names the port because it is not
    // 443; the request above leaves the default port out.
    EXPECT_NE(DohPostRequest({"2001:db8::1", 8443, "/q"}, query).find("Host: [2001:db8::1]:8443\r\n"),
              std::string::npos);
}

TEST(DohAnswers, BodiesAreReadWhateverTheirFraming)
{
    // The head stops before its blank line, so each case can add its own framing header and then
    // end the head.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/dns-message\r\n";
    // With Content-Length the message is cut at the stated length and what follows is ignored.
    // Chunks are joined without their sizes and extensions: "ab" and "cde" give "abcde". With
    // neither header only the end of the connection completes the body, so the same bytes wait
    // when `ended` is false and succeed when it is true. A missing Content-Type is accepted, and a
    // present one matches in any letter case and with parameters.
    struct Case {
        std::string received;
        bool ended;
        std::optional<std::string> message; // nothing: more bytes needed
    } cases[] = {
        {head + "Content-Length: 4\r\n\r\nabcd", false, "abcd"},
        {head + "Content-Length: 4\r\n\r\nabcdEXTRA", false, "abcd"},
        {head + "Content-Length: 4\r\n\r\nab", false, std::nullopt},
        {head + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n3;x=y\r\ncde\r\n0\r\n\r\n", false, "abcde"},
        {head + "Transfer-Encoding: chunked\r\n\r\n2\r\nab\r\n", false, std::nullopt},
        {head + "\r\nuntil-the-end", false, std::nullopt},
        {head + "\r\nuntil-the-end", true, "until-the-end"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nz", false, "z"},
        {"HTTP/1.1 200 OK\r\nContent-Type: Application/DNS-Message; charset=x\r\nContent-Length: 1\r\n\r\nz", false,
         "z"},
        {"HTTP/1.1 200", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<DohAnswer> answer = ReadDohAnswer(c.received, c.ended);
        if (!c.message) {
            EXPECT_FALSE(answer) << c.received;
            // A case that waits has no answer to look into, so the checks below must be skipped.
            continue;
        }
        ASSERT_TRUE(answer) << c.received;
        EXPECT_EQ(answer->Error, "") << c.received;
        EXPECT_EQ(Text(answer->Message), *c.message) << c.received;
    }
}

TEST(DohAnswers, FailuresSayWhyAndGiveNoMessage)
{
    // No Content-Type here: its absence is no failure, so each case fails only for the reason it
    // adds.
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // Most cases fail while the connection is still open, because later bytes could not repair
    // them. An oversized body is refused from its stated size, 70000 or chunk size FFFFF
    // (1048575), before any of the body has arrived. Two different Content-Length values are
    // refused rather than one being chosen. A body without a stated size fails once it passes the
    // limit, so the reader does not wait for the end of an endless one.
    struct Case {
        std::string received;
        bool ended;
        const char* error;
    } cases[] = {
        {"", true, "closed the connection without answering"},
        {"HTTP/1.1 200 OK\r\nContent-Le", true, "ended inside its head"},
        {std::string(MaxDohHeadBytes + 1, 'x'), false, "head is too large"},
        {"SSH-2.0-OpenSSH\r\n\r\n", false, "did not answer in HTTP/1.1"},
        {"HTTP/1.1 2x0 OK\r\n\r\n", false, "status line is malformed"},
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, "HTTP status 404"},
        {ok + "Content-Type: text/html\r\nContent-Length: 1\r\n\r\nz", false, "did not answer with a DNS message"},
        {ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nzz", false, "Content-Length is malformed"},
        {ok + "Content-Length: -1\r\n\r\n", false, "Content-Length is malformed"},
        {ok + "Content-Length: 70000\r\n\r\n", false, "larger than a DNS message"},
        {ok + "Content-Length: 0\r\n\r\n", false, "has no DNS message"},
        {ok + "Content-Length: 4\r\n\r\nab", true, "ended inside its body"},
        {ok + "Transfer-Encoding: gzip\r\n\r\n", false, "transfer coding is not supported"},
        {ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, "chunk size is not a number"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n", false, "does not end where its size says"},
        {ok + "Transfer-Encoding: chunked\r\n\r\nFFFFF\r\n", false, "larger than a DNS message"},
        {ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nab", true, "ended inside its body"},
        {ok + "no colon here\r\n\r\n", false, "header line"},
        {ok + "\r\n" + std::string(MaxDohMessageBytes + 1, 'x'), false, "larger than a DNS message"},
    };
    for (const Case& c : cases) {
        const std::optional<DohAnswer> answer = ReadDohAnswer(c.received, c.ended);
        // Some inputs are as long as the head or message limit, so only their first 80 characters
        // go into the failure output.
        ASSERT_TRUE(answer) << c.received.substr(0, 80);
        // Only a part of the error text is compared, which leaves the wording around it free to
        // change.
        EXPECT_NE(answer->Error.find(c.error), std::string::npos)
            << c.received.substr(0, 80) << " -> " << answer->Error;
        EXPECT_TRUE(answer->Message.empty());
    }
}

} // namespace
