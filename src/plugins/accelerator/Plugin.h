// SPDX-License-Identifier: GPL-3.0-or-later
// The entry class of the web-acceleration plugin: its identity, its menu tabs and its settings classes.
#pragma once

#include "common/core/common/LifetimeGuard.h"
#include "common/core/common/TaskCompletionSource.h"

#include "plugin-api/PluginBase.h"
#include "plugins/accelerator/web-acceleration/controller/AvailabilitySubject.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace Veyra::Common {
class IServiceProvider;
}

namespace Veyra::Zentrix::Plugins::Accelerator {

class WebAccelerationViewModel;

class Plugin final : public Abstractions::PluginBase<Plugin>
{
public:
    static constexpr std::string_view TypeFullName = "Veyra.Zentrix.Plugins.Plugin";
    static constexpr std::string_view ModuleName = "Veyra.Zentrix.Client.Plugins.Accelerator";
    static constexpr std::string_view IdText = "00000000-0000-0000-0000-000000000001";
    // The page type of the menu tab's frame (web acceleration and user scripts).
    static constexpr const char* FramePageType = "AcceleratorFramePage";

    std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() override;
    // The menu tab's frame (web acceleration, user scripts), the user-scripts page it shows and
    // the game accelerator's page.
    std::vector<Abstractions::PluginPage> GetPages() override;
    std::vector<Abstractions::PluginSettingsEntry> GetConfiguration(bool directoryExists) override;
    // The user-script services: the script table, the script manager and the script list.
    void ConfigureDemandServices(Veyra::Common::ServiceCollection& services, Abstractions::IPluginHost& host) override;

    // ---- web acceleration controller ----
    // The controller (ProxyService) over the accelerator's remote services.
    void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services,
                                   Abstractions::IPluginHost& host) override;
    // Undoes the steering that a crashed run left (once, with or without the accelerator), hands
    // the tray a preliminary acceleration entry (until the controller's switch replaces it) and
    // starts the accelerator process through the channel hub, which restarts it whenever
    // its connection breaks. Also the frame page's retry.
    //
    // The accelerator process starts when a feature first needs it: at once when routing starts
    // with the program (its setting or the command line), else when the routing page is first
    // shown, the tray's routing entry is used or a command asks for routing. Until then no
    // process of it runs.
    QCoro::Task<> OnInitializeAsync() override;
    // A feature needs the accelerator: a start put off by OnInitializeAsync runs now.
    void RequestAccelerator();
    bool IsAcceleratorStartDeferred() const noexcept { return acceleratorStartDeferred_; }
    // The accelerator connected: the controller is initialised once, and on every later
    // connection brought in line with what the new process's listener does.
    QCoro::Task<> OnPeerConnected(bool reconnected) override;
    // Whether the accelerator is expected to come up or is up: true at every start and
    // connection, false once its start failed or it did not connect within ConnectWatch. The
    // preliminary tray entry follows it.
    const std::shared_ptr<AvailabilitySubject>& Availability() const { return availability_; }
    // Waits up to ConnectWatch for the accelerator to connect; turns the availability off (and
    // warns) when it did not. A later connection is still taken.
    QCoro::Task<> ObserveTrayConnectionAsync();
    static constexpr std::chrono::milliseconds ConnectWatch{15000};
    // "start", "proxy", "proxy on" and "proxy -on" start web acceleration, "proxy off" and
    // "proxy -off" stop it and "proxy toggle" switches it; anything else is an argument error.
    QCoro::Task<> OnCommandRun(QStringList arguments) override;
    QCoro::Task<QString> OnProxyRequestAsync(std::optional<bool> start) override;
    QCoro::Task<> OnExit() override;
    // "<program folder>/modules/Accelerator/Lumora.Accelerator" (empty when it cannot be made).
    static QString SubProcessPath();
    // Tests: another executable in place of the accelerator (its arguments are the same), and
    // a shorter connection watch.
    void SetSubProcessPathForTesting(const QString& path) { pathForTesting_ = path; }
    void SetConnectWatchForTesting(std::chrono::milliseconds watch) { connectWatch_ = watch; }
    bool SubProcessExists() const;
    // Test builds only: the ports of hosts mode (TLS, plain) in place of 443 and 80.
    static void SetHostsPortsForTesting(std::uint16_t https, std::uint16_t http);
    // Test builds only: extra trust anchors (PEM) for the accelerator's upstream sites.
    static void SetUpstreamTrustForTesting(const QString& file);
    // The text for a missing accelerator executable, none when it is there. The plugin stays
    // usable without it (its script pages work); web acceleration then cannot start.
    std::optional<QString> SubProcessMissingText() const;

    Veyra::Common::Guid Id() const override;
    QString Name() const override;
    std::optional<QString> NameResourceKey() const override;
    QString UniqueEnglishName() const override;
    std::optional<QString> AuthorOriginalString() const override;
    std::optional<QString> Description() const override;
    std::optional<QString> DescriptionResourceKey() const override;

private:
    std::shared_ptr<WebAccelerationViewModel> MakeWebAccelerationViewModel(Veyra::Common::IServiceProvider& provider);
    // The acceleration entry of the tray before the controller's switch: the name, the
    // availability as its state (Off while the accelerator waits to be needed, Preparing, or
    // Unavailable), and a click that switches routing (starting the accelerator first).
    void HandPreliminaryTrayEntry();
    QString AcceleratorPath() const;

    // Hosts mode without the right to open its ports: the listening sockets from the elevated
    // helper, asked for at each start of routing. This process keeps its copies
    // only until the accelerator started with them has connected; the accelerator closes its
    // own when its proxy stops, so that nothing holds the ports while routing is off.
    struct HostsListeners {
        QString Address;
        std::vector<std::uint16_t> Ports;
        std::vector<int> Fds; // this process's copies, for the accelerator's next start
        qint64 HandedToPid = 0; // the accelerator process that holds them, 0 for none
        void Close();
        ~HostsListeners();
    };
    QCoro::Task<QString> ProvideHostsListenersAsync(QString address, std::vector<std::uint16_t> ports);

    std::shared_ptr<HostsListeners> hostsListeners_ = std::make_shared<HostsListeners>();
    // Completed by the next connection of the accelerator (a restart with the listeners).
    std::shared_ptr<Veyra::Common::TaskCompletionSource<bool>> reconnected_;
    std::shared_ptr<AvailabilitySubject> availability_ = std::make_shared<AvailabilitySubject>(true);
    QString pathForTesting_;
    std::chrono::milliseconds connectWatch_ = ConnectWatch;
    // 0: the controller is not initialised, 1: initialisation runs, 2: initialised for good.
    std::atomic<int> initializationState_{0};
    bool watchingBrokenConnection_ = false;
    // The journal of an earlier run was looked at (once, at the first initialisation).
    bool leftoverSteeringRestored_ = false;
    // A feature asked for the accelerator, and whether its start waits for one to ask.
    bool acceleratorWanted_ = false;
    bool acceleratorStartDeferred_ = false;
    // Expires with the plugin (the hub's watchers and the connection watch outlive a call).
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
