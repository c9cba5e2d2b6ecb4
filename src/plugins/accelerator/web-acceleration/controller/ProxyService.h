// SPDX-License-Identifier: GPL-3.0-or-later
// The controller of web acceleration in the main process: the state that the pages and the tray
// observe, the start and stop of the local proxy in the accelerator process, the steering of
// traffic to it (hosts file, the user's proxy settings, a PAC address), the catalogue of
// accelerated projects with its local cache and saved selection, and the restore of every change
// after a crash.
//
// Every start or stop goes through StartOrStopProxyService, whatever asks for it; a second
// request while one runs does nothing. A start runs: the script-scope migration, a warning when
// no project is enabled (an end, naming the settings file, when there is no list of sites for
// want of a game service address), the IPv6 probe, the server-side token when a project needs one, the DNS
// pre-check, the checks of the mode, the root certificate, the start call, and the steering of
// the mode; a stop undoes the steering first and then stops the proxy.
//
// Steering is journalled (SteeringJournal.h): the journal is written before the hosts file or
// the proxy settings change and removed when the change is undone, so the next start after a
// crash finds it and restores (RestoreLeftoverSteeringAsync, run first by InitializeAsync).
//
// ProxyStatus follows the accelerator's real listener: a lost accelerator undoes the steering
// and clears the running state (OnAcceleratorLostAsync); a reconnected one is asked whether its
// proxy runs (SyncWithAcceleratorAsync).
//
// Everything the controller uses comes in Dependencies, so tests run it against real files, a
// keyfile-backed proxy setting and a fake accelerator on the channel. The proxy settings are
// ProxySettings' (loaded by the host).
//
// Thread: the UI thread (the accelerator's peer lives there too); members are not re-entrant
// except where StartOrStopProxyService's busy flag makes them no-ops.
#pragma once

// moc reads only the class below, not the record headers (it cannot parse their templates).
#ifndef Q_MOC_RUN
#include "plugins/accelerator/web-acceleration/controller/DesktopUpstream.h"
#include "plugins/accelerator/web-acceleration/controller/OperateProxyServiceResult.h"
#include "plugins/accelerator/web-acceleration/controller/SteeringJournal.h"

#include "common/core/common/Disposable.h"
#include "common/core/common/LifetimeGuard.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/toast/ToastIcon.h"
#include "plugin-api/IHostsFileService.h"
#include "plugin-api/ISystemProxy.h"
#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"
#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"
#include "web-service/models/CatalogueRecords.h"
#endif

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace Veyra::Zentrix::Client {
class TrayMenus;
struct TrayAccelerationSession;
struct TrayTrafficSample;
} // namespace Veyra::Zentrix::Client

namespace Veyra::Zentrix::Plugins::Accelerator {

// The tray's states of the acceleration entry, with the values of the desktop shell's tray
// toggle states.
enum class ProxyTrayState : std::int32_t {
    Unavailable = 0,
    Loading = 1,
    Off = 2,
    Starting = 3,
    On = 4,
    Stopping = 5,
    Preparing = 6,
};

// The maker's server-side forwarding token, when it stops being valid and the signed-in user it
// was issued to.
struct ServerSideProxyToken {
    QString Token;
    std::chrono::steady_clock::time_point Expires;
    QString User;
};

// The running session: when the start finished and what it accelerates.
struct AccelerationSession {
    std::chrono::steady_clock::time_point Started;
    std::vector<QString> Projects;
};

using ProjectGroups = std::vector<WebService::AccelerateProjectGroupDTO>;

class ProxyService final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool proxyStatus READ ProxyStatus NOTIFY ProxyStatusChanged)
    Q_PROPERTY(bool proxyStarting READ ProxyStarting NOTIFY ProxyStartingChanged)
    Q_PROPERTY(bool proxyStopping READ ProxyStopping NOTIFY ProxyStoppingChanged)
    Q_PROPERTY(bool isInitialized READ IsInitialized NOTIFY IsInitializedChanged)
    Q_PROPERTY(QString initializationError READ InitializationError NOTIFY InitializationExceptionChanged)
    Q_PROPERTY(bool isLoadingAccelerate READ IsLoadingAccelerate NOTIFY IsLoadingAccelerateChanged)
    Q_PROPERTY(qint64 accelerateTime READ AccelerateTimeMs NOTIFY AccelerateTimeChanged)
    Q_PROPERTY(QString ipv6AddresString READ Ipv6AddressText NOTIFY IPv6AddresStringChanged)
    Q_PROPERTY(bool isAnyProxyScripts READ IsAnyProxyScripts NOTIFY IsAnyProxyScriptsChanged)
    Q_PROPERTY(bool isEnableScript READ IsEnableScript WRITE SetIsEnableScript NOTIFY IsEnableScriptChanged)
    Q_PROPERTY(QString restoredSteering READ RestoredSteering NOTIFY RestoredSteeringChanged)
    Q_PROPERTY(int trayState READ TrayStateValue NOTIFY TrayStateChanged)

