// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator plugin's entry: its command, its check of the accelerator executable, and the
// tray entry it shows while the accelerator comes up (a real child process and channel).
#include "plugins/accelerator/Plugin.h"

#include "common/base/system/Exceptions.h"
#include "host/ipc/IPCMainProcessServiceImpl.h"
#include "plugin-api/TrayMenus.h"
#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using Client::IPCMainProcessServiceImpl;
using Client::TrayMenus;
using Client::TrayToggleState;
using LumoraTest::Await;
using LumoraTest::WaitUntil;

TEST(AcceleratorPluginTest, OnlyTheExactStartCommandIsTaken)
{
    Plugin plugin;
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("Start")},
          QStringList{QStringLiteral("start"), QStringLiteral("now")}, QStringList{QStringLiteral("stop")}}) {
        EXPECT_THROW(Await(plugin.OnCommandRun(arguments)), Common::ArgumentException)
            << arguments.join(QLatin1Char(' ')).toStdString();
    }
    // Without a controller in the container the start does nothing, and does not fail.
    EXPECT_NO_THROW(Await(plugin.OnCommandRun({QStringLiteral("start")})));
}

TEST(AcceleratorPluginTest, TakesTheProxyLineOfASecondInstance)
{
    Plugin plugin;
    EXPECT_NO_THROW(Await(plugin.OnCommandRun({QStringLiteral("proxy")})));
    for (const char* word : {"on", "off", "toggle", "-on", "-off"}) {
        EXPECT_NO_THROW(Await(plugin.OnCommandRun({QStringLiteral("proxy"), QString::fromLatin1(word)}))) << word;
    }
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("proxy"), QStringLiteral("-toggle")},
          QStringList{QStringLiteral("proxy"), QStringLiteral("On")},
          QStringList{QStringLiteral("proxy"), QStringLiteral("on"), QStringLiteral("now")}}) {
        EXPECT_THROW(Await(plugin.OnCommandRun(arguments)), Common::ArgumentException)
            << arguments.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(AcceleratorPluginTest, TheAcceleratorExecutableIsLookedForBesideTheProgram)
{
    Plugin plugin;
    EXPECT_EQ(Plugin::SubProcessPath(), QDir(QCoreApplication::applicationDirPath())
                                            .filePath(QStringLiteral("modules/Accelerator/Lumora.Accelerator")));
    // A missing executable leaves the plugin usable (its pages work) and says why acceleration
    // cannot start.
    std::optional<QString> error;
    EXPECT_TRUE(plugin.HasValue(error));
    EXPECT_EQ(plugin.SubProcessExists(), !plugin.SubProcessMissingText().has_value());
}

TEST(AcceleratorPluginTest, AMissingOrUnrunnableAcceleratorIsNamedWithItsFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath(QStringLiteral("Lumora.Accelerator"));
    Plugin plugin;
    plugin.SetSubProcessPathForTesting(missing);
    EXPECT_EQ(
        plugin.SubProcessMissingText(),
        std::optional<QString>(QStringLiteral("The network acceleration subprocess file does not exist: ") + missing));
    QFile file(missing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(plugin.SubProcessMissingText(),
              std::optional<QString>(QStringLiteral("The network acceleration subprocess file is not executable: ") +
                                     missing));
    ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
    EXPECT_FALSE(plugin.SubProcessMissingText());
}

// The plugin's start with a real channel hub in the container and a private runtime folder.
class PluginStartTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        QDir().mkpath(Path("run"));
        QFile::setPermissions(Path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", Path("run").toLocal8Bit());
        hub_ = std::make_shared<IPCMainProcessServiceImpl>(std::make_shared<Client::IpcServiceTable>());
        QString error;
        ASSERT_TRUE(hub_->Run(&error)) << error.toStdString();
        Plugin* plugin = &plugin_;
        hub_->OnModuleConnected = [plugin](QString, bool again) { return plugin->OnPeerConnected(again); };
        // The accelerator's settings, as the program loads them before its services are made.
        ProxySettings::ResetForTesting();
        Client::ISettings::ResetForTesting<ProxySettingsFile_>();
        std::shared_ptr<Client::OptionsMonitor<ProxySettingsFile_>> monitor;
        Client::ISettings::Load<ProxySettingsFile_>(true, configureSettings_, monitor, dir_.path());
        ASSERT_TRUE(configureSettings_);
        Register();
    }
    void TearDown() override
    {
        subscription_.reset();
        Common::Ioc::SetProvider(nullptr);
        ProxySettings::ResetForTesting();
        TrayMenus::Instance().UpdateMenuItems(TrayMenus::AcceleratorKey(), nullptr);
        QCoreApplication::processEvents();
    }

    QString Path(const char* name) const { return QDir(dir_.path()).filePath(QLatin1String(name)); }
    // A real child as the accelerator: it reads the channel's hello and never connects.
    bool UseHelperThatNeverConnects()
    {
        const QString helper = Path("helper");
        QFile file(helper);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\ncat >/dev/null\n") < 0) {
            return false;
        }
        file.close();
        QFile::setPermissions(helper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        plugin_.SetSubProcessPathForTesting(helper);
        return true;
    }
    void Register(std::shared_ptr<ProxyService> service = nullptr)
    {
        Common::ServiceCollection services;
        configureSettings_(services);
        services.AddSingleton<Client::IChannelHub>(std::static_pointer_cast<Client::IChannelHub>(hub_));
        if (service) {
            services.AddSingleton<ProxyService>(service);
        }
        Common::Ioc::SetProvider(services.BuildServiceProvider());
    }
    // The acceleration entry of the tray, with what its state feed has told so far.
    std::shared_ptr<Client::TrayMenuItem> Entry()
    {
        QCoreApplication::processEvents();
        auto entry = TrayMenus::Instance().Find(TrayMenus::AcceleratorKey());
        if (entry && entry->ToggleState) {
            states_.clear();
            subscription_ = entry->ToggleState([this](TrayToggleState state) { states_.push_back(state); });
        }
        return entry;
    }

    QTemporaryDir dir_;
    std::shared_ptr<IPCMainProcessServiceImpl> hub_;
    Client::ISettings::ConfigureServices configureSettings_;
    Plugin plugin_;
    std::vector<TrayToggleState> states_;
    Client::TraySubscription subscription_;
};

TEST_F(PluginStartTest, AMissingAcceleratorLeavesAPreliminaryEntryThatSaysUnavailable)
{
    plugin_.SetSubProcessPathForTesting(Path("missing"));
    Await(plugin_.OnInitializeAsync());
    EXPECT_FALSE(plugin_.Availability()->Value());
    const auto entry = Entry();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Name, QStringLiteral("Network routing"));
    EXPECT_EQ(entry->NameResourceKey, QStringLiteral("CommunityFix"));
    EXPECT_FALSE(entry->SessionProvider);
    EXPECT_EQ(states_, std::vector{TrayToggleState::Unavailable});
}

