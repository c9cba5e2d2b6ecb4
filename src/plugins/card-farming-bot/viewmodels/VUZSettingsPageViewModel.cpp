// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/viewmodels/VUZSettingsPageViewModel.h"

#include "plugins/card-farming-bot/services/VUZSettings.h"

#include <algorithm>

namespace Veyra::Zentrix::UI::ViewModels {

using Settings::VUZSettings;

namespace {

// The stored range may have been edited by hand; a reversed one keeps its lower end.
int Within(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

} // namespace

QString VUZSettingsPageViewModel::ExePath() const
{
    return VUZSettings::ExePath();
}
void VUZSettingsPageViewModel::SetExePath(const QString& path)
{
    VUZSettings::ArchiSteamFarmExePath().SetValue(path);
    emit Changed();
}
bool VUZSettingsPageViewModel::AutoRun() const
{
    return VUZSettings::AutoRunArchiSteamFarm().Value();
}
void VUZSettingsPageViewModel::SetAutoRun(bool value)
{
    VUZSettings::AutoRunArchiSteamFarm().SetValue(value);
    emit Changed();
}
bool VUZSettingsPageViewModel::CheckExe() const
{
    return VUZSettings::CheckArchiSteamFarmExe().Value();
}
void VUZSettingsPageViewModel::SetCheckExe(bool value)
{
    VUZSettings::CheckArchiSteamFarmExe().SetValue(value);
    emit Changed();
}
int VUZSettingsPageViewModel::Port() const
{
    return VUZSettings::IPCPortId().Value();
}
void VUZSettingsPageViewModel::SetPort(int value)
{
    VUZSettings::IPCPortId().SetValue(std::clamp(value, 1, 65535));
    emit Changed();
}
bool VUZSettingsPageViewModel::PortRandom() const
{
    return VUZSettings::IPCPortOccupiedRandom().Value();
}
void VUZSettingsPageViewModel::SetPortRandom(bool value)
{
    VUZSettings::IPCPortOccupiedRandom().SetValue(value);
    emit Changed();
}
int VUZSettingsPageViewModel::ConsoleMaxLine() const
{
    return VUZSettings::ConsoleMaxLine().Value();
}
void VUZSettingsPageViewModel::SetConsoleMaxLine(int value)
{
    VUZSettings::ConsoleMaxLine().SetValue(
        Within(value, VUZSettings::MinRangeConsoleMaxLine().Value(), VUZSettings::MaxRangeConsoleMaxLine().Value()));
    emit Changed();
}
int VUZSettingsPageViewModel::ConsoleFontSize() const
{
    return VUZSettings::ConsoleFontSize().Value();
}
void VUZSettingsPageViewModel::SetConsoleFontSize(int value)
{
    VUZSettings::ConsoleFontSize().SetValue(
        Within(value, VUZSettings::MinRangeConsoleFontSize().Value(), VUZSettings::MaxRangeConsoleFontSize().Value()));
    emit Changed();
}

} // namespace Veyra::Zentrix::UI::ViewModels
