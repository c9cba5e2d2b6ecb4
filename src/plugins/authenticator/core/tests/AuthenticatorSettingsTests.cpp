// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin's settings file: written with its one key on first load, and the older two-step
// check switched off through the helper's view, saved to the file.
#include "plugins/authenticator/core/AuthenticatorSettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Client;

// Runs the settings through one full cycle in a temporary directory: a first load, a container
// built from the configure callback, then changes made through the static property and through
// AuthenticatorSettingsAccess. The order matters, since both are used only after the provider is
// set. The file is read again from disk after each change, so the checks cover what was saved as
// well as the value in memory.
QByteArray ReadSettingsFile(const QTemporaryDir& dir)
{
    QFile file(dir.filePath(QStringLiteral("Settings/AuthenticatorSettings.json")));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(AuthenticatorSettingsFile, TheOlderCheckIsSwitchedOffAndSaved)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ISettings::ResetForTesting<AuthenticatorSettings_>();
    AuthenticatorSettings::ResetForTesting();
    ISettings::ConfigureServices configure;
    std::shared_ptr<OptionsMonitor<AuthenticatorSettings_>> monitor;
    // The directory is new and holds no settings yet, so Load returns false, but it must still
    // fill configure for the steps below.
    EXPECT_FALSE(ISettings::Load<AuthenticatorSettings_>(true, configure, monitor, dir.path()));
    ASSERT_TRUE(configure);
    Veyra::Common::ServiceCollection services;
    configure(services);
    Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    EXPECT_TRUE(ReadSettingsFile(dir).contains("\"RequireWindowsHello\": false") ||
                ReadSettingsFile(dir).contains("\"RequireWindowsHello\":false"));

    Veyra::Zentrix::Plugins::Authenticator::AuthenticatorSettingsAccess access;
    EXPECT_FALSE(access.RequireWindowsHello());
    AuthenticatorSettings::RequireWindowsHello().SetValue(true);
    EXPECT_TRUE(access.RequireWindowsHello());
    EXPECT_TRUE(ReadSettingsFile(dir).contains("true")) << "the property saves on change";
    access.TurnOffRequireWindowsHello();
    EXPECT_FALSE(access.RequireWindowsHello());
    const auto saved = ReadSettingsFile(dir);
    EXPECT_TRUE(saved.contains("false")) << saved.toStdString();
    // The search covers the whole file, so any other setting stored as true would fail here too.
    EXPECT_FALSE(saved.contains("true")) << saved.toStdString();

    // The settings and the provider are static and outlive this test, so they are cleared for
    // whichever test runs next.
    AuthenticatorSettings::ResetForTesting();
    ISettings::ResetForTesting<AuthenticatorSettings_>();
    Veyra::Common::Ioc::SetProvider(nullptr);
}

} // namespace
