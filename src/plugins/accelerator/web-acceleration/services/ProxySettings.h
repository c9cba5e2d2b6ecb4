// SPDX-License-Identifier: GPL-3.0-or-later
// The settings class of web acceleration, stored as "Settings/ProxySettings.json": typed
// settings properties in the order of the file (the same keys, defaults and file forms as the
// accelerator's ProxySettings_ model, then this program's own: the unverified projects allowed
// and whether the user once installed the core script from the menu), the proxy modes offered
// here, the effective mode and the two one-time migrations of older settings.
//
// File forms: row 9 under "EnableHttpProxyToHttps2"; enumerations by member name (flag sets as
// "SteamBrowser, Chrome"), names or numbers read; the upstream proxy password stored protected
// (a clear password of an older file is read and protected at the next save).
//
// Thread: any. The migrations hold the settings class's lock from the test of their flag to the
// setting of it; every property write saves the file at once.
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"
#include "plugins/accelerator/web-acceleration/records/ProxySettingsModel.h"

#include "common/core/settings/SettingsDeclaration.h"
#include "common/core/settings/SettingsEnumTraits.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace ProxySettingsDetail {
using TextSet = Client::OrderedSet<QString>;
using NumberSet = Client::OrderedSet<std::int32_t>;
QString DefaultProxyMasterDns();
QString DefaultDohList();
} // namespace ProxySettingsDetail

// clang-format off
#define VEYRA_PROXY_SETTINGS(X)                                                                                       \
    X(IsAutoCheckScriptUpdate, bool, true)                                                                            \
    X(IsEnableScript, bool, false)                                                                                    \
    X(SupportProxyServicesStatus, std::shared_ptr<ProxySettingsDetail::TextSet>,                                      \
      std::make_shared<ProxySettingsDetail::TextSet>())                                                               \
    X(ScriptsStatus, std::shared_ptr<ProxySettingsDetail::NumberSet>, std::make_shared<ProxySettingsDetail::NumberSet>()) \
    X(ProgramStartupRunProxy, bool, false)                                                                            \
    X(SystemProxyPortId, std::uint16_t, IProxySettings::DefaultSystemProxyPortId)                                     \
    X(SystemProxyIp, std::optional<QString>, QStringLiteral("0.0.0.0"))                                               \
    X(OnlyEnableProxyScript, bool, false)                                                                             \
    X(ProxyMasterDns, std::optional<QString>, ProxySettingsDetail::DefaultProxyMasterDns())                           \
    X(EnableHttpProxyToHttps, bool, false, ::Veyra::Common::JsonName("EnableHttpProxyToHttps2"))                      \
    X(Socks5ProxyEnable, bool, false)                                                                                 \
    X(Socks5ProxyPortId, std::uint16_t, IProxySettings::DefaultSocks5ProxyPortId)                                     \
    X(TwoLevelAgentEnable, bool, false)                                                                               \
    X(TwoLevelAgentProxyType, ExternalProxyType, ExternalProxyType::Socks5)                \
    X(TwoLevelAgentIp, std::optional<QString>, QStringLiteral("127.0.0.1"))                                           \
    X(TwoLevelAgentPortId, std::uint16_t, IProxySettings::DefaultTwoLevelAgentPortId)                                 \
    X(TwoLevelAgentUserName, std::optional<QString>, std::nullopt)                                                    \
    X(TwoLevelAgentPassword, std::optional<QString>, std::nullopt, ::Veyra::Zentrix::Client::Secret)                  \
    X(ProxyMode, Accelerator::ProxyMode, Accelerator::ProxyMode::Hosts)               \
    X(IsProxyGOG, bool, false)                                                                                        \
    X(IsOnlyWorkSteamBrowser, bool, false)                                                                            \
    X(UseDoh, bool, true)                                                                                             \
    X(CustomDohAddres2, std::optional<QString>, ProxySettingsDetail::DefaultDohList())                                \
    X(AcceleratorTabsSelectedIndex, std::int32_t, 0)                                                                  \
    X(AutoShowZentraAcceleratorWindow, bool, true)                                                                    \
    X(ProxyBeforeDNSCheck, bool, true)                                                                                \
    X(ResolverServersMigrated, bool, false)                                                                           \
    X(ScriptInjectScopeMode, Accelerator::ScriptInjectScopeMode, Accelerator::ScriptInjectScopeMode::All,             \
      ByName<Accelerator::ScriptInjectScopeMode>)                                                                     \
    X(ScriptUserAgentPresets, ScriptUserAgentPreset, ScriptUserAgentPreset::None)      \
    X(ScriptCustomUserAgents, std::optional<QString>, std::nullopt)                                                   \
    X(ScriptScopeMigrated, bool, false)                                                                               \
    X(UnverifiedProjectsAllowed, std::shared_ptr<ProxySettingsDetail::TextSet>,                                       \
      std::make_shared<ProxySettingsDetail::TextSet>())                                                               \
    X(CoreScriptConsent, bool, false)
