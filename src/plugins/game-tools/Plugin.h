// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class of the game-tools plugin: its identity, its menu tabs and its settings classes.
#pragma once

#include "plugin-api/PluginBase.h"

#include <string_view>

namespace Veyra::Zentrix::Plugins::GameTools {

class Plugin final : public Abstractions::PluginBase<Plugin>
{
public:
    static constexpr std::string_view TypeFullName = "Veyra.Zentrix.Plugins.Plugin";
    static constexpr std::string_view ModuleName = "Veyra.Zentrix.Client.Plugins.GameTools";
    static constexpr std::string_view IdText = "00000000-0000-0000-0000-000000000006";
    // The version the plugin's pages show: the program's, as the build gives it.
    static const char* const InformationalVersion;

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    // The landing page with the plugin's menu tab, and the tool pages it opens (game window, CPU
    // scheduling, game caches).
    std::vector<Abstractions::PluginPage> GetPages() override;
    // The window rules.
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    // The UI main process gets the game window tool's engine and the tool pages' view models
    // (each one instance, created on first use).
    void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services,
                                   Abstractions::IPluginHost& host) override;
    // After a crash the engine's journal is there: the engine is created at once and puts back
    // the windows and processes of the last session.
    QCoro::Task<> OnInitializeAsync() override;
    // Puts back every window and process the engine changed.
    QCoro::Task<> OnExit() override;

    Veyra::Common::Guid Id() const override;
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override;
    QString UniqueEnglishName() const override;
    std::optional<QString> AuthorOriginalString() const override;
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override;
};

} // namespace Veyra::Zentrix::Plugins::GameTools
