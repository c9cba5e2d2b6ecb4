// SPDX-License-Identifier: GPL-3.0-or-later
// The compact and MessagePack forms of the settings models, byte by byte where the layout is
// fixed.
#include "host/settings/GeneralSettings.h"
#include "host/settings/UISettings.h"
#include "steam-client/settings/SteamSettings.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

using namespace Veyra::Zentrix::Client;
using Veyra::Common::CompactSerializationException;
using Veyra::Common::CompactSerializer;
using Veyra::Common::DateTimeOffset;
using Veyra::Common::MessagePackSerializer;

std::vector<std::byte> Bytes(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<std::byte>(value));
    }
    return bytes;
}

template <typename T>
void Append(std::vector<std::byte>& bytes, T value)
{
    const auto at = bytes.size();
    bytes.resize(at + sizeof(T));
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

TEST(SettingsCompactFormTest, SizePositionIsTwentyFiveFixedBytes)
{
    const SizePosition position(-3, 7, 600.5, 1024);
    std::vector<std::byte> expected = Bytes({4});
    Append<std::int32_t>(expected, -3);
    Append<std::int32_t>(expected, 7);
    Append<double>(expected, 600.5);
    Append<double>(expected, 1024);
    EXPECT_EQ(CompactSerializer::Serialize(position), expected);
    EXPECT_EQ(CompactSerializer::FixedSize<SizePosition>(), 25U);
    EXPECT_EQ(CompactSerializer::Deserialize<SizePosition>(expected), position);

    // A header of 2 carries X and Y only.
    std::vector<std::byte> shortForm = Bytes({2});
    Append<std::int32_t>(shortForm, 11);
    Append<std::int32_t>(shortForm, 12);
    EXPECT_EQ(CompactSerializer::Deserialize<SizePosition>(shortForm), SizePosition(11, 12, 0, 0));
    SizePosition existing(1, 2, 3, 4);
    CompactSerializer::DeserializeInto(shortForm, existing);
    EXPECT_EQ(existing, SizePosition(11, 12, 3, 4));

    EXPECT_THROW(CompactSerializer::Deserialize<SizePosition>(Bytes({5})), CompactSerializationException);
}

TEST(SettingsCompactFormTest, GeneralSettingsLayout)
{
    const auto bytes = CompactSerializer::Serialize(GeneralSettings_());
    // Count 23, the seven one-byte members, then TextReaderProvider absent.
    const auto head = Bytes({23, 1, 0, 0, 0, 1, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // 12 + 4 (members 8..11) + 4 (DisablePlugins absent) + 18 + 4 + 4 + 4 + 1 + 12.
    EXPECT_EQ(bytes.size(), 63U);
    const auto back = CompactSerializer::Deserialize<GeneralSettings_>(bytes);
    EXPECT_EQ(CompactSerializer::Serialize(back), bytes);

    std::vector<std::byte> tooMany = bytes;
    tooMany[0] = std::byte{24};
    EXPECT_THROW(CompactSerializer::Deserialize<GeneralSettings_>(tooMany), CompactSerializationException);
}

TEST(SettingsCompactFormTest, TellsApartWhatTheStoreMustTellApart)
{
    GeneralSettings_ a;
    GeneralSettings_ b;
    b.LastLookNoticeDateTime = DateTimeOffset::MinValue().AddTicks(1);
    EXPECT_NE(CompactSerializer::Serialize(a), CompactSerializer::Serialize(b));

    SteamSettings_ absent;
    SteamSettings_ empty;
    empty.SteamSkin = QString(QLatin1String(""));
    EXPECT_NE(CompactSerializer::Serialize(absent), CompactSerializer::Serialize(empty));

    UISettings_ ui;
    ui.WindowSizePositions = std::make_shared<UISettings_::WindowSizePositionMap>();
    ui.WindowSizePositions->Set(QStringLiteral("W"), nullptr);
    const auto bytes = CompactSerializer::Serialize(ui);
    const auto back = CompactSerializer::Deserialize<UISettings_>(bytes);
    ASSERT_TRUE(back.WindowSizePositions);
    ASSERT_EQ(back.WindowSizePositions->Count(), 1U);
    EXPECT_EQ(*back.WindowSizePositions->Find(QStringLiteral("W")), nullptr);
    EXPECT_EQ(CompactSerializer::Serialize(back), bytes);
}

TEST(SettingsCompactFormTest, SteamSettingsLayoutAndShortForms)
{
    SteamSettings_ steam;
    steam.DownloadCompleteSystemEndMode = OSExitMode::Shutdown;
    std::vector<std::byte> expected = Bytes({11});
    for (int i = 0; i < 3; ++i) {
        Append<std::int32_t>(expected, -1);
    }
    for (const int b : {0, 0, 0, 0, 0, 1, 2, 0}) {
        expected.push_back(static_cast<std::byte>(b));
    }
    EXPECT_EQ(CompactSerializer::Serialize(steam), expected);

    // A short form fills the leading members; a new record takes zero values for the rest.
    std::vector<std::byte> shortForm = Bytes({1});
    Append<std::int32_t>(shortForm, -1);
    const auto read = CompactSerializer::Deserialize<SteamSettings_>(shortForm);
    EXPECT_FALSE(read.IsEnableSteamLaunchNotification);
    EXPECT_EQ(read.DownloadCompleteSystemEndMode, OSExitMode::Sleep);
}

TEST(SettingsMessagePackFormTest, SteamSettings)
{
    SteamSettings_ steam;
    steam.SteamProgramPath = QStringLiteral("/s");
    steam.DownloadCompleteSystemEndMode = OSExitMode::Shutdown;
    EXPECT_EQ(MessagePackSerializer::Serialize(steam),
              Bytes({0x9B, 0xC0, 0xC0, 0xA2, '/', 's', 0xC2, 0xC2, 0xC2, 0xC2, 0xC2, 0xC3, 0x02, 0xC2}));

    // An empty array gives the model's defaults; surplus elements are skipped.
    const auto empty = MessagePackSerializer::Deserialize<SteamSettings_>(Bytes({0x90}));
    EXPECT_TRUE(empty.IsEnableSteamLaunchNotification);
    auto twelve = Bytes({0x9C, 0xC0, 0xC0, 0xC0, 0xC3, 0xC2, 0xC2, 0xC2, 0xC2, 0xC3, 0x04, 0xC3, 0xA1, 'x'});
    const auto longer = MessagePackSerializer::Deserialize<SteamSettings_>(twelve);
    EXPECT_TRUE(longer.IsAutoRunSteam);
    EXPECT_EQ(longer.DownloadCompleteSystemEndMode, OSExitMode::Logout);
    EXPECT_TRUE(longer.IsRunSteamAdministrator);
}

TEST(SettingsMessagePackFormTest, DefaultModelsMemberByMember)
{
    // GeneralSettings_: array of 23; the date-time as [timestamp of its clock time, offset].
    auto general = Bytes({0xDC, 0x00, 23,   0xC3, 0x00, 0xC2, 0xC2, 0xC3, 0xC3, 0xC2, 0xC0, 0x00, 0xC3, 0xC2,
                          0xC2, 0xC0, 0xC3, 0x92, 0xC7, 0x0C, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
                          0xF1, 0x88, 0x6E, 0x09, 0x00, 0x00, 0x00, 0xC0, 0x00, 0xC0, 0xC2, 0xC0, 0xC0, 0xC0});
    EXPECT_EQ(MessagePackSerializer::Serialize(GeneralSettings_()), general);

    // UISettings_: array of 19; 150 as 0xCC 0x96, the opacities as float64.
    std::vector<std::byte> ui = Bytes({0xDC, 0x00, 19, 0x00, 0xA9});
    for (const char c : std::string_view("#FF0078D7")) {
        ui.push_back(static_cast<std::byte>(c));
    }
    const auto opacity = Bytes({0xCB, 0x3F, 0xE9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A});
    const auto middle = Bytes({0xC3, 0xC0, 0xC0, 0xC3, 0xC0, 0xC0, 0xCC, 0x96, 0xC2});
    ui.insert(ui.end(), middle.begin(), middle.end());
    ui.insert(ui.end(), opacity.begin(), opacity.end());
    for (const int b : {0x03, 0xC2, 0xC2, 0xD9, 52}) {
        ui.push_back(static_cast<std::byte>(b));
    }
    for (const char c : std::string_view("qrc:/Veyra.Zentrix.Client.Desktop/UI/Assets/back.png")) {
        ui.push_back(static_cast<std::byte>(c));
    }
    ui.insert(ui.end(), opacity.begin(), opacity.end());
    for (const int b : {0x03, 0xC0, 0xC0}) {
        ui.push_back(static_cast<std::byte>(b));
    }
    EXPECT_EQ(MessagePackSerializer::Serialize(UISettings_()), ui);

    // A set of DontPromptType is an array of integers.
    UISettings_ prompts;
    prompts.MessageBoxDontPrompts = std::make_shared<OrderedSet<DontPromptType>>(
        OrderedSet<DontPromptType>{DontPromptType::AndroidCertificateTrustTip, DontPromptType::Donate});
    const auto set = Bytes({0xC0, 0x92, 0x05, 0x02, 0xC3});
    const auto bytes = MessagePackSerializer::Serialize(prompts);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), set.begin(), set.end()), bytes.end());
}

