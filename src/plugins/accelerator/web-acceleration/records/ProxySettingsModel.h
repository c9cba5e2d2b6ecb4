// SPDX-License-Identifier: GPL-3.0-or-later
// The settings model of web acceleration (`ProxySettings_`), its defaults, and the rules of the
// settings class that need no settings framework: the offered proxy modes, the effective mode and
// the one-time merge of the earlier DNS settings into one list.
//
// Forms of the model (one field list drives them all):
//   - the settings file: a JSON object in table order, row 9 under "EnableHttpProxyToHttps2",
//     enumerations by member name (flag sets as "SteamBrowser, Chrome"), numbers accepted when
//     reading;
//   - the compact form (member count 31), used only to tell whether a save would change the file;
//   - a MessagePack array of 31 elements.
// The password of row 17 is the clear value here; protecting it in the file is the settings
// class's job.
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"

#include "common/base/serialization/BinaryCodecs.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

using Text = std::optional<std::string>;

// JSON by member name (flag sets joined by ", "), names or numbers accepted when reading; the
// binary forms are the enumeration's number.
template <class E>
struct NamedEnumCodec : Common::ValueCodec<E> {
    static void WriteJson(Common::JsonValue& j, const E& v, const Common::JsonOptions&);
    static void ReadJson(const Common::JsonValue& j, E& v, const Common::JsonOptions&);
};
template <class E>
inline constexpr Common::AsCodec<NamedEnumCodec<E>> ByName{};

// Computed defaults of the settings.
struct IProxySettings {
    static constexpr std::string_view DefaultSystemProxyIp = "0.0.0.0";
    static constexpr std::string_view DefaultTwoLevelAgentIp = "127.0.0.1";
    static constexpr ProxyMode DefaultProxyMode = ProxyMode::Hosts;
    static constexpr std::int32_t DefaultAcceleratorTabsSelectedIndex = 0;
    static constexpr std::uint16_t DefaultSystemProxyPortId = 26561;
    static constexpr std::uint16_t DefaultSocks5ProxyPortId = 8868;
    static constexpr std::uint16_t DefaultTwoLevelAgentPortId = 7890;

    // Three DNS-over-HTTPS endpoints, one per line (no trailing line feed).
    static constexpr std::string_view DefaultDohList =
        "https://dns.alidns.com/dns-query\nhttps://doh.pub/dns-query\nhttps://1.12.12.12/dns-query";
    static constexpr std::string_view DefaultPlainDnsList = "223.5.5.5\n119.29.29.29\n114.114.114.114";
    // The DoH list, a line feed, then the plain list: six lines.
    static std::string DefaultProxyMasterDns();
};

struct ProxySettings_ {
    bool IsAutoCheckScriptUpdate = true;
    bool IsEnableScript = false;
    std::vector<std::string> SupportProxyServicesStatus;
    std::vector<std::int32_t> ScriptsStatus;
    bool ProgramStartupRunProxy = false;
    std::uint16_t SystemProxyPortId = IProxySettings::DefaultSystemProxyPortId;
    Text SystemProxyIp = std::string(IProxySettings::DefaultSystemProxyIp);
    bool OnlyEnableProxyScript = false;
    Text ProxyMasterDns = IProxySettings::DefaultProxyMasterDns();
    bool EnableHttpProxyToHttps = false;
    bool Socks5ProxyEnable = false;
    std::uint16_t Socks5ProxyPortId = IProxySettings::DefaultSocks5ProxyPortId;
    bool TwoLevelAgentEnable = false;
    ExternalProxyType TwoLevelAgentProxyType = ExternalProxyType::Socks5;
    Text TwoLevelAgentIp = std::string(IProxySettings::DefaultTwoLevelAgentIp);
    std::uint16_t TwoLevelAgentPortId = IProxySettings::DefaultTwoLevelAgentPortId;
    Text TwoLevelAgentUserName;
    Text TwoLevelAgentPassword;
    Accelerator::ProxyMode ProxyMode = IProxySettings::DefaultProxyMode;
    bool IsProxyGOG = false;
    bool IsOnlyWorkSteamBrowser = false;
    bool UseDoh = true;
    Text CustomDohAddres2 = std::string(IProxySettings::DefaultDohList);
    std::int32_t AcceleratorTabsSelectedIndex = IProxySettings::DefaultAcceleratorTabsSelectedIndex;
    bool AutoShowZentraAcceleratorWindow = true;
    bool ProxyBeforeDNSCheck = true;
    bool ResolverServersMigrated = false;
    Accelerator::ScriptInjectScopeMode ScriptInjectScopeMode = ScriptInjectScopeMode::All;
    ScriptUserAgentPreset ScriptUserAgentPresets = ScriptUserAgentPreset::None;
    Text ScriptCustomUserAgents;
    bool ScriptScopeMigrated = false;

