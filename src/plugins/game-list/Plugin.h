// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class of the game-library plugin: its identity, its settings class, its services
// (the library cache, the settings' host view, the game-save services), its page (the library
// frame), and in the per-app child process the choice of that process's window.
#pragma once

#include "plugin-api/PluginBase.h"

#include <string_view>

namespace Veyra::Zentrix::Plugins::GameList {

class Plugin final : public Abstractions::PluginBase<Plugin>
{
public:
    static constexpr std::string_view TypeFullName = "Veyra.Zentrix.Plugins.Plugin";
    static constexpr std::string_view ModuleName = "Veyra.Zentrix.Client.Plugins.GameList";
    static constexpr std::string_view IdText = "00000000-0000-0000-0000-000000000003";

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    std::vector<Abstractions::PluginPage> GetPages() override;
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services,
                                   Abstractions::IPluginHost& host) override;
    QCoro::Task<> OnInitializeAsync() override;
    QCoro::Task<> OnExit() override;
    // In the per-app child: {app id, "achievement" | "cloudmanager"} chooses the child's window;
    // anything else changes nothing. A first element that is no number is std::invalid_argument
    // (std::out_of_range when it does not fit).
    QCoro::Task<> OnCommandRun(QStringList arguments) override;

    Veyra::Common::Guid Id() const override;
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override;
    QString UniqueEnglishName() const override;
    std::optional<QString> AuthorOriginalString() const override;
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override;

    // The window mode OnCommandRun chose (1 achievements, 2 cloud files), 0 for none; and its app.
    static int ChosenWindowModeForTesting();
    static int ChosenWindowAppIdForTesting();
};

} // namespace Veyra::Zentrix::Plugins::GameList
