// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/AcceleratorPageViewModel.h"

#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"
#include "plugins/accelerator/web-acceleration/proxy/ProxyConfig.h"

#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskExtensions.h"
#include "plugin-api/PluginTexts.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include <QColor>

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

QString PageText(QStringView key, QStringView english)
{
    return PluginTexts::Get(key, english);
}

QString PleaseStop()
{
    return PageText(u"Warning_PleaseStopAccelerate", u"Please stop accelerating first");
}

QString FromText(const WebService::Text& text)
{
    return QString::fromStdString(text.value_or(std::string()));
}

int StateOf(const std::optional<bool>& state)
{
    return !state ? 1 : (*state ? 2 : 0);
}

bool IsEnabled(const std::optional<bool>& state)
{
    return state != std::optional<bool>(false);
}

QString FirstDomain(const WebService::AccelerateProjectDTO& project)
{
    const std::vector<std::string> names = project.DomainNamesArray();
    return names.empty() ? QString() : QString::fromStdString(names.front());
}

QStringList DomainNames(const WebService::AccelerateProjectDTO& project)
{
    QStringList names;
    for (const std::string& name : project.DomainNamesArray()) {
        names.push_back(QString::fromStdString(name));
    }
    return names;
}

// What the accelerator makes of a project's names: those it leaves out because they are no domain
// names (only projects it forwards use them), and whether that leaves the project nothing.
struct NameCheck {
    QStringList Skipped;
    bool All = false;
    QString Reason() const
    {
        QStringList quoted;
        for (const QString& name : Skipped) {
            quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
        }
        return Skipped.isEmpty() ? QString()
                                 : PageText(u"L10nAccel_SkippedNames", u"Skipped: {0} is not a domain name")
                                       .replace(QStringLiteral("{0}"), quoted.join(QStringLiteral(", ")));
    }
};

NameCheck CheckNames(const WebService::AccelerateProjectDTO& project)
{
    NameCheck check;
    if (project.ProxyType != WebService::ProxyType::Local && project.ProxyType != WebService::ProxyType::Redirect) {
        return check;
    }
    int valid = 0;
    for (const std::string& name : project.DomainNamesArray()) {
        const QString trimmed = QString::fromStdString(name).trimmed();
        if (trimmed.isEmpty()) {
            continue;
        }
        if (Veyra::Zentrix::Accelerator::IsDomainPattern(trimmed.toLower().toStdString())) {
            ++valid;
        } else {
            check.Skipped << trimmed;
        }
    }
    check.All = !check.Skipped.isEmpty() && valid == 0;
    return check;
}

// The rows of a project and of its sub-projects, each one depth further in.
void AppendProjectRows(std::vector<QVariantMap>& rows, const WebService::AccelerateProjectDTO& project, int depth)
{
    const NameCheck names = CheckNames(project);
    rows.push_back(
        {{QStringLiteral("kind"), QStringLiteral("project")},
         {QStringLiteral("id"), QString::fromStdString(project.Id.ToString())},
         {QStringLiteral("name"), FromText(project.Name)},
         {QStringLiteral("depth"), depth},
         {QStringLiteral("last"), false},
         {QStringLiteral("threeStateEnable"), StateOf(project.ThreeStateEnable)},
         // Left out by the accelerator (no name it could steer), and why; or the names it skips.
         {QStringLiteral("skipped"), names.All},
         {QStringLiteral("skippedText"), PageText(u"L10nAccel_Skipped", u"Skipped")},
         {QStringLiteral("skippedReason"), names.Reason()},
         {QStringLiteral("proxyType"), static_cast<int>(project.ProxyType)},
         {QStringLiteral("beta"), project.ProxyType == WebService::ProxyType::ServerAccelerate},
         // Marked while on: its upstream's certificate is not checked.
         {QStringLiteral("unverified"), project.IgnoreSSLCertVerification},
         {QStringLiteral("unverifiedText"), PageText(u"L10nAccel_UnverifiedMark", u"Certificate not checked")},
         {QStringLiteral("domainNamesArray"), DomainNames(project)}});
    if (project.Items) {
        for (const auto& child : *project.Items) {
            AppendProjectRows(rows, child, depth + 1);
        }
    }
}

