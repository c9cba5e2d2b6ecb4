// SPDX-License-Identifier: GPL-3.0-or-later
// The stored forms of the lent-device record and of the legacy edits file's record.
#include "GoldenBytes.h"
#include "TableBuilder.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "steam-client/formats/AppEdit.h"
#include "steam-client/formats/PropertyCodec.h"
#include "steam-client/formats/SteamRecords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace Veyra::SteamClient;
using namespace Veyra::SteamClient::Testing;
namespace Golden = Veyra::Common::Golden;
using Veyra::Common::CompactSerializer;
using Veyra::Common::MessagePackSerializer;

namespace {

DisableAuthorizedDevice Device()
{
    return {22202, 1700000000, std::string("PC"), std::nullopt};
}

} // namespace

TEST(SteamRecords, GoldenForms)
{
    const ModifiedApp modified{570, std::nullopt, std::vector<std::uint8_t>{1, 2}};
    for (const auto& forms :
         {Golden::BinaryFormsOf<CompactSerializer, MessagePackSerializer>(
              "device", Device(), "04 BA56000000000000 00F1536500000000 FDFFFFFF 02000000 5043 FFFFFFFF",
              "94 CD56BA CE6553F100 A25043 C0"),
          Golden::BinaryFormsOf<CompactSerializer, MessagePackSerializer>(
              "modified app", modified, "03 3A020000 FFFFFFFF 02000000 0102", "93 CD023A C0 C4020102")}) {
        Golden::ExpectGolden(forms.Compact);
        Golden::ExpectGolden(forms.MessagePack);
    }
    // 255 is an absent record in the compact form, nil in MessagePack.
    EXPECT_EQ(Golden::ToHex(CompactSerializer::Serialize(std::optional<DisableAuthorizedDevice>())), "FF");
    EXPECT_FALSE(CompactSerializer::Deserialize<std::optional<ModifiedApp>>(Golden::Hex("FF")));
    EXPECT_FALSE(MessagePackSerializer::Deserialize<std::optional<DisableAuthorizedDevice>>(Golden::Hex("C0")));
}

TEST(SteamRecords, ShortAndLongFormsAreTolerated)
{
    // A longer MessagePack array: the extra element is skipped; a shorter one keeps the defaults.
    EXPECT_EQ(
        MessagePackSerializer::Deserialize<DisableAuthorizedDevice>(Golden::Hex("95 CD56BA CE6553F100 A25043 C0 07")),
        Device());
    const auto shortDevice = MessagePackSerializer::Deserialize<DisableAuthorizedDevice>(Golden::Hex("92 01 02"));
    EXPECT_EQ(shortDevice, (DisableAuthorizedDevice{1, 2, std::nullopt, std::nullopt}));
    // Compact: a smaller count leaves the rest at zero values; a count above the members fails.
    const auto compact =
        CompactSerializer::Deserialize<DisableAuthorizedDevice>(Golden::Hex("02 0100000000000000 0200000000000000"));
    EXPECT_EQ(compact, (DisableAuthorizedDevice{1, 2, std::nullopt, std::nullopt}));
    EXPECT_NE(Golden::FailureText([] {
                  CompactSerializer::Deserialize<DisableAuthorizedDevice>(
                      Golden::Hex("05 0100000000000000 0200000000000000 FFFFFFFF FFFFFFFF 00"));
              }),
              "<no failure>");
    EXPECT_NE(Golden::FailureText([] { CompactSerializer::Deserialize<ModifiedApp>(Golden::Hex("04 01000000")); }),
              "<no failure>");
    Golden::ExpectEveryPrefixFails<std::exception>(
        Golden::Hex("04 BA56000000000000 00F1536500000000 FDFFFFFF 02000000 5043 FFFFFFFF"),
        [](std::span<const std::byte> bytes) { CompactSerializer::Deserialize<DisableAuthorizedDevice>(bytes); });
}

TEST(SteamRecords, DeviceJsonUsesTheMemberNames)
{
    const std::string json = Veyra::Common::JsonSerializer::Serialize(Device());
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed.at("SteamId3_Int"), 22202);
    EXPECT_EQ(parsed.at("Timeused"), 1700000000);
    EXPECT_EQ(parsed.at("Description"), "PC");
    EXPECT_EQ(Veyra::Common::JsonSerializer::Deserialize<DisableAuthorizedDevice>(json), Device());
}

TEST(SteamRecords, LegacyEditsFileWrittenAndReadBack)
{
    std::string changes;
    WritePropertyTable(changes, Table({{"appinfo",
                                        {{"common", {{"name", "Mine"}, {"sortas", "mine"}}},
                                         {"steam_edit", {{"base_name", "Original"}}},
                                         {"config", {{"launch", {{"0", {{"executable", "run.sh"}}}}}}}}}}));
    const std::vector<std::uint8_t> bytes(changes.begin(), changes.end());
    const std::vector<ModifiedApp> records{{570, std::vector<std::uint8_t>{9}, bytes},
                                           {0, std::nullopt, bytes}, // no app: left out
                                           {10, std::nullopt, std::nullopt}};
    const std::vector<std::byte> file = WriteLegacyAppInfoEditsFile(records);
    const SteamAppEdits edits =
        ReadLegacyAppInfoEdits(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
    ASSERT_EQ(edits.size(), 1u);
    const SteamAppEdit& edit = edits.at(570);
    EXPECT_EQ(edit.Name, "Mine");
    EXPECT_EQ(edit.SortAs, "mine");
    ASSERT_TRUE(edit.LaunchItems);
    ASSERT_EQ(edit.LaunchItems->size(), 1u);
    EXPECT_EQ(edit.LaunchItems->at(0).Executable, "run.sh");
    EXPECT_EQ(MessagePackSerializer::Deserialize<std::vector<ModifiedApp>>(file), records);
}
