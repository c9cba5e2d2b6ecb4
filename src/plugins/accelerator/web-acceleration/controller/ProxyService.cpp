// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"

#include "plugins/accelerator/web-acceleration/controller/AccelerateCacheFile.h"
#include "plugins/accelerator/web-acceleration/controller/CertificateFailurePresenter.h"
#include "plugins/accelerator/web-acceleration/controller/HostsSteering.h"

#include "common/core/process/Process.h"
#include "plugin-api/PluginTexts.h"
#include "plugin-api/TrayMenus.h"
#include "plugins/accelerator/web-acceleration/records/AccelerateCache.h"
#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"
#include "plugins/accelerator/web-acceleration/services/ProxySettings.h"

#include "common/core/common/AbruptEnd.h"
#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"
#include "common/core/common/TaskCompletionSource.h"
#include "common/core/common/TaskExtensions.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include <arpa/inet.h>
#include <unistd.h>

namespace Veyra::Zentrix::Plugins::Accelerator {

using Common::Log;
using Common::ToastIcon;
using WebService::AccelerateProjectDTO;
using WebService::AccelerateProjectGroupDTO;

namespace {

const QString Tag = QStringLiteral("ProxyService");

QString Localized(std::u16string_view key, std::u16string_view english)
{
    return PluginTexts::Get(QStringView(key.data(), static_cast<qsizetype>(key.size())),
                            QStringView(english.data(), static_cast<qsizetype>(english.size())));
}

QString Format(QString text, std::initializer_list<QString> arguments)
{
    int index = 0;
    for (const QString& argument : arguments) {
        text.replace(QLatin1Char('{') + QString::number(index++) + QLatin1Char('}'), argument);
    }
    return text;
}

// The value of `task` when it completes within `limit`, else none (the task then runs on and
// its outcome is dropped).
template <class T>
QCoro::Task<std::optional<T>> Within(QCoro::Task<std::optional<T>> task, std::chrono::milliseconds limit)
{
    auto source = std::make_shared<Common::TaskCompletionSource<std::optional<T>>>();
    auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &QTimer::timeout, [source] { source->TrySetResult(std::optional<T>()); });
    timer->start(limit);
    auto run = [](QCoro::Task<std::optional<T>> inner,
                  std::shared_ptr<Common::TaskCompletionSource<std::optional<T>>> done) -> QCoro::Task<> {
        try {
            done->TrySetResult(co_await std::move(inner));
        } catch (...) {
            done->TrySetException(std::current_exception());
        }
    };
    Common::TaskExtensions::ForgetAndDispose(run(std::move(task), source));
    std::optional<T> result = co_await source->Task();
    timer->stop();
    co_return result;
}

// Outside text (catalogue entries, settings lines) fit for one log line: control characters as
// "\xNN" and a backslash doubled, so that a line break in it cannot forge a log line.
QString LogEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            escaped += QStringLiteral("\\\\");
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Separator_Line ||
                   c.category() == QChar::Separator_Paragraph) {
            escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The error of opening a TCP listener on the address and port (0: it could be opened; nothing
// is accepted in between). EACCES says the port is free but privileged, EADDRINUSE that it is
// taken.
int ListenError(const QHostAddress& address, std::uint16_t port)
{
    const int fd = Veyra::Common::SocketHelper::Listen(address, port, 1);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

bool IsBlank(const std::optional<QString>& text)
{
    return !text || text->trimmed().isEmpty();
}

QString ProcessName(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.read(256)).trimmed();
}

bool IsEnabled(const AccelerateProjectDTO& project)
{
    return project.ThreeStateEnable != std::optional<bool>(false);
}

bool IsFullyOn(const AccelerateProjectDTO& project)
{
    return project.ThreeStateEnable == std::optional<bool>(true);
}

QString IdText(const Common::Guid& id)
{
    return QString::fromStdString(id.ToString('D'));
}

AccelerateProjectDTO* FindProject(WebService::List<AccelerateProjectDTO>& items, const Common::Guid& id)
{
    if (!items) {
        return nullptr;
    }
    for (AccelerateProjectDTO& project : *items) {
        if (project.Id == id) {
            return &project;
        }
        if (AccelerateProjectDTO* child = FindProject(project.Items, id)) {
            return child;
        }
    }
    return nullptr;
}

} // namespace

struct ProxyService::TrafficLink {
    std::atomic<int> Guard{0};
    std::mutex Mutex;
    // Cleared by the service's destructor.
    ProxyService* Service = nullptr;
};

ProxyService::ProxyService(Dependencies dependencies, QObject* parent)
    : QObject(parent), deps_(std::move(dependencies)),
      journal_(QDir(deps_.DataDirectory).filePath(QString::fromLatin1(SteeringJournal::FileName))),
      trafficLink_(std::make_shared<TrafficLink>())
{
    trafficLink_->Service = this;
    for (auto signal : {&ProxyService::ProxyStatusChanged, &ProxyService::ProxyStartingChanged,
                        &ProxyService::IsInitializedChanged, &ProxyService::InitializationExceptionChanged}) {
        connect(this, signal, this, &ProxyService::TrayStateChanged);
    }
    scriptSwitchWatch_ =
        ProxySettings::IsEnableScript().Subscribe([this](const bool&) { emit IsEnableScriptChanged(); });
    abruptEnd_ = Common::AbruptEnd::Add([this] { EndAtOnce(); });
}

bool ProxyService::IsEnableScript() const
{
    return ProxySettings::IsEnableScript().Value();
}

void ProxyService::SetIsEnableScript(bool value)
{
    if (value != IsEnableScript()) {
        ProxySettings::IsEnableScript().SetValue(value);
    }
}

void ProxyService::SetIsAnyProxyScripts(bool value)
{
    if (isAnyProxyScripts_ != value) {
        isAnyProxyScripts_ = value;
        emit IsAnyProxyScriptsChanged();
    }
}

ProxyService::~ProxyService()
{
    Common::AbruptEnd::Remove(abruptEnd_);
    alive_.End();
    scriptSwitchWatch_->Dispose();
    const std::lock_guard lock(trafficLink_->Mutex);
    trafficLink_->Service = nullptr;
}

std::chrono::steady_clock::time_point ProxyService::Now() const
{
    return deps_.Now ? deps_.Now() : std::chrono::steady_clock::now();
}

void ProxyService::Toast(ToastIcon icon, const QString& text) const
{
    if (deps_.Toast) {
        deps_.Toast(icon, text);
    }
}

void ProxyService::SetProxyStatus(bool value)
{
    if (Veyra::Common::SetProperty(proxyStatus_, value)) {
        emit ProxyStatusChanged();
    }
}

void ProxyService::SetProxyStarting(bool value)
{
    if (Veyra::Common::SetProperty(proxyStarting_, value)) {
        emit ProxyStartingChanged();
    }
}

void ProxyService::SetProxyStopping(bool value)
{
    if (Veyra::Common::SetProperty(proxyStopping_, value)) {
        emit ProxyStoppingChanged();
    }
}

void ProxyService::SetLoading(bool value)
{
    if (Veyra::Common::SetProperty(isLoadingAccelerate_, value)) {
        emit IsLoadingAccelerateChanged();
    }
}

// ---- lifecycle ----

QCoro::Task<> ProxyService::InitializeAsync()
{
    isInitialized_ = false;
    initializationException_ = nullptr;
    emit IsInitializedChanged();
    RegisterProxyTraySwitch();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        co_await RestoreLeftoverSteeringAsync();
    } catch (...) {
        Log::Error(Tag, QStringLiteral("Restoring the steering of an earlier run failed: ") +
                            ExceptionMessage(std::current_exception()));
    }
    if (!alive) {
        co_return;
    }
    try {
        co_await InitializeAccelerateAsync();
    } catch (...) {
        initializationException_ = std::current_exception();
        emit InitializationExceptionChanged();
        Log::Error(Tag, QStringLiteral("Accelerate init fail. ") + ExceptionMessage(initializationException_));
        Toast(ToastIcon::Error, ExceptionMessage(initializationException_));
        co_return;
    }
    if (deps_.InitializeScripts) {
        try {
            co_await deps_.InitializeScripts();
        } catch (...) {
            if (!alive) {
                co_return;
            }
            initializationException_ = std::current_exception();
            emit InitializationExceptionChanged();
            Log::Error(Tag, QStringLiteral("Script init fail. ") + ExceptionMessage(initializationException_));
            Toast(ToastIcon::Error, ExceptionMessage(initializationException_));
            co_return;
        }
        if (!alive) {
            co_return;
        }
    }
    // No outside address is looked up at start: the IPv6 check runs when the proxy starts.
    if (IsProgramStartupRunProxy()) {
        try {
            co_await StartOrStopProxyService(true);
        } catch (...) {
            Log::Error(Tag,
                       QStringLiteral("Program startup run proxy fail. ") + ExceptionMessage(std::current_exception()));
            Toast(ToastIcon::Error, ExceptionMessage(std::current_exception()));
        }
    }
    isInitialized_ = true;
    emit IsInitializedChanged();
}