std::shared_ptr<ProxyDomainViewModel> DomainViewModel(const WebService::AccelerateProjectDTO& project,
                                                      bool withChildren)
{
    std::vector<std::shared_ptr<ProxyDomainViewModel>> children;
    if (withChildren && project.Items) {
        for (const auto& child : *project.Items) {
            if (IsEnabled(child.ThreeStateEnable)) {
                children.push_back(DomainViewModel(child, false));
            }
        }
    }
    auto domain =
        std::make_shared<ProxyDomainViewModel>(FromText(project.Name), project.ProxyType,
                                               QStringLiteral("https://") + FirstDomain(project), std::move(children));
    if (const NameCheck names = CheckNames(project); names.All) {
        domain->SetSkippedReason(names.Reason());
    }
    return domain;
}

QVariantMap DomainRow(const ProxyDomainViewModel& domain)
{
    QVariantList children;
    for (const auto& child : domain.Children()) {
        children.push_back(DomainRow(*child));
    }
    return {{QStringLiteral("name"), domain.Name()},
            {QStringLiteral("url"), domain.Url()},
            {QStringLiteral("skippedReason"), domain.SkippedReason()},
            {QStringLiteral("proxyType"), static_cast<int>(domain.ProxyType())},
            {QStringLiteral("delayMillseconds"), domain.DelayMillseconds()},
            {QStringLiteral("delayColor"), QColor::fromRgba(domain.DelayColor())},
            {QStringLiteral("retest"), domain.RetestButtonVisible()},
            {QStringLiteral("children"), children}};
}

// A script's texts are its author's, at any length: the card shows them cut as the scripts page
// does (the whole stays in the script's record, and its header can be copied whole there).
QString ShownText(const WebService::Text& text, std::size_t maxBytes)
{
    return QString::fromStdString(ShownScriptText(text.value_or(std::string()), maxBytes));
}

QVariantMap ScriptCard(const WebService::ScriptDTO& script)
{
    return {{QStringLiteral("name"), ShownText(script.Name, ShownNameBytes)},
            {QStringLiteral("authorName"), ShownText(script.AuthorName, ShownNameBytes)},
            {QStringLiteral("version"), ShownText(script.Version, ShownNameBytes)},
            {QStringLiteral("describe"), ShownText(script.Describe, ShownTextBytes)},
            {QStringLiteral("iconUrl"), FromText(script.IconUrl)}};
}

} // namespace

AcceleratorPageViewModel::AcceleratorPageViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies))
{
    if (!deps_.Now) {
        deps_.Now = [] { return QDateTime::currentDateTime(); };
    }
    networkCheck_ = std::make_unique<NetworkCheckControlViewModel>(deps_.NetworkCheck);
    const auto now = deps_.Now;
    chart_ = std::make_unique<TrafficChartViewModel>(deps_.Service, [now] { return now().toMSecsSinceEpoch(); });
    log_ = std::make_unique<ProxyLogViewModel>(deps_.Service, deps_.Proxy);
    catalogue_ = std::make_unique<ProjectCatalogueModel>();
    if (deps_.Service) {
        connect(deps_.Service, &ProxyService::ProxyStatusChanged, this,
                &AcceleratorPageViewModel::OnProxyStatusChanged);
        connect(deps_.Service, &ProxyService::ProxyDomainsListChanged, this,
                &AcceleratorPageViewModel::RebuildCatalogue);
        connect(deps_.Service, &ProxyService::AccelerateTimeChanged, this,
                &AcceleratorPageViewModel::AccelerateTimeChanged);
        connect(deps_.Service, &ProxyService::EnableProxyDomainsChanged, this,
                &AcceleratorPageViewModel::RefreshSwitches);
        RebuildCatalogue();
        lastStatus_ = deps_.Service->ProxyStatus();
        if (lastStatus_) {
            RebuildEnabledGroups();
            TakeActiveScripts();
        }
    }
    ReloadAdvertisements();
    // The tabs that show now are the ones whose choice is remembered.
    for (int tab = 0; tab < TabCount; ++tab) {
        if (tabVisible(tab)) {
            visibleAtStart_.push_back(tab);
        }
    }
    const int stored = ProxySettings::AcceleratorTabsSelectedIndex().Value();
    if (std::find(visibleAtStart_.begin(), visibleAtStart_.end(), stored) != visibleAtStart_.end()) {
        selectedTab_ = stored;
    }
    // A running proxy opens on its services.
    if (selectedTab_ == PlatformTab && lastStatus_) {
        selectedTab_ = ServicesTab;
    }
    if (!tabVisible(selectedTab_)) {
        selectedTab_ = lastStatus_ ? ServicesTab : PlatformTab;
    }
}

