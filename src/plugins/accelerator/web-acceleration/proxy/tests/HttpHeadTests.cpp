// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/HttpHead.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

TEST(HttpHeadTest, ARequestHeadGivesItsPartsAndLength)
{
    const std::string bytes = "GET /a?b HTTP/1.1\r\nHost: example.test\r\nX-Empty:\r\nAccept:  text/html \r\n\r\nbody";
    const HeadParseResult result = ParseRequestHead(bytes);
    ASSERT_EQ(result.State, HeadState::Complete) << result.Error;
    EXPECT_EQ(result.Length, bytes.size() - 4);
    EXPECT_EQ(result.Head.Method, "GET");
    EXPECT_EQ(result.Head.Target, "/a?b");
    EXPECT_EQ(result.Head.Version, "HTTP/1.1");
    ASSERT_NE(result.Head.Find("host"), nullptr);
    EXPECT_EQ(*result.Head.Find("HOST"), "example.test");
    EXPECT_EQ(*result.Head.Find("X-Empty"), "");
    EXPECT_EQ(*result.Head.Find("Accept"), "text/html");
    // Every prefix of a valid head asks for more.
    for (std::size_t n = 0; n < result.Length; ++n) {
        EXPECT_EQ(ParseRequestHead(std::string_view(bytes).substr(0, n)).State, HeadState::Incomplete) << n;
    }
}

TEST(HttpHeadTest, InvalidRequestHeadsAreMalformed)
{
    const char* cases[] = {
        "GET\r\n\r\n",
        "GET /\r\n\r\n",
        "GET / HTTP/2.0\r\n\r\n",
        "GET  / HTTP/1.1\r\n\r\n",
        "G(T / HTTP/1.1\r\n\r\n",
        "GET /a b HTTP/1.1\r\n\r\n",
        "GET / HTTP/1.1\r\nNo colon\r\n\r\n",
        "GET / HTTP/1.1\r\n: empty name\r\n\r\n",
        "GET / HTTP/1.1\r\nA: b\r\n folded\r\n\r\n",
        "GET / HTTP/1.1\r\nA: b\nC: d\r\n\r\n",
        "GET / HTTP/1.1\r\nA: b\x01\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
        "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n",
    };
    for (const char* text : cases) {
        EXPECT_EQ(ParseRequestHead(text).State, HeadState::Malformed) << text;
    }
}

TEST(HttpHeadTest, HeadsBeyondTheLimitsAreTooLarge)
{
    EXPECT_EQ(ParseRequestHead(std::string(MaxHeadBytes, 'a')).State, HeadState::TooLarge);
    std::string many = "GET / HTTP/1.1\r\n";
    for (std::size_t i = 0; i <= MaxHeaderFields; ++i) {
        many += "A: b\r\n";
    }
    EXPECT_EQ(ParseRequestHead(many + "\r\n").State, HeadState::TooLarge);
}

TEST(HttpHeadTest, ResponseHeadsAndTheirBodyFraming)
{
    struct Case {
        const char* Text;
        const char* Method;
        BodyKind Kind;
        std::uint64_t Length;
    };
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", "GET", BodyKind::Length, 12},
        {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n", "HEAD", BodyKind::None, 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", "GET", BodyKind::Chunked, 0},
        {"HTTP/1.0 200\r\n\r\n", "GET", BodyKind::UntilClose, 0},
        {"HTTP/1.1 304 Not Modified\r\nContent-Length: 5\r\n\r\n", "GET", BodyKind::None, 0},
        {"HTTP/1.1 204 No Content\r\n\r\n", "GET", BodyKind::None, 0},
    };
    for (const Case& each : cases) {
        const HeadParseResult result = ParseResponseHead(each.Text);
        ASSERT_EQ(result.State, HeadState::Complete) << each.Text;
        const BodyFraming framing = ResponseBodyFraming(result.Head, each.Method);
        EXPECT_EQ(framing.Kind, each.Kind) << each.Text;
        EXPECT_EQ(framing.Length, each.Length) << each.Text;
    }
    const HeadParseResult reason = ParseResponseHead("HTTP/1.1 404 Not Found Here\r\n\r\n");
    EXPECT_EQ(reason.Head.Status, 404);
    EXPECT_EQ(reason.Head.Reason, "Not Found Here");
    for (const char* bad :
         {"HTTP/1.1 20 OK\r\n\r\n", "HTTP/1.1 2000 OK\r\n\r\n", "HTTP/1.1 099 x\r\n\r\n", "HTTQ/1.1 200 OK\r\n\r\n"}) {
        EXPECT_EQ(ParseResponseHead(bad).State, HeadState::Malformed) << bad;
    }
}

TEST(HttpHeadTest, RewrittenHeadsSerialiseBack)
{
    HeadParseResult result = ParseRequestHead("GET / HTTP/1.1\r\nHost: a\r\nConnection: keep-alive\r\n\r\n");
    result.Head.Set("connection", "close");
    EXPECT_EQ(result.Head.SerializeRequest(), "GET / HTTP/1.1\r\nHost: a\r\nconnection: close\r\n\r\n");
}

TEST(HttpHeadTest, Authorities)
{
    struct Case {
        const char* Text;
        std::optional<std::pair<std::string, std::uint16_t>> Expected;
    };
    const Case cases[] = {
        {"Example.Test", std::pair<std::string, std::uint16_t>{"example.test", 80}},
        {"example.test:8443", std::pair<std::string, std::uint16_t>{"example.test", 8443}},
        {"[::1]:443", std::pair<std::string, std::uint16_t>{"::1", 443}},
        {"127.0.0.1", std::pair<std::string, std::uint16_t>{"127.0.0.1", 80}},
        {"example.test:", std::nullopt},
        {"example.test:0", std::nullopt},
        {"example.test:65536", std::nullopt},
        {"exa mple.test", std::nullopt},
        {"a/b", std::nullopt},
        {"user@host", std::nullopt},
        {"[::1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& each : cases) {
        const auto result = ParseAuthority(each.Text, 80);
        ASSERT_EQ(result.has_value(), each.Expected.has_value()) << each.Text;
        if (result) {
            EXPECT_EQ(result->Host, each.Expected->first);
            EXPECT_EQ(result->Port, each.Expected->second);
        }
    }
}

TEST(ChunkedDecoderTest, DecodesAcrossAnySplitAndStopsAtTheEnd)
{
    const std::string body = "4\r\nWiki\r\n5;ext=1\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nTrailer: x\r\n\r\nNEXT";
    for (std::size_t split = 0; split <= body.size(); ++split) {
        ChunkedDecoder decoder;
        std::string out;
        std::size_t used = decoder.Feed(std::string_view(body).substr(0, split), out);
        if (decoder.Current() != ChunkedDecoder::State::Done) {
            used += decoder.Feed(std::string_view(body).substr(split), out);
        }
        ASSERT_EQ(decoder.Current(), ChunkedDecoder::State::Done) << split;
        EXPECT_EQ(out, "Wikipedia in\r\n\r\nchunks.");
        EXPECT_EQ(body.substr(used), "NEXT");
    }
    for (const char* bad : {"x\r\n", "4\r\nWikiXX", "4\nWiki\r\n", "fffffffffffffffff\r\n"}) {
        ChunkedDecoder decoder;
        std::string out;
        decoder.Feed(bad, out);
        EXPECT_EQ(decoder.Current(), ChunkedDecoder::State::Error) << bad;
    }
}

} // namespace