// clang-format on

struct ProxySettingsFile_ {
    static constexpr std::string_view Name = "ProxySettings";
    static constexpr std::string_view TypeName = "ProxySettings_";

    VEYRA_SETTINGS_MODEL(ProxySettingsFile_, VEYRA_PROXY_SETTINGS)
};

class ProxySettings
{
public:
    ProxySettings() = delete;

    template <typename T>
    using Property = Client::SettingsPropertyOf<T, ProxySettingsFile_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_PROXY_SETTINGS)

    // The modes offered here, in order (see engine/ProxySettingsModel.h).
    static const std::vector<Accelerator::ProxyMode>& ProxyModes();
    // The stored mode when offered, else Hosts; the stored value does not change.
    static Accelerator::ProxyMode ProxyModeValue();
    // Once per settings file: the earlier DNS settings merged into ProxyMasterDns.
    static void MigrateDnsServerList();
    // Once per settings file: the Steam-browser-only switch becomes the script scope.
    static void MigrateScriptScope();

    // Tests only: drops the properties so that the next use creates them again.
    static void ResetForTesting();
};

} // namespace Veyra::Zentrix::Plugins::Accelerator

namespace Veyra::Zentrix::Client {

template <>
struct SettingsEnumTraits<Plugins::Accelerator::ProxyMode> {
    using E = Plugins::Accelerator::ProxyMode;
    static constexpr std::string_view TypeName = "ProxyMode";
    static constexpr std::array<SettingsEnumMember<E>, 6> Members{{
        {E::DNSIntercept, "DNSIntercept"},
        {E::Hosts, "Hosts"},
        {E::System, "System"},
        {E::VPN, "VPN"},
        {E::ProxyOnly, "ProxyOnly"},
        {E::PAC, "PAC"},
    }};
};

template <>
struct SettingsEnumTraits<Plugins::Accelerator::ExternalProxyType> {
    using E = Plugins::Accelerator::ExternalProxyType;
    static constexpr std::string_view TypeName = "ExternalProxyType";
    static constexpr std::array<SettingsEnumMember<E>, 3> Members{{
        {E::Http, "Http"},
        {E::Socks4, "Socks4"},
        {E::Socks5, "Socks5"},
    }};
};

template <>
struct SettingsEnumTraits<Plugins::Accelerator::ScriptInjectScopeMode> {
    using E = Plugins::Accelerator::ScriptInjectScopeMode;
    static constexpr std::string_view TypeName = "ScriptInjectScopeMode";
    static constexpr std::array<SettingsEnumMember<E>, 2> Members{{
        {E::All, "All"},
        {E::SelectedUserAgents, "SelectedUserAgents"},
    }};
};

VEYRA_EXTERN_SETTINGS_STORE(Veyra::Zentrix::Plugins::Accelerator::ProxySettingsFile_)
} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::ProxySettingsFile_);
