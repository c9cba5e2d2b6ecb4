// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/Socks5.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

// Checks a SOCKS parser and message builder against literal wire bytes, from both ends of the
// protocol: what a client sends to us, and what we send to a parent proxy and read back. This
// helper turns integers into raw bytes for inputs and expected outputs alike, so zero bytes and
// values above 127 stay in the string. The larger tests walk a table of cases through one loop.
// Parsers report a state along with the number of bytes consumed, which is how complete messages
// are told from cut or invalid ones.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values) {
        out += static_cast<char>(value);
    }
    return out;
}

TEST(Socks5Test, Greetings)
{
    // Two header bytes plus two methods make 4; the trailing 'x' belongs to whatever follows and
    // must not be counted.
    const SocksGreeting both = ParseSocksGreeting(Bytes({5, 2, 2, 0, 'x'}));
    EXPECT_EQ(both.State, SocksState::Complete);
    EXPECT_EQ(both.Length, 4u);
    EXPECT_TRUE(both.OffersNoAuthentication);
    EXPECT_FALSE(ParseSocksGreeting(Bytes({5, 1, 2})).OffersNoAuthentication);
    // Two methods are announced but one has arrived, so the parser has to wait for more input.
    EXPECT_EQ(ParseSocksGreeting(Bytes({5, 2, 0})).State, SocksState::Incomplete);
    EXPECT_EQ(ParseSocksGreeting(Bytes({4, 1, 0})).State, SocksState::Malformed);
    // A method count of zero is an error, not a complete greeting with nothing on offer.
    EXPECT_EQ(ParseSocksGreeting(Bytes({5, 0})).State, SocksState::Malformed);
}

TEST(Socks5Test, Requests)
{
    struct Case {
        std::string Bytes;
        SocksState State;
        std::string Host;
        std::uint16_t Port;
        // Empty means the request is accepted. Host and Port are compared only then, so their
        // values in refused, incomplete and malformed rows have no effect.
        std::optional<SocksReply> Refusal;
    };
    // Ports are big-endian: 1, 187 is 1 * 256 + 187 = 443. A well-framed request that cannot be
    // served, such as port 0 or the name "a/b", is Complete with a refusal, while broken framing
    // is Malformed. "example.te" holds 10 of its 12 announced bytes, hence Incomplete.
    const Case cases[] = {
        {Bytes({5, 1, 0, 3, 12}) + "Example.Test" + Bytes({1, 187}), SocksState::Complete, "example.test", 443, {}},
        {Bytes({5, 1, 0, 1, 127, 0, 0, 1, 0, 80}), SocksState::Complete, "127.0.0.1", 80, {}},
        {Bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 80}),
         SocksState::Complete,
         "::1",
         80,
         {}},
        {Bytes({5, 2, 0, 1, 127, 0, 0, 1, 0, 80}), SocksState::Complete, "127.0.0.1", 80,
         SocksReply::CommandNotSupported},
        {Bytes({5, 1, 0, 3, 3}) + "a/b" + Bytes({0, 80}), SocksState::Complete, "", 0,
         SocksReply::AddressTypeNotSupported},
        {Bytes({5, 1, 0, 1, 127, 0, 0, 1, 0, 0}), SocksState::Complete, "", 0, SocksReply::AddressTypeNotSupported},
        {Bytes({5, 1, 0, 3, 12}) + "example.te", SocksState::Incomplete, "", 0, {}},
        {Bytes({5, 1, 1}), SocksState::Malformed, "", 0, {}},
        {Bytes({5, 1, 0, 9, 0}), SocksState::Malformed, "", 0, {}},
        {Bytes({5, 1, 0, 3, 0, 0, 80}), SocksState::Malformed, "", 0, {}},
    };
    for (const Case& each : cases) {
        const SocksRequest request = ParseSocksRequest(each.Bytes);
        EXPECT_EQ(request.State, each.State) << each.Bytes;
        EXPECT_EQ(request.Refusal, each.Refusal) << each.Bytes;
        if (each.State == SocksState::Complete && !each.Refusal) {
            EXPECT_EQ(request.Destination.Host, each.Host);
            EXPECT_EQ(request.Destination.Port, each.Port);
            EXPECT_EQ(request.Length, each.Bytes.size());
        }
    }
    EXPECT_EQ(SocksReplyBytes(SocksReply::HostUnreachable), Bytes({5, 4, 0, 1, 0, 0, 0, 0, 0, 0}));
}