QCoro::Task<bool> ProxyService::RefreshIpv6Support()
{
    if (!deps_.QueryIpv6) {
        co_return false;
    }
    const std::optional<std::string> address = co_await deps_.QueryIpv6();
    if (!address) {
        co_return false;
    }
    if (ipv6Address_ != QString::fromStdString(*address)) {
        ipv6Address_ = QString::fromStdString(*address);
        emit IPv6AddresStringChanged();
    }
    co_return !address->empty();
}

bool ProxyService::IsProgramStartupRunProxy() const
{
    if (deps_.CommandLineStartsProxy && deps_.CommandLineStartsProxy()) {
        return true;
    }
    return ProxySettings::ProgramStartupRunProxy().Value();
}

bool ProxyService::JournalWrite(const SteeringRecord& record, QString* error)
{
    return journal_.Write(record, error);
}

void ProxyService::JournalClear()
{
    QString error;
    if (!journal_.Clear(&error)) {
        Log::Error(Tag, QStringLiteral("The steering journal could not be removed: ") + error);
    }
}

bool ProxyService::HostsMayHoldOurs(const std::map<QString, QString>& written)
{
    if (deps_.Hosts->ContainsHostsByTag()) {
        return true;
    }
    // Every marker may be gone (deleted by hand): a line of a name that was written is then
    // what is left of the block. Read here, so that no elevation is asked for a file without one.
    if (written.empty()) {
        return false;
    }
    const Client::OperationResultPairs listed = deps_.Hosts->ReadHostsAllLines();
    return std::any_of(listed.AppendData.begin(), listed.AppendData.end(),
                       [&written](const Client::TextPair& pair) { return written.count(pair.second) > 0; });
}

QCoro::Task<Client::OperationResult> ProxyService::RemoveOurHostsAsync(std::map<QString, QString> written,
                                                                       QStringList backups)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const auto hosts = deps_.Hosts;
    Client::OperationResult removed = co_await hosts->RemoveHostsByTag(std::move(written), std::move(backups));
    if (removed.ResultType == Client::OperationResultType::Warning && alive) {
        // Done; lines that no record names were left as the person's, and the person is told.
        Toast(ToastIcon::Warning, removed.Message);
        removed.ResultType = Client::OperationResultType::Success;
    }
    co_return removed;
}

SteeringRecord ProxyService::JournalledHosts() const
{
    QString error;
    std::optional<SteeringRecord> record = journal_.Read(&error);
    return record ? std::move(*record) : SteeringRecord();
}

QCoro::Task<bool> ProxyService::RestoreLeftoverSteeringAsync()
{
    QString error;
    const std::optional<SteeringRecord> record = journal_.Read(&error);
    if (!record) {
        if (!error.isEmpty()) {
            Log::Error(Tag, error);
        }
        co_return false;
    }
    QStringList undone;
    bool complete = true;
    if (record->Hosts && deps_.Hosts) {
        if (HostsMayHoldOurs(record->HostsEntries)) {
            // What the earlier run wrote tells its lines from the person's where a marker is gone.
            const Client::OperationResult removed =
                co_await RemoveOurHostsAsync(record->HostsEntries, record->HostsBackups);
            if (removed.ResultType == Client::OperationResultType::Success) {
                undone.append(QStringLiteral("hosts file"));
            } else {
                complete = false;
                Log::Error(Tag, QStringLiteral("The hosts entries of an earlier run could not be removed: ") +
                                    removed.Message);
            }
        }
    }
    if ((record->Mode == ProxyMode::System || record->Mode == ProxyMode::PAC) && deps_.SystemProxy) {
        const bool restored = co_await deps_.SystemProxy->RestoreCapturedAsync(record->ProxySettings);
        if (restored) {
            undone.append(record->Mode == ProxyMode::PAC ? QStringLiteral("PAC address")
                                                         : QStringLiteral("system proxy"));
        } else {
            complete = false;
            Log::Error(Tag, QStringLiteral("The proxy settings of an earlier run could not be restored."));
        }
    }
    if (complete) {
        JournalClear();
    }
    restoredSteering_ = undone.isEmpty()
                            ? QStringLiteral("nothing was left to undo")
                            : QStringLiteral("restored after an unclean exit: ") + undone.join(QStringLiteral(", "));
    Log::Info(Tag, QStringLiteral("Steering of an earlier run (mode %1): %2")
                       .arg(QString::fromStdString(ToString(record->Mode)), restoredSteering_));
    emit RestoredSteeringChanged();
    co_return true;
}

// ---- catalogue ----

