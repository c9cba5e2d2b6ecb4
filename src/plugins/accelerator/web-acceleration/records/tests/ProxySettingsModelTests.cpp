// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/DnsAnalysis.h"
#include "plugins/accelerator/web-acceleration/records/ProxySettingsModel.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"

#include "GoldenBytes.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using Common::Golden::Hex;
using Common::Golden::ToHex;

// Covers the stored proxy settings and the rules applied to them after loading. The model is
// written in three forms: a MessagePack array, a compact binary form and the JSON settings file.
// Members are found by position in the first two and by name in the third, so reordering members
// breaks the binary forms. The other tests check how old server addresses are rewritten, which
// proxy mode really runs, how two server lists become one, and that each migration changes a model
// only once.
TEST(DnsAnalysisTest, LegacyEndpointsAreRewrittenAndOthersKept)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://dns.alidns.com/resolve", "https://dns.alidns.com/dns-query"},
        {"HTTPS://DNS.ALIDNS.COM/RESOLVE", "HTTPS://DNS.ALIDNS.COM/dns-query"},
        {"https://101.6.6.6:8443/resolve", "https://101.6.6.6:8443/dns-query"},
        {"https://doh.pub/dns-query", "https://doh.pub/dns-query"},
        {"https://doh.pub/resolve/", "https://doh.pub/resolve/"},
        {"https://doh.pub/resolve?x=1", "https://doh.pub/resolve?x=1"},
        {" https://doh.pub/resolve", " https://doh.pub/resolve"},
        {"https://101.6.6.6/resolve", "https://101.6.6.6/resolve"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IDnsAnalysisService::NormalizeLegacyDohEndpoint(c.in), c.out) << c.in;
    EXPECT_EQ(IDnsAnalysisService::DNS_Dnspods[0], "119.29.29.29");
    EXPECT_EQ(IDnsAnalysisService::DNS_Googles[0], IDnsAnalysisService::NameServer::Google1.Address);
}

TEST(ProxySettingsModelTest, DefaultsInBothBinaryForms)
{
    const ProxySettings_ defaults;
    // 31 members are more than the 15 a one-byte MessagePack array header can hold, so the array
    // opens with DC and a 16-bit count, 00 1F.
    const auto packed = Common::MessagePackSerializer::Serialize(defaults);
    // An array of 31: element 5 is 26561 in its uint16 form, element 18 is Hosts (1).
    ASSERT_EQ(std::to_integer<int>(packed[0]), 0xDC);
    ASSERT_EQ(std::to_integer<int>(packed[2]), 31);
    const std::string hex = ToHex(packed);
    // Each byte takes three characters in the hex text, so this compares ten bytes: the array
    // header, five one-byte members and the start of the port. The port ends with C1 on the next
    // line, as 0x67C1 is 26561, and A7 opens a string of 7 bytes.
    EXPECT_EQ(hex.substr(0, 3 * 10), "DC 00 1F C3 C2 90 90 C2 CD 67 ");
    EXPECT_EQ(hex.substr(3 * 10, 3 * 2), "C1 A7 ");

    auto back = Common::MessagePackSerializer::Deserialize<ProxySettings_>(packed);
    EXPECT_EQ(back, defaults);
    // A short array keeps the defaults for the missing members.
    std::vector<std::byte> shortForm = Hex("DC 00 02 C2 C3");
    back = Common::MessagePackSerializer::Deserialize<ProxySettings_>(shortForm);
    EXPECT_FALSE(back.IsAutoCheckScriptUpdate);
    EXPECT_TRUE(back.IsEnableScript);
    EXPECT_EQ(back.SystemProxyPortId, 26561);
    EXPECT_EQ(back.ProxyMode, ProxyMode::Hosts);
    EXPECT_TRUE(back.ProxyBeforeDNSCheck);

    ProxySettings_ changed;
    changed.ScriptUserAgentPresets = ScriptUserAgentPreset::SteamBrowser | ScriptUserAgentPreset::Edge;
    changed.TwoLevelAgentPassword = "secret";
    const auto compact = Common::CompactSerializer::Serialize(changed);
    EXPECT_EQ(std::to_integer<int>(compact[0]), 31);
    EXPECT_EQ(Common::CompactSerializer::Deserialize<ProxySettings_>(compact), changed);
    EXPECT_NE(Common::CompactSerializer::Serialize(defaults), compact);
    // A count of 32, one more than the 31 known members, is refused in the compact form, whereas
    // the MessagePack form above accepts a shorter count.
    auto tooMany = compact;
    tooMany[0] = std::byte{32};
    EXPECT_ANY_THROW((void)Common::CompactSerializer::Deserialize<ProxySettings_>(tooMany));
    const auto presets = Common::MessagePackSerializer::Serialize(changed.ScriptUserAgentPresets);
    // The presets are bit flags in a single number: SteamBrowser is 1 and Edge 4, so together they
    // are 5.
    EXPECT_EQ(ToHex(presets), "05");
}

