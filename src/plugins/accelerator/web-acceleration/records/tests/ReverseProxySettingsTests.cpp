// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/AccelerateCache.h"
#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"

#include "common/base/serialization/MessagePackSerializer.h"

#include "GoldenBytes.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using Common::Golden::Hex;
using Common::Golden::ToHex;

// Checks the start settings' slot format and the local project cache. The settings are written as
// a count byte, then the lengths of all slots, then the slots' data back to back, so a reader can
// step over slots it does not know. The tests take a filled record apart by those lengths and
// build what an older or newer writer would send. Slot numbers are therefore a contract: new
// members go behind the existing ones. The cache tests check its plain form, its compressed form
// and records with fewer or more elements.
ReverseProxySettings Filled()
{
    ReverseProxySettings s;
    WebService::AccelerateProjectDTO project;
    project.Name = "Steam";
    project.Port = 443;
    project.MatchDomainNames = "store.steampowered.com;steamcommunity.com";
    project.Id = Common::Guid::Parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    // A project within a project makes the round trip pass through the nested list as well.
    project.Items = std::vector<WebService::AccelerateProjectDTO>{WebService::AccelerateProjectDTO{}};
    s.ProxyDomains = std::vector{project};
    WebService::ScriptIPCDTO script;
    script.LocalId = 7;
    script.CachePath = "/cache/7.js";
    script.MatchDomainNamesArray = std::vector<WebService::Text>{std::string("steamcommunity.com")};
    s.Scripts = std::vector{script};
    s.IsEnableScript = true;
    s.ProxyPort = 26561;
    s.ProxyIp = "127.0.0.1";
    s.ProxyMode = ProxyMode::PAC;
    s.Socks5ProxyPortId = 8868;
    s.TwoLevelAgentProxyType = ExternalProxyType::Socks5;
    // This and the token below are distinctive strings, so the text test can search the whole
    // output for them.
    s.TwoLevelAgentPassword = "hunter2";
    s.ProxyDNS = "https://doh.pub/dns-query\n223.5.5.5";
    s.ServerSideProxyToken = "token-value";
    s.ScriptInjectScopeMode = ScriptInjectScopeMode::SelectedUserAgents;
    s.ScriptUserAgentPresets = ScriptUserAgentPreset::SteamBrowser | ScriptUserAgentPreset::Edge;
    // The 200 characters push this slot's length beyond the one-byte form, so a filled record has
    // both short and long lengths.
    s.ScriptCustomUserAgents = std::string(200, 'u');
    return s;
}

TEST(ReverseProxySettingsTest, EverythingAbsentIs84Bytes)
{
    const ReverseProxySettings empty;
    const auto bytes = empty.Encode();
    // One count byte, 26 one-byte lengths and 57 bytes of data make 84. The count 1A is 26, and
    // the two lengths of 00 belong to the reserved slots 20 and 21, which carry no data.
    ASSERT_EQ(bytes.size(), 84u);
    EXPECT_EQ(ToHex(std::span(bytes).first(27)),
              "1A 04 04 01 01 02 04 01 01 01 01 01 02 01 01 04 02 04 04 04 01 00 00 04 01 04 04");
    // The data starts at offset 27 = 1 + 26. The first two slots are absent lists, each written as
    // -1 in 4 bytes.
    EXPECT_EQ(ToHex(std::span(bytes).subspan(27, 8)), "FF FF FF FF FF FF FF FF");
    EXPECT_EQ(ReverseProxySettings::Decode(bytes), empty);
    // Both searches must stop at the same place: an absent password prints as nothing, so the text
    // still tells it apart from one that is set and masked.
    EXPECT_EQ(empty.ToString().find("TwoLevelAgentPassword = , "), empty.ToString().find("TwoLevelAgentPassword"));
}

