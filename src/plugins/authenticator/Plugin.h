// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class of the authenticator plugin: its identity, its menu tabs and its settings classes.
#pragma once

#include "plugin-api/PluginBase.h"

#include <string_view>

namespace Veyra::Zentrix::Plugins::Authenticator {

class Plugin final : public Abstractions::PluginBase<Plugin>
{
public:
    static constexpr std::string_view TypeFullName = "Veyra.Zentrix.Plugins.Plugin";
    static constexpr std::string_view ModuleName = "Veyra.Zentrix.Client.Plugins.Authenticator";
    static constexpr std::string_view IdText = "00000000-0000-0000-0000-000000000005";

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    // The authenticator list page (with its import, export and per-token pages inside it) and the
    // Steam guard's pages.
    std::vector<Abstractions::PluginPage> GetPages() override;
    // Installs the network time sources of the authenticator kinds (on the UI thread, whose event
    // loop runs their requests).
    QCoro::Task<> OnInitializeAsync() override;
    // Locks the vault (the page's session is wiped) and removes the time sources before the
    // application goes.
    QCoro::Task<> OnExit() override;
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    // With the web-service client enabled: the vault repository, as a singleton made on first use
    // over the local database, the current-user protection and the security service.
    void ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host) override;
    // In the UI main process: the Steam guard's services (steam-guard/SteamGuardPlugin.h).
    void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services,
                                   Abstractions::IPluginHost& host) override;

    Veyra::Common::Guid Id() const override;
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override;
    QString UniqueEnglishName() const override;
    std::optional<QString> AuthorOriginalString() const override;
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override;
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