AcceleratorPageViewModel::~AcceleratorPageViewModel()
{
    alive_.End();
}

QObject* AcceleratorPageViewModel::ServiceObject() const
{
    return deps_.Service;
}

QString AcceleratorPageViewModel::text(const QString& key, const QString& english) const
{
    return PluginTexts::Get(key, english);
}

void AcceleratorPageViewModel::Toast(Common::ToastIcon icon, const QString& text) const
{
    if (deps_.Toast) {
        deps_.Toast(icon, text);
    }
}

void AcceleratorPageViewModel::Fail(const QString& operation, std::exception_ptr failure) const
{
    const QString message = QString::fromStdString(Common::ExceptionExtensions::ToString(failure));
    Common::Log::Error(QStringLiteral("AcceleratorPageViewModel"), operation + QStringLiteral(": ") + message);
    Toast(Common::ToastIcon::Error, message);
}

void AcceleratorPageViewModel::RunCommand(const QString& name, std::function<QCoro::Task<>()> action)
{
    if (busy_.contains(name)) {
        return;
    }
    busy_.insert(name);
    emit BusyChanged();
    auto run = [](AcceleratorPageViewModel* self, QString name, std::function<QCoro::Task<>()> action,
                  Veyra::Common::LifetimeWatch alive) -> QCoro::Task<> {
        try {
            auto task = action();
            co_await std::move(task);
        } catch (...) {
            if (alive) {
                self->Fail(name, std::current_exception());
            }
        }
        if (alive) {
            self->busy_.remove(name);
            emit self->BusyChanged();
        }
    };
    Common::TaskExtensions::ForgetAndDispose(run(this, name, std::move(action), alive_.Watch()));
}

// ---- state ----

void AcceleratorPageViewModel::OnProxyStatusChanged()
{
    const bool status = deps_.Service->ProxyStatus();
    if (status == lastStatus_) {
        return;
    }
    lastStatus_ = status;
    if (status) {
        RebuildEnabledGroups();
    }
    TakeActiveScripts();
    // Starting shows the services, stopping the catalogue.
    selectTab(status ? ServicesTab : PlatformTab);
    emit SelectedTabChanged();
}

void AcceleratorPageViewModel::RebuildEnabledGroups()
{
    std::vector<std::shared_ptr<ProxyDomainGroupViewModel>> groups;
    for (const auto& group : deps_.Service->ProxyDomainsList()) {
        if (!IsEnabled(group.ThreeStateEnable)) {
            continue;
        }
        auto model = std::make_shared<ProxyDomainGroupViewModel>();
        model->Name = FromText(group.Name);
        model->IconUrl = FromText(group.IconUrl);
        std::vector<std::shared_ptr<ProxyDomainViewModel>> domains;
        if (group.Items) {
            for (const auto& item : *group.Items) {
                if (IsEnabled(item.ThreeStateEnable)) {
                    domains.push_back(DomainViewModel(item, true));
                }
            }
        }
        model->EnableProxyDomainVMs = std::move(domains);
        groups.push_back(std::move(model));
    }
    enabledGroups_ = std::move(groups);
    TakeEnabledGroupRows();
}

void AcceleratorPageViewModel::ReloadAdvertisements()
{
    QVariantList list;
    if (deps_.Advertisements) {
        for (const Advertisement& banner : deps_.Advertisements()) {
            list.push_back(QVariantMap{{QStringLiteral("name"), banner.Name},
                                       {QStringLiteral("imageUrl"), banner.ImageUrl.toString()}});
        }
    }
    if (Veyra::Common::SetProperty(advertisements_, std::move(list))) {
        emit AdvertisementsChanged();
    }
}

void AcceleratorPageViewModel::openAdvertisement(int index)
{
    if (index >= 0 && index < advertisements_.size() && deps_.OpenAdvertisement) {
        deps_.OpenAdvertisement(index);
    }
}

void AcceleratorPageViewModel::TakeActiveScripts()
{
    QVariantList cards;
    if (deps_.Service->ProxyStatus() && deps_.Service->IsAnyProxyScripts() && deps_.ActiveScripts) {
        for (const WebService::ScriptDTO& script : deps_.ActiveScripts()) {
            cards.push_back(ScriptCard(script));
        }
    }
    activeScripts_ = std::move(cards);
    emit ActiveScriptsChanged();
}

