// SPDX-License-Identifier: GPL-3.0-or-later
// The client's MessagePack table: enumerations as numbers in their integer widths, the closed
// collections in the library's forms, and the signed-in user as the stored array of 4.
#include "client/settings/ClientMessagePackResolver.h"

#include "common/base/serialization/MessagePackSerializer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Veyra::Zentrix::Client;
using Veyra::Common::MessagePackSerializer;
using Veyra::Zentrix::WebService::CurrentUser;

// The MessagePack bytes of a value of the table, as "CD 01 2C".
template <class T>
requires ClientMessagePackResolver::HasFormatter<T> std::string PackHex(const T& value)
{
    std::string text;
    for (const std::byte b : MessagePackSerializer::Serialize(value)) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned>(b));
        text += digits;
    }
    if (!text.empty())
        text.pop_back();
    return text;
}

TEST(ClientMessagePackResolverTest, EnumerationsTravelAsNumbersInTheirWidths)
{
    // One-byte enumerations: fixint below 128, else the one-byte unsigned form.
    EXPECT_EQ(PackHex(AppTheme::Dark), "02");
    EXPECT_EQ(PackHex(static_cast<ImageStretchMode>(200)), "CC C8");
    EXPECT_EQ(PackHex(WindowBackgroundMaterial::Mica), "05");
    // 32-bit enumerations in the smallest integer form, negatives included.
    EXPECT_EQ(PackHex(static_cast<Platform>(300)), "CD 01 2C");
    EXPECT_EQ(PackHex(static_cast<DontPromptType>(-1)), "FF");
    EXPECT_EQ(MessagePackSerializer::Deserialize<DontPromptType>(
                  std::vector<std::byte>{std::byte{0xD2}, std::byte{0}, std::byte{1}, std::byte{0}, std::byte{0}}),
              static_cast<DontPromptType>(65536));
}

TEST(ClientMessagePackResolverTest, ClosedCollectionsKeepTheirOrderAndRoundTrip)
{
    OrderedSet<QString> names;
    names.Add(QStringLiteral("b"));
    names.Add(QStringLiteral("a"));
    EXPECT_EQ(PackHex(names), "92 A1 62 A1 61");
    EXPECT_EQ(MessagePackSerializer::Deserialize<OrderedSet<QString>>(MessagePackSerializer::Serialize(names)), names);

    UISettings_::WindowSizePositionMap windows;
    windows.Set(QStringLiteral("Main"), std::make_shared<SizePosition>(1, 2, 3.5, 4));
    const auto back = MessagePackSerializer::Deserialize<UISettings_::WindowSizePositionMap>(
        MessagePackSerializer::Serialize(windows));
    ASSERT_EQ(back.Count(), 1U);
    EXPECT_EQ(PackHex(back), PackHex(windows));
}

TEST(ClientMessagePackResolverTest, SignedInUserIsAnArrayOfFourWithTheGuidAsText)
{
    EXPECT_EQ(PackHex(CurrentUser{}),
              "94 D9 24 30 30 30 30 30 30 30 30 2D 30 30 30 30 2D 30 30 30 30 2D 30 30 30 30 2D "
              "30 30 30 30 30 30 30 30 30 30 30 30 C0 C0 C0");

    CurrentUser user;
    user.UserId = Veyra::Common::Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
    user.PhoneNumber = "13800000000";
    user.AuthToken.emplace();
    user.AuthToken->AccessToken = "access";
    user.AuthToken->RefreshToken = "refresh";
    const auto bytes = MessagePackSerializer::Serialize(user);
    const auto back = MessagePackSerializer::Deserialize<CurrentUser>(bytes);
    EXPECT_EQ(back.UserId, user.UserId);
    EXPECT_EQ(back.PhoneNumber, user.PhoneNumber);
    ASSERT_TRUE(back.AuthToken);
    EXPECT_EQ(back.AuthToken->RefreshToken, "refresh");
    EXPECT_FALSE(back.ShopAuthToken);
    EXPECT_TRUE(back.ExplicitHasValue());
}

} // namespace