QCoro::Task<> ProxyService::InitializeAccelerateAsync()
{
    if (loadingCatalogue_) {
        co_return;
    }
    loadingCatalogue_ = true;
    catalogueLoad_ = std::make_shared<Common::TaskCompletionSource<bool>>();
    SetLoading(true);
    groups_.clear();
    emit ProxyDomainsListChanged();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    std::exception_ptr failure;
    try {
        std::optional<ProjectGroups> loaded;
        if (deps_.LoadCatalogue) {
            try {
                loaded = co_await Within(deps_.LoadCatalogue(), deps_.CatalogueTimeout);
                if (!loaded) {
                    Log::Error(Tag, QStringLiteral("Could not load accelerator projects from the server."));
                }
            } catch (...) {
                Log::Error(Tag, QStringLiteral("Could not load accelerator projects from the server. ") +
                                    ExceptionMessage(std::current_exception()));
            }
        }
        if (!alive) {
            co_return;
        }
        catalogueUnanswered_ = !loaded;
        if (loaded) {
            // By name: a later group of the same name takes the earlier one's place.
            std::unordered_map<std::optional<std::string>, std::size_t> places;
            places.reserve(groups_.size() + loaded->size());
            for (std::size_t i = 0; i < groups_.size(); ++i) {
                places.emplace(groups_[i].Name, i);
            }
            for (AccelerateProjectGroupDTO& group : *loaded) {
                const auto [place, added] = places.emplace(group.Name, groups_.size());
                if (added) {
                    groups_.push_back(std::move(group));
                } else {
                    groups_[place->second] = std::move(group);
                }
            }
        }
        LoadOrSaveLocalAccelerate();
        WebService::AccelerateSelection selection;
        for (AccelerateProjectGroupDTO& group : groups_) {
            selection.AfterRead(group);
        }
        const auto saved = ProxySettings::SupportProxyServicesStatus().Value();
        if (saved && saved->Count() > 0 && !groups_.empty()) {
            std::set<QString> ids;
            for (const QString& id : *saved) {
                ids.insert(id);
            }
            for (AccelerateProjectGroupDTO& group : groups_) {
                RestoreAccelerateEnableAllIds(group.Items, ids);
                if (group.Items) {
                    for (AccelerateProjectDTO& project : *group.Items) {
                        selection.Evaluate(project);
                    }
                }
                selection.Evaluate(group);
            }
        }
        // Whatever the catalogue or the saved set says, an unchecked upstream needs the person's
        // own agreement.
        if (HoldBackUnverifiedProjects()) {
            Log::Warn(Tag, QStringLiteral("Projects without an upstream certificate check stay off until allowed."));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    loadingCatalogue_ = false;
    if (const auto load = std::exchange(catalogueLoad_, nullptr)) {
        load->TrySetResult(true);
    }
    SetLoading(false);
    emit ProxyDomainsListChanged();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void ProxyService::LoadOrSaveLocalAccelerate()
{
    const QString path = QDir(deps_.DataDirectory).filePath(QString::fromLatin1(AccelerateCacheSerializer::FileName));
    if (!groups_.empty()) {
        QString error;
        if (!AccelerateCacheFile::Save(path, groups_, &error)) {
            Log::Error(Tag, QStringLiteral("LoadOrSaveLocalAccelerate ") + error);
        }
        return;
    }
    QString error;
    std::optional<ProjectGroups> loaded = AccelerateCacheFile::Load(path, &error);
    if (!error.isEmpty()) {
        Log::Error(Tag, QStringLiteral("LoadOrSaveLocalAccelerate ") + error);
    }
    if (loaded) {
        groups_ = std::move(*loaded);
    }
}

std::vector<const AccelerateProjectGroupDTO*> ProxyService::SortedGroups() const
{
    std::vector<const AccelerateProjectGroupDTO*> sorted;
    sorted.reserve(groups_.size());
    for (const AccelerateProjectGroupDTO& group : groups_) {
        sorted.push_back(&group);
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
        if (a->Order != b->Order) {
            return a->Order < b->Order;
        }
        return a->Name.value_or(std::string()) < b->Name.value_or(std::string());
    });
    return sorted;
}

ProjectGroups ProxyService::ProxyDomainsList() const
{
    ProjectGroups sorted;
    sorted.reserve(groups_.size());
    for (const AccelerateProjectGroupDTO* group : SortedGroups()) {
        sorted.push_back(*group);
    }
    return sorted;
}

std::vector<AccelerateProjectDTO> ProxyService::GetEnableProxyDomains() const
{
    std::vector<AccelerateProjectDTO> enabled;
    for (const AccelerateProjectGroupDTO& group : groups_) {
        if (!group.Items) {
            continue;
        }
        for (const AccelerateProjectDTO& project : *group.Items) {
            if (!IsEnabled(project)) {
                continue;
            }
            if (!project.Items || project.Items->empty()) {
                enabled.push_back(project);
                continue;
            }
            AccelerateProjectDTO copy = project;
            copy.Items.emplace();
            for (const AccelerateProjectDTO& child : *project.Items) {
                if (IsEnabled(child)) {
                    copy.Items->push_back(child);
                }
            }
            enabled.push_back(std::move(copy));
        }
    }
    return enabled;
}

std::vector<QString> ProxyService::GetAccelerateEnableAllIds(const WebService::List<AccelerateProjectDTO>& items)
{
    std::vector<QString> ids;
    if (!items) {
        return ids;
    }
    for (const AccelerateProjectDTO& project : *items) {
        if (!IsFullyOn(project)) {
            continue;
        }
        ids.push_back(IdText(project.Id));
        for (QString& child : GetAccelerateEnableAllIds(project.Items)) {
            ids.push_back(std::move(child));
        }
    }
    return ids;
}

void ProxyService::RestoreAccelerateEnableAllIds(WebService::List<AccelerateProjectDTO>& items,
                                                 const std::set<QString>& ids)
{
    if (!items) {
        return;
    }
    WebService::AccelerateSelection selection;
    for (AccelerateProjectDTO& project : *items) {
        if (project.Items && !project.Items->empty()) {
            RestoreAccelerateEnableAllIds(project.Items, ids);
            selection.Evaluate(project);
        } else if (ids.count(IdText(project.Id)) > 0) {
            selection.SetThreeStateEnable(project, true);
        }
    }
}

bool ProxyService::SetProjectEnabled(const Common::Guid& id, std::optional<bool> state)
{
    WebService::AccelerateSelection selection;
    for (AccelerateProjectGroupDTO& group : groups_) {
        if (AccelerateProjectDTO* project = FindProject(group.Items, id)) {
            if (state != std::optional<bool>(false) && project->IgnoreSSLCertVerification &&
                !IsUnverifiedProjectAllowed(id)) {
                return false;
            }
            selection.SetThreeStateEnable(group, *project, state);
            HoldBackUnverifiedProjects();
            SaveEnabledSet();
            return true;
        }
    }
    return false;
}

bool ProxyService::SetGroupEnabled(const QString& groupName, std::optional<bool> state)
{
    WebService::AccelerateSelection selection;
    for (AccelerateProjectGroupDTO& group : groups_) {
        if (QString::fromStdString(group.Name.value_or(std::string())) == groupName) {
            selection.SetThreeStateEnable(group, state);
            HoldBackUnverifiedProjects();
            SaveEnabledSet();
            return true;
        }
    }
    return false;
}

bool ProxyService::IsUnverifiedProject(const Common::Guid& id) const
{
    for (const AccelerateProjectGroupDTO& group : groups_) {
        auto& items = const_cast<WebService::List<AccelerateProjectDTO>&>(group.Items);
        if (const AccelerateProjectDTO* project = FindProject(items, id)) {
            return project->IgnoreSSLCertVerification;
        }
    }
    return false;
}

bool ProxyService::IsUnverifiedProjectAllowed(const Common::Guid& id)
{
    const auto allowed = ProxySettings::UnverifiedProjectsAllowed().Value();
    return allowed && allowed->Contains(IdText(id));
}

bool ProxyService::AllowUnverifiedProject(const Common::Guid& id)
{
    if (!IsUnverifiedProject(id)) {
        return false;
    }
    auto allowed = std::make_shared<ProxySettingsDetail::TextSet>();
    if (const auto current = ProxySettings::UnverifiedProjectsAllowed().Value()) {
        for (const QString& each : *current) {
            allowed->Add(each);
        }
    }
    allowed->Add(IdText(id));
    ProxySettings::UnverifiedProjectsAllowed().SetValue(allowed);
    Log::Warn(
        Tag,
        QStringLiteral("The person allowed project %1 without a check of its upstream certificate.").arg(IdText(id)));
    return SetProjectEnabled(id, true);
}

bool ProxyService::HoldBackUnverifiedProjects()
{
    bool changed = false;
    WebService::AccelerateSelection selection;
    std::function<void(AccelerateProjectGroupDTO&, WebService::List<AccelerateProjectDTO>&)> visit =
        [&](AccelerateProjectGroupDTO& group, WebService::List<AccelerateProjectDTO>& items) {
            if (!items) {
                return;
            }
            for (AccelerateProjectDTO& project : *items) {
                if (project.IgnoreSSLCertVerification && IsEnabled(project) &&
                    !IsUnverifiedProjectAllowed(project.Id)) {
                    selection.SetThreeStateEnable(group, project, false);
                    changed = true;
                }
                visit(group, project.Items);
            }
        };
    for (AccelerateProjectGroupDTO& group : groups_) {
        visit(group, group.Items);
    }
    return changed;
}

void ProxyService::SaveEnabledSet()
{
    // The fully-on projects of the enabled ones (GetEnableProxyDomains) and their fully-on
    // descendants, read in place: a switch among thousands of sites copies none of them.
    auto ids = std::make_shared<ProxySettingsDetail::TextSet>();
    for (const AccelerateProjectGroupDTO& group : groups_) {
        for (QString& id : GetAccelerateEnableAllIds(group.Items)) {
            ids->Add(std::move(id));
        }
    }
    const auto current = ProxySettings::SupportProxyServicesStatus().Value();
    bool same = current && current->Count() == ids->Count();
    if (same) {
        for (const QString& id : *ids) {
            same = same && current->Contains(id);
        }
    }
    if (!same) {
        ProxySettings::SupportProxyServicesStatus().SetValue(ids);
    }
}

// ---- start and stop ----

QCoro::Task<> ProxyService::StartOrStopProxyService(bool start)
{
    if (start == proxyStatus_ || proxyStarting_) {
        co_return;
    }
    SetProxyStopping(!start);
    SetProxyStarting(true);
    lastFailure_.clear();
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    std::exception_ptr failure;
    try {
        bool status = proxyStatus_;
        if (start) {
            OperateProxyServiceResult result = co_await StartProxyServiceAsync();
            if (!alive) {
                co_return;
            }
            if (!result.IsSuccess()) {
                lastFailure_ = !IsBlank(result.Error) ? *result.Error : result.ExceptionText();
            }
            status = co_await OnStartedShowToastReturnProxyStatus(std::move(result));
        } else {
            const OperateProxyServiceResult result = co_await StopProxyServiceAsync(false);
            if (!alive) {
                co_return;
            }
            if (!IsBlank(result.Error) || result.Exception) {
                lastFailure_ = !IsBlank(result.Error) ? *result.Error : result.ExceptionText();
            }
            if (!IsBlank(result.Error)) {
                Toast(ToastIcon::Error, *result.Error);
                status = true;
            } else if (result.Exception) {
                Log::Error(Tag, QStringLiteral("OnStopedShowToastReturnProxyStatus ") + result.ExceptionText());
                Toast(ToastIcon::Error, result.ExceptionText());
                status = true;
            } else {
                if (result.Notice) {
                    Toast(ToastIcon::Warning, *result.Notice);
                }
                status = false;
            }
        }
        if (!alive) {
            co_return;
        }
        // The script state first: whoever hears of the new status reads it at once.
        SetIsAnyProxyScripts(status && scriptsSent_.has_value());
        if (!status) {
            scriptsSent_.reset();
        }
        SetProxyStatus(status);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    SetProxyStarting(false);
    SetProxyStopping(false);
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<bool> ProxyService::OnStartedShowToastReturnProxyStatus(OperateProxyServiceResult result)
{
    if (result.IsSuccess()) {
        Toast(ToastIcon::Success, Localized(u"CommunityFix_StartProxySuccess", u"Routing started"));
        co_return true;
    }
    if (result.CertificateError) {
        if (deps_.ShowCertificateFailure) {
            co_await deps_.ShowCertificateFailure(*result.CertificateError);
        }
        co_return false;
    }
    if (!result.Exception) {
        Toast(ToastIcon::Error, *result.Error);
        co_return false;
    }
    Log::Error(Tag, QStringLiteral("OnStartedShowToastReturnProxyStatus ") + result.ExceptionText());
    Toast(ToastIcon::Error, result.ExceptionText());
    co_return false;
}

QCoro::Task<OperateProxyServiceResult> ProxyService::StartProxyServiceAsync()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    OperateProxyServiceResult result;
    try {
        result = co_await StartProxyServiceCoreAsync();
    } catch (...) {
        result = OperateProxyServiceResult::FromException(std::current_exception());
    }
    // A start that failed after the hosts mode's ports were handed over gives them back: they
    // are not kept while routing is off.
    if (alive && !result.IsSuccess() && hostsPortsHandedOver_) {
        try {
            co_await StopAcceleratorProxyAsync();
        } catch (...) {
            Log::Warn(Tag, QStringLiteral("Stopping the accelerator's proxy after a failed start failed: ") +
                               ExceptionMessage(std::current_exception()));
        }
    }
    co_return result;
}

QCoro::Task<> ProxyService::StopAcceleratorProxyAsync()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const std::shared_ptr<IReverseProxyService> proxy = deps_.Proxy;
    if (proxy) {
        co_await proxy->StopProxyAsync();
    }
    if (!alive) {
        co_return;
    }
    hostsPortsHandedOver_ = false;
    if (deps_.HostsListenersReleased) {
        deps_.HostsListenersReleased();
    }
}

QCoro::Task<std::optional<QString>> ProxyService::TryRequestServerSideProxyToken()
{
    // Not a conditional expression around co_await: this compiler corrupts its result.
    QString user;
    if (deps_.CurrentUser) {
        user = co_await deps_.CurrentUser();
    }
    if (token_ && token_->User != user) {
        token_.reset();
    }
    if (token_ && !token_->Token.isEmpty() && Now() < token_->Expires) {
        const QString cached = token_->Token;
        co_return cached;
    }
    token_.reset();
    if (!deps_.RequestServerSideToken) {
        co_return std::nullopt;
    }
    try {
        std::optional<ServerSideProxyToken> fresh = co_await deps_.RequestServerSideToken();
        if (fresh && !fresh->Token.isEmpty() && Now() < fresh->Expires) {
            fresh->User = user;
            token_ = std::move(fresh);
        }
    } catch (...) {
        Log::Error(Tag, QStringLiteral("TryRequestServerSideProxyToken Error ") +
                            ExceptionMessage(std::current_exception()));
        Toast(ToastIcon::Error, ExceptionMessage(std::current_exception()));
        co_return std::nullopt;
    }
    if (!token_) {
        co_return std::nullopt;
    }
    const QString fetched = token_->Token;
    co_return fetched;
}

std::optional<ProxyService::DnsCheckServer> ProxyService::SplitDnsServer(const QString& entry)
{
    const QString text = entry.trimmed();
    if (text.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive)) {
        return DnsCheckServer{text, 443, true};
    }
    QString host = text;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        // "[address]:port", as the accelerator takes it.
        const qsizetype close = text.indexOf(QStringLiteral("]:"));
        if (close < 0) {
            return std::nullopt;
        }
        host = text.mid(1, close - 1);
        portText = text.mid(close + 2);
    } else if (text.count(QLatin1Char(':')) == 1) {
        // "address:port" (an IPv6 address alone has more than one colon).
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = text.left(colon);
        portText = text.mid(colon + 1);
    }
    quint16 port = 53;
    if (!portText.isNull()) {
        bool number = false;
        const uint value = portText.toUInt(&number);
        if (!number || value == 0 || value > 65535) {
            return std::nullopt;
        }
        port = static_cast<quint16>(value);
    }
    if (host.isEmpty()) {
        return std::nullopt;
    }
    return DnsCheckServer{host, port, false};
}

