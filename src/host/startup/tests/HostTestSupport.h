// SPDX-License-Identifier: GPL-3.0-or-later
// Fixture of the set-up, registration and Steam command tests: a start-up object whose UI start
// only counts, temporary file-system roots, a recording log, and a clean plugin host, settings
// store and service locator around each test.
#pragma once

#include "host/plugin-host/PluginsCore.h"
#include "host/startup/Startup.h"
#include "plugin-api/PluginBase.h"

#include "common/core/ipc/IpcProvider.h"
#include "common/core/settings/ISettings.h"
#include "host/settings/GeneralSettings.h"
#include "host/settings/TelemetrySettings.h"
#include "host/settings/UISettings.h"
#include "steam-client/settings/SteamSettings.h"

#include "RecordingLogger.h"
#include "common/core/common/FileSystem.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace HostTest {

// Starts from an empty argument list and replaces the UI start by a counter that reports success.
// A test can thus run start-up code without a window and then check how often the UI would have
// been started.
class TestStartup final : public Veyra::Zentrix::Client::Startup
{
public:
    TestStartup() : Startup(QStringList()) {}
    int StartUIApplication() override
    {
        ++uiStarts;
        return 0;
    }
    int uiStarts = 0;
};

// A plugin whose answers the test chooses.
class ScriptedPlugin final : public Veyra::Zentrix::Plugins::Abstractions::PluginBase<ScriptedPlugin>
{
public:
    QString name = QStringLiteral("Scripted");
    // A new id for each object, so that several scripted plugins in one test stay distinct even
    // with equal names.
    Veyra::Common::Guid id = Veyra::Common::Guid::NewGuid();
    // The callbacks may be left unset: the matching step then does nothing, or returns an empty
    // list for the configuration.
    std::function<void(Veyra::Common::ServiceCollection&)> demand;
    std::function<void(Veyra::Common::ServiceCollection&)> required;
    std::function<std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginSettingsEntry>(bool)> configuration;
    // One entry for each command run, holding its full argument list, in call order.
    std::vector<QStringList> commands;

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override { return {}; }
    std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginSettingsEntry> GetConfiguration(bool existed) override
    {
        return configuration ? configuration(existed)
                             : std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginSettingsEntry>();
    }
    // The hosts that the two registration steps were given, in call order.
    std::vector<const Veyra::Zentrix::Plugins::Abstractions::IPluginHost*> hosts;

    // Notes the host before the callback runs, so the call is recorded even when no callback is
    // set.
    void ConfigureDemandServices(Veyra::Common::ServiceCollection& services,
                                 Veyra::Zentrix::Plugins::Abstractions::IPluginHost& host) override
    {
        hosts.push_back(&host);
        if (demand) {
            demand(services);
        }
    }
    void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services,
                                   Veyra::Zentrix::Plugins::Abstractions::IPluginHost& host) override
    {
        hosts.push_back(&host);
        if (required) {
            required(services);
        }
    }
    // Registers the plugin's remote services on the channel.
    std::function<void(Veyra::Zentrix::Client::IpcProvider&)> ipcServices;
    void ConfigureServices(Veyra::Zentrix::Client::IpcProvider& provider,
                           Veyra::Zentrix::Plugins::Abstractions::IPluginHost&) override
    {
        if (ipcServices) {
            ipcServices(provider);
        }
    }
    // Takes the list by value, so it belongs to the coroutine and can be moved into the record.
    // The co_return makes this a coroutine that finishes without waiting for anything.
    QCoro::Task<> OnCommandRun(QStringList arguments) override
    {
        commands.push_back(std::move(arguments));
        co_return;
    }
    Veyra::Common::Guid Id() const override { return id; }
    QString Name() const override { return name; }
    QString UniqueEnglishName() const override { return name; }
    std::optional<QString> AuthorOriginalString() const override { return std::nullopt; }
};

class HostFixture : public ::testing::Test
{
protected:
    // The order matters: the folder must exist before the file system is pointed at it, and the
    // recording log is in place before the shared state is reset.
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Veyra::Common::FileSystem::InitFileSystem(root.path());
        Veyra::Common::Log::ResetForTesting();
        // The lambda reads a member of this fixture, so it must not be called once the fixture is
        // gone; TearDown resets the log for that reason.
        Veyra::Common::Log::FactorySource = [this] { return logs; };
        Veyra::Common::Log::Factory(); // bound to the recording factory for the whole test
        ResetState();
    }

    // Runs while the members still exist: the state is reset and the directory sources are emptied
    // before the temporary folder is deleted along with its member.
    void TearDown() override
    {
        ResetState();
        Veyra::Common::IOPath::SetDirectorySources({}, {});
        Veyra::Common::Log::ResetForTesting();
    }

    // Clears state that belongs to the process and not to the fixture, which is why it runs both
    // before and after a test. Settings are reset type by type, so a test that changes another
    // settings class needs a line for it here, or its values reach the next test.
    static void ResetState()
    {
        Veyra::Common::Ioc::SetProvider(nullptr);
        Veyra::Zentrix::Plugins::PluginsCore::ResetForTesting();
        Veyra::Zentrix::Client::ISettings::ResetForTesting<Veyra::Zentrix::Client::GeneralSettings_>();
        Veyra::Zentrix::Client::ISettings::ResetForTesting<Veyra::Zentrix::Client::UISettings_>();
        Veyra::Zentrix::Client::ISettings::ResetForTesting<Veyra::Zentrix::Client::SteamSettings_>();
        Veyra::Zentrix::Client::ISettings::ResetForTesting<Veyra::Zentrix::Client::TelemetrySettings_>();
        Veyra::Zentrix::Client::Startup::GlobalExceptionHandler::ResetForTesting();
    }

    // Each factory returns the very object passed in, not a new one. The test can keep its
    // pointer, let the plugin host do its work and then read the commands and hosts recorded in
    // that object.
    static void Register(const std::vector<std::shared_ptr<ScriptedPlugin>>& plugins)
    {
        std::vector<Veyra::Zentrix::Plugins::PluginsCore::Registration> registrations;
        for (const auto& plugin : plugins) {
            registrations.push_back(
                {plugin->name, [plugin] { return std::shared_ptr<Veyra::Zentrix::Client::IPlugin>(plugin); }});
        }
        Veyra::Zentrix::Plugins::PluginsCore::SetRegistrations(std::move(registrations));
    }

    // Creates the plugin without registering it; set its callbacks, then pass it to Register.
    static std::shared_ptr<ScriptedPlugin> Plugin(const QString& name)
    {
        auto plugin = std::make_shared<ScriptedPlugin>();
        plugin->name = name;
        return plugin;
    }

    // Builds a path below the temporary root and creates nothing on disk. Without an argument, it
    // gives the AppData folder itself, with a slash at the end.
    QString AppData(const QString& relative = {}) const
    {
        return QDir(root.path()).filePath(QStringLiteral("AppData/") + relative);
    }

    // Searches the finished message texts of all entries recorded so far, with exact case. A match
    // tells that the text was logged, not when or how often.
    bool Logged(const QString& fragment) const
    {
        for (const auto& entry : logs->Entries()) {
            if (entry.rendered.contains(fragment)) {
                return true;
            }
        }
        return false;
    }

    // Deletes the folder and its content when the fixture is destroyed.
    QTemporaryDir root;
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs = std::make_shared<LumoraTest::RecordingLoggerFactory>();
};

} // namespace HostTest
