// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling settings loaded from a folder (the file written beforehand, or none) for the
// life of one test.
#pragma once

#include "plugins/steam-idle-card/runner/SteamIdleSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"

#include <QDir>
#include <QString>

namespace IdleCardTest {

// Swaps the settings state that the whole process shares for a model loaded from the given folder,
// and takes it down again at the end of the scope. The constructor resets what an earlier test
// left, loads, then registers the loaded services as the provider, so a prepared file must be in
// the folder before an object is made. As the state is shared, two objects must not live at once.
class LoadedIdleSettings
{
public:
    explicit LoadedIdleSettings(const QString& folder)
    {
        using namespace Veyra::Zentrix::Client;
        using Veyra::Zentrix::Settings::SteamIdleSettings;
        using Veyra::Zentrix::Settings::SteamIdleSettings_;
        ISettings::ResetForTesting<SteamIdleSettings_>();
        SteamIdleSettings::ResetForTesting();
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<SteamIdleSettings_>> monitor;
        // Tells the loader whether the folder already has its Settings directory.
        ISettings::Load<SteamIdleSettings_>(QDir(folder + QStringLiteral("/Settings")).exists(), configure, monitor,
                                            folder);
        Veyra::Common::ServiceCollection services;
        configure(services);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    }
    ~LoadedIdleSettings()
    {
        Veyra::Zentrix::Settings::SteamIdleSettings::ResetForTesting();
        Veyra::Zentrix::Client::ISettings::ResetForTesting<Veyra::Zentrix::Settings::SteamIdleSettings_>();
        Veyra::Common::Ioc::SetProvider(nullptr);
    }
    LoadedIdleSettings(const LoadedIdleSettings&) = delete;
    LoadedIdleSettings& operator=(const LoadedIdleSettings&) = delete;
};

} // namespace IdleCardTest