QCoro::Task<bool>
ProxyService::CheckDnsServersWith(QStringList servers,
                                  std::function<QCoro::Task<bool>(QString server, quint16 port, bool overHttps)> probe)
{
    for (const QString& entry : servers) {
        const std::optional<DnsCheckServer> server = SplitDnsServer(entry);
        if (!server) {
            Log::Error(QStringLiteral("StartOrStopProxyService"),
                       QStringLiteral("Not a DNS server: ") + LogEscaped(entry) + QStringLiteral(" DNS check skipped"));
            continue;
        }
        try {
            if (co_await probe(server->Host, server->Port, server->OverHttps)) {
                co_return true;
            }
        } catch (const Common::OperationCanceledException&) {
            co_return false;
        } catch (...) {
            Log::Error(QStringLiteral("StartOrStopProxyService"),
                       ExceptionMessage(std::current_exception()) + QStringLiteral(" DNS check failed"));
        }
    }
    co_return false;
}

namespace {

// The words for a list of sites one root cannot vouch for; `counts` is the accelerator's "<sites>
// <at once>".
QString TooManySitesText(const std::string& counts)
{
    const QStringList parts = QString::fromStdString(counts).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool sitesRead = false;
    bool atOnceRead = false;
    const qulonglong sites = parts.size() == 2 ? parts[0].toULongLong(&sitesRead) : 0;
    const qulonglong atOnce = parts.size() == 2 ? parts[1].toULongLong(&atOnceRead) : 0;
    const QLocale locale;
    return Format(Localized(u"L10nAccel_TooManySites_",
                            u"Routing was not started: {0} sites are switched on, and at most {1} of them can be "
                            u"routed at once (each routed site is named in the acceleration certificate, and "
                            u"browsers refuse a larger certificate). Switch some projects off, then start routing "
                            u"again. Nothing was changed."),
                  {sitesRead ? locale.toString(sites) : QStringLiteral("?"),
                   atOnceRead ? locale.toString(atOnce) : QStringLiteral("?")});
}

} // namespace

