// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class of the game-account-switcher plugin: its identity, its menu tabs and its settings classes.
#pragma once

#include "plugin-api/PluginBase.h"

#include <memory>
#include <string_view>

namespace Veyra::Zentrix::Plugins::GameAccount {

class SteamTrayAccounts;

class Plugin final : public Abstractions::PluginBase<Plugin>
{
public:
    static constexpr std::string_view TypeFullName = "Veyra.Zentrix.Plugins.Plugin";
    static constexpr std::string_view ModuleName = "Veyra.Zentrix.Client.Plugins.GameAccount";
    static constexpr std::string_view IdText = "00000000-0000-0000-0000-000000000002";

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    std::vector<Abstractions::PluginPage> GetPages() override;
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    // The main process only: the page's backend over the switchers, and the page's model.
    void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services,
                                   Abstractions::IPluginHost& host) override;

    // The main process: the tray's "Account switching" entry with Steam's remembered accounts.
    QCoro::Task<> OnInitializeAsync() override;

    Veyra::Common::Guid Id() const override;
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override;
    QString UniqueEnglishName() const override;
    std::optional<QString> AuthorOriginalString() const override;
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override;

private:
    std::shared_ptr<SteamTrayAccounts> tray_;
};

} // namespace Veyra::Zentrix::Plugins::GameAccount
