// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include "common/core/settings/SettingsJsonCodecs.h"
#include "common/core/settings/SettingsPropertySet.h"
#include "common/core/settings/SettingsStoreDefinitions.h"

#include <mutex>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// The property declarations name the framework's types unqualified.
using namespace ::Veyra::Zentrix::Client;

struct Properties {
    VEYRA_SETTINGS_PROPERTIES(ProxySettingsFile_, VEYRA_PROXY_SETTINGS)
};

Properties& P()
{
    return Client::SettingsPropertySet<Properties>::Get();
}

std::recursive_mutex& Root()
{
    return Client::SettingsPropertyBase<>::GetSynchronizationRoot<ProxySettingsFile_>();
}

Text ToText(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return text->toStdString();
}

} // namespace

QString ProxySettingsDetail::DefaultProxyMasterDns()
{
    return QString::fromStdString(IProxySettings::DefaultProxyMasterDns());
}

QString ProxySettingsDetail::DefaultDohList()
{
    return QString::fromUtf8(IProxySettings::DefaultDohList.data(),
                             static_cast<qsizetype>(IProxySettings::DefaultDohList.size()));
}

#define VEYRA_PROXY_SETTINGS_ACCESSOR(Name, Type, ...)                                                                 \
    ProxySettings::Property<Type>& ProxySettings::Name()                                                               \
    {                                                                                                                  \
        return P().Name;                                                                                               \
    }
VEYRA_PROXY_SETTINGS(VEYRA_PROXY_SETTINGS_ACCESSOR)
#undef VEYRA_PROXY_SETTINGS_ACCESSOR

const std::vector<Accelerator::ProxyMode>& ProxySettings::ProxyModes()
{
    return Accelerator::ProxyModes();
}

Accelerator::ProxyMode ProxySettings::ProxyModeValue()
{
    return EffectiveProxyMode(ProxyMode().Value(), ProxyModes());
}

void ProxySettings::MigrateDnsServerList()
{
    std::lock_guard lock(Root());
    if (ResolverServersMigrated().Value())
        return;
    const std::string merged = MergeDnsServerLists(ToText(ProxyMasterDns().ActualValue()),
                                                   ToText(CustomDohAddres2().ActualValue()), UseDoh().Value());
    ProxyMasterDns().SetValue(QString::fromStdString(merged));
    ResolverServersMigrated().SetValue(true);
}

void ProxySettings::MigrateScriptScope()
{
    std::lock_guard lock(Root());
    if (ScriptScopeMigrated().Value())
        return;
    if (IsOnlyWorkSteamBrowser().Value()) {
        ScriptUserAgentPresets().SetValue(ScriptUserAgentPreset::SteamBrowser);
        ScriptInjectScopeMode().SetValue(Accelerator::ScriptInjectScopeMode::SelectedUserAgents);
    }
    ScriptScopeMigrated().SetValue(true);
}

void ProxySettings::ResetForTesting()
{
    Client::SettingsPropertySet<Properties>::ResetForTesting();
}

} // namespace Veyra::Zentrix::Plugins::Accelerator

namespace Veyra::Zentrix::Client {

// A flag set: the names of its flags joined by ", " ("SteamBrowser, Chrome"), a number when a
// bit has no name; names or a number read.
template <>
struct SettingsJsonCodec<Plugins::Accelerator::ScriptUserAgentPreset> {
    using E = Plugins::Accelerator::ScriptUserAgentPreset;
    static std::string Expected() { return "member names of ScriptUserAgentPreset or an integer"; }
    static void Write(SettingsJsonWriter& writer, E value)
    {
        const std::string text = Plugins::Accelerator::ToString(value);
        if (!text.empty() && text.front() >= '0' && text.front() <= '9')
            writer.UInt(static_cast<std::uint32_t>(value));
        else
            writer.String(text);
    }
    static E Read(const SettingsJsonDocument& json)
    {
        if (json.is_string()) {
            if (const auto value = Plugins::Accelerator::ParseScriptUserAgentPreset(json.get_ref<const std::string&>()))
                return *value;
            ThrowSettingsJson("The JSON value is no combination of member names of ScriptUserAgentPreset.");
        }
        if (json.is_number_integer())
            return static_cast<E>(SettingsJsonDetail::IntegerFromJson<std::uint32_t>(json));
        ThrowSettingsJson("The JSON value could not be converted to ScriptUserAgentPreset.");
    }
};

VEYRA_INSTANTIATE_SETTINGS_STORE(Veyra::Zentrix::Plugins::Accelerator::ProxySettingsFile_)
} // namespace Veyra::Zentrix::Client

LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(Veyra::Zentrix::Plugins::Accelerator::ProxySettingsFile_);
