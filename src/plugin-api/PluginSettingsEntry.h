// SPDX-License-Identifier: GPL-3.0-or-later
// The settings entry a plugin yields for one of its settings classes (IPlugin::GetConfiguration):
// the class's file loaded from the plugin's data folder as ISettings::Load does, the registration
// of its options monitor, and the model's settings name.
#pragma once

#include "common/core/settings/ISettings.h"

#include "plugin-api/IPlugin.h"

#include <QString>

#include <memory>
#include <utility>

namespace Veyra::Zentrix::Client {

template <typename TModel>
Plugins::Abstractions::PluginSettingsEntry LoadPluginSettings(bool directoryExists, const QString& appDataDirectory)
{
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<TModel>> monitor;
    Plugins::Abstractions::PluginSettingsEntry entry;
    entry.FellBackToDefaults = ISettings::Load<TModel>(directoryExists, configure, monitor, appDataDirectory);
    entry.SettingsName = QString::fromLatin1(TModel::Name.data(), static_cast<qsizetype>(TModel::Name.size()));
    entry.ConfigureServices = std::move(configure);
    return entry;
}

} // namespace Veyra::Zentrix::Client