QCoro::Task<OperateProxyServiceResult> ProxyService::StartProxyServiceCoreAsync()
{
    if (!deps_.Proxy || !deps_.Certificates) {
        co_return OperateProxyServiceResult(QStringLiteral("The accelerator is not connected."));
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    ProxySettings::MigrateScriptScope();
    // A start while the list of sites loads takes the list it gets.
    if (const auto load = catalogueLoad_) {
        co_await load->Task();
        if (!alive) {
            co_return OperateProxyServiceResult(QStringLiteral("The service ended."));
        }
    }
    const std::vector<AccelerateProjectDTO> domains = GetEnableProxyDomains();
    if (domains.empty()) {
        // No list of sites at all, because no game service is set to give one: nothing could be
        // routed, and the person is told where the address goes.
        if (groups_.empty() && deps_.UnsetServiceAddressFile) {
            if (const std::optional<QString> file = deps_.UnsetServiceAddressFile()) {
                co_return OperateProxyServiceResult(
                    Format(Localized(u"L10nAccel_SitesNeedService_",
                                     u"The list of sites to route comes from the game service, and no game service "
                                     u"address is set: set it as ApiBaseUrl in {0}, then start routing again."),
                           {*file}));
            }
        }
        // Nor when the service that is set gave none and none was kept from an earlier time: a
        // start would route nothing while it seemed to run.
        if (groups_.empty() && catalogueUnanswered_) {
            co_return OperateProxyServiceResult(
                Format(Localized(u"L10nAccel_SitesNeedServiceAnswer_",
                                 u"The list of sites to route comes from the game service, and the game service at "
                                 u"{0} could not give it (no list was kept from an earlier time either): check the "
                                 u"connection, refresh the list, then start routing again."),
                       {deps_.ServiceAddress ? deps_.ServiceAddress() : QString()}));
        }
        Toast(ToastIcon::Warning, Localized(u"CommunityFix_AccEmpty", u"No acceleration is enabled!!"));
    }
    std::uint16_t port = ProxySettings::SystemProxyPortId().Value();
    if (port == 0) {
        port = DefaultProxyPort;
    }
    QString addressText = ProxySettings::SystemProxyIp().Value().value_or(QString());
    const bool httpToHttps = ProxySettings::EnableHttpProxyToHttps().Value();
    const bool socks5 = ProxySettings::Socks5ProxyEnable().Value();
    std::uint16_t socks5Port = ProxySettings::Socks5ProxyPortId().Value();
    if (socks5Port == 0) {
        socks5Port = 8868;
    }
    const bool twoLevel = ProxySettings::TwoLevelAgentEnable().Value();
    ExternalProxyType twoLevelType = ProxySettings::TwoLevelAgentProxyType().Value();
    if (static_cast<int>(twoLevelType) > static_cast<int>(ExternalProxyType::Socks5)) {
        twoLevelType = ExternalProxyType::Socks5;
    }
    const std::optional<QHostAddress> twoLevelAddress =
        Common::IPAddresses::TryParse(ProxySettings::TwoLevelAgentIp().Value().value_or(QString()));
    const QString twoLevelIp = twoLevelAddress ? twoLevelAddress->toString() : QStringLiteral("127.0.0.1");
    std::uint16_t twoLevelPort = ProxySettings::TwoLevelAgentPortId().Value();
    if (twoLevelPort == 0) {
        twoLevelPort = 7890;
    }
    ProxySettings::MigrateDnsServerList();
    QString dns = ProxySettings::ProxyMasterDns().ActualValue().value_or(QString());
    if (dns.trimmed().isEmpty()) {
        dns = ProxySettingsDetail::DefaultProxyMasterDns();
    }

    const bool ipv6 = co_await RefreshIpv6Support();
    if (!alive) {
        co_return OperateProxyServiceResult(QStringLiteral("The service ended."));
    }

    const bool needsToken = std::any_of(domains.begin(), domains.end(), [](const AccelerateProjectDTO& project) {
        if (project.ProxyType == WebService::ProxyType::ServerAccelerate) {
            return true;
        }
        return project.Items && std::any_of(project.Items->begin(), project.Items->end(), [](const auto& child) {
                   return child.ProxyType == WebService::ProxyType::ServerAccelerate;
               });
    });
    std::optional<QString> token;
    if (needsToken) {
        token = co_await TryRequestServerSideProxyToken();
    }

    if (ProxySettings::ProxyBeforeDNSCheck().Value() && deps_.CheckDnsServers) {
        QStringList entries;
        for (const QString& line : dns.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
            if (!line.trimmed().isEmpty()) {
                entries.append(line.trimmed());
            }
        }
        if (!co_await deps_.CheckDnsServers(entries)) {
            Toast(ToastIcon::Warning,
                  Localized(u"L10nAccel_120", u"DNS pre-check failed or timed out. Acceleration will still try servers "
                                              u"in the configured order. Check your network or DNS settings."));
        }
    }

    std::optional<QHostAddress> address = Common::IPAddresses::TryParse(addressText);
    if (!address) {
        address = QHostAddress(QStringLiteral("0.0.0.0"));
    }
    const ProxyMode mode = ProxySettings::ProxyModeValue();
    proxyMode_ = mode;
    const bool isProxyGog = ProxySettings::IsProxyGOG().Value();
    emit EnableProxyDomainsChanged();

    // The any-address would open the intercepting proxy to every machine on the network; the
    // steering of every mode points at the loopback address, so the proxy listens there.
    if (*address == QHostAddress(QStringLiteral("0.0.0.0"))) {
        address = QHostAddress(QHostAddress::LocalHost);
        addressText = QStringLiteral("127.0.0.1");
    }
    switch (mode) {
    case ProxyMode::DNSIntercept:
        co_return OperateProxyServiceResult(
            QStringLiteral("DNS interception is not available on this system; use hosts, PAC or system proxy mode."));
    case ProxyMode::Hosts:
        if (deps_.ProvideHostsListeners) {
            // The ports below 1024 come from the elevated helper, which also says what kept them.
            QCoro::Task<QString> provided = deps_.ProvideHostsListeners(
                addressText, std::vector<std::uint16_t>{deps_.HostsPort, deps_.HostsPlainPort});
            const QString failed = co_await std::move(provided);
            if (!alive) {
                co_return OperateProxyServiceResult(QStringLiteral("The service ended."));
            }
            hostsPortsHandedOver_ = failed.isEmpty();
            if (!failed.isEmpty()) {
                // Already the person's sentence: which failure it was, with the advice that fits.
                co_return OperateProxyServiceResult(failed);
            }
            break;
        }
        if (const int denied = ListenError(*address, deps_.HostsPort); denied == EACCES || denied == EPERM) {
            co_return OperateProxyServiceResult(
                Format(Localized(u"L10nAccel_HostsPortDenied",
                                 u"The acceleration service could not get ports {0} and {1}: {2}. Allow the "
                                 u"administrator service when asked, close the program that uses the port, or use "
                                 u"system proxy or PAC mode."),
                       {QString::number(deps_.HostsPort), QString::number(deps_.HostsPlainPort),
                        QString::fromLocal8Bit(std::strerror(denied))}));
        }
        if (Common::SocketHelper::IsUsePort(*address, deps_.HostsPort)) {
            const QString portText = QString::number(deps_.HostsPort);
            const std::optional<qint64> owner = Common::SocketHelper::GetProcessByTcpPort(deps_.HostsPort);
            if (owner) {
                co_return OperateProxyServiceResult(Format(
                    Localized(
                        u"CommunityFix_StartProxyFaild443___",
                        u"The acceleration service failed to start and the {0} port was occupied by {1} ({2}). Close "
                        u"the program that occupies the {0} port or try to use system proxy mode."),
                    {portText, ProcessName(*owner), QString::number(*owner)}));
            }
            co_return OperateProxyServiceResult(Format(
                Localized(u"CommunityFix_StartProxyFaild443_",
                          u"The acceleration service fails to start {0} port is occupied. Close the program that "
                          u"occupies the {0} port or try to use system proxy mode."),
                {portText}));
        }
        break;
    default:
        break;
    }

    // The root goes into the person's browser stores only with their agreement.
    if (deps_.ConfirmCertificateTrust) {
        const bool trusted = co_await deps_.Certificates->IsRootCertificateInstalled();
        if (!alive) {
            co_return OperateProxyServiceResult(QStringLiteral("The service ended."));
        }
        if (!trusted) {
            QCoro::Task<bool> asked = deps_.ConfirmCertificateTrust();
            const bool agreed = co_await std::move(asked);
            if (!alive) {
                co_return OperateProxyServiceResult(QStringLiteral("The service ended."));
            }
            if (!agreed) {
                co_return OperateProxyServiceResult::Certificate(
                    Localized(u"L10nAccel_092", u"Acceleration certificate unavailable"),
                    StartProxyResultCode::TrustRootCertificateCanceled);
            }
        }
    }
    const StartProxyResultCode certificate = co_await deps_.Certificates->SetupRootCertificateWithResult();
    if (!alive) {
        co_return OperateProxyServiceResult(QStringLiteral("The service ended."));
    }
    if (certificate != StartProxyResultCode::Ok) {
        co_return OperateProxyServiceResult::Certificate(
            Localized(u"L10nAccel_092", u"Acceleration certificate unavailable"), certificate);
    }

    const bool scriptsOn = ProxySettings::IsEnableScript().Value();
    const bool onlyScripts = ProxySettings::OnlyEnableProxyScript().Value();
    const ScriptInjectScopeMode scope = ProxySettings::ScriptInjectScopeMode().Value();
    const ScriptUserAgentPreset presets = ProxySettings::ScriptUserAgentPresets().Value();
    const std::optional<QString> customAgents = ProxySettings::ScriptCustomUserAgents().Value();
    std::optional<std::vector<WebService::ScriptIPCDTO>> scripts;
    if (scriptsOn) {
        scripts.emplace();
        if (deps_.EnabledScripts) {
            if (auto enabled = co_await deps_.EnabledScripts()) {
                scripts = std::move(enabled);
            }
        }
    }

    ReverseProxySettings settings;
    settings.ProxyDomains = domains;
    if (scripts) {
        settings.Scripts = *scripts;
    }
    settings.IsEnableScript = scriptsOn;
    settings.IsOnlyWorkSteamBrowser = scope == ScriptInjectScopeMode::SelectedUserAgents &&
                                      presets == ScriptUserAgentPreset::SteamBrowser &&
                                      customAgents.value_or(QString()).trimmed().isEmpty();
    settings.ProxyPort = port;
    settings.ProxyIp = addressText.toStdString();
    settings.ProxyMode = mode;
    settings.IsProxyGOG = isProxyGog;
    settings.OnlyEnableProxyScript = onlyScripts;
    settings.EnableHttpProxyToHttps = httpToHttps;
    settings.Socks5ProxyEnable = socks5;
    settings.Socks5ProxyPortId = socks5Port;
    settings.TwoLevelAgentEnable = twoLevel;
    settings.TwoLevelAgentProxyType = twoLevelType;
    settings.TwoLevelAgentIp = twoLevelIp.toStdString();
    settings.TwoLevelAgentPortId = twoLevelPort;
    if (const auto user = ProxySettings::TwoLevelAgentUserName().Value()) {
        settings.TwoLevelAgentUserName = user->toStdString();
    }
    if (const auto password = ProxySettings::TwoLevelAgentPassword().Value()) {
        settings.TwoLevelAgentPassword = password->toStdString();
    }
    // System and PAC modes replace the person's proxy with ours: unless they chose an upstream
    // proxy of their own here, ours goes out through the one they had, and leaves the hosts they
    // reach directly direct. Marked as the desktop's, the PAC file sends what we do not
    // accelerate to it as well.
    if ((mode == ProxyMode::System || mode == ProxyMode::PAC) && !twoLevel && deps_.ReadDesktopProxy) {
        if (const std::optional<DesktopUpstream> previous =
                UpstreamFromDesktop(deps_.ReadDesktopProxy(), addressText, port)) {
            settings.TwoLevelAgentEnable = true;
            settings.TwoLevelAgentFromDesktop = true;
            settings.TwoLevelAgentProxyType = previous->Socks ? ExternalProxyType::Socks5 : ExternalProxyType::Http;
            settings.TwoLevelAgentIp = previous->Host.toStdString();
            settings.TwoLevelAgentPortId = previous->Port;
            settings.TwoLevelAgentUserName.reset();
            settings.TwoLevelAgentPassword.reset();
            if (previous->UserName) {
                settings.TwoLevelAgentUserName = previous->UserName->toStdString();
                settings.TwoLevelAgentPassword = previous->Password.value_or(QString()).toStdString();
            }
            if (!previous->Bypass.isEmpty()) {
                settings.TwoLevelAgentBypass = previous->Bypass.toStdString();
            }
            Log::Info(Tag, QStringLiteral("Acceleration goes out through the desktop's proxy ") + previous->Host +
                               QLatin1Char(':') + QString::number(previous->Port));
        }
    }
    settings.ProxyDNS = dns.toStdString();
    settings.IsSupportIpv6 = ipv6;
    if (token) {
        settings.ServerSideProxyToken = token->toStdString();
    }
    settings.ScriptInjectScopeMode = scope;
    settings.ScriptUserAgentPresets = presets;
    if (customAgents) {
        settings.ScriptCustomUserAgents = customAgents->toStdString();
    }

    const std::shared_ptr<IReverseProxyService> proxy = deps_.Proxy;
    const StartProxyResult started = co_await proxy->StartProxyAsync(settings.Encode());
    if (!alive) {
        co_return OperateProxyServiceResult(QStringLiteral("The service ended."));
    }
    if (started.Code != StartProxyResultCode::Ok) {
        const QString portText = mode == ProxyMode::Hosts
                                     ? (httpToHttps ? QStringLiteral("443、80") : QStringLiteral("443"))
                                     : QString::number(port);
        const QString bindText =
            Format(Localized(u"Error_BindPortError_", u"Insufficient permissions or port {0} in use. "
                                                      u"Please authorize manually or change port."),
                   {portText});
        switch (started.Code) {
        case StartProxyResultCode::BindPortError:
            // The privileged ports come as sockets from the elevated helper; a capability is
            // never set on the accelerator's file.
            co_return OperateProxyServiceResult(bindText);
        case StartProxyResultCode::ListenerBindFailed:
            co_return OperateProxyServiceResult(Format(
                Localized(u"L10nAccel_121",
                          u"Cannot listen on proxy port ({0}). Check whether another program is using the port, the "
                          u"system has reserved it, or security software is blocking the listener."),
                {portText}));
        case StartProxyResultCode::Exception:
            co_return OperateProxyServiceResult(started.Exception ? QString::fromStdString(*started.Exception)
                                                                  : QStringLiteral("Exception"));
        case StartProxyResultCode::TooManySites:
            co_return OperateProxyServiceResult(TooManySitesText(started.Exception.value_or(std::string())));
        default:
            if (Accelerator::IsCertificateFailure(started.Code)) {
                co_return OperateProxyServiceResult::Certificate(QStringLiteral("Certificate operation failed."),
                                                                 started.Code);
            }
            co_return OperateProxyServiceResult(bindText + QStringLiteral("StaartProxyErrorCode:$") +
                                                QString::fromStdString(ToString(started.Code)));
        }
    }

    if (std::optional<OperateProxyServiceResult> failed =
            co_await SteerAsync(mode, addressText, port, domains, scriptsOn)) {
        co_return std::move(*failed);
    }
    if (!alive) {
        co_return OperateProxyServiceResult(QStringLiteral("The service ended."));
    }

    AccelerationSession session;
    session.Started = Now();
    if (!onlyScripts) {
        std::vector<AccelerateProjectDTO> ordered = domains;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.Order < b.Order; });
        for (const AccelerateProjectDTO& project : ordered) {
            session.Projects.push_back(QString::fromStdString(project.Name.value_or(std::string())));
        }
    }
    session_ = std::move(session);
    MakeTraySession();
    StartTimer();
    scriptsSent_ = scripts;
    if (scripts && deps_.ScriptsStarted) {
        deps_.ScriptsStarted();
    }
    co_return OperateProxyServiceResult();
}

