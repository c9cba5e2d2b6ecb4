// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class of the trading-card-idling plugin: its identity, its settings class, its idle
// card page with its menu tab, and the feature behind the page (main process only).
#pragma once

#include "plugin-api/PluginBase.h"

#include <string_view>

namespace Veyra::Zentrix::Plugins::SteamIdleCard {

class Plugin final : public Abstractions::PluginBase<Plugin>
{
public:
    static constexpr std::string_view TypeFullName = "Veyra.Zentrix.Plugins.Plugin";
    static constexpr std::string_view ModuleName = "Veyra.Zentrix.Client.Plugins.SteamIdleCard";
    static constexpr std::string_view IdText = "00000000-0000-0000-0000-000000000007";

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    std::vector<Abstractions::PluginPage> GetPages() override;
    void ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host) override;

    Veyra::Common::Guid Id() const override;
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override;
    QString UniqueEnglishName() const override;
    std::optional<QString> AuthorOriginalString() const override;
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override;
    // The card picture of the page header, from the plugin's resources.
    std::optional<QByteArray> Icon() const override;
};

} // namespace Veyra::Zentrix::Plugins::SteamIdleCard