TEST(SettingsMessagePackFormTest, GeneralAndUiSettings)
{
    GeneralSettings_ general;
    general.TextReaderProvider = std::make_shared<GeneralSettings_::TextReaderProviderMap>();
    general.TextReaderProvider->Set(Platform::WinUI, QStringLiteral("a"));
    const auto bytes = MessagePackSerializer::Serialize(general);
    ASSERT_GT(bytes.size(), 16U);
    EXPECT_EQ(bytes[0], std::byte{0xDC}); // array 16
    EXPECT_EQ(bytes[1], std::byte{0x00});
    EXPECT_EQ(bytes[2], std::byte{23});
    // Member 7 is the map {WinUI: "a"}: one entry, key 128 as 0xCC 0x80.
    const auto map = Bytes({0x81, 0xCC, 0x80, 0xA1, 'a'});
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), map.begin(), map.end()), bytes.end());
    const auto back = MessagePackSerializer::Deserialize<GeneralSettings_>(bytes);
    EXPECT_FALSE(back.DisablePlugins) << "nil at key 12 reads back absent";
    EXPECT_EQ(*back.TextReaderProvider, *general.TextReaderProvider);
    EXPECT_EQ(back.LastLookNoticeDateTime, general.LastLookNoticeDateTime);

    UISettings_ ui;
    ui.SortMenuTabs =
        std::make_shared<OrderedSet<QString>>(OrderedSet<QString>{QStringLiteral("b"), QStringLiteral("a")});
    ui.WindowSizePositions = std::make_shared<UISettings_::WindowSizePositionMap>();
    ui.WindowSizePositions->Set(QStringLiteral("MainWindow"), std::make_shared<SizePosition>(1, 2, 3.5, 4));
    const auto uiBytes = MessagePackSerializer::Serialize(ui);
    EXPECT_EQ(uiBytes[2], std::byte{19});
    const auto uiBack = MessagePackSerializer::Deserialize<UISettings_>(uiBytes);
    EXPECT_EQ(uiBack.SortMenuTabs->Items(), ui.SortMenuTabs->Items());
    EXPECT_EQ(**uiBack.WindowSizePositions->Find(QStringLiteral("MainWindow")), SizePosition(1, 2, 3.5, 4));
    EXPECT_EQ(uiBack.ThemeAccent, QStringLiteral("#FF0078D7"));
}

} // namespace