QCoro::Task<std::optional<OperateProxyServiceResult>>
ProxyService::SteerAsync(ProxyMode mode, const QString& addressText, std::uint16_t port,
                         const std::vector<AccelerateProjectDTO>& domains, bool scripts)
{
    const std::shared_ptr<IReverseProxyService> proxy = deps_.Proxy;
    SteeringRecord record;
    record.Mode = mode;
    record.ProcessId = ::getpid();
    QString error;
    switch (mode) {
    case ProxyMode::Hosts: {
        if (domains.empty() || !deps_.Hosts) {
            co_return std::nullopt;
        }
        const QString hostsAddress =
            addressText == QLatin1String("0.0.0.0") ? QStringLiteral("127.0.0.1") : addressText;
        HostsSteeringPlan plan = BuildHostsSteeringPlan(domains, hostsAddress,
                                                        scripts ? QString::fromLatin1(ScriptInjectionHost) : QString());
        for (const QString& refused : plan.Refused) {
            Log::Error(Tag, QStringLiteral("A hosts entry of the catalogue was refused: ") + LogEscaped(refused));
        }
        record.Hosts = true;
        record.HostsEntries = plan.DomainToAddress;
        // The person's lines that the update is to keep aside, journalled before it: a kill of
        // both processes right after the rewrite still finds them by the record.
        record.HostsBackups = deps_.Hosts->ReadBackupLines(record.HostsEntries, {});
        if (!JournalWrite(record, &error)) {
            co_await StopAcceleratorProxyAsync();
            co_return OperateProxyServiceResult(QStringLiteral("The steering journal could not be written: ") + error);
        }
        const Client::OperationResult updated = co_await deps_.Hosts->UpdateHosts(std::move(plan.DomainToAddress));
        if (updated.ResultType == Client::OperationResultType::Warning) {
            // Written, but a line of the person's own shadows some names: routing runs for the
            // others, and the person is told which line stands in the way.
            Toast(ToastIcon::Warning, updated.Message);
        } else if (updated.ResultType != Client::OperationResultType::Success) {
            co_await StopAcceleratorProxyAsync();
            if (!deps_.Hosts->ContainsHostsByTag()) {
                JournalClear();
            }
            co_return OperateProxyServiceResult(
                Format(Localized(u"OperationHostsError_", u"Operation Hosts Error {0}"), {updated.Message}));
        }
        steered_ = true;
        // The person's lines that the update kept aside, and those that the helper keeps aside
        // later (a line the person adds for a routed name while routing runs): with the entries,
        // the record that finds them where every marker is gone, also once the helper that wrote
        // them is gone too.
        FollowHostsBackups(std::move(record));
        co_return std::nullopt;
    }
    case ProxyMode::System:
    case ProxyMode::PAC: {
        if (!deps_.SystemProxy) {
            co_await StopAcceleratorProxyAsync();
            co_return OperateProxyServiceResult(QStringLiteral("The proxy settings cannot be changed here."));
        }
        if (const std::optional<QString> locked =
                deps_.DesktopProxyLockedIn ? deps_.DesktopProxyLockedIn() : std::nullopt) {
            // Written or not, the desktop's programs would keep the administrator's values.
            co_await StopAcceleratorProxyAsync();
            co_return OperateProxyServiceResult(
                Format(Localized(u"L10nAccel_SystemProxyLocked_",
                                 u"The administrator has locked the system proxy settings in {0}: they stay as set "
                                 u"there, and this mode cannot route through the program. Use Hosts mode instead."),
                       {*locked}));
        }
        const std::optional<std::map<QString, QString>> captured = deps_.SystemProxy->CaptureSettings();
        record.ProxyCaptured = captured.has_value();
        if (captured) {
            record.ProxySettings = *captured;
        }
        if (!captured || !JournalWrite(record, &error)) {
            co_await StopAcceleratorProxyAsync();
            co_return OperateProxyServiceResult(
                QStringLiteral("The proxy settings could not be recorded before the change. ") + error);
        }
        bool ok = false;
        std::exception_ptr failure;
        try {
            if (mode == ProxyMode::System) {
                ok = co_await deps_.SystemProxy->SetAsSystemProxyAsync(true, addressText, port);
            } else {
                ok = co_await deps_.SystemProxy->SetAsSystemPACProxyAsync(
                    true, QStringLiteral("http://") + addressText + QLatin1Char(':') + QString::number(port) +
                              QStringLiteral("/pac"));
            }
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure || !ok) {
            // Which desktop's settings did not take, and why (read before the restore below).
            const QString problem = failure ? QString() : deps_.SystemProxy->LastProblem();
            // Put back whatever part of the change took, then stop the proxy.
            co_await deps_.SystemProxy->RestoreCapturedAsync(record.ProxySettings);
            JournalClear();
            co_await StopAcceleratorProxyAsync();
            if (failure) {
                std::rethrow_exception(failure);
            }
            const QString failed =
                mode == ProxyMode::System
                    ? Localized(u"CommunityFix_SetAsSystemProxyFail", u"Failed to enable system proxy")
                    : Localized(u"CommunityFix_SetAsSystemPACProxyFail", u"Failed to enable PAC proxy");
            co_return OperateProxyServiceResult(
                problem.isEmpty() ? failed : Format(Localized(u"Format_LabelValue__", u"{0}: {1}"), {failed, problem}));
        }
        steered_ = true;
        co_return std::nullopt;
    }
    default:
        co_return std::nullopt;
    }
}

