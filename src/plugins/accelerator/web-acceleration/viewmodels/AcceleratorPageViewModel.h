// SPDX-License-Identifier: GPL-3.0-or-later
// The accelerator page: the start/stop switch, the refresh of the catalogue (at most once in two
// seconds, refused while the proxy runs), the certificate and hosts-file actions, the network
// repair, the project catalogue with its tri-state selection, the running services (the enabled
// groups, rebuilt each time the proxy is seen starting), the user scripts the running proxy was
// started with, the page's tabs with their remembered choice, and the page's parts: the network
// check, the traffic chart and the live log.
//
// The proxy state itself lives in ProxyService, which the view binds to through `service`.
// Actions that would disturb a running proxy are refused with "Please stop accelerating first".
// An asynchronous action does not start again while it runs (`busy`).
//
// Thread: the UI thread.
#pragma once

#include "plugins/accelerator/web-acceleration/viewmodels/NetworkCheckViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/ProjectCatalogueModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/ProxyLogViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/TrafficChartViewModel.h"

#ifndef Q_MOC_RUN
#include "common/core/common/LifetimeGuard.h"
#include "common/core/toast/ToastIcon.h"
#include "plugin-api/IHostsFileService.h"
#include "plugins/accelerator/web-acceleration/controller/ProxyDomainViewModels.h"
#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"
#include "web-service/models/CatalogueRecords.h"
#endif

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ProxyService;

class AcceleratorPageViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* service READ ServiceObject CONSTANT)
    Q_PROPERTY(QObject* networkCheckControlViewModel READ NetworkCheckObject CONSTANT)
    Q_PROPERTY(QObject* chart READ ChartObject CONSTANT)
    Q_PROPERTY(QObject* log READ LogObject CONSTANT)
    Q_PROPERTY(QObject* projectGroups READ ProjectGroupsObject CONSTANT)
    Q_PROPERTY(QVariantList networkCheckProjects READ NetworkCheckProjects NOTIFY NetworkCheckProjectsChanged)
    Q_PROPERTY(
        QVariantList enableProxyDomainGroupVMs READ EnableProxyDomainGroups NOTIFY EnableProxyDomainGroupsChanged)
    Q_PROPERTY(QStringList busy READ Busy NOTIFY BusyChanged)
    Q_PROPERTY(int selectedTab READ SelectedTab WRITE selectTab NOTIFY SelectedTabChanged)
    Q_PROPERTY(QStringList proxyModes READ ProxyModes CONSTANT)
    Q_PROPERTY(int proxyMode READ ProxyModeIndex WRITE SetProxyModeIndex NOTIFY SettingsChanged)
    Q_PROPERTY(
        bool programStartupRunProxy READ ProgramStartupRunProxy WRITE SetProgramStartupRunProxy NOTIFY SettingsChanged)
    Q_PROPERTY(bool gameSupported READ GameSupported CONSTANT)
    Q_PROPERTY(bool autoShowZentraWindow READ AutoShowZentraWindow WRITE SetAutoShowZentraWindow NOTIFY SettingsChanged)
    Q_PROPERTY(bool hasSupportAddress READ HasSupportAddress CONSTANT)
    Q_PROPERTY(QUrl gamePageUrl READ GamePageUrl CONSTANT)
    Q_PROPERTY(QObject* gamePageViewModel READ GamePageViewModel CONSTANT)
    Q_PROPERTY(QString accelerateTime READ AccelerateTimeText NOTIFY AccelerateTimeChanged)
    Q_PROPERTY(QVariantList activeScripts READ ActiveScripts NOTIFY ActiveScriptsChanged)
    Q_PROPERTY(QString pluginVersion READ PluginVersion CONSTANT)
    Q_PROPERTY(QString pluginAuthor READ PluginAuthor CONSTANT)
    Q_PROPERTY(QString proxyModeName READ ProxyModeName NOTIFY SettingsChanged)
    Q_PROPERTY(QStringList enabledProjectNames READ EnabledProjectNames NOTIFY EnabledProjectNamesChanged)
    Q_PROPERTY(QVariantList advertisements READ Advertisements NOTIFY AdvertisementsChanged)