TEST_F(PluginStartTest, AHelperThatDoesNotConnectTurnsUnavailableUntilItsConnectionComes)
{
    ASSERT_TRUE(UseHelperThatNeverConnects());
    plugin_.SetConnectWatchForTesting(std::chrono::milliseconds(300));
    std::vector<bool> told;
    const Client::TraySubscription watching =
        plugin_.Availability()->Subscribe([&](bool value) { told.push_back(value); });

    // Nothing needs it yet: no process starts, and the tray's entry reads Off.
    Await(plugin_.OnInitializeAsync());
    EXPECT_TRUE(plugin_.IsAcceleratorStartDeferred());
    EXPECT_EQ(hub_->SubProcess(QStringLiteral("Accelerator")), nullptr);
    auto entry = Entry();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->Command);
    EXPECT_EQ(states_, std::vector{TrayToggleState::Off});

    // The routing page (or the tray's entry) asks for it: it starts.
    plugin_.RequestAccelerator();
    EXPECT_FALSE(plugin_.IsAcceleratorStartDeferred());
    entry = Entry();
    ASSERT_TRUE(WaitUntil([&] { return hub_->SubProcess(QStringLiteral("Accelerator")) != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return !states_.empty() && states_.back() == TrayToggleState::Unavailable; }));
    EXPECT_EQ(told, (std::vector{true, true, true, true, false}));
    if (states_.size() == 2) {
        EXPECT_EQ(states_.front(), TrayToggleState::Preparing);
    }

    // The accelerator connecting later is taken: the entry says it is coming up again.
    Client::IpcConnectOptions options;
    options.SocketPath = hub_->Endpoint()->SocketPath();
    options.Name = hub_->Endpoint()->PeerNameOf(QStringLiteral("Accelerator"));
    options.Token = hub_->Endpoint()->Token();
    options.ServerPid = QCoreApplication::applicationPid();
    QString error;
    const std::unique_ptr<Client::IpcPeer> peer =
        Await(Client::ConnectIpcPeerAsync(options, std::make_shared<Client::IpcServiceTable>(), &error));
    ASSERT_TRUE(peer) << error.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return states_.back() == TrayToggleState::Preparing; }));
    EXPECT_TRUE(plugin_.Availability()->Value());
}