public:
    // The local proxy's port when the setting holds 0, and the hosts mode's TLS port.
    static constexpr std::uint16_t DefaultProxyPort = 26561;
    static constexpr std::uint16_t HostsHttpsPort = 443;
    // The host that the hosts mode adds for script injection.
    static constexpr const char* ScriptInjectionHost = "local.lumora.app";
    // The name the DNS pre-check asks for.
    static constexpr const char* DnsCheckHost = "dnscheck.lumora.app";

    struct Dependencies {
        // The accelerator's remote services (their calls fail while it is not connected).
        std::shared_ptr<IReverseProxyService> Proxy;
        std::shared_ptr<ICertificateManager> Certificates;
        // The hosts-file service (the program's block) and the user's proxy settings.
        std::shared_ptr<Client::IHostsFileService> Hosts;
        std::shared_ptr<Client::ISystemProxy> SystemProxy;
        // The plugin's data folder: the steering journal and the local project cache.
        QString DataDirectory;
        // The catalogue from the web service; none when it could not be had (already limited
        // in time by the caller, or limited here by CatalogueTimeout).
        std::function<QCoro::Task<std::optional<ProjectGroups>>()> LoadCatalogue;
        std::chrono::milliseconds CatalogueTimeout{20000};
        // The settings file where the game service's address (ApiBaseUrl) goes, while none is
        // set; none once there is one. A start with no catalogue says so rather than run empty.
        std::function<std::optional<QString>()> UnsetServiceAddressFile;
        // The game service's address as set, named when it gave no catalogue and none was kept.
        std::function<QString()> ServiceAddress;
        // The public IPv6 address from the web service: none for a failed query.
        std::function<QCoro::Task<std::optional<std::string>>()> QueryIpv6;
        // The server-side forwarding token; none when the service gave none.
        std::function<QCoro::Task<std::optional<ServerSideProxyToken>>()> RequestServerSideToken;
        // The signed-in user (empty when signed out): a held token of another user, or one held
        // after a sign-out, is dropped.
        std::function<QCoro::Task<QString>()> CurrentUser;
        // Whether one of the DNS servers answers (the caller's limit applies).
        std::function<QCoro::Task<bool>(QStringList servers)> CheckDnsServers;
        // The enabled scripts in their hand-over form, in order (none: no scripts installed).
        std::function<QCoro::Task<std::optional<std::vector<WebService::ScriptIPCDTO>>>()> EnabledScripts;
        // Loads the installed scripts at start-up (after the catalogue); a failure leaves the
        // controller uninitialised.
        std::function<QCoro::Task<>()> InitializeScripts;
        // A start that handed the scripts of EnabledScripts over succeeded.
        std::function<void()> ScriptsStarted;
        // The command line asks for the proxy at launch ("proxy on" or "proxy toggle").
        std::function<bool()> CommandLineStartsProxy;
        std::function<void(Common::ToastIcon icon, const QString& text)> Toast;
        // The certificate failure dialog for a code.
        std::function<QCoro::Task<>(StartProxyResultCode)> ShowCertificateFailure;
        // Asks the person whether the root may be added to their browsers' certificate stores
        // (true: agreed); asked at a start while the root is not trusted. None: not asked.
        std::function<QCoro::Task<bool>()> ConfirmCertificateTrust;
        // The person's proxy settings as the desktop has them, read before System mode puts ours
        // in their place: the accelerator goes out through the proxy they name. None: direct.
        std::function<Common::ProxySettings()> ReadDesktopProxy;
        // The administrator's file that locks the desktop's proxy settings, if any (KDE's
        // "[$i]"): System and PAC mode could not put ours in their place. None when unset.
        std::function<std::optional<QString>()> DesktopProxyLockedIn;
        // The monotonic clock (tests set their own).
        std::function<std::chrono::steady_clock::time_point()> Now;
        // The TLS and plain ports that hosts mode needs on the proxy's address.
        std::uint16_t HostsPort = HostsHttpsPort;
        std::uint16_t HostsPlainPort = 80;
        // Hosts mode in a process without the right to open its ports: has the elevated helper
        // open them on `address` (the TLS port, then the plain one) and hand them to the
        // accelerator. Empty text once the accelerator holds them, otherwise a sentence for the
        // person that says what failed and what to do about it. None:
        // the accelerator opens them itself (a process with the right).
        std::function<QCoro::Task<QString>(QString address, std::vector<std::uint16_t> ports)> ProvideHostsListeners;
        // The accelerator's proxy was told to stop, which closes the ports handed to it: the
        // provider closes its own copies and asks for them again at the next start.
        std::function<void()> HostsListenersReleased;
        // Ends the accelerator's process that this program started (that very process, never one
        // found by its name), when it does not answer a stop; the channel's owner starts it again
        // as after any end of it. Not at the program's end, where the owner ends it. None: it is
        // left as it is.
        std::function<void()> EndAccelerator;
        // Empties the system's DNS cache where a caching resolver runs (the network repair).
        std::function<void()> FlushResolverCache;
        // Whether the process may reset the proxy settings at exit (always on this system: they
        // are the user's own).
        bool MayResetProxyAtExit = true;
        // Where the acceleration switch goes (under "Accelerator"); none: no tray entry.
        Client::TrayMenus* Tray = nullptr;
    };

    // How long a traffic read from another thread waits for the accelerator's answer (its own
    // limit is 2 s).
    static constexpr std::chrono::milliseconds TrafficReadLimit{3000};

    explicit ProxyService(Dependencies dependencies, QObject* parent = nullptr);
    ~ProxyService() override;

    // ---- state ----
    bool ProxyStatus() const { return proxyStatus_; }
    bool ProxyStarting() const { return proxyStarting_; }
    bool ProxyStopping() const { return proxyStopping_; }
    bool IsInitialized() const { return isInitialized_; }
    std::exception_ptr InitializationException() const { return initializationException_; }
    QString InitializationError() const { return ExceptionMessage(initializationException_); }
    bool IsLoadingAccelerate() const { return isLoadingAccelerate_; }
    std::chrono::milliseconds AccelerateTime() const { return accelerateTime_; }
    qint64 AccelerateTimeMs() const { return accelerateTime_.count(); }
    ProxyMode CurrentProxyMode() const { return proxyMode_; }
    const std::optional<AccelerationSession>& Session() const { return session_; }
    // What the last restore after a crash undid (empty when there was nothing to restore).
    QString RestoredSteering() const { return restoredSteering_; }
    std::optional<QString> IPv6AddresString() const { return ipv6Address_; }
    QString Ipv6AddressText() const { return ipv6Address_.value_or(QString()); }
    bool IsAnyProxyScripts() const { return isAnyProxyScripts_; }
    // The script switch of the settings, as the pages show and set it.
    bool IsEnableScript() const;
    void SetIsEnableScript(bool value);

    // ---- lifecycle ----
    // Restores leftover steering, loads the catalogue, probes IPv6 and starts at launch when
    // asked. Never throws: failures land in InitializationException and in toasts. May run again
    // after a failure.
    QCoro::Task<> InitializeAsync();
    QCoro::Task<bool> RefreshIpv6Support();
    bool IsProgramStartupRunProxy() const;
    // Undoes the steering that a journal of an earlier run names; true when there was one.
    QCoro::Task<bool> RestoreLeftoverSteeringAsync();

    // ---- catalogue ----
    QCoro::Task<> InitializeAccelerateAsync();
    // Saves the cache to LOCAL_ACCELERATE.json when it holds groups, else loads the file.
    void LoadOrSaveLocalAccelerate();
    // The groups in the cache's own order, and sorted by Order then Name (the pages' list).
    const ProjectGroups& Groups() const { return groups_; }
    ProjectGroups ProxyDomainsList() const;
    // The groups of ProxyDomainsList in its order, without copying them: valid until the catalogue
    // changes (UI thread).
    std::vector<const WebService::AccelerateProjectGroupDTO*> SortedGroups() const;
    // The enabled projects; a project with sub-projects is a copy holding its enabled ones.
    std::vector<WebService::AccelerateProjectDTO> GetEnableProxyDomains() const;
    static std::vector<QString>
    GetAccelerateEnableAllIds(const WebService::List<WebService::AccelerateProjectDTO>& items);
    static void RestoreAccelerateEnableAllIds(WebService::List<WebService::AccelerateProjectDTO>& items,
                                              const std::set<QString>& ids);
    // Switches a project (by its identifier) or a whole group, and saves the enabled set. A
    // project that turns off the check of its upstream's certificate (IgnoreSSLCertVerification)
    // stays off until the person has allowed it (AllowUnverifiedProject): switching it on is
    // refused (false) and a group switch leaves it off.
    bool SetProjectEnabled(const Common::Guid& id, std::optional<bool> state);
    bool SetGroupEnabled(const QString& groupName, std::optional<bool> state);
    // Whether the project skips the upstream's certificate check, and whether the person
    // allowed that.
    bool IsUnverifiedProject(const Common::Guid& id) const;
    static bool IsUnverifiedProjectAllowed(const Common::Guid& id);
    // The person agreed to the project's unchecked upstream: remembered, and the project on.
    bool AllowUnverifiedProject(const Common::Guid& id);

    // ---- start and stop ----
    QCoro::Task<> StartOrStopProxyService(bool start);
    // What kept the last StartOrStopProxyService from switching, as the person was told it;
    // empty when it switched (or has not run).
    const QString& LastFailure() const noexcept { return lastFailure_; }
    QCoro::Task<OperateProxyServiceResult> StartProxyServiceAsync();
    QCoro::Task<OperateProxyServiceResult> StartProxyServiceCoreAsync();
    QCoro::Task<OperateProxyServiceResult> StopProxyServiceAsync(bool exit = false);
    QCoro::Task<OperateProxyServiceResult> StopProxyServiceCoreAsync(bool exit);
    // Reports a start's outcome and says whether the proxy now runs.
    QCoro::Task<bool> OnStartedShowToastReturnProxyStatus(OperateProxyServiceResult result);
    QCoro::Task<> ToggleProxyFromTrayAsync();
    ProxyTrayState GetTrayState() const;
    int TrayStateValue() const { return static_cast<int>(GetTrayState()); }
    // The traffic counters; none while another read runs or when they cannot be had.
    QCoro::Task<std::optional<FlowStatistics>> ReadTrafficSampleAsync();
    // The tray's acceleration switch (name, command, state feed, session), handed to the tray
    // once; later calls do nothing. It replaces the plugin's preliminary entry.
    void RegisterProxyTraySwitch();
    bool IsTraySwitchRegistered() const { return traySwitchRegistered_; }
    // The running session as the tray sees it (the same record until the session ends); none
    // while the proxy does not run. Its ReadTraffic may be called from any thread but this
    // one: it has the read made here and waits up to TrafficReadLimit for it (on this thread it
    // answers none at once, as waiting would stall the reply it waits for).
    std::shared_ptr<const Client::TrayAccelerationSession> TraySession() const { return traySession_; }
    // Undoes every change of the program's (hosts block, proxy settings, the proxy), empties the
    // resolver cache and clears the running state.
    QCoro::Task<> FixNetwork();
    // The end of the service: stops a running proxy (steering undone) and lets the remote go.
    QCoro::Task<> ExitAsync();
    // The program ends at once, with no event loop left (its display went): the desktop's proxy
    // settings are put back synchronously within AbruptRestoreLimit, and the journal goes once
    // they are. The hosts file is the elevated helper's to restore when the program is gone, the
    // proxy goes with the accelerator; what could not be undone stays in the journal for the
    // next start.
    void EndAtOnce();
    static constexpr std::chrono::milliseconds AbruptRestoreLimit{5000};

    // ---- the accelerator's connection ----
    QCoro::Task<> OnAcceleratorLostAsync();
    QCoro::Task<> SyncWithAcceleratorAsync();

    // The token is dropped on sign-out or a change of user.
    void ClearServerSideToken() { token_.reset(); }
    // Whether a server-side token is held (tests).
    bool HasServerSideToken() const { return token_.has_value(); }

    // One line of the DNS list as the pre-check asks it: an address with its port ("address",
    // "address:port", "[IPv6]:port", port 53 by default), a DoH address, or "System Default".
    struct DnsCheckServer {
        QString Host;
        quint16 Port = 53;
        bool OverHttps = false;
        bool operator==(const DnsCheckServer&) const = default;
    };
    // None for a line with a port that is no port.
    static std::optional<DnsCheckServer> SplitDnsServer(const QString& entry);
    // Whether one of the servers answers `probe`, in order; a cancelled probe ends the check.
    static QCoro::Task<bool>
    CheckDnsServersWith(QStringList servers,
                        std::function<QCoro::Task<bool>(QString server, quint16 port, bool overHttps)> probe);

