// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin's settings file written from a fresh model.
#include "plugins/card-farming-bot/services/VUZSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Client;
using Veyra::Zentrix::Settings::VUZSettings;
using Veyra::Zentrix::Settings::VUZSettings_;

TEST(VUZSettingsFile, AFreshFileHoldsTheDefaults)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The settings state is global to the process, so it is cleared before the test and again at
    // its end.
    ISettings::ResetForTesting<VUZSettings_>();
    VUZSettings::ResetForTesting();
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<VUZSettings_>> monitor;
    // Load returns false when there is no file yet, but it still writes one, which is read below.
    // It also fills configure, so it must run before the services are built.
    EXPECT_FALSE(ISettings::Load<VUZSettings_>(true, configure, monitor, dir.path()));
    Veyra::Common::ServiceCollection services;
    configure(services);
    Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());

    QFile file(dir.filePath(QStringLiteral("Settings/VUZSettings.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The model sits under its own "VUZSettings" key. Broken JSON or a missing key gives an empty
    // object, which the key count then catches.
    const QJsonObject model = QJsonDocument::fromJson(file.readAll()).object().value(u"VUZSettings"_qs).toObject();
    // Adding or removing a stored setting changes this number.
    EXPECT_EQ(model.keys().size(), 16);
    // The fallback "unset" tells an empty string that was written from a key that is missing.
    EXPECT_EQ(model.value(u"SteamAvatarUrl"_qs).toString(u"unset"_qs), QString());
    EXPECT_EQ(model.value(u"PreviousArchiSteamFarmExePath"_qs).toString(u"unset"_qs), QString());
    EXPECT_EQ(VUZSettings::AvatarBaseUrl(), u"https://avatars.steamstatic.com"_qs);
    EXPECT_EQ(model.value(u"ArchiSteamFarmExePath"_qs).toString(u"unset"_qs), QString());
    // The fallback is the opposite of the expected value, so a missing key fails here too.
    EXPECT_FALSE(model.value(u"AutoRunArchiSteamFarm"_qs).toBool(true));
    EXPECT_EQ(model.value(u"MaxRangeConsoleMaxLine"_qs).toInt(), 5000);
    EXPECT_EQ(model.value(u"IPCPortId"_qs).toInt(), 6242);
    EXPECT_TRUE(model.value(u"IPCPortOccupiedRandom"_qs).toBool());
    EXPECT_EQ(VUZSettings::ExePath(), QString());

    VUZSettings::ArchiSteamFarmExePath().SetValue(QStringLiteral("   "));
    EXPECT_EQ(VUZSettings::ExePath(), QString()) << "a blank path is no path";

    // The provider would otherwise outlive this test and be seen by later ones in the same
    // process.
    VUZSettings::ResetForTesting();
    ISettings::ResetForTesting<VUZSettings_>();
    Veyra::Common::Ioc::SetProvider(nullptr);
}

} // namespace
