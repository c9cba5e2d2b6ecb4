// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/Socks5.h"

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Accelerator;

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
    const SocksGreeting both = ParseSocksGreeting(Bytes({5, 2, 2, 0, 'x'}));
    EXPECT_EQ(both.State, SocksState::Complete);
    EXPECT_EQ(both.Length, 4u);
    EXPECT_TRUE(both.OffersNoAuthentication);
    EXPECT_FALSE(ParseSocksGreeting(Bytes({5, 1, 2})).OffersNoAuthentication);
    EXPECT_EQ(ParseSocksGreeting(Bytes({5, 2, 0})).State, SocksState::Incomplete);
    EXPECT_EQ(ParseSocksGreeting(Bytes({4, 1, 0})).State, SocksState::Malformed);
    EXPECT_EQ(ParseSocksGreeting(Bytes({5, 0})).State, SocksState::Malformed);
}

TEST(Socks5Test, Requests)
{
    struct Case {
        std::string Bytes;
        SocksState State;
        std::string Host;
        std::uint16_t Port;
        std::optional<SocksReply> Refusal;
    };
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

} // namespace