void AcceleratorPageViewModel::RebuildCatalogue()
{
    std::vector<QVariantMap> rows;
    QVariantList checkProjects;
    if (deps_.Service) {
        for (const WebService::AccelerateProjectGroupDTO* each : deps_.Service->SortedGroups()) {
            const WebService::AccelerateProjectGroupDTO& group = *each;
            rows.push_back({{QStringLiteral("kind"), QStringLiteral("group")},
                            {QStringLiteral("name"), FromText(group.Name)},
                            {QStringLiteral("iconUrl"), FromText(group.IconUrl)},
                            {QStringLiteral("threeStateEnable"), StateOf(group.ThreeStateEnable)},
                            {QStringLiteral("last"), false}});
            if (group.Items) {
                for (const auto& item : *group.Items) {
                    AppendProjectRows(rows, item, 0);
                    if (const std::vector<std::string> names = item.DomainNamesArray(); !names.empty()) {
                        checkProjects.push_back(
                            QVariantMap{{QStringLiteral("name"), FromText(item.Name)},
                                        {QStringLiteral("domain"), QString::fromStdString(names.front())}});
                    }
                }
            }
            rows.back().insert(QStringLiteral("last"), true);
        }
    }
    catalogue_->SetRows(std::move(rows));
    if (checkProjects != networkCheckProjects_) {
        networkCheckProjects_ = std::move(checkProjects);
        emit NetworkCheckProjectsChanged();
    }
    TakeEnabledProjectNames();
}

namespace {

void AppendSwitches(std::vector<int>& states, const WebService::AccelerateProjectDTO& project)
{
    states.push_back(StateOf(project.ThreeStateEnable));
    if (project.Items) {
        for (const auto& child : *project.Items) {
            AppendSwitches(states, child);
        }
    }
}

} // namespace

void AcceleratorPageViewModel::RefreshSwitches()
{
    if (!deps_.Service) {
        return;
    }
    std::vector<int> states;
    states.reserve(static_cast<std::size_t>(catalogue_->Count()));
    for (const WebService::AccelerateProjectGroupDTO* group : deps_.Service->SortedGroups()) {
        states.push_back(StateOf(group->ThreeStateEnable));
        if (group->Items) {
            for (const auto& item : *group->Items) {
                AppendSwitches(states, item);
            }
        }
    }
    if (!catalogue_->SetSwitches(states)) {
        RebuildCatalogue();
        return;
    }
    TakeEnabledProjectNames();
}

void AcceleratorPageViewModel::TakeEnabledProjectNames()
{
    // The names of the projects a start hands to the accelerator (ProxyService's enabled
    // projects), read in place.
    QStringList names;
    if (deps_.Service) {
        for (const auto& group : deps_.Service->Groups()) {
            if (!group.Items) {
                continue;
            }
            for (const auto& project : *group.Items) {
                if (IsEnabled(project.ThreeStateEnable)) {
                    names.push_back(FromText(project.Name));
                }
            }
        }
    }
    if (names != enabledProjectNames_) {
        enabledProjectNames_ = std::move(names);
        emit EnabledProjectNamesChanged();
    }
}

void AcceleratorPageViewModel::TakeEnabledGroupRows()
{
    QVariantList list;
    for (const auto& group : enabledGroups_.value_or(decltype(enabledGroups_)::value_type())) {
        QVariantList domains;
        for (const auto& domain :
             group->EnableProxyDomainVMs.value_or(decltype(group->EnableProxyDomainVMs)::value_type())) {
            domains.push_back(DomainRow(*domain));
        }
        list.push_back(QVariantMap{{QStringLiteral("name"), group->Name},
                                   {QStringLiteral("iconUrl"), group->IconUrl},
                                   {QStringLiteral("enableProxyDomainVMs"), domains}});
    }
    enabledGroupRows_ = std::move(list);
    emit EnableProxyDomainGroupsChanged();
}

bool AcceleratorPageViewModel::tabVisible(int tab) const
{
    const bool running = deps_.Service && deps_.Service->ProxyStatus();
    switch (tab) {
    case PlatformTab:
        return !running;
    case ServicesTab:
    case LogTab:
    case TrafficTab:
        return running;
    case ScriptsTab:
        return deps_.Service && deps_.Service->IsAnyProxyScripts();
    case GameTab:
        return deps_.GameSupported;
    case NetworkTab:
        return true;
    default:
        return false;
    }
}

