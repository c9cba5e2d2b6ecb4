// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class of the web-acceleration plugin: its identity, its menu tabs and its settings classes.
#pragma once

#include "plugin-api/PluginBase.h"

#include <string_view>

namespace Veyra::Zentrix::Plugins::Accelerator {

class Plugin final : public Abstractions::PluginBase<Plugin>
{
public:
    static constexpr std::string_view TypeFullName = "Veyra.Zentrix.Plugins.Plugin";
    static constexpr std::string_view ModuleName = "Veyra.Zentrix.Client.Plugins.Accelerator";
    static constexpr std::string_view IdText = "00000000-0000-0000-0000-000000000001";

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    // The user-scripts page with its menu tab, and the game accelerator's page.
    std::vector<Abstractions::PluginPage> GetPages() override;
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    // The user-script services: the script table, the script manager and the script list.
    void ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host) override;

    Veyra::Common::Guid Id() const override;
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override;
    QString UniqueEnglishName() const override;
    std::optional<QString> AuthorOriginalString() const override;
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