public:
    // The page's tabs, by index.
    enum Tab {
        PlatformTab = 0,
        ServicesTab = 1,
        ScriptsTab = 2,
        LogTab = 3,
        TrafficTab = 4,
        GameTab = 5,
        NetworkTab = 6,
        TabCount = 7,
    };
    Q_ENUM(Tab)

    static constexpr std::chrono::seconds RefreshThrottle{2};

    // One banner of the page's advertisement slot.
    struct Advertisement {
        QString Name;
        QUrl ImageUrl;
    };

    struct Dependencies {
        ProxyService* Service = nullptr;
        std::shared_ptr<IReverseProxyService> Proxy;
        std::shared_ptr<ICertificateManager> Certificates;
        std::shared_ptr<Client::IHostsFileService> Hosts;
        std::function<void(Common::ToastIcon, const QString&)> Toast;
        // The local wall clock (the refresh throttle) and the epoch milliseconds of the chart.
        std::function<QDateTime()> Now;
        std::function<QCoro::Task<>(StartProxyResultCode)> ShowCertificateFailure;
        std::function<void(const QString& title, const QString& text)> ShowMessage;
        // Asks the person to agree (true) to a warning; none: never agreed.
        std::function<QCoro::Task<bool>(const QString& title, const QString& text)> Confirm;
        std::function<void(const QString& path)> OpenFolder;
        // The accelerator's log folder.
        QString LogDirectory;
        // Reloads the game list of the game accelerator (refresh).
        std::function<void()> LoadGames;
        NetworkCheckControlViewModel::Dependencies NetworkCheck;
        bool GameSupported = false;
        QUrl GamePageUrl;
        std::function<QObject*()> GamePageViewModel;
        // The game accelerator's section of the side pane and the game tab's toolbar: the partner
        // client's window, its installation and removal, the game library, the support page.
        std::function<void()> ShowZentraAccelerator;
        std::function<void()> InstallZentraAccelerator;
        std::function<void()> UninstallZentraAccelerator;
        std::function<void()> OpenGameLibrary;
        // The maker's support page (a web address, or empty when there is none) and the browser.
        QString SupportAddress;
        std::function<void(const QString& address)> OpenBrowser;
        // The user scripts that the running proxy was started with, in injection order.
        std::function<std::vector<WebService::ScriptDTO>()> ActiveScripts;
        // The plugin's version and author (the page's header).
        QString PluginVersion;
        QString PluginAuthor;
        // The vertical banners of the advertisement slot beside the tabs, in their order; none
        // while advertisements may not be shown. The owner calls ReloadAdvertisements when they
        // change.
        std::function<std::vector<Advertisement>()> Advertisements;
        // Opens the banner of that index in the list last read.
        std::function<void(int index)> OpenAdvertisement;
    };

    explicit AcceleratorPageViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~AcceleratorPageViewModel() override;

    QObject* ServiceObject() const;
    QObject* NetworkCheckObject() const { return networkCheck_.get(); }
    QObject* ChartObject() const { return chart_.get(); }
    QObject* LogObject() const { return log_.get(); }
    NetworkCheckControlViewModel& NetworkCheck() const { return *networkCheck_; }
    TrafficChartViewModel& Chart() const { return *chart_; }
    ProxyLogViewModel& Log() const { return *log_; }

    // The catalogue's rows, rebuilt when the catalogue or a switch changes.
    ProjectCatalogueModel& ProjectGroups() const { return *catalogue_; }
    QObject* ProjectGroupsObject() const { return catalogue_.get(); }
    // The top-level projects that have a domain, as the network check offers them: name, domain.
    QVariantList NetworkCheckProjects() const { return networkCheckProjects_; }
    // Null until the proxy is first seen running.
    const std::optional<std::vector<std::shared_ptr<ProxyDomainGroupViewModel>>>& EnableProxyDomainGroupVMs() const
    {
        return enabledGroups_;
    }
    // What the services list draws of them, taken when they change.
    QVariantList EnableProxyDomainGroups() const { return enabledGroupRows_; }
    QStringList Busy() const { return QStringList(busy_.begin(), busy_.end()); }

    int SelectedTab() const { return selectedTab_; }
    // Whether a tab shows now.
    Q_INVOKABLE bool tabVisible(int tab) const;
    // Selects a tab; the choice is remembered when the tab was visible when the page was made.
    Q_INVOKABLE void selectTab(int tab);
    QStringList ProxyModes() const;
    int ProxyModeIndex() const;
    void SetProxyModeIndex(int index);
    bool ProgramStartupRunProxy() const;
    void SetProgramStartupRunProxy(bool value);
    bool GameSupported() const { return deps_.GameSupported; }
    bool AutoShowZentraWindow() const;
    void SetAutoShowZentraWindow(bool value);
    bool HasSupportAddress() const;
    QUrl GamePageUrl() const { return deps_.GamePageUrl; }
    QObject* GamePageViewModel() const { return deps_.GamePageViewModel ? deps_.GamePageViewModel() : nullptr; }
    // "01:02:05" since the proxy started.
    QString AccelerateTimeText() const;
    // One map per script the running proxy injects: name, author, version, describe, iconUrl.
    // Taken when the proxy starts; empty while it is stopped or runs without scripts.
    QVariantList ActiveScripts() const { return activeScripts_; }
    QString PluginVersion() const { return deps_.PluginVersion; }
    QString PluginAuthor() const { return deps_.PluginAuthor; }
    // The stored routing mode by its display name.
    QString ProxyModeName() const;
    // The names of the enabled projects (a project with sub-projects once).
    QStringList EnabledProjectNames() const { return enabledProjectNames_; }
    // One map per banner: name, imageUrl.
    QVariantList Advertisements() const { return advertisements_; }
    // Reads the banners again.
    void ReloadAdvertisements();

    // ---- the actions ----
    QCoro::Task<> StartOrStopProxyAsync();
    QCoro::Task<> RefreshAsync();
    QCoro::Task<> InstallCertificateAsync(bool showSuccess);
    QCoro::Task<> DeleteCertificateAsync();
    QCoro::Task<> ShowCertificateAsync();
    QCoro::Task<> OpenCertificateDirectoryAsync();
    QCoro::Task<> ResetHostsFileAsync();
    QCoro::Task<> ConnectTestAsync(int group);

    Q_INVOKABLE void startOrStop();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setupCertificate();
    Q_INVOKABLE void trustCertificate();
    Q_INVOKABLE void deleteCertificate();
    Q_INVOKABLE void showCertificate();
    Q_INVOKABLE void openCertificateDir();
    Q_INVOKABLE void editHostsFile();
    Q_INVOKABLE void openHostsDir();
    Q_INVOKABLE void resetHostsFile();
    Q_INVOKABLE void networkFix();
    Q_INVOKABLE void openLogFolder();
    Q_INVOKABLE void connectTest(int group);
    Q_INVOKABLE void showZentraAccelerator();
    Q_INVOKABLE void installZentraAccelerator();
    Q_INVOKABLE void uninstallZentraAccelerator();
    Q_INVOKABLE void openGameLibrary();
    Q_INVOKABLE void openSupport();
    // Opens a banner of `advertisements`; an index outside the list does nothing.
    Q_INVOKABLE void openAdvertisement(int index);
    // Ticks or clears a project (by its identifier) or a whole group.
    Q_INVOKABLE void setProjectEnabled(const QString& id, bool enabled);
    Q_INVOKABLE void setGroupEnabled(const QString& name, bool enabled);
    Q_INVOKABLE QString text(const QString& key, const QString& english) const;