void AcceleratorPageViewModel::selectTab(int tab)
{
    if (tab < 0 || tab >= TabCount) {
        return;
    }
    if (Veyra::Common::SetProperty(selectedTab_, tab)) {
        emit SelectedTabChanged();
    }
    auto& stored = ProxySettings::AcceleratorTabsSelectedIndex();
    if (std::find(visibleAtStart_.begin(), visibleAtStart_.end(), tab) != visibleAtStart_.end() &&
        stored.Value() != tab) {
        stored.SetValue(tab);
    }
}

QStringList AcceleratorPageViewModel::ProxyModes() const
{
    QStringList names;
    for (const ProxyMode mode : ProxySettings::ProxyModes()) {
        names.push_back(QString::fromStdString(ToString(mode)));
    }
    return names;
}

QString AcceleratorPageViewModel::ProxyModeName() const
{
    const QString name = QString::fromStdString(ToString(ProxySettings::ProxyMode().Value()));
    const QString key = QStringLiteral("ProxyMode_") + name;
    return PageText(key, name);
}

int AcceleratorPageViewModel::ProxyModeIndex() const
{
    const auto& modes = ProxySettings::ProxyModes();
    const auto it = std::find(modes.begin(), modes.end(), ProxySettings::ProxyMode().Value());
    return it == modes.end() ? -1 : static_cast<int>(it - modes.begin());
}

void AcceleratorPageViewModel::SetProxyModeIndex(int index)
{
    const auto& modes = ProxySettings::ProxyModes();
    // The mode never changes under a running or busy proxy.
    if (index < 0 || index >= static_cast<int>(modes.size()) ||
        (deps_.Service && (deps_.Service->ProxyStatus() || deps_.Service->ProxyStarting()))) {
        return;
    }
    ProxySettings::ProxyMode().SetValue(modes[static_cast<std::size_t>(index)]);
    emit SettingsChanged();
}

bool AcceleratorPageViewModel::ProgramStartupRunProxy() const
{
    return ProxySettings::ProgramStartupRunProxy().Value();
}

void AcceleratorPageViewModel::SetProgramStartupRunProxy(bool value)
{
    ProxySettings::ProgramStartupRunProxy().SetValue(value);
    emit SettingsChanged();
}

bool AcceleratorPageViewModel::AutoShowZentraWindow() const
{
    return ProxySettings::AutoShowZentraAcceleratorWindow().Value();
}

void AcceleratorPageViewModel::SetAutoShowZentraWindow(bool value)
{
    ProxySettings::AutoShowZentraAcceleratorWindow().SetValue(value);
    emit SettingsChanged();
}