void ProxyService::FollowHostsBackups(SteeringRecord record)
{
    hostsRecord_ = std::move(record);
    const QString path = deps_.Hosts->HostsPath();
    if (!path.isEmpty()) {
        hostsWatch_ = std::make_unique<QFileSystemWatcher>();
        // The helper replaces the file (a rename in its folder, or in the folder of the file a link
        // ends in) and an editor may write it in place: the folders see the one, the file the other.
        QStringList folders{QFileInfo(path).absolutePath()};
        if (const QFileInfo info(path); info.isSymLink() && !info.canonicalFilePath().isEmpty()) {
            folders.append(QFileInfo(info.canonicalFilePath()).absolutePath());
        }
        hostsWatch_->addPaths(folders);
        hostsWatch_->addPath(path);
        const auto changed = [this, path](const QString&) {
            if (hostsWatch_ && !hostsWatch_->files().contains(path)) {
                hostsWatch_->addPath(path); // the watch on a file ends with the file it was on
            }
            JournalHostsBackups();
        };
        connect(hostsWatch_.get(), &QFileSystemWatcher::fileChanged, this, changed);
        connect(hostsWatch_.get(), &QFileSystemWatcher::directoryChanged, this, changed);
    }
    JournalHostsBackups();
}

void ProxyService::StopFollowingHostsBackups()
{
    hostsWatch_.reset();
    hostsRecord_.reset();
}

void ProxyService::JournalHostsBackups()
{
    if (!hostsRecord_ || !deps_.Hosts) {
        return;
    }
    // Read on every change of the file, and foreseen from the change as well: a change of the
    // person's is seen here before the helper, which lets changes settle first, rewrites the file.
    // The record only grows while routing runs: a line it names is ours only where it stands
    // in the file, and the file may lose our markers (and so its backup section) at any time.
    const QStringList read = deps_.Hosts->ReadBackupLines(hostsRecord_->HostsEntries, hostsRecord_->HostsBackups);
    QSet<QString> known(hostsRecord_->HostsBackups.cbegin(), hostsRecord_->HostsBackups.cend());
    bool grew = false;
    for (const QString& line : read) {
        if (!known.contains(line)) {
            known.insert(line);
            hostsRecord_->HostsBackups.append(line);
            grew = true;
        }
    }
    QString error;
    if (grew && !JournalWrite(*hostsRecord_, &error)) {
        Log::Error(Tag, QStringLiteral("The backups of the hosts file could not be journalled: ") + error);
    }
}

QCoro::Task<std::optional<QString>> ProxyService::UnsteerAsync(ProxyMode mode, bool exit)
{
    // At the program's end the service can go while a desktop or helper call is under way: what
    // is left then stays in the journal, and the next start finishes it.
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const bool mayReset = !exit || deps_.MayResetProxyAtExit;
    switch (mode) {
    case ProxyMode::PAC:
        if (mayReset && deps_.SystemProxy) {
            co_await deps_.SystemProxy->SetAsSystemPACProxyAsync(false, QString());
            if (!alive) {
                co_return std::nullopt;
            }
            JournalClear();
        }
        break;
    case ProxyMode::System:
        if (mayReset && deps_.SystemProxy) {
            co_await deps_.SystemProxy->SetAsSystemProxyAsync(false, QString(), -1);
            if (!alive) {
                co_return std::nullopt;
            }
            JournalClear();
        }
        break;
    case ProxyMode::Hosts:
        // This run's journal names what it wrote: its lines go also where the person deleted
        // every marker, and the helper's own memory adds the backups it keeps.
        if (SteeringRecord written = JournalledHosts();
            deps_.Hosts && (steered_ || HostsMayHoldOurs(written.HostsEntries))) {
            const Client::OperationResult removed =
                co_await RemoveOurHostsAsync(std::move(written.HostsEntries), std::move(written.HostsBackups));
            if (!alive) {
                co_return std::nullopt;
            }
            if (removed.ResultType != Client::OperationResultType::Success) {
                if (!exit) {
                    co_return Format(Localized(u"OperationHostsError_", u"Operation Hosts Error {0}"),
                                     {removed.Message});
                }
                break; // the journal stays: the next start removes the block
            }
        }
        StopFollowingHostsBackups();
        JournalClear();
        break;
    default:
        break;
    }
    steered_ = false;
    co_return std::nullopt;
}

QCoro::Task<OperateProxyServiceResult> ProxyService::StopProxyServiceAsync(bool exit)
{
    try {
        co_return co_await StopProxyServiceCoreAsync(exit);
    } catch (...) {
        co_return OperateProxyServiceResult::FromException(std::current_exception());
    }
}

QCoro::Task<OperateProxyServiceResult> ProxyService::StopProxyServiceCoreAsync(bool exit)
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    if (std::optional<QString> failed = co_await UnsteerAsync(proxyMode_, exit)) {
        co_return OperateProxyServiceResult(std::move(*failed));
    }
    if (!alive) {
        co_return OperateProxyServiceResult();
    }
    std::exception_ptr unanswered;
    if (deps_.Proxy) {
        try {
            co_await StopAcceleratorProxyAsync();
        } catch (...) {
            unanswered = std::current_exception();
        }
    }
    if (!alive) {
        co_return OperateProxyServiceResult();
    }
    if (!unanswered) {
        ClearSession();
        co_return OperateProxyServiceResult();
    }
    // At the program's end the channel's owner ends what it started.
    if (exit || !deps_.EndAccelerator) {
        std::rethrow_exception(unanswered);
    }
    // The steering is undone, so nothing is routed whatever the accelerator does now. Ended, it
    // keeps no proxy running unseen (and a new one answers the next start); the person hears it
    // in their own words, the log keeps the cause.
    Log::Error(Tag, QStringLiteral("The accelerator did not stop its proxy (") + ExceptionMessage(unanswered) +
                        QStringLiteral("); it is ended."));
    deps_.EndAccelerator();
    hostsPortsHandedOver_ = false;
    if (deps_.HostsListenersReleased) {
        deps_.HostsListenersReleased();
    }
    ClearSession();
    OperateProxyServiceResult result;
    result.Notice = Localized(u"L10nAccel_StopNoAnswer",
                              u"The acceleration service did not answer when asked to stop, so it was ended. Routing "
                              u"is off and your connections go direct again.");
    co_return result;
}

void ProxyService::ClearSession()
{
    timer_.reset();
    session_.reset();
    traySession_.reset();
}

void ProxyService::MakeTraySession()
{
    auto session = std::make_shared<Client::TrayAccelerationSession>();
    session->StartedTimestamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(session_->Started.time_since_epoch()).count();
    session->Projects = session_->Projects;
    session->ReadTraffic = [link = trafficLink_] { return ReadTrafficFrom(link); };
    traySession_ = std::move(session);
}

void ProxyService::StartTimer()
{
    if (!session_ || timer_) {
        return;
    }
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(1000);
    connect(timer_.get(), &QTimer::timeout, this, &ProxyService::Tick);
    timer_->start();
    Tick();
}

void ProxyService::Tick()
{
    if (!session_) {
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Now() - session_->Started);
    if (Veyra::Common::SetProperty(accelerateTime_, elapsed)) {
        emit AccelerateTimeChanged();
    }
}

QCoro::Task<> ProxyService::ToggleProxyFromTrayAsync()
{
    const ProxyTrayState state = GetTrayState();
    if (state != ProxyTrayState::Off && state != ProxyTrayState::On) {
        co_return;
    }
    try {
        co_await StartOrStopProxyService(!proxyStatus_);
    } catch (...) {
        Log::Error(Tag, QStringLiteral("ToggleProxyFromTrayAsync ") + ExceptionMessage(std::current_exception()));
        Toast(ToastIcon::Error, ExceptionMessage(std::current_exception()));
    }
}

ProxyTrayState ProxyService::GetTrayState() const
{
    if (proxyStarting_ && proxyStopping_) {
        return ProxyTrayState::Stopping;
    }
    if (proxyStarting_) {
        return ProxyTrayState::Starting;
    }
    if (proxyStatus_) {
        return ProxyTrayState::On;
    }
    if (isInitialized_) {
        return ProxyTrayState::Off;
    }
    if (initializationException_) {
        return ProxyTrayState::Unavailable;
    }
    return ProxyTrayState::Preparing;
}

QCoro::Task<std::optional<FlowStatistics>> ProxyService::ReadTrafficSampleAsync()
{
    const std::shared_ptr<TrafficLink> link = trafficLink_;
    int expected = 0;
    if (!deps_.Proxy || !link->Guard.compare_exchange_strong(expected, 1)) {
        co_return std::nullopt;
    }
    std::optional<FlowStatistics> statistics = co_await ReadFlowStatisticsAsync();
    link->Guard.store(0);
    co_return statistics;
}

