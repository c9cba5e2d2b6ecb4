// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/AppCenter.h"

#include "telemetry/AppCenterLog.h"
#include "telemetry/TelemetryPreferences.h"

#include "common/base/system/Exceptions.h"
#include "common/core/http/CurlHttpHandler.h"

#include <filesystem>
#include <map>

namespace Veyra::Telemetry {

using Veyra::Common::Guid;

namespace {

std::recursive_mutex& CoreLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::shared_ptr<IApplicationSettings>& InstalledSettings()
{
    static std::shared_ptr<IApplicationSettings> settings;
    return settings;
}

QString Key(const char* key)
{
    return QString::fromLatin1(key);
}

} // namespace

void AppCenter::SetApplicationSettingsFactory(std::shared_ptr<IApplicationSettings> settings)
{
    std::lock_guard lock(CoreLock());
    InstalledSettings() = std::move(settings);
}

std::shared_ptr<IApplicationSettings> AppCenter::ApplicationSettings()
{
    std::lock_guard lock(CoreLock());
    if (!InstalledSettings())
        InstalledSettings() = std::make_shared<DefaultApplicationSettings>(); // fails: nothing installed
    return InstalledSettings();
}

std::optional<Guid> AppCenter::PlatformGetInstallId()
{
    std::lock_guard lock(CoreLock());
    auto settings = ApplicationSettings();
    const QString key = Key(TelemetryPreferences::InstallIdKey);
    std::optional<Guid> id = settings->GetValue(key, std::optional<Guid>());
    if (!id || *id == Guid::Empty()) {
        id = Guid::NewGuid();
        settings->SetValue(key, *id);
    }
    return id;
}

bool AppCenter::PlatformIsEnabled()
{
    std::lock_guard lock(CoreLock());
    return ApplicationSettings()->GetValue(Key(TelemetryPreferences::EnabledKey), true);
}

bool AppCenter::PlatformIsNetworkRequestsAllowed()
{
    std::lock_guard lock(CoreLock());
    return ApplicationSettings()->GetValue(Key(TelemetryPreferences::NetworkRequestsAllowedKey), true);
}

std::string AppCenter::GetSecretAndTargetForPlatform(const std::string& secrets, const std::string& platform)
{
    if (secrets.empty())
        throw AppCenterException("App secrets string is null or empty");
    if (secrets.find('=') == std::string::npos) {
        AppCenterLog::Debug(AppCenterLog::Tag, "No named identifier found in appSecret; using as-is");
        return secrets;
    }
    // The named parts "name=value", each optionally followed by ";" and blanks, found as a
    // regular-expression search for ([^;=]+)=([^;]+)(?:;\s*)? would find them, on the bytes
    // themselves (a secret is sent byte for byte, whatever its encoding).
    std::map<std::string, std::string> parts;
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t at = 0;
    while (at < secrets.size()) {
        std::size_t nameEnd = at;
        while (nameEnd < secrets.size() && secrets[nameEnd] != ';' && secrets[nameEnd] != '=')
            ++nameEnd;
        std::size_t valueEnd = nameEnd + 1;
        while (valueEnd < secrets.size() && secrets[valueEnd] != ';')
            ++valueEnd;
        if (nameEnd == at || nameEnd >= secrets.size() || secrets[nameEnd] != '=' || valueEnd == nameEnd + 1) {
            ++at;
            continue;
        }
        parts[secrets.substr(at, nameEnd - at)] = secrets.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        at = valueEnd;
        if (at < secrets.size() && secrets[at] == ';') {
            ++at;
            while (at < secrets.size() && isBlank(secrets[at]))
                ++at;
        }
    }
    if (parts.count("target")) {
        AppCenterLog::Debug(AppCenterLog::Tag, "Found 'target=' identifier in the secret; using as-is.");
        return secrets;
    }
    if (parts.count("appsecret")) {
        AppCenterLog::Debug(AppCenterLog::Tag, "Found 'appSecret=' identifier in the secret; using as-is.");
        return secrets;
    }
    const std::string secret = parts.count(platform) ? parts[platform] : std::string();
    const std::string target = parts.count(platform + "Target") ? parts[platform + "Target"] : std::string();
    if (secret.empty() && target.empty())
        throw AppCenterException("Error parsing key for '" + platform + "'");
    if (target.empty())
        return secret;
    return (secret.empty() ? std::string() : "appsecret=" + secret + ";") + "target=" + target;
}

AppCenter::AppCenter(Dependencies dependencies) : dependencies_(std::move(dependencies))
{
    LogSerializer::AddLogType<StartServiceLog>();
}

AppCenter::~AppCenter()
{
    Shutdown();
}

void AppCenter::PlatformStart(const std::string& appSecret, const std::vector<AppCenterService*>& services)
{
    std::lock_guard lock(CoreLock());
    try {
        InstanceConfigure(appSecret);
    } catch (const AppCenterException&) {
        AppCenterLog::Error(AppCenterLog::Tag, "Failed to configure App Center.", std::current_exception());
    }
    try {
        StartInstance(services);
    } catch (const AppCenterException&) {
        AppCenterLog::Error(AppCenterLog::Tag, "Failed to start services.", std::current_exception());
    }
}

void AppCenter::InstanceConfigure(const std::string& appSecret)
{
    if (configured_) {
        AppCenterLog::Warn(AppCenterLog::Tag, "App Center may only be configured once.");
        return;
    }
    appSecret_ = GetSecretAndTargetForPlatform(appSecret, PlatformIdentifier);

    const std::optional<Guid> installId = PlatformGetInstallId();
    databasePath_ = (std::filesystem::path(dependencies_.DataRoot.toStdString()) / "Microsoft" / "AppCenter" /
                     (installId ? installId->ToString() : std::string()) / DatabaseFileName)
                        .string();
    storage_ = std::make_shared<Storage>(databasePath_);

    // The permission is written by nothing in the program: read once, not before every send.
    const bool networkAllowed = PlatformIsNetworkRequestsAllowed();
    auto handler = dependencies_.Handler ? dependencies_.Handler : std::make_shared<Veyra::Common::CurlHttpHandler>();
    auto http = std::make_shared<IngestionHttp>(
        handler, QUrl(dependencies_.BaseAddress.trimmed()), [networkAllowed] { return networkAllowed; },
        dependencies_.RequestTimeout);
    auto ingestion =
        ChannelGroup::DefaultIngestion(http, dependencies_.Network, dependencies_.RetryDelay, dependencies_.Random);

    ChannelSettings settings;
    settings.AppSecret = appSecret_;
    settings.InstallId = [installId] { return installId; };
    auto device = std::make_shared<DeviceInformationHelper>(dependencies_.Device);
    settings.DeviceInformation = [device] { return device->GetDeviceInformation(); };
    settings.Clock = dependencies_.Clock;
    settings.BatchDelay = dependencies_.BatchDelay ? dependencies_.BatchDelay : waits_->Delay();
    group_ = std::make_shared<ChannelGroup>(ingestion, storage_, std::move(settings));

    Channel::Options core;
    core.Name = "core";
    core.MaxLogsPerBatch = 50;
    core.BatchTimeInterval = BatchInterval;
    core.MaxParallelBatches = 3;
    coreChannel_ = group_->AddChannel(std::move(core));
    coreChannel_->SetEnabled(PlatformIsEnabled());

    // Not awaited: the worker runs it before any later store operation.
    storage_->SetMaxStorageSizeAsync(MaxStorageSize);
    configured_ = true;
    AppCenterLog::Info(AppCenterLog::Tag, "App Center SDK configured successfully.");
}

void AppCenter::StartInstance(const std::vector<AppCenterService*>& services)
{
    if (!configured_)
        throw AppCenterException("App Center has not been configured.");
    std::vector<std::string> names;
    for (AppCenterService* service : services) {
        if (!service) {
            AppCenterLog::Warn(AppCenterLog::Tag,
                               "Skipping null service. Please check that you did not pass a null argument.");
            continue;
        }
        try {
            if (started_.count(service)) {
                AppCenterLog::Warn(AppCenterLog::Tag, "App Center has already started the service with class name '" +
                                                          service->DisplayName() + "'");
                continue;
            }
            StartService(service);
            names.push_back(service->DisplayName());
        } catch (const AppCenterException&) {
            AppCenterLog::Error(AppCenterLog::Tag,
                                "Failed to start service '" + service->DisplayName() + "'; skipping it.",
                                std::current_exception());
        }
    }
    if (names.empty())
        return;
    if (!PlatformIsEnabled()) {
        heldBack_.insert(heldBack_.end(), names.begin(), names.end());
        return;
    }
    SendStartServiceLog(std::move(names));
}

void AppCenter::StartService(AppCenterService* service)
{
    if (!group_)
        throw AppCenterException("Attempted to start a service after App Center has been shut down.");
    if (!PlatformIsEnabled() && service->InstanceEnabled())
        service->SetInstanceEnabled(false);
    service->OnChannelGroupReady(*group_, appSecret_);
    started_.insert(service);
    AppCenterLog::Info(AppCenterLog::Tag, "'" + service->DisplayName() + "' service started.");
}

void AppCenter::SendStartServiceLog(std::vector<std::string> names)
{
    auto log = std::make_shared<StartServiceLog>();
    log->Services = std::move(names);
    coreChannel_->Enqueue(std::move(log));
}

void AppCenter::SetEnabled(bool enabled)
{
    std::lock_guard lock(CoreLock());
    if (!configured_ || shutDown_)
        return;
    ApplicationSettings()->SetValue(Key(TelemetryPreferences::EnabledKey), enabled);
    group_->SetEnabled(enabled);
    for (AppCenterService* service : started_)
        service->SetInstanceEnabled(enabled);
    if (enabled && !heldBack_.empty()) {
        SendStartServiceLog(std::move(heldBack_));
        heldBack_.clear();
    }
}

bool AppCenter::OnUnhandledExceptionOccurred(std::chrono::milliseconds timeout)
{
    std::shared_ptr<Storage> storage;
    {
        std::lock_guard lock(CoreLock());
        storage = storage_;
    }
    if (!storage)
        return true;
    AppCenterLog::Debug(AppCenterLog::Tag, "Waiting for storage to finish operations.");
    return storage->WaitOperations(timeout);
}

void AppCenter::Shutdown()
{
    std::lock_guard lock(CoreLock());
    if (shutDown_)
        return;
    shutDown_ = true;
    for (AppCenterService* service : started_)
        service->OnChannelGroupDisposed();
    started_.clear();
    if (group_) {
        group_->WaitStorageOperations();
        for (const auto& channel : group_->Channels())
            stoppedChannels_.push_back(channel);
        group_->Dispose();
    }
    waits_->CancelAll();
    // What still runs holds its channel; it ends at its next step.
    coreChannel_.reset();
    group_.reset();
}

bool AppCenter::IsIdle() const
{
    for (const auto& channel : stoppedChannels_) {
        if (!channel.expired())
            return false;
    }
    return true;
}

} // namespace Veyra::Telemetry
