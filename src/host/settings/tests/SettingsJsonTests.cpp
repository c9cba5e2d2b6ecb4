// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON form of the settings records: numbers, date-times, escaping, enumerations and what
// the reader refuses.
#include "common/core/settings/ISettings.h"
#include "common/core/settings/SettingsJsonCodecs.h"
#include "host/settings/GeneralSettings.h"
#include "host/settings/UISettings.h"
#include "steam-client/settings/SteamSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

using namespace Veyra::Zentrix::Client;
using Veyra::Common::DateTimeOffset;
using Veyra::Common::TimeSpan;

QByteArray Bytes(const char* text)
{
    return QByteArray(text);
}

TEST(SettingsJsonTest, DoublesUseTheShortestRoundTripForm)
{
    const struct {
        double Value;
        const char* Text;
    } cases[] = {
        {0.8, "0.8"},
        {0.0, "0"},
        {-0.0, "-0"},
        {150.0, "150"},
        {-60.0, "-60"},
        {0.1 + 0.2, "0.30000000000000004"},
        {123456.789, "123456.789"},
        {1e14, "100000000000000"},
        {1e15, "1E+15"},
        {1234567890123456.0, "1234567890123456"},
        {1.2345678901234568e17, "1.2345678901234568E+17"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {1.5e-7, "1.5E-07"},
        {5e-324, "5E-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
    };
    for (const auto& c : cases) {
        const std::string text = FormatSettingsDouble(c.Value);
        EXPECT_EQ(text, c.Text) << c.Value;
        const double back = SettingsJsonCodec<double>::Read(ParseSettingsJson(text));
        EXPECT_EQ(back, c.Value) << text;
    }
    EXPECT_THROW(FormatSettingsDouble(std::nan("")), SettingsJsonException);
    EXPECT_THROW(FormatSettingsDouble(std::numeric_limits<double>::infinity()), SettingsJsonException);
}

TEST(SettingsJsonTest, DateTimeOffsetsAreIso8601WithTheirOffset)
{
    EXPECT_EQ(FormatSettingsDateTimeOffset(DateTimeOffset::MinValue()), "0001-01-01T00:00:00+00:00");
    const DateTimeOffset withFraction(2024, 3, 9, 17, 5, 42, 120, TimeSpan(8 * TimeSpan::TicksPerHour));
    EXPECT_EQ(FormatSettingsDateTimeOffset(withFraction), "2024-03-09T17:05:42.12+08:00");
    const DateTimeOffset ticks =
        DateTimeOffset(withFraction.Ticks() + 3, TimeSpan(-(5 * 60 + 30) * TimeSpan::TicksPerMinute));
    EXPECT_EQ(FormatSettingsDateTimeOffset(ticks), "2024-03-09T17:05:42.1200003-05:30");

    for (const auto* text :
         {"2024-03-09T17:05:42.12+08:00", "2024-03-09T17:05:42.1200003-05:30", "0001-01-01T00:00:00+00:00"}) {
        EXPECT_EQ(FormatSettingsDateTimeOffset(ParseSettingsDateTimeOffset(text)), text);
    }
    const DateTimeOffset utc = ParseSettingsDateTimeOffset("2024-03-09T17:05Z");
    EXPECT_EQ(utc.OffsetMinutes(), 0);
    EXPECT_EQ(FormatSettingsDateTimeOffset(utc), "2024-03-09T17:05:00+00:00");
    EXPECT_EQ(ParseSettingsDateTimeOffset("2024-03-09T17:05:00+08").OffsetMinutes(), 480);
    // Without an offset the local zone's applies, at that wall-clock time.
    EXPECT_EQ(ParseSettingsDateTimeOffset("2024-03-09").Ticks(), Veyra::Common::DateTime(2024, 3, 9).Ticks());

    for (const auto* bad : {"", "2024-3-09", "2024-02-30T00:00:00Z", "2024-03-09T25:00:00Z", "2024-03-09 17:05:00Z",
                            "2024-03-09T17:05:00+15:00", "2024-03-09T17:05:00.Z", "2024-03-09T17:05:00+08:00x"}) {
        EXPECT_THROW(ParseSettingsDateTimeOffset(bad), SettingsJsonException) << bad;
    }
    // Up to 16 fraction digits are read, the seventh and later dropped; offsets reach 14 hours.
    const std::pair<const char*, const char*> read[] = {
        {"2024-03-09T17:05:42.123456789+00:00", "2024-03-09T17:05:42.1234567+00:00"},
        {"2024-03-09T17:05:42.1234567890123456Z", "2024-03-09T17:05:42.1234567+00:00"},
        {"2024-03-09T17:05:00+14:00", "2024-03-09T17:05:00+14:00"},
        {"2024-03-09T17:05:00-14", "2024-03-09T17:05:00-14:00"},
    };
    for (const auto& [text, written] : read) {
        EXPECT_EQ(FormatSettingsDateTimeOffset(ParseSettingsDateTimeOffset(text)), written) << text;
    }
    for (const auto* bad : {"2024-03-09T17:05:42.12345678901234567Z", "2024-03-09T17:05:00+08:60",
                            "2024-03-09T17:05.5Z", "2024-03-09t17:05:00Z", "2024-03-09T17:05:00z", "2024-03-09Z",
                            "2024-03-09T17:05:00+8", "2024-03-09T17:05:00+08:0", "2024-03-09T17"}) {
        EXPECT_THROW(ParseSettingsDateTimeOffset(bad), SettingsJsonException) << bad;
    }
}

TEST(SettingsJsonTest, TextIsWrittenAsItselfExceptQuotesBackslashesAndControls)
{
    SettingsJsonWriter writer;
    writer.String(QString::fromUtf8("微软雅黑 <a&b> \"q\" \\ \n\t\x01 \xC2\x85 é 😀"));
    EXPECT_EQ(writer.Output(), "\"微软雅黑 <a&b> \\\"q\\\" \\\\ \\n\\t\\u0001 \\u0085 é 😀\"");
    // And it reads back to the same text.
    EXPECT_EQ(SettingsJsonCodec<QString>::Read(ParseSettingsJson(writer.Output())),
              QString::fromUtf8("微软雅黑 <a&b> \"q\" \\ \n\t\x01 \xC2\x85 é 😀"));
}

TEST(SettingsJsonTest, EnumerationsAreNamesAndReadFromNamesOrNumbers)
{
    EXPECT_EQ(SettingsJsonCodec<UpdateChannelType>::Read(ParseSettingsJson("\"Official\"")),
              UpdateChannelType::Official);
    EXPECT_EQ(SettingsJsonCodec<UpdateChannelType>::Read(ParseSettingsJson("255")), UpdateChannelType::Official);
    EXPECT_EQ(SettingsJsonCodec<AppWebProxyMode>::Read(ParseSettingsJson("2")), AppWebProxyMode::Custom);
    // A number without a member stays that number and is written back as the number.
    const auto four = SettingsJsonCodec<WindowBackgroundMaterial>::Read(ParseSettingsJson("4"));
    SettingsJsonWriter writer;
    writer.StartArray();
    SettingsJsonCodec<WindowBackgroundMaterial>::Write(writer, four);
    SettingsJsonCodec<OSExitMode>::Write(writer, OSExitMode::Shutdown);
    writer.EndArray();
    EXPECT_EQ(writer.Output(), "[\n  4,\n  \"Shutdown\"\n]");

    for (const auto* bad : {"\"official\"", "\"Unknown\"", "256", "-1", "1.0", "null", "true", "\"2\""}) {
        EXPECT_THROW(SettingsJsonCodec<UpdateChannelType>::Read(ParseSettingsJson(bad)), SettingsJsonException) << bad;
    }
}

TEST(SettingsJsonTest, ValuesOfTheWrongKindAreRefused)
{
    EXPECT_THROW(SettingsJsonCodec<bool>::Read(ParseSettingsJson("null")), SettingsJsonException);
    EXPECT_THROW(SettingsJsonCodec<bool>::Read(ParseSettingsJson("1")), SettingsJsonException);
    EXPECT_THROW(SettingsJsonCodec<std::int32_t>::Read(ParseSettingsJson("2147483648")), SettingsJsonException);
    EXPECT_THROW(SettingsJsonCodec<std::int32_t>::Read(ParseSettingsJson("1e2")), SettingsJsonException);
    EXPECT_THROW(SettingsJsonCodec<std::int32_t>::Read(ParseSettingsJson("\"1\"")), SettingsJsonException);
    EXPECT_EQ(SettingsJsonCodec<std::int32_t>::Read(ParseSettingsJson("-2147483648")), -2147483647 - 1);
    EXPECT_THROW(SettingsJsonCodec<double>::Read(ParseSettingsJson("1e400")), SettingsJsonException);
    EXPECT_THROW(SettingsJsonCodec<std::optional<QString>>::Read(ParseSettingsJson("1")), SettingsJsonException);
}

TEST(SettingsJsonTest, TheReaderIsStrict)
{
    for (const auto* bad :
         {"{\"a\":1,}", "{\"a\":1} // c", "/* c */ {}", "{'a':1}", "[1,]", "{\"a\":1} x", "", "{\"a\":\"\xFF\"}"}) {
        EXPECT_THROW(ParseSettingsJson(bad), SettingsJsonException) << bad;
    }
    EXPECT_NO_THROW(ParseSettingsJson("\xEF\xBB\xBF{}"));
    const std::string deep64 = std::string(64, '[') + std::string(64, ']');
    EXPECT_NO_THROW(ParseSettingsJson(deep64));
    const std::string deep65 = std::string(65, '[') + std::string(65, ']');
    EXPECT_THROW(ParseSettingsJson(deep65), SettingsJsonException);
}

TEST(SettingsJsonTest, RecordsMatchNamesExactlyAndSkipTheRest)
{
    const auto model = SettingsExtensions::ReadFromBytes<SteamSettings_>(
        Bytes("{\"SteamSettings\":{\"isautorunsteam\":true,\"Unknown\":[1,{\"x\":2}],"
              "\"DownloadCompleteSystemEndMode\":2,\"SteamSkin\":\"a\",\"SteamSkin\":\"b\"}}"));
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->IsAutoRunSteam);
    EXPECT_TRUE(model->IsEnableSteamLaunchNotification); // missing: the constructor's value
    EXPECT_EQ(model->DownloadCompleteSystemEndMode, OSExitMode::Shutdown);
    EXPECT_EQ(model->SteamSkin, QStringLiteral("b")); // the last of duplicate names
    // Written back, the number is a name.
    EXPECT_TRUE(SettingsExtensions::SaveToBytes(*model).contains("\"DownloadCompleteSystemEndMode\": \"Shutdown\""));
}

TEST(SettingsJsonTest, RootsWithoutSettingsReadAsNothingAndOtherRootsFail)
{
    EXPECT_FALSE(SettingsExtensions::ReadFromBytes<SteamSettings_>(Bytes("null")));
    EXPECT_FALSE(SettingsExtensions::ReadFromBytes<SteamSettings_>(Bytes("{}")));
    EXPECT_FALSE(SettingsExtensions::ReadFromBytes<SteamSettings_>(Bytes("{\"SteamSettings\":null}")));
    EXPECT_FALSE(SettingsExtensions::ReadFromBytes<SteamSettings_>(Bytes("{\"steamsettings\":{}}")));
    for (const auto* bad :
         {"[]", "1", "\"x\"", "{\"SteamSettings\":[]}", "{\"SteamSettings\":{\"IsAutoRunSteam\":null}}",
          "{\"SteamSettings\":{\"DownloadCompleteSystemEndMode\":\"Reboot\"}}"}) {
        EXPECT_THROW(SettingsExtensions::ReadFromBytes<SteamSettings_>(QByteArray(bad)), SettingsJsonException) << bad;
    }
}

TEST(SettingsJsonTest, CollectionsKeepTheirOrderAndKeys)
{
    GeneralSettings_ general;
    general.TextReaderProvider = std::make_shared<GeneralSettings_::TextReaderProviderMap>();
    general.TextReaderProvider->Set(Platform::Windows, QStringLiteral("VSCode"));
    general.TextReaderProvider->Set(Platform::Linux, std::nullopt);
    general.DisablePlugins = std::make_shared<OrderedSet<QString>>(
        OrderedSet<QString>{QStringLiteral("GameTools"), QStringLiteral("Accelerator"), QStringLiteral("GameList")});
    const QByteArray bytes = SettingsExtensions::SaveToBytes(general);
    EXPECT_TRUE(bytes.contains("\"TextReaderProvider\": {\n    \"Windows\": \"VSCode\",\n    \"Linux\": null\n  },"));
    EXPECT_TRUE(
        bytes.contains("\"DisablePlugins\": [\n    \"GameTools\",\n    \"Accelerator\",\n    \"GameList\"\n  ],"));
    const auto back = SettingsExtensions::ReadFromBytes<GeneralSettings_>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->DisablePlugins, *general.DisablePlugins);
    EXPECT_EQ(*back->TextReaderProvider, *general.TextReaderProvider);

    // An unknown platform name fails the whole file.
    EXPECT_THROW(SettingsExtensions::ReadFromBytes<GeneralSettings_>(
                     Bytes("{\"GeneralSettings\":{\"TextReaderProvider\":{\"Windows\":\"a\",\"Amiga\":\"b\"}}}")),
                 SettingsJsonException);

    UISettings_ ui;
    ui.WindowSizePositions = std::make_shared<UISettings_::WindowSizePositionMap>();
    ui.WindowSizePositions->Set(QStringLiteral("MainWindow"), std::make_shared<SizePosition>(-8, 20, 600.5, 1000));
    ui.WindowSizePositions->Set(QStringLiteral("Gone"), nullptr);
    ui.MessageBoxDontPrompts = std::make_shared<OrderedSet<DontPromptType>>(
        OrderedSet<DontPromptType>{DontPromptType::Donate, DontPromptType::UnLockAchievement});
    const QByteArray uiBytes = SettingsExtensions::SaveToBytes(ui);
    EXPECT_TRUE(
        uiBytes.contains("\"WindowSizePositions\": {\n    \"MainWindow\": {\n      \"X\": -8,\n      \"Y\": 20,\n"
                         "      \"Height\": 600.5,\n      \"Width\": 1000\n    },\n    \"Gone\": null\n  },"));
    EXPECT_TRUE(uiBytes.contains("\"MessageBoxDontPrompts\": [\n    \"Donate\",\n    \"UnLockAchievement\"\n  ],"));
    const auto uiBack = SettingsExtensions::ReadFromBytes<UISettings_>(uiBytes);
    ASSERT_TRUE(uiBack);
    EXPECT_TRUE(SettingsExtensions::SameSettings(*uiBack, ui));
}

TEST(SettingsJsonTest, EmptyCollectionsAreWrittenOnOneLine)
{
    UISettings_ ui;
    ui.SortMenuTabs = std::make_shared<OrderedSet<QString>>();
    ui.WindowSizePositions = std::make_shared<UISettings_::WindowSizePositionMap>();
    const QByteArray bytes = SettingsExtensions::SaveToBytes(ui);
    EXPECT_TRUE(bytes.contains("\"SortMenuTabs\": [],"));
    EXPECT_TRUE(bytes.contains("\"WindowSizePositions\": {},"));
}

} // namespace