QCoro::Task<std::optional<FlowStatistics>> ProxyService::ReadFlowStatisticsAsync()
{
    // Held here: the service may end while the call is out, and nothing of it is touched after.
    const std::shared_ptr<IReverseProxyService> proxy = deps_.Proxy;
    if (!proxy) {
        co_return std::nullopt;
    }
    std::optional<FlowStatistics> statistics;
    try {
        statistics = co_await ReverseProxyServiceExtensions::GetFlowStatistics(*proxy);
    } catch (...) {
        statistics.reset();
    }
    co_return statistics;
}

std::optional<Client::TrayTrafficSample> ProxyService::ReadTrafficFrom(const std::shared_ptr<TrafficLink>& link)
{
    int expected = 0;
    if (!link->Guard.compare_exchange_strong(expected, 1)) {
        return std::nullopt;
    }
    auto answer = std::make_shared<std::promise<std::optional<FlowStatistics>>>();
    std::future<std::optional<FlowStatistics>> answered = answer->get_future();
    {
        const std::lock_guard lock(link->Mutex);
        ProxyService* service = link->Service;
        if (!service || !service->deps_.Proxy || service->thread() == QThread::currentThread()) {
            link->Guard.store(0);
            return std::nullopt;
        }
        // The channel lives on the service's thread: the read is made there, and the guard is
        // released when it ends. A service gone before the call runs drops it (and the answer).
        QMetaObject::invokeMethod(
            service,
            [service, link, answer] {
                Common::TaskExtensions::ForgetAndDispose(DeliverTraffic(service, link, answer));
            },
            Qt::QueuedConnection);
    }
    if (answered.wait_for(TrafficReadLimit) != std::future_status::ready) {
        return std::nullopt;
    }
    std::optional<FlowStatistics> statistics;
    try {
        statistics = answered.get();
    } catch (...) {
        return std::nullopt;
    }
    if (!statistics) {
        return std::nullopt;
    }
    return Client::TrayTrafficSample{statistics->TotalRead, statistics->TotalWrite, statistics->ReadRate,
                                     statistics->WriteRate};
}

QCoro::Task<> ProxyService::DeliverTraffic(ProxyService* service, std::shared_ptr<TrafficLink> link,
                                           std::shared_ptr<std::promise<std::optional<FlowStatistics>>> answer)
{
    std::optional<FlowStatistics> statistics = co_await service->ReadFlowStatisticsAsync();
    link->Guard.store(0);
    answer->set_value(std::move(statistics));
}

void ProxyService::RegisterProxyTraySwitch()
{
    if (traySwitchRegistered_ || !deps_.Tray) {
        return;
    }
    traySwitchRegistered_ = true;
    using Client::TrayToggleState;
    const QPointer<ProxyService> self(this);
    auto entry = std::make_shared<Client::TrayMenuItem>();
    entry->Name = Localized(u"CommunityFix", u"Network routing");
    entry->NameResourceKey = QStringLiteral("CommunityFix");
    // Runs only while the switch is Off or On (ToggleProxyFromTrayAsync checks).
    entry->Command = [self] {
        if (self) {
            Common::TaskExtensions::ForgetAndDispose(self->ToggleProxyFromTrayAsync());
        }
    };
    // The current state, then each change of it (a repeated state is not told again).
    entry->ToggleState = [self](std::function<void(TrayToggleState)> callback) -> Client::TraySubscription {
        if (!self) {
            callback(TrayToggleState::Unavailable);
            return nullptr;
        }
        auto last = std::make_shared<ProxyTrayState>(self->GetTrayState());
        callback(static_cast<TrayToggleState>(*last));
        ProxyService* raw = self.data();
        auto connection = std::make_shared<QMetaObject::Connection>(
            QObject::connect(raw, &ProxyService::TrayStateChanged, raw, [raw, last, callback] {
                const ProxyTrayState state = raw->GetTrayState();
                if (state != *last) {
                    *last = state;
                    callback(static_cast<TrayToggleState>(state));
                }
            }));
        return std::shared_ptr<void>(connection.get(), [connection](void*) { QObject::disconnect(*connection); });
    };
    entry->SessionProvider = [self]() -> std::shared_ptr<const Client::TrayAccelerationSession> {
        return self ? self->traySession_ : nullptr;
    };
    deps_.Tray->UpdateMenuItems(Client::TrayMenus::AcceleratorKey(), std::move(entry));
}

QCoro::Task<> ProxyService::FixNetwork()
{
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    try {
        // Not the hosts service's exit restore: that one runs once per process, and the exit
        // still needs it.
        // What the journal names of a run's lines goes, wherever it stands; with no record, a
        // marker of ours goes and the lines after it stay, as the person is told.
        if (SteeringRecord written = JournalledHosts(); deps_.Hosts && HostsMayHoldOurs(written.HostsEntries)) {
            const Client::OperationResult removed =
                co_await RemoveOurHostsAsync(std::move(written.HostsEntries), std::move(written.HostsBackups));
            if (!alive) {
                co_return;
            }
            if (removed.ResultType != Client::OperationResultType::Success) {
                // A file that cannot be written (immutable, a read-only mount) ends the repair,
                // said as it is.
                Log::Error(Tag, QStringLiteral("FixNetwork: the hosts file was not changed: ") + removed.Message);
                Toast(ToastIcon::Error,
                      Format(Localized(u"OperationHostsError_", u"Operation Hosts Error {0}"), {removed.Message}));
                co_return;
            }
        }
        if (deps_.SystemProxy) {
            co_await deps_.SystemProxy->SetAsSystemProxyAsync(false, QString(), -1);
            co_await deps_.SystemProxy->SetAsSystemPACProxyAsync(false, QString());
        }
        if (!alive) {
            co_return;
        }
        StopFollowingHostsBackups(); // the journal goes, and nothing writes it again
        JournalClear();
        if (deps_.Proxy) {
            co_await StopAcceleratorProxyAsync();
        }
        if (!alive) {
            co_return;
        }
    } catch (...) {
        Log::Error(Tag, QStringLiteral("FixNetwork ") + ExceptionMessage(std::current_exception()));
        if (!alive) {
            co_return;
        }
    }
    // The proxy is stopped (or gone): the running state must say so.
    steered_ = false;
    ClearSession();
    scriptsSent_.reset();
    SetIsAnyProxyScripts(false);
    SetProxyStatus(false);
    if (deps_.FlushResolverCache) {
        deps_.FlushResolverCache();
    }
    Toast(ToastIcon::Success, Localized(u"FixNetworkComplete", u"Repairing the network is complete"));
}

QCoro::Task<> ProxyService::ExitAsync()
{
    if (proxyStatus_ || steered_) {
        co_await StopProxyServiceAsync(true);
    }
    if (deps_.Proxy) {
        deps_.Proxy->Dispose();
    }
}

void ProxyService::EndAtOnce()
{
    if (!deps_.SystemProxy) {
        return;
    }
    // The journal names this run's change only while it steers through the desktop's settings;
    // otherwise it may hold an earlier run's, which only the next start's restore may take.
    const bool ours = steered_ && (proxyMode_ == ProxyMode::System || proxyMode_ == ProxyMode::PAC);
    if (deps_.SystemProxy->RestoreAtOnce(AbruptRestoreLimit) && ours) {
        JournalClear();
        steered_ = false;
        Log::Info(Tag, QStringLiteral("The desktop's proxy settings were put back at the program's abrupt end."));
    }
}

QCoro::Task<> ProxyService::OnAcceleratorLostAsync()
{
    if (!proxyStatus_ && !steered_) {
        co_return;
    }
    Log::Warn(Tag, QStringLiteral("The accelerator ended while acceleration ran; its steering is undone."));
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    // Steering to a proxy that is gone would cut the user off from the steered sites.
    if (steered_) {
        if (std::optional<QString> failed = co_await UnsteerAsync(proxyMode_, true)) {
            Log::Error(Tag, *failed);
        }
    }
    if (!alive) {
        co_return;
    }
    ClearSession();
    scriptsSent_.reset();
    SetIsAnyProxyScripts(false);
    SetProxyStatus(false);
    Toast(ToastIcon::Warning, Localized(u"L10nAccel_AcceleratorLost",
                                        u"The acceleration service ended; acceleration has been switched off."));
}

QCoro::Task<> ProxyService::SyncWithAcceleratorAsync()
{
    if (!deps_.Proxy) {
        co_return;
    }
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    bool running = false;
    try {
        running = co_await deps_.Proxy->ProxyRunning();
    } catch (...) {
        running = false;
    }
    if (!alive) {
        co_return;
    }
    if (!running && (proxyStatus_ || steered_)) {
        co_await OnAcceleratorLostAsync();
        co_return;
    }
    if (running && !proxyStatus_ && !proxyStarting_) {
        // A listener this run did not start (and does not steer to): let it go.
        try {
            co_await StopAcceleratorProxyAsync();
        } catch (...) {
            Log::Warn(Tag, QStringLiteral("Stopping a proxy this run did not start failed: ") +
                               ExceptionMessage(std::current_exception()));
        }
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