    static constexpr auto Fields = std::make_tuple(
        Common::Field("IsAutoCheckScriptUpdate", &ProxySettings_::IsAutoCheckScriptUpdate),
        Common::Field("IsEnableScript", &ProxySettings_::IsEnableScript),
        Common::Field("SupportProxyServicesStatus", &ProxySettings_::SupportProxyServicesStatus),
        Common::Field("ScriptsStatus", &ProxySettings_::ScriptsStatus),
        Common::Field("ProgramStartupRunProxy", &ProxySettings_::ProgramStartupRunProxy),
        Common::Field("SystemProxyPortId", &ProxySettings_::SystemProxyPortId),
        Common::Field("SystemProxyIp", &ProxySettings_::SystemProxyIp),
        Common::Field("OnlyEnableProxyScript", &ProxySettings_::OnlyEnableProxyScript),
        Common::Field("ProxyMasterDns", &ProxySettings_::ProxyMasterDns),
        Common::Field("EnableHttpProxyToHttps", &ProxySettings_::EnableHttpProxyToHttps,
                      Common::JsonName("EnableHttpProxyToHttps2")),
        Common::Field("Socks5ProxyEnable", &ProxySettings_::Socks5ProxyEnable),
        Common::Field("Socks5ProxyPortId", &ProxySettings_::Socks5ProxyPortId),
        Common::Field("TwoLevelAgentEnable", &ProxySettings_::TwoLevelAgentEnable),
        Common::Field("TwoLevelAgentProxyType", &ProxySettings_::TwoLevelAgentProxyType, ByName<ExternalProxyType>),
        Common::Field("TwoLevelAgentIp", &ProxySettings_::TwoLevelAgentIp),
        Common::Field("TwoLevelAgentPortId", &ProxySettings_::TwoLevelAgentPortId),
        Common::Field("TwoLevelAgentUserName", &ProxySettings_::TwoLevelAgentUserName),
        Common::Field("TwoLevelAgentPassword", &ProxySettings_::TwoLevelAgentPassword, Common::NoText),
        Common::Field("ProxyMode", &ProxySettings_::ProxyMode, ByName<Accelerator::ProxyMode>),
        Common::Field("IsProxyGOG", &ProxySettings_::IsProxyGOG),
        Common::Field("IsOnlyWorkSteamBrowser", &ProxySettings_::IsOnlyWorkSteamBrowser),
        Common::Field("UseDoh", &ProxySettings_::UseDoh),
        Common::Field("CustomDohAddres2", &ProxySettings_::CustomDohAddres2),
        Common::Field("AcceleratorTabsSelectedIndex", &ProxySettings_::AcceleratorTabsSelectedIndex),
        Common::Field("AutoShowZentraAcceleratorWindow", &ProxySettings_::AutoShowZentraAcceleratorWindow),
        Common::Field("ProxyBeforeDNSCheck", &ProxySettings_::ProxyBeforeDNSCheck),
        Common::Field("ResolverServersMigrated", &ProxySettings_::ResolverServersMigrated),
        Common::Field("ScriptInjectScopeMode", &ProxySettings_::ScriptInjectScopeMode,
                      ByName<Accelerator::ScriptInjectScopeMode>),
        Common::Field("ScriptUserAgentPresets", &ProxySettings_::ScriptUserAgentPresets, ByName<ScriptUserAgentPreset>),
        Common::Field("ScriptCustomUserAgents", &ProxySettings_::ScriptCustomUserAgents),
        Common::Field("ScriptScopeMigrated", &ProxySettings_::ScriptScopeMigrated));

    friend bool operator==(const ProxySettings_&, const ProxySettings_&) = default;
};

// The settings file's text of a model (one line) and back. Reading starts from the defaults, so
// a missing key keeps its default; unknown keys are ignored. Throws the JSON codec's failures.
std::string ProxySettingsToJson(const ProxySettings_& model, int indent = -1);
ProxySettings_ ProxySettingsFromJson(std::string_view json);

// The modes offered, in order: Hosts, DNSIntercept (only with packet diversion, and not when
// the operating system runs on 64-bit Arm), PAC, System.
std::vector<ProxyMode> GetProxyModes(bool operatingSystemIsArm64, bool packetDiversionAvailable = true);
// The modes of this machine, computed once (thread-safe). This build has no packet diversion
// (DNS interception needs a Windows driver), so DNSIntercept is never among them and a stored
// DNSIntercept runs as Hosts.
const std::vector<ProxyMode>& ProxyModes();
// The stored mode when it is offered, else the first offered mode (Hosts).
ProxyMode EffectiveProxyMode(ProxyMode stored, const std::vector<ProxyMode>& offered);

// The DNS list that the one-time migration stores, from the earlier values: the plain list (the
// default plain list when blank or equal to the six-line default), the DoH list (its default when
// blank), DoH first when `useDoh`; entries split at CR and LF, trimmed, legacy DoH endpoints
// rewritten, blanks and exact duplicates dropped, joined by single line feeds.
std::string MergeDnsServerLists(const Text& proxyMasterDns, const Text& customDohList, bool useDoh);

// The one-time migrations applied to a model: each returns false (changing nothing) when its
// flag is already set, else applies itself, sets its flag and returns true.
bool MigrateDnsServerList(ProxySettings_& model);
bool MigrateScriptScope(ProxySettings_& model);

} // namespace Veyra::Zentrix::Plugins::Accelerator

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::ProxySettings_);
