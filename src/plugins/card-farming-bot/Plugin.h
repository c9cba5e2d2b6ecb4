// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class of the card-farming-bot plugin: its identity, its menu tabs and its settings classes.
#pragma once

#include "plugin-api/PluginBase.h"

#include <string_view>

namespace Veyra::Zentrix::Plugins::DozevAvevuViveZizi {

class Plugin final : public Abstractions::PluginBase<Plugin>
{
public:
    static constexpr std::string_view TypeFullName = "Veyra.Zentrix.Plugins.Plugin";
    static constexpr std::string_view ModuleName = "Veyra.Zentrix.Client.Plugins.DozevAvevuViveZizi";
    static constexpr std::string_view IdText = "00000000-0000-0000-0000-000000000004";

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    // The console page with the plugin's menu tab, and the bot list and settings pages it opens.
    std::vector<Abstractions::PluginPage> GetPages() override;
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    // With the Steam service level: the client of the bot's interface and the process control.
    void ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host) override;
    // Ends the bot process this program started, if it still runs, and the one an earlier run
    // recorded and left running; touches no other process.
    QCoro::Task<> OnExit() override;

    Veyra::Common::Guid Id() const override;
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override;
    QString UniqueEnglishName() const override;
    std::optional<QString> AuthorOriginalString() const override;
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override;
};

} // namespace Veyra::Zentrix::Plugins::DozevAvevuViveZizi