bool AcceleratorPageViewModel::HasSupportAddress() const
{
    const QUrl address(deps_.SupportAddress, QUrl::StrictMode);
    return address.isValid() && !address.host().isEmpty() &&
           (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"));
}

void AcceleratorPageViewModel::openSupport()
{
    if (HasSupportAddress() && deps_.OpenBrowser) {
        deps_.OpenBrowser(deps_.SupportAddress);
    }
}

void AcceleratorPageViewModel::showZentraAccelerator()
{
    if (deps_.GameSupported && deps_.ShowZentraAccelerator) {
        deps_.ShowZentraAccelerator();
    }
}

void AcceleratorPageViewModel::installZentraAccelerator()
{
    if (deps_.GameSupported && deps_.InstallZentraAccelerator) {
        deps_.InstallZentraAccelerator();
    }
}

void AcceleratorPageViewModel::uninstallZentraAccelerator()
{
    if (deps_.GameSupported && deps_.UninstallZentraAccelerator) {
        deps_.UninstallZentraAccelerator();
    }
}

void AcceleratorPageViewModel::openGameLibrary()
{
    if (deps_.GameSupported && deps_.OpenGameLibrary) {
        deps_.OpenGameLibrary();
    }
}

QString AcceleratorPageViewModel::AccelerateTimeText() const
{
    const qint64 seconds = deps_.Service ? deps_.Service->AccelerateTimeMs() / 1000 : 0;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---- the actions ----

QCoro::Task<> AcceleratorPageViewModel::StartOrStopProxyAsync()
{
    if (!deps_.Service) {
        co_return;
    }
    auto operation = deps_.Service->StartOrStopProxyService(!deps_.Service->ProxyStatus());
    co_await std::move(operation);
}

QCoro::Task<> AcceleratorPageViewModel::RefreshAsync()
{
    const QDateTime now = deps_.Now();
    // A refused refresh does not move the time: clicking on keeps being refused.
    if (initializeTime_ && *initializeTime_ > now.addSecs(-RefreshThrottle.count())) {
        Toast(Common::ToastIcon::Warning, PageText(u"Warning_DoNotOperateFrequently", u"Do not operate frequently"));
        co_return;
    }
    initializeTime_ = now;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    if (deps_.Service && deps_.Service->ProxyStatus()) {
        Toast(Common::ToastIcon::Warning, PleaseStop());
    } else if (deps_.Service) {
        auto reload = deps_.Service->InitializeAccelerateAsync();
        co_await std::move(reload);
    }
    if (alive && deps_.LoadGames) {
        deps_.LoadGames();
    }
}

QCoro::Task<> AcceleratorPageViewModel::InstallCertificateAsync(bool showSuccess)
{
    if (!deps_.Certificates) {
        co_return;
    }
    auto setup = deps_.Certificates->SetupRootCertificateWithResult();
    const StartProxyResultCode code = co_await std::move(setup);
    if (code != StartProxyResultCode::Ok) {
        if (deps_.ShowCertificateFailure) {
            auto shown = deps_.ShowCertificateFailure(code);
            co_await std::move(shown);
        }
    } else if (showSuccess) {
        Toast(Common::ToastIcon::Success,
              PageText(u"CommunityFix_SetupCertificate_Success", u"The CA certificate was installed successfully"));
    }
}

QCoro::Task<> AcceleratorPageViewModel::DeleteCertificateAsync()
{
    if (deps_.Service && (deps_.Service->ProxyStatus() || deps_.Service->ProxyStarting())) {
        Toast(Common::ToastIcon::Warning, PleaseStop());
        co_return;
    }
    if (!deps_.Certificates) {
        co_return;
    }
    auto removal = deps_.Certificates->DeleteRootCertificateWithResult();
    const StartProxyResultCode code = co_await std::move(removal);
    if (code == StartProxyResultCode::Ok) {
        Toast(Common::ToastIcon::Success,
              PageText(u"CommunityFix_DeleteCertificate_Success", u"Deleting CA certificate successfully"));
    } else if (code != StartProxyResultCode::TrustRootCertificateCanceled) {
        Toast(Common::ToastIcon::Error,
              PageText(u"CommunityFix_DeleteCertificate_Fail", u"Failed to delete CA certificate"));
    }
}

QCoro::Task<> AcceleratorPageViewModel::ShowCertificateAsync()
{
    if (!deps_.Certificates) {
        co_return;
    }
    auto read = deps_.Certificates->GetCertificateInfo();
    const std::optional<std::string> info = co_await std::move(read);
    if (deps_.ShowMessage) {
        deps_.ShowMessage(PageText(u"L10nAccel_126", u"Certificate information"),
                          QString::fromStdString(info.value_or(std::string())));
    }
}

QCoro::Task<> AcceleratorPageViewModel::OpenCertificateDirectoryAsync()
{
    if (!deps_.Certificates) {
        co_return;
    }
    auto read = deps_.Certificates->GetCerFilePathGeneratedWhenNoFileExists();
    const std::optional<std::string> path = co_await std::move(read);
    if (path && !path->empty() && deps_.OpenFolder) {
        deps_.OpenFolder(QString::fromStdString(*path));
    }
}

QCoro::Task<> AcceleratorPageViewModel::ResetHostsFileAsync()
{
    if (deps_.Hosts) {
        auto reset = deps_.Hosts->ResetFile();
        co_await std::move(reset);
    }
}

QCoro::Task<> AcceleratorPageViewModel::ConnectTestAsync(int group)
{
    if (!enabledGroups_ || group < 0 || group >= static_cast<int>(enabledGroups_->size()) ||
        !deps_.NetworkCheck.Tester) {
        co_return;
    }
    const std::shared_ptr<ProxyDomainGroupViewModel> model = (*enabledGroups_)[static_cast<std::size_t>(group)];
    const std::shared_ptr<INetworkTestService> tester = deps_.NetworkCheck.Tester;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    auto toast = [this, alive](Common::ToastIcon icon, const QString& text) {
        if (alive) {
            Toast(icon, text);
        }
    };
    auto test = model->ConnectTestAsync(*tester, toast);
    co_await std::move(test);
    if (alive) {
        TakeEnabledGroupRows();
    }
}

void AcceleratorPageViewModel::startOrStop()
{
    // Not guarded here: ProxyService serialises starts and stops, and the page disables the
    // switch while one runs.
    auto run = [](AcceleratorPageViewModel* self, Veyra::Common::LifetimeWatch alive) -> QCoro::Task<> {
        try {
            auto operation = self->StartOrStopProxyAsync();
            co_await std::move(operation);
        } catch (...) {
            if (alive) {
                self->Fail(QStringLiteral("StartOrStopProxyAsync"), std::current_exception());
            }
        }
    };
    Common::TaskExtensions::ForgetAndDispose(run(this, alive_.Watch()));
}

void AcceleratorPageViewModel::refresh()
{
    RunCommand(QStringLiteral("refresh"), [this] { return RefreshAsync(); });
}

void AcceleratorPageViewModel::setupCertificate()
{
    RunCommand(QStringLiteral("setupCertificate"), [this] { return InstallCertificateAsync(true); });
}

void AcceleratorPageViewModel::trustCertificate()
{
    RunCommand(QStringLiteral("trustCertificate"), [this] { return InstallCertificateAsync(false); });
}

void AcceleratorPageViewModel::deleteCertificate()
{
    RunCommand(QStringLiteral("deleteCertificate"), [this] { return DeleteCertificateAsync(); });
}

void AcceleratorPageViewModel::showCertificate()
{
    RunCommand(QStringLiteral("showCertificate"), [this] { return ShowCertificateAsync(); });
}

void AcceleratorPageViewModel::openCertificateDir()
{
    RunCommand(QStringLiteral("openCertificateDir"), [this] { return OpenCertificateDirectoryAsync(); });
}

void AcceleratorPageViewModel::editHostsFile()
{
    if (deps_.Hosts) {
        deps_.Hosts->OpenFile();
    }
}

void AcceleratorPageViewModel::openHostsDir()
{
    if (deps_.Hosts) {
        deps_.Hosts->OpenFileDir();
    }
}

void AcceleratorPageViewModel::resetHostsFile()
{
    RunCommand(QStringLiteral("resetHostsFile"), [this] { return ResetHostsFileAsync(); });
}

void AcceleratorPageViewModel::networkFix()
{
    if (deps_.Service) {
        Common::TaskExtensions::ForgetAndDispose(deps_.Service->FixNetwork());
    }
}

void AcceleratorPageViewModel::openLogFolder()
{
    if (deps_.OpenFolder && !deps_.LogDirectory.isEmpty()) {
        deps_.OpenFolder(deps_.LogDirectory);
    }
}

void AcceleratorPageViewModel::connectTest(int group)
{
    RunCommand(QStringLiteral("connectTest%1").arg(group), [this, group] { return ConnectTestAsync(group); });
}

void AcceleratorPageViewModel::setProjectEnabled(const QString& id, bool enabled)
{
    Common::Guid guid;
    if (!deps_.Service || !Common::Guid::TryParse(id.toStdString(), guid)) {
        return;
    }
    if (deps_.Service->SetProjectEnabled(guid, enabled)) {
        RefreshSwitches();
        return;
    }
    if (enabled && deps_.Service->IsUnverifiedProject(guid)) {
        // Its upstream's certificate is not checked: only on the person's own agreement.
        RunCommand(QStringLiteral("allowUnverified"), [this, guid, alive = alive_.Watch()]() -> QCoro::Task<> {
            if (!deps_.Confirm) {
                co_return;
            }
            QCoro::Task<bool> asked = deps_.Confirm(
                PageText(u"L10nAccel_UnverifiedTitle", u"Accelerate without a certificate check?"),
                PageText(u"L10nAccel_UnverifiedText",
                         u"This project turns off the check of the website's certificate between the "
                         u"accelerator and the site. Anyone on the network path could read or change what "
                         u"you send to it, passwords included. Turn it on only if you trust that path."));
            const bool agreed = co_await std::move(asked);
            if (agreed && alive && deps_.Service && deps_.Service->AllowUnverifiedProject(guid)) {
                RefreshSwitches();
            }
        });
        // The check box goes back to what the catalogue holds until then.
        RefreshSwitches();
    }
}

void AcceleratorPageViewModel::setGroupEnabled(const QString& name, bool enabled)
{
    if (deps_.Service && deps_.Service->SetGroupEnabled(name, enabled)) {
        RefreshSwitches();
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