TEST(ProxySettingsModelTest, SettingsFileNamesEnumsAndAcceptsNumbers)
{
    ProxySettings_ model;
    model.EnableHttpProxyToHttps = true;
    model.ScriptUserAgentPresets = ScriptUserAgentPreset::SteamBrowser | ScriptUserAgentPreset::Chrome;
    const std::string json = ProxySettingsToJson(model);
    // The key in the file ends in 2 although the member's name does not. Writing the member's own
    // name would make existing files lose this setting.
    EXPECT_NE(json.find("\"EnableHttpProxyToHttps2\":true"), std::string::npos) << json;
    EXPECT_NE(json.find("\"ProxyMode\":\"Hosts\""), std::string::npos);
    EXPECT_NE(json.find("\"TwoLevelAgentProxyType\":\"Socks5\""), std::string::npos);
    // Combined flags are written as their names joined by a comma and a blank, and the reader must
    // split them again for the round trip below to hold.
    EXPECT_NE(json.find("\"ScriptUserAgentPresets\":\"SteamBrowser, Chrome\""), std::string::npos);
    EXPECT_NE(json.find("\"SupportProxyServicesStatus\":[]"), std::string::npos);
    EXPECT_NE(json.find("\"TwoLevelAgentPassword\":null"), std::string::npos);
    EXPECT_LT(json.find("IsAutoCheckScriptUpdate"), json.find("ScriptScopeMigrated"));
    EXPECT_EQ(ProxySettingsFromJson(json), model);

    // Enums may also come as numbers: mode 3 is VPN, and 6 is Chrome (2) plus Edge (4). The port 0
    // is a given value and stays 0 instead of turning into the default. Members that are not
    // named, such as UseDoh, keep their defaults.
    const auto read = ProxySettingsFromJson(
        R"({"ProxyMode":3,"ScriptUserAgentPresets":6,"SystemProxyPortId":0,"TwoLevelAgentProxyType":"Http"})");
    EXPECT_EQ(read.ProxyMode, ProxyMode::VPN);
    EXPECT_EQ(read.ScriptUserAgentPresets, ScriptUserAgentPreset::Chrome | ScriptUserAgentPreset::Edge);
    EXPECT_EQ(read.SystemProxyPortId, 0);
    EXPECT_EQ(read.TwoLevelAgentProxyType, ExternalProxyType::Http);
    EXPECT_TRUE(read.UseDoh);
    // An unknown name is an error and does not fall back to a default mode.
    EXPECT_ANY_THROW((void)ProxySettingsFromJson(R"({"ProxyMode":"Tunnel"})"));
}

TEST(ProxySettingsModelTest, OfferedAndEffectiveModes)
{
    // The argument is true for ARM, where DNS interception is left out. The comparison also fixes
    // the order in which the modes are offered.
    const auto x64 = GetProxyModes(false);
    const auto arm = GetProxyModes(true);
    EXPECT_EQ(x64, (std::vector{ProxyMode::Hosts, ProxyMode::DNSIntercept, ProxyMode::PAC, ProxyMode::System}));
    EXPECT_EQ(arm, (std::vector{ProxyMode::Hosts, ProxyMode::PAC, ProxyMode::System}));
    EXPECT_EQ(EffectiveProxyMode(ProxyMode::DNSIntercept, x64), ProxyMode::DNSIntercept);
    EXPECT_EQ(EffectiveProxyMode(ProxyMode::DNSIntercept, arm), ProxyMode::Hosts);
    // A stored mode missing from the offered list runs as Hosts. That covers known modes that are
    // not offered here as well as the number 9, which an edited settings file could contain.
    EXPECT_EQ(EffectiveProxyMode(ProxyMode::VPN, x64), ProxyMode::Hosts);
    EXPECT_EQ(EffectiveProxyMode(ProxyMode::ProxyOnly, x64), ProxyMode::Hosts);
    EXPECT_EQ(EffectiveProxyMode(static_cast<ProxyMode>(9), x64), ProxyMode::Hosts);
    EXPECT_EQ(EffectiveProxyMode(ProxyMode::PAC, arm), ProxyMode::PAC);
    // Without packet diversion (this build) DNS interception is not offered and runs as Hosts.
    EXPECT_EQ(ProxyModes(), (std::vector{ProxyMode::Hosts, ProxyMode::PAC, ProxyMode::System}));
    EXPECT_EQ(EffectiveProxyMode(ProxyMode::DNSIntercept, ProxyModes()), ProxyMode::Hosts);
}

