// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/records/ProxySettingsModel.h"

#include "plugins/accelerator/web-acceleration/records/DnsAnalysis.h"

#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/RecordCodecDefinitions.h"

#include <algorithm>
#include <set>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

std::optional<ProxyMode> ParseEnum(std::string_view text, ProxyMode*)
{
    return ParseProxyMode(text);
}
std::optional<ExternalProxyType> ParseEnum(std::string_view text, ExternalProxyType*)
{
    return ParseExternalProxyType(text);
}
std::optional<ScriptInjectScopeMode> ParseEnum(std::string_view text, ScriptInjectScopeMode*)
{
    return ParseScriptInjectScopeMode(text);
}
std::optional<ScriptUserAgentPreset> ParseEnum(std::string_view text, ScriptUserAgentPreset*)
{
    return ParseScriptUserAgentPreset(text);
}

bool IsBlank(std::string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::string_view TrimWhite(std::string_view text) noexcept
{
    auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && white(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && white(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

template <class E>
void NamedEnumCodec<E>::WriteJson(Common::JsonValue& j, const E& v, const Common::JsonOptions&)
{
    const std::string name = ToString(v);
    if (!name.empty() && name.front() >= '0' && name.front() <= '9')
        j = static_cast<std::underlying_type_t<E>>(v);
    else
        j = name;
}

template <class E>
void NamedEnumCodec<E>::ReadJson(const Common::JsonValue& j, E& v, const Common::JsonOptions& o)
{
    if (j.is_string()) {
        const auto parsed = ParseEnum(j.get_ref<const std::string&>(), static_cast<E*>(nullptr));
        if (!parsed)
            Common::Detail::ThrowJsonMismatch("a member name");
        v = *parsed;
        return;
    }
    Common::ValueCodec<std::underlying_type_t<E>> number;
    std::underlying_type_t<E> raw{};
    number.ReadJson(j, raw, o);
    v = static_cast<E>(raw);
}

template struct NamedEnumCodec<ProxyMode>;
template struct NamedEnumCodec<ExternalProxyType>;
template struct NamedEnumCodec<ScriptInjectScopeMode>;
template struct NamedEnumCodec<ScriptUserAgentPreset>;

std::string IProxySettings::DefaultProxyMasterDns()
{
    std::string text(DefaultDohList);
    text += '\n';
    text += DefaultPlainDnsList;
    return text;
}

std::string ProxySettingsToJson(const ProxySettings_& model, int indent)
{
    Common::JsonOptions options;
    options.Indent = indent;
    return Common::JsonSerializer::Serialize(model, options);
}

ProxySettings_ ProxySettingsFromJson(std::string_view json)
{
    return Common::JsonSerializer::Deserialize<ProxySettings_>(json);
}

std::vector<ProxyMode> GetProxyModes(bool operatingSystemIsArm64, bool packetDiversionAvailable)
{
    std::vector<ProxyMode> modes{ProxyMode::Hosts};
    if (!operatingSystemIsArm64 && packetDiversionAvailable)
        modes.push_back(ProxyMode::DNSIntercept);
    modes.push_back(ProxyMode::PAC);
    modes.push_back(ProxyMode::System);
    return modes;
}

const std::vector<ProxyMode>& ProxyModes()
{
#if defined(__aarch64__)
    static const std::vector<ProxyMode> modes = GetProxyModes(true, false);
#else
    static const std::vector<ProxyMode> modes = GetProxyModes(false, false);
#endif
    return modes;
}

ProxyMode EffectiveProxyMode(ProxyMode stored, const std::vector<ProxyMode>& offered)
{
    if (std::find(offered.begin(), offered.end(), stored) != offered.end())
        return stored;
    return offered.empty() ? ProxyMode::Hosts : offered.front();
}

std::string MergeDnsServerLists(const Text& proxyMasterDns, const Text& customDohList, bool useDoh)
{
    std::string_view plain = proxyMasterDns ? std::string_view(*proxyMasterDns) : std::string_view();
    const std::string sixLines = IProxySettings::DefaultProxyMasterDns();
    if (IsBlank(plain) || plain == sixLines)
        plain = IProxySettings::DefaultPlainDnsList;
    std::string_view doh = customDohList ? std::string_view(*customDohList) : std::string_view();
    if (IsBlank(doh))
        doh = IProxySettings::DefaultDohList;

    std::vector<std::string> result;
    std::set<std::string> seen;
    auto append = [&](std::string_view list) {
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t end = std::min(list.find_first_of("\r\n", start), list.size());
            const std::string_view piece = TrimWhite(list.substr(start, end - start));
            start = end + 1;
            if (piece.empty())
                continue;
            std::string entry = IDnsAnalysisService::NormalizeLegacyDohEndpoint(piece);
            if (entry.empty() || !seen.insert(entry).second)
                continue;
            result.push_back(std::move(entry));
        }
    };
    if (useDoh) {
        append(doh);
        append(plain);
    } else {
        append(plain);
        append(doh);
    }
    std::string joined;
    for (const auto& entry : result) {
        if (!joined.empty())
            joined += '\n';
        joined += entry;
    }
    return joined;
}

bool MigrateDnsServerList(ProxySettings_& model)
{
    if (model.ResolverServersMigrated)
        return false;
    model.ProxyMasterDns = MergeDnsServerLists(model.ProxyMasterDns, model.CustomDohAddres2, model.UseDoh);
    model.ResolverServersMigrated = true;
    return true;
}

bool MigrateScriptScope(ProxySettings_& model)
{
    if (model.ScriptScopeMigrated)
        return false;
    if (model.IsOnlyWorkSteamBrowser) {
        model.ScriptUserAgentPresets = ScriptUserAgentPreset::SteamBrowser;
        model.ScriptInjectScopeMode = ScriptInjectScopeMode::SelectedUserAgents;
    }
    model.ScriptScopeMigrated = true;
    return true;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator

LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::ProxySettings_);