TEST_F(PluginStartTest, AQuitWhileTheHelperIsConnectingEndsTheChannel)
{
    // The program ends while the plugin still waits for its helper.
    ASSERT_TRUE(UseHelperThatNeverConnects());
    std::vector<bool> told;
    const Client::TraySubscription watching =
        plugin_.Availability()->Subscribe([&](bool value) { told.push_back(value); });
    Await(plugin_.OnInitializeAsync());
    plugin_.RequestAccelerator();
    ASSERT_TRUE(WaitUntil([&] { return hub_->SubProcess(QStringLiteral("Accelerator")) != nullptr; }));
    const std::size_t toldBeforeTheQuit = told.size();

    const std::weak_ptr<IPCMainProcessServiceImpl> channel = hub_;
    Common::Ioc::SetProvider(nullptr);
    hub_.reset();
    EXPECT_TRUE(channel.expired()) << "the waiting plugin kept the channel";
    // The quit is no failed start: the entry is not turned unavailable on the way out.
    EXPECT_EQ(told.size(), toldBeforeTheQuit);
}

TEST_F(PluginStartTest, ARetryKeepsTheControllersSwitch)
{
    Client::TrayMenus& tray = TrayMenus::Instance();
    ProxyService::Dependencies deps;
    deps.DataDirectory = Path("data");
    deps.Tray = &tray;
    auto service = std::make_shared<ProxyService>(std::move(deps));
    service->RegisterProxyTraySwitch();
    Register(service);
    QCoreApplication::processEvents();
    const auto switchEntry = tray.Find(TrayMenus::AcceleratorKey());
    ASSERT_TRUE(switchEntry && switchEntry->Command);

    plugin_.SetSubProcessPathForTesting(Path("missing"));
    Await(plugin_.OnInitializeAsync());
    EXPECT_EQ(Entry(), switchEntry);
}

TEST_F(PluginStartTest, SteeringLeftByACrashIsUndoneEvenWithoutTheAccelerator)
{
    // A journal of a run that was killed while it steered in PAC mode; the accelerator is gone.
    ProxyService::Dependencies deps;
    deps.DataDirectory = Path("data");
    QDir().mkpath(deps.DataDirectory);
    const SteeringJournal journal(QDir(deps.DataDirectory).filePath(QString::fromLatin1(SteeringJournal::FileName)));
    SteeringRecord record;
    record.Mode = ProxyMode::PAC;
    record.ProxyCaptured = true;
    QString error;
    ASSERT_TRUE(journal.Write(record, &error)) << error.toStdString();
    auto service = std::make_shared<ProxyService>(std::move(deps));
    Register(service);

    plugin_.SetSubProcessPathForTesting(Path("missing"));
    Await(plugin_.OnInitializeAsync());
    EXPECT_FALSE(plugin_.Availability()->Value());
    EXPECT_FALSE(journal.Exists());
    EXPECT_FALSE(service->RestoredSteering().isEmpty());
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