TEST(ProxySettingsModelTest, DnsListMerge)
{
    const std::string doh(IProxySettings::DefaultDohList);
    const std::string plain(IProxySettings::DefaultPlainDnsList);
    const std::string six = IProxySettings::DefaultProxyMasterDns();
    // With `useDoh` the custom list comes first, otherwise the master list does. Blank and absent
    // lists both give the default. Lines end at CR, LF or both, blank lines are dropped and
    // repeats are removed, but A.b and a.b both stay because the comparison respects letter case.
    // Old addresses are rewritten before repeats are removed, so the two doh.pub lines end up as
    // one.
    const struct {
        Text master;
        Text custom;
        bool useDoh;
        std::string expected;
    } cases[] = {
        {six, doh, true, six},
        {std::string("  \n"), std::string(), true, six},
        {std::nullopt, std::nullopt, true, six},
        {six, doh, false, plain + "\n" + doh},
        {std::string("9.9.9.9"), doh, true, doh + "\n9.9.9.9"},
        {std::string("1.1.1.1\r\n8.8.8.8\r9.9.9.9\n \n1.1.1.1"), std::string("1.1.1.1\nA.b\na.b"), false,
         "1.1.1.1\n8.8.8.8\n9.9.9.9\nA.b\na.b"},
        {std::string("https://doh.pub/resolve\nhttps://doh.pub/dns-query"), std::string("x"), false,
         "https://doh.pub/dns-query\nx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MergeDnsServerLists(c.master, c.custom, c.useDoh), c.expected);

    ProxySettings_ model;
    model.ProxyMasterDns = "9.9.9.9";
    EXPECT_TRUE(MigrateDnsServerList(model));
    EXPECT_EQ(model.ProxyMasterDns, doh + "\n9.9.9.9");
    EXPECT_TRUE(model.ResolverServersMigrated);
    // The mark set by the first call makes the second do nothing. Without it, a list edited after
    // the migration would get the custom servers put in front again at each start.
    model.ProxyMasterDns = "8.8.8.8";
    EXPECT_FALSE(MigrateDnsServerList(model));
    EXPECT_EQ(model.ProxyMasterDns, "8.8.8.8");
}

TEST(ProxySettingsModelTest, ScriptScopeMigration)
{
    ProxySettings_ steamOnly;
    // The old Steam-only switch wins over the stored presets: Chrome and Edge are replaced by
    // SteamBrowser, and injection is limited to the selected user agents.
    steamOnly.IsOnlyWorkSteamBrowser = true;
    steamOnly.ScriptUserAgentPresets = ScriptUserAgentPreset::Chrome | ScriptUserAgentPreset::Edge;
    EXPECT_TRUE(MigrateScriptScope(steamOnly));
    EXPECT_EQ(steamOnly.ScriptUserAgentPresets, ScriptUserAgentPreset::SteamBrowser);
    EXPECT_EQ(steamOnly.ScriptInjectScopeMode, ScriptInjectScopeMode::SelectedUserAgents);
    EXPECT_TRUE(steamOnly.ScriptScopeMigrated);
    // A choice made after the migration must survive the next call, even though the old switch is
    // still on.
    steamOnly.ScriptInjectScopeMode = ScriptInjectScopeMode::All;
    EXPECT_FALSE(MigrateScriptScope(steamOnly));
    EXPECT_EQ(steamOnly.ScriptInjectScopeMode, ScriptInjectScopeMode::All);

    // Without the old switch the presets are kept but the scope is All. The call still returns
    // true, because the migration ran.
    ProxySettings_ all;
    all.ScriptUserAgentPresets = ScriptUserAgentPreset::Chrome;
    EXPECT_TRUE(MigrateScriptScope(all));
    EXPECT_EQ(all.ScriptUserAgentPresets, ScriptUserAgentPreset::Chrome);
    EXPECT_EQ(all.ScriptInjectScopeMode, ScriptInjectScopeMode::All);
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