signals:
    void ProxyStatusChanged();
    void ProxyStartingChanged();
    void ProxyStoppingChanged();
    void IsInitializedChanged();
    void InitializationExceptionChanged();
    void IsLoadingAccelerateChanged();
    void AccelerateTimeChanged();
    void IPv6AddresStringChanged();
    void IsAnyProxyScriptsChanged();
    void IsEnableScriptChanged();
    void RestoredSteeringChanged();
    void TrayStateChanged();
    void ProxyDomainsListChanged();
    void EnableProxyDomainsChanged();

private:
    QCoro::Task<std::optional<QString>> TryRequestServerSideProxyToken();
    void SetIsAnyProxyScripts(bool value);
    QCoro::Task<std::optional<OperateProxyServiceResult>>
    SteerAsync(ProxyMode mode, const QString& address, std::uint16_t port,
               const std::vector<WebService::AccelerateProjectDTO>& domains, bool scripts);
    // Undoes the steering of `mode`; a failed hosts removal gives its message.
    QCoro::Task<std::optional<QString>> UnsteerAsync(ProxyMode mode, bool exit);
    // Stops the accelerator's proxy, which gives up the hosts mode's ports with it.
    QCoro::Task<> StopAcceleratorProxyAsync();
    struct TrafficLink;
    static std::optional<Client::TrayTrafficSample> ReadTrafficFrom(const std::shared_ptr<TrafficLink>& link);
    static QCoro::Task<> DeliverTraffic(ProxyService* service, std::shared_ptr<TrafficLink> link,
                                        std::shared_ptr<std::promise<std::optional<FlowStatistics>>> answer);
    // The counters without the guard; failures answer none.
    QCoro::Task<std::optional<FlowStatistics>> ReadFlowStatisticsAsync();
    void MakeTraySession();
    void ClearSession();
    void StartTimer();
    void Tick();
    void SetProxyStatus(bool value);
    void SetProxyStarting(bool value);
    void SetProxyStopping(bool value);
    void SetLoading(bool value);
    void SaveEnabledSet();
    // Turns off every unverified project that the person did not allow; true when one was on.
    bool HoldBackUnverifiedProjects();
    void Toast(Common::ToastIcon icon, const QString& text) const;
    std::chrono::steady_clock::time_point Now() const;
    bool JournalWrite(const SteeringRecord& record, QString* error);
    void JournalClear();
    // What the journal names (empty without a journal): the hosts entries and backup lines.
    SteeringRecord JournalledHosts() const;
    // Whether the hosts file may hold lines of ours: a marker of ours, or a line of a name in
    // `written` (the record of a run).
    bool HostsMayHoldOurs(const std::map<QString, QString>& written);
    // Takes our lines out (those `written` and `backups` and the helper remember); a Warning
    // (lines left as the person's) is told and counts as done.
    QCoro::Task<Client::OperationResult> RemoveOurHostsAsync(std::map<QString, QString> written, QStringList backups);
    // Hosts mode steered with `record` journalled: the journal follows the person's lines kept
    // aside, on every change of the hosts file, until the steering is undone.
    void FollowHostsBackups(SteeringRecord record);
    void StopFollowingHostsBackups();
    void JournalHostsBackups();

    Dependencies deps_;
    SteeringJournal journal_;
    bool proxyStatus_ = false;
    QString lastFailure_;
    bool proxyStarting_ = false;
    bool proxyStopping_ = false;
    bool isInitialized_ = false;
    std::exception_ptr initializationException_;
    bool isLoadingAccelerate_ = true;
    bool loadingCatalogue_ = false;
    // Completed when the load under way ends; none while none runs.
    std::shared_ptr<Common::TaskCompletionSource<bool>> catalogueLoad_;
    bool isAnyProxyScripts_ = false;
    std::chrono::milliseconds accelerateTime_{0};
    ProxyMode proxyMode_ = ProxyMode::Hosts;
    ProjectGroups groups_;
    // The last load of the catalogue got no answer from the game service.
    bool catalogueUnanswered_ = false;
    std::optional<AccelerationSession> session_;
    std::unique_ptr<QTimer> timer_;
    std::optional<std::vector<WebService::ScriptIPCDTO>> scriptsSent_;
    std::optional<ServerSideProxyToken> token_;
    std::optional<QString> ipv6Address_;
    QString restoredSteering_;
    // The traffic reads' guard, and the way of the tray's reads to this object (shared with the
    // tray's session records, which may outlive it).
    std::shared_ptr<TrafficLink> trafficLink_;
    std::shared_ptr<const Client::TrayAccelerationSession> traySession_;
    bool traySwitchRegistered_ = false;
    // Steering that this run put in place and has not undone.
    bool steered_ = false;
    // Hosts mode: the journalled record, and the watch on the hosts file that keeps its backup
    // lines up to date.
    std::optional<SteeringRecord> hostsRecord_;
    std::unique_ptr<QFileSystemWatcher> hostsWatch_;
    // The accelerator holds the hosts mode's ports from the helper and was not told to stop since.
    bool hostsPortsHandedOver_ = false;
    std::shared_ptr<Veyra::Common::IDisposable> scriptSwitchWatch_;
    Veyra::Common::LifetimeGuard alive_;
    int abruptEnd_ = 0;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