TEST(ReverseProxySettingsTest, RoundTripMasksSecretsAndLongSlots)
{
    const ReverseProxySettings s = Filled();
    const auto bytes = s.Encode();
    // Slot 25 holds 4 + 4 + 200 bytes: its length is written as 0x84 and a signed 16-bit value.
    const auto slot25 = ToHex(std::span(bytes).subspan(1, 80));
    EXPECT_NE(slot25.find("84 D0 00"), std::string::npos) << slot25;
    const auto back = ReverseProxySettings::Decode(bytes);
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.ProxyDomains->at(0).MatchDomainNames, s.ProxyDomains->at(0).MatchDomainNames);

    const std::string text = s.ToString();
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_EQ(text.find("token-value"), std::string::npos);
    EXPECT_NE(text.find("TwoLevelAgentPassword = ***"), std::string::npos);
    EXPECT_NE(text.find("ProxyMode = PAC"), std::string::npos);
    EXPECT_NE(text.find("ScriptUserAgentPresets = SteamBrowser, Edge"), std::string::npos);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // beginning of the text.
    EXPECT_EQ(text.rfind("ReverseProxySettings { ProxyDomains = ", 0), 0u);

    // Equality must look at the token although the text form hides it; otherwise a changed token
    // would pass for unchanged settings.
    ReverseProxySettings other = s;
    other.ServerSideProxyToken = "another";
    EXPECT_NE(other, s);
    other = s;
    other.Scripts.reset();
    EXPECT_NE(other, s);
}