// What we send a SOCKS parent: names go as names, for the parent to resolve.
TEST(Socks5Test, RequestsToASocksProxy)
{
    EXPECT_EQ(Socks5Greeting(false), Bytes({5, 1, 0}));
    EXPECT_EQ(Socks5Greeting(true), Bytes({5, 2, 0, 2}));
    EXPECT_EQ(Socks5PasswordRequest("ab", "xyz"), Bytes({1, 2, 'a', 'b', 3, 'x', 'y', 'z'}));
    // The length travels in one byte, so a 256-byte user name cannot be encoded and no message is
    // built.
    EXPECT_EQ(Socks5PasswordRequest(std::string(256, 'u'), ""), std::nullopt);

    struct Case {
        std::string Host;
        // In both protocol columns, nullopt means that the host has no encoding in that protocol.
        std::optional<std::string> Socks5;
        std::optional<std::string> Socks4; // user id "me"
    };
    const Case cases[] = {
        {"origin.test", Bytes({5, 1, 0, 3, 11}) + "origin.test" + Bytes({1, 187}),
         Bytes({4, 1, 1, 187, 0, 0, 0, 1}) + "me" + Bytes({0}) + "origin.test" + Bytes({0})},
        {"192.0.2.7", Bytes({5, 1, 0, 1, 192, 0, 2, 7, 1, 187}),
         Bytes({4, 1, 1, 187, 192, 0, 2, 7}) + "me" + Bytes({0})},
        {"[2001:db8::1]", Bytes({5, 1, 0, 4, 0x20, 1, 0xd, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 187}),
         std::nullopt},
        {std::string(256, 'a'), std::nullopt,
         Bytes({4, 1, 1, 187, 0, 0, 0, 1}) + "me" + Bytes({0}) + std::string(256, 'a') + Bytes({0})},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Host);
        EXPECT_EQ(Socks5ConnectRequest(each.Host, 443), each.Socks5);
        EXPECT_EQ(Socks4ConnectRequest(each.Host, 443, "me"), each.Socks4);
    }
}

// What a SOCKS parent answers: the whole message is taken, never more.
TEST(Socks5Test, AnswersOfASocksProxy)
{
    struct Case {
        const char* Label;
        // A function pointer lets one table drive all four answer parsers.
        SocksAnswer (*Parse)(std::string_view);
        std::string Bytes;
        SocksState State;
        std::size_t Length;
        // The second byte of the answer: the chosen method, the password status or the reply code.
        // It is 0 unless the answer is complete.
        std::uint8_t Code;
    };
    // SOCKS5 reply lengths depend on the address type: 4 + 4 + 2 = 10 for IPv4, 4 + 16 + 2 = 22
    // for IPv6, and 4 + 1 + 2 + 2 = 9 for the name "ab". A refusal is still a Complete answer, and
    // a wrong leading byte is Malformed even when the message is short.
    const Case cases[] = {
        {"method chosen", ParseSocks5MethodChoice, Bytes({5, 2, 'x'}), SocksState::Complete, 2, 2},
        {"method half", ParseSocks5MethodChoice, Bytes({5}), SocksState::Incomplete, 0, 0},
        {"method from SOCKS4", ParseSocks5MethodChoice, Bytes({4, 0}), SocksState::Malformed, 0, 0},
        {"password refused", ParseSocks5PasswordStatus, Bytes({1, 1}), SocksState::Complete, 2, 1},
        {"reply IPv4", ParseSocks5Reply, Bytes({5, 0, 0, 1, 10, 0, 0, 1, 0, 80, 'x'}), SocksState::Complete, 10, 0},
        {"reply IPv6", ParseSocks5Reply, Bytes({5, 0, 0, 4}) + std::string(16, '\0') + Bytes({0, 80}),
         SocksState::Complete, 22, 0},
        {"reply name", ParseSocks5Reply, Bytes({5, 5, 0, 3, 2, 'a', 'b', 0, 80}), SocksState::Complete, 9, 5},
        {"reply cut in the name", ParseSocks5Reply, Bytes({5, 0, 0, 3, 9, 'a'}), SocksState::Incomplete, 0, 0},
        {"reply, unknown address type", ParseSocks5Reply, Bytes({5, 0, 0, 7, 0}), SocksState::Malformed, 0, 0},
        {"reply, reserved byte set", ParseSocks5Reply, Bytes({5, 0, 1}), SocksState::Malformed, 0, 0},
        {"SOCKS4 granted", ParseSocks4Reply, Bytes({0, 90, 0, 0, 0, 0, 0, 0}), SocksState::Complete, 8, 90},
        {"SOCKS4 reply with version 4", ParseSocks4Reply, Bytes({4, 91, 0, 0, 0, 0, 0, 0}), SocksState::Complete, 8,
         91},
        {"SOCKS4 half", ParseSocks4Reply, Bytes({0, 90, 0}), SocksState::Incomplete, 0, 0},
        {"SOCKS4 garbage", ParseSocks4Reply, Bytes({'H', 'T'}), SocksState::Malformed, 0, 0},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.Label);
        const SocksAnswer answer = each.Parse(each.Bytes);
        EXPECT_EQ(answer.State, each.State);
        EXPECT_EQ(answer.Length, each.Length);
        EXPECT_EQ(answer.Code, each.Code);
    }
}

} // namespace