signals:
    void NetworkCheckProjectsChanged();
    void EnabledProjectNamesChanged();
    void EnableProxyDomainGroupsChanged();
    void BusyChanged();
    void SelectedTabChanged();
    void SettingsChanged();
    void AccelerateTimeChanged();
    void ActiveScriptsChanged();
    void AdvertisementsChanged();

private:
    void OnProxyStatusChanged();
    // Builds the catalogue's rows and what is derived from them, once per change.
    void RebuildCatalogue();
    // After a switch: the rows' switches and the enabled names only; the rows themselves, when
    // the catalogue's shape is not the one they were built from.
    void RefreshSwitches();
    void TakeEnabledProjectNames();
    void RebuildEnabledGroups();
    // Takes the services list's rows from the enabled groups and announces them.
    void TakeEnabledGroupRows();
    void TakeActiveScripts();
    void Toast(Common::ToastIcon icon, const QString& text) const;
    void Fail(const QString& operation, std::exception_ptr failure) const;
    // Runs `action` as the asynchronous command `name` unless it runs already.
    void RunCommand(const QString& name, std::function<QCoro::Task<>()> action);

    Dependencies deps_;
    std::unique_ptr<NetworkCheckControlViewModel> networkCheck_;
    std::unique_ptr<TrafficChartViewModel> chart_;
    std::unique_ptr<ProxyLogViewModel> log_;
    std::unique_ptr<ProjectCatalogueModel> catalogue_;
    QVariantList networkCheckProjects_;
    QStringList enabledProjectNames_;
    std::optional<std::vector<std::shared_ptr<ProxyDomainGroupViewModel>>> enabledGroups_;
    QVariantList enabledGroupRows_;
    QVariantList activeScripts_;
    QVariantList advertisements_;
    QSet<QString> busy_;
    std::optional<QDateTime> initializeTime_;
    bool lastStatus_ = false;
    int selectedTab_ = PlatformTab;
    std::vector<int> visibleAtStart_;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