TEST(ReverseProxySettingsTest, OlderAndNewerWritersDecode)
{
    const ReverseProxySettings s = Filled();
    const auto bytes = s.Encode();
    // The lengths differ in width, so where the data begins cannot be worked out from the count.
    // It is the reader's position after the last length.
    Common::CompactReader reader(bytes);
    reader.ReadByte();
    std::vector<std::int32_t> lengths;
    // The filled record sets neither of the optional later members, so it has exactly 26 lengths
    // to read.
    for (int i = 0; i < 26; ++i)
        lengths.push_back(reader.ReadLengthVarInt());
    const auto dataStart = reader.Position();

    // Only the first 20 slots: the later members keep their defaults.
    std::vector<std::byte> older;
    Common::CompactWriter writer(older);
    // The parts have to be written in the order of the format: the count, all lengths, then the
    // data. Summing the first 20 lengths tells how much data belongs to them, and as the slots lie
    // back to back it can be copied in one piece.
    writer.WriteByte(20);
    std::size_t olderData = 0;
    for (int i = 0; i < 20; ++i) {
        writer.WriteLengthVarInt(lengths[static_cast<std::size_t>(i)]);
        olderData += static_cast<std::size_t>(lengths[static_cast<std::size_t>(i)]);
    }
    older.insert(older.end(), bytes.begin() + static_cast<std::ptrdiff_t>(dataStart),
                 bytes.begin() + static_cast<std::ptrdiff_t>(dataStart + olderData));
    const auto fromOlder = ReverseProxySettings::Decode(older);
    EXPECT_EQ(fromOlder.ProxyDNS, s.ProxyDNS);
    // The token and the script scope members lie behind slot 19, so they come back as defaults
    // although the source record had them set.
    EXPECT_FALSE(fromOlder.ServerSideProxyToken);
    EXPECT_EQ(fromOlder.ScriptInjectScopeMode, ScriptInjectScopeMode::All);
    EXPECT_EQ(fromOlder.ScriptUserAgentPresets, ScriptUserAgentPreset::None);
    EXPECT_FALSE(fromOlder.ScriptCustomUserAgents);

    // A newer writer: data in a reserved slot and two extra slots (after the empty bypass and
    // desktop slots) are skipped by their lengths.
    std::vector<std::byte> newer;
    Common::CompactWriter newerWriter(newer);
    // 30 slots: the 26 known ones, two empty ones for the bypass list and the desktop mark, and
    // two unknown ones of 2 and 1 bytes.
    newerWriter.WriteByte(30);
    for (int i = 0; i < 26; ++i)
        newerWriter.WriteLengthVarInt(i == 20 ? 3 : lengths[static_cast<std::size_t>(i)]);
    newerWriter.WriteLengthVarInt(0);
    newerWriter.WriteLengthVarInt(0);
    newerWriter.WriteLengthVarInt(2);
    newerWriter.WriteLengthVarInt(1);
    // `at` walks through the source data only. Slot 20 has length 0 there, so the three bytes
    // added for it do not move the position from which later slots are copied.
    std::size_t at = dataStart;
    for (int i = 0; i < 26; ++i) {
        if (i == 20)
            newer.insert(newer.end(), 3, std::byte{0x7F});
        const auto length = static_cast<std::size_t>(lengths[static_cast<std::size_t>(i)]);
        newer.insert(newer.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    // The data of the two unknown slots, 2 + 1 bytes. The result must still equal the source, so
    // neither these nor the bytes in slot 20 may leak into a member.
    newer.insert(newer.end(), 3, std::byte{0x55});
    EXPECT_EQ(ReverseProxySettings::Decode(newer), s);

    // FF stands for a null record and gives the default settings, not a failure.
    EXPECT_EQ(ReverseProxySettings::Decode(Hex("FF")), ReverseProxySettings{});
    // A cut that falls exactly between two slots must fail too: the lengths at the front already
    // promise the data that is missing.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
        EXPECT_ANY_THROW((void)ReverseProxySettings::Decode(std::span(bytes).first(cut))) << cut;
}

// The record as a writer that knows only its first `count` slots would have written it.
std::vector<std::byte> FirstSlots(std::span<const std::byte> bytes, std::size_t count)
{
    // All written lengths are read, also those beyond `count`, because the data starts only behind
    // the last of them. `count` must not exceed the number of slots written, as it indexes the
    // lengths directly.
    Common::CompactReader reader(bytes);
    const std::size_t written = reader.ReadByte();
    std::vector<std::int32_t> lengths;
    for (std::size_t i = 0; i < written; ++i)
        lengths.push_back(reader.ReadLengthVarInt());
    std::vector<std::byte> out;
    Common::CompactWriter writer(out);
    writer.WriteByte(static_cast<std::uint8_t>(count));
    std::size_t data = 0;
    for (std::size_t i = 0; i < count; ++i) {
        writer.WriteLengthVarInt(lengths[i]);
        data += static_cast<std::size_t>(lengths[i]);
    }
    // The kept slots come first in the data, so the sum of their lengths marks one run of bytes
    // that can be copied unchanged.
    const auto slots = bytes.subspan(reader.Position(), data);
    out.insert(out.end(), slots.begin(), slots.end());
    return out;
}

// The bypass list and the desktop mark take slots after the original 26, each written only when
// set: without them the form is the original one to the byte, and with them its first 26 slots
// are still exactly what an older reader knows.
TEST(ReverseProxySettingsTest, TheLaterSlotsAreWrittenOnlyWhenSet)
{
    // The bypass list is slot 26 and the desktop mark slot 27, counted from 0. The mark alone
    // therefore needs a count of 28, with an empty slot 26 in front of it to hold its place.
    struct Case {
        const char* Label;
        std::optional<std::string> Bypass;
        bool FromDesktop;
        std::size_t Count;
    };
    const Case cases[] = {
        {"neither", std::nullopt, false, 26},
        {"bypass list", "intranet.test;10.0.0.0/8", false, 27},
        {"desktop mark", std::nullopt, true, 28},
        {"both", "intranet.test", true, 28},
    };
    const auto original = Filled().Encode();
    for (const Case& each : cases) {
        // Names the case in the output of a failed check, as the same checks run for all four.
        SCOPED_TRACE(each.Label);
        ReverseProxySettings s = Filled();
        s.TwoLevelAgentBypass = each.Bypass;
        s.TwoLevelAgentFromDesktop = each.FromDesktop;
        const auto bytes = s.Encode();
        ASSERT_EQ(std::to_integer<std::size_t>(bytes.front()), each.Count);
        const auto back = ReverseProxySettings::Decode(bytes);
        EXPECT_EQ(back, s);
        EXPECT_EQ(back.TwoLevelAgentBypass, each.Bypass);
        EXPECT_EQ(back.TwoLevelAgentFromDesktop, each.FromDesktop);
        // The comparison takes in the count byte, so adding a later slot must not change the
        // lengths or data of the first 26.
        EXPECT_EQ(FirstSlots(bytes, 26), original);
        const auto older = ReverseProxySettings::Decode(FirstSlots(bytes, 26));
        EXPECT_FALSE(older.TwoLevelAgentBypass);
        EXPECT_FALSE(older.TwoLevelAgentFromDesktop);
        EXPECT_EQ(s.ToString().find("TwoLevelAgentFromDesktop = True") != std::string::npos, each.FromDesktop);
    }
    // The mark counts in equality, so settings that differ only in it are not taken for the same.
    ReverseProxySettings s = Filled();
    s.TwoLevelAgentFromDesktop = true;
    EXPECT_NE(s, Filled());
}

TEST(AccelerateCacheTest, SmallCacheIsPlainAndLargeIsCompressed)
{
    WebService::AccelerateProjectGroupDTO group;
    group.Name = "";
    // Without a list the element is written as nil. The bytes below are an array of one group with
    // five elements: an empty name, two nils, false for Checked and 0 for Order.
    group.Items.reset();
    const auto small = AccelerateCacheSerializer::Serialize(std::vector{group});
    EXPECT_EQ(ToHex(small), "91 95 A0 C0 C0 C2 00");
    ASSERT_TRUE(AccelerateCacheSerializer::Deserialize(small).has_value());

    WebService::AccelerateProjectDTO project;
    project.Name = "GitHub";
    project.ProxyType = static_cast<WebService::ProxyType>(4);
    project.Id = Common::Guid::Parse("6f9619ff-8b86-d011-b42d-00c04fc964ff");
    project.Version = "1";
    group.Name = "Development";
    // Twenty equal projects make the data long enough for the compressed form and also very
    // repetitive.
    group.Items = std::vector<WebService::AccelerateProjectDTO>(20, project);
    group.Order = 3;
    const auto large = AccelerateCacheSerializer::Serialize(std::vector{group});
    // An array of the lengths extension (type 98) and one binary block.
    EXPECT_EQ(ToHex(std::span(large).first(3)), "92 C7 05");
    EXPECT_EQ(std::to_integer<int>(large[3]), 98);
    // The extension's header ends at offset 3 and its 5 bytes of data fill 4 to 8, so the binary
    // block starts at 9. Its marker is C4, C5 or C6 depending on the compressed size, which may
    // vary.
    EXPECT_GE(std::to_integer<int>(large[9]), 0xC4);
    EXPECT_LE(std::to_integer<int>(large[9]), 0xC6);
    const auto back = AccelerateCacheSerializer::Deserialize(large);
    ASSERT_TRUE(back && back->size() == 1);
    // The last of the twenty is checked, as it comes out right only if the block was unpacked to
    // its end.
    const auto& item = back->at(0).Items->at(19);
    EXPECT_EQ(static_cast<int>(item.ProxyType), 4);
    EXPECT_EQ(item.Id, project.Id);
    EXPECT_EQ(back->at(0).Order, 3);

    // Seven elements: the first five read, the rest skipped; three: Checked and Order default.
    auto seven = AccelerateCacheSerializer::Deserialize(Hex("91 97 A1 78 C0 C0 C3 05 C3 A1 7A"));
    EXPECT_EQ(seven->at(0).Name, "x");
    EXPECT_TRUE(seven->at(0).Checked);
    EXPECT_EQ(seven->at(0).Order, 5);
    auto three = AccelerateCacheSerializer::Deserialize(Hex("91 93 A1 78 C0 C0"));
    EXPECT_FALSE(three->at(0).Checked);
    EXPECT_EQ(three->at(0).Order, 0);

    // Five bytes are cut off the end while the binary block still states its full length, so it
    // now promises more than there is. Such a cache must raise an exception, not give part of its
    // groups.
    auto broken = large;
    broken[12] = std::byte{0xFF};
    broken.resize(broken.size() - 5);
    EXPECT_ANY_THROW((void)AccelerateCacheSerializer::Deserialize(broken));
    // Five elements are announced, but a boolean stands where the name belongs and nothing follows
    // it.
    EXPECT_ANY_THROW((void)AccelerateCacheSerializer::Deserialize(Hex("91 95 C3")));
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
