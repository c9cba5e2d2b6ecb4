// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/services/ScriptListService.h"

#include "plugins/accelerator/user-scripts/services/ScriptFailures.h"

#include "plugins/accelerator/user-scripts/records/ScriptMetadataParser.h"
#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Exceptions.h"

#include <QDir>

#include <algorithm>
#include <set>

namespace Veyra::Zentrix::Plugins::Accelerator {

using Common::CancellationToken;
using WebService::ScriptDTO;

namespace {

bool BlankText(const std::optional<std::string>& text)
{
    return !text || Text::IsBlank(*text);
}

std::set<std::string> AsSet(const std::vector<std::string>& values)
{
    return {values.begin(), values.end()};
}

} // namespace

ScriptListService::ScriptListService(std::shared_ptr<ScriptManager> manager, std::shared_ptr<Common::IToast> toast,
                                     std::shared_ptr<Common::ILogger> logger,
                                     std::shared_ptr<IScriptWorkshopService> workshop, ScriptListOptions options)
    : manager_(std::move(manager)), toast_(std::move(toast)), logger_(std::move(logger)),
      workshop_(std::move(workshop)), options_(std::move(options))
{
}

std::size_t ScriptListService::SubscribeListChanged(ListChangedHandler handler)
{
    listHandlers_.emplace_back(++lastToken_, std::move(handler));
    return lastToken_;
}

std::size_t ScriptListService::SubscribeUpdateResultChanged(UpdateResultHandler handler)
{
    resultHandlers_.emplace_back(++lastToken_, std::move(handler));
    return lastToken_;
}

void ScriptListService::Unsubscribe(std::size_t token)
{
    std::erase_if(listHandlers_, [token](const auto& e) { return e.first == token; });
    std::erase_if(resultHandlers_, [token](const auto& e) { return e.first == token; });
}

void ScriptListService::PublishListChanged()
{
    MarkScriptConfigurationChanged();
    const auto handlers = listHandlers_;
    for (const auto& [token, handler] : handlers)
        handler();
}

// ---- identity ----

ScriptRecord ScriptListService::FindInstalledScript(const ScriptRecord& script) const
{
    if (!script)
        return nullptr;
    if (script->LocalId > 0) {
        for (const auto& listed : scripts_) {
            if (listed->LocalId == script->LocalId)
                return listed;
        }
    }
    if (script->Id) {
        for (const auto& listed : scripts_) {
            if (listed->Id && *listed->Id == *script->Id)
                return listed;
        }
    }
    return nullptr;
}

bool ScriptListService::SameScript(const ScriptDTO& a, const ScriptDTO& b)
{
    return a.Id == b.Id && a.Version == b.Version && a.FilePath == b.FilePath && a.CachePath == b.CachePath &&
           a.Disable == b.Disable && a.Order == b.Order && a.IsCompile == b.IsCompile && a.Name == b.Name &&
           a.AuthorName == b.AuthorName && a.Describe == b.Describe && a.IconUrl == b.IconUrl &&
           a.DownloadLink == b.DownloadLink && a.UpdateLink == b.UpdateLink && a.SourceLink == b.SourceLink &&
           a.MatchDomainNames == b.MatchDomainNames && a.ExcludeDomainNames == b.ExcludeDomainNames &&
           a.RequiredJs == b.RequiredJs;
}

void ScriptListService::ReplaceScriptList(const std::vector<ScriptRecord>& incoming)
{
    std::map<std::int32_t, ScriptRecord> index;
    for (const auto& listed : scripts_)
        index.emplace(listed->LocalId, listed);
    std::vector<ScriptRecord> merged;
    merged.reserve(incoming.size());
    std::set<std::int32_t> kept;
    for (const auto& record : incoming) {
        const auto it = index.find(record->LocalId);
        if (it != index.end() && SameScript(*it->second, *record)) {
            merged.push_back(it->second);
        } else {
            updateResults_.erase(record->LocalId);
            merged.push_back(record);
        }
        kept.insert(record->LocalId);
    }
    for (const auto& listed : scripts_) {
        if (!kept.count(listed->LocalId))
            updateResults_.erase(listed->LocalId);
    }
    if (merged == scripts_)
        return;
    scripts_ = std::move(merged);
    PublishListChanged();
}

void ScriptListService::UpsertScript(const ScriptRecord& script)
{
    updateResults_.erase(script->LocalId);
    if (const auto listed = FindInstalledScript(script)) {
        std::replace(scripts_.begin(), scripts_.end(), listed, script);
    } else {
        scripts_.push_back(script);
    }
    PublishListChanged();
}

// ---- list operations ----

QCoro::Task<> ScriptListService::RefreshScript()
{
    auto lockTask = lock_->LockAsync();
    auto guard = co_await std::move(lockTask);
    auto all = manager_->GetAllScriptAsync();
    const auto scripts = co_await std::move(all);
    ReplaceScriptList(scripts);
}

QCoro::Task<ScriptResponse<ScriptRecord>>
ScriptListService::InstallInspectedScriptAsync(ScriptInspectionResult inspection, bool enable, bool isCompile,
                                               CancellationToken cancellation)
{
    auto lockTask = lock_->LockAsync(cancellation);
    auto guard = co_await std::move(lockTask);
    if (inspection.ExistingScript && inspection.ExistingScript->LocalId >= 1) {
        const auto found = FindInstalledScript(inspection.ExistingScript);
        if (!found || found->Version != inspection.ExistingScript->Version ||
            found->FilePath != inspection.ExistingScript->FilePath)
            co_return ScriptResponse<ScriptRecord>::Fail(ScriptStrings::Get("Refresh"));
        inspection.ExistingScript = found;
    }
    auto install = manager_->InstallInspectedScriptAsync(std::move(inspection), enable, isCompile, cancellation);
    auto response = co_await std::move(install);
    if (response.IsSuccess() && response.Content)
        UpsertScript(*response.Content);
    co_return response;
}

QCoro::Task<ScriptResponse<ScriptRecord>> ScriptListService::RefreshInstalledScriptAsync(ScriptRecord script)
{
    auto lockTask = lock_->LockAsync();
    auto guard = co_await std::move(lockTask);
    const auto found = FindInstalledScript(script);
    if (!found)
        co_return ScriptResponse<ScriptRecord>::Fail(
            ScriptStrings::Format("Script_NoFile", script && script->Name ? *script->Name : std::string()));
    const auto path = manager_->DataPath(found->FilePath);
    auto add = manager_->AddScriptAsync(path.value_or(QString()), found, found->IsCompile, std::nullopt, false,
                                        std::nullopt, true);
    auto response = co_await std::move(add);
    if (response.IsSuccess() && response.Content)
        UpsertScript(*response.Content);
    co_return response;
}

QCoro::Task<ScriptResponse<std::string>> ScriptListService::DeleteScriptAsync(ScriptRecord script)
{
    auto lockTask = lock_->LockAsync();
    auto guard = co_await std::move(lockTask);
    const auto found = FindInstalledScript(script);
    if (!found)
        co_return ScriptResponse<std::string>::Ok(ScriptStrings::Get("Script_DeleteSuccess"));
    auto remove = manager_->DeleteScriptAsync(found, true);
    auto response = co_await std::move(remove);
    if (response.IsSuccess()) {
        updateResults_.erase(found->LocalId);
        std::erase(scripts_, found);
        PublishListChanged();
    }
    co_return response;
}

QCoro::Task<> ScriptListService::SaveEnabledStateAsync(ScriptRecord script)
{
    MarkScriptConfigurationChanged();
    auto lockTask = lock_->LockAsync();
    auto guard = co_await std::move(lockTask);
    if (FindInstalledScript(script) != script)
        co_return;
    try {
        auto save = manager_->SaveEnableScriptAsync(script);
        co_await std::move(save);
    } catch (const std::exception&) {
        if (logger_)
            logger_->Log(Common::LogLevel::Error, {}, std::current_exception(),
                         QStringLiteral("ObserveScriptConfiguration"), {});
    }
}

// ---- start-up and updates ----

QCoro::Task<> ScriptListService::InitializeScriptAsync()
{
    options_.MigrateScriptScope();
    {
        auto lockTask = lock_->LockAsync();
        auto guard = co_await std::move(lockTask);
        auto all = manager_->GetAllScriptAsync();
        auto scripts = co_await std::move(all);
        auto check = manager_->CheckFiles(std::move(scripts));
        const auto checked = co_await std::move(check);
        ReplaceScriptList(checked);
    }
    auto basics = BasicsInfoAsync();
    co_await std::move(basics);
    if (options_.IsAutoCheckScriptUpdate())
        CheckInitialScriptUpdatesAsync(); // runs on in the background
}

QCoro::Task<> ScriptListService::BasicsInfoAsync()
{
    std::vector<ScriptRecord> cores;
    for (const auto& script : scripts_) {
        if (script->Id && *script->Id == ScriptExternalLinks::BasicsScriptId())
            cores.push_back(script);
    }
    if (cores.size() == 1)
        co_return;
    for (const auto& core : cores) {
        auto remove = DeleteScriptAsync(core);
        co_await std::move(remove);
    }
    // Installed only once the user agreed to it; copies they had stand for that agreement, so
    // duplicates are replaced by one fresh copy rather than leaving none.
    if ((cores.empty() && !options_.CoreScriptConsent()) || !workshop_)
        co_return;
    auto request = workshop_->GMAsync(ScriptStrings::Get("Script_UpdateError"));
    const auto response = co_await std::move(request);
    if (!response.IsSuccess() || !response.Content)
        co_return;
    auto record = std::make_shared<ScriptDTO>(*response.Content);
    // The user's consent to the core script stands for the confirmation of its rules.
    ConfirmInstall consented = [](const ScriptInspectionResult&,
                                  const std::optional<ScriptInspectionResult>&) -> QCoro::Task<bool> {
        co_return true;
    };
    auto update = UpdateScriptAsync(record, {}, consented);
    co_await std::move(update);
}

QCoro::Task<ScriptListService::CoreScriptInstall>
ScriptListService::InstallCoreScriptAsync(ConfirmInstall confirm, CancellationToken cancellation)
{
    CoreScriptInstall outcome;
    if (!workshop_) {
        outcome.Failure = ScriptStrings::Get("Script_UpdateError");
        co_return outcome;
    }
    auto request = workshop_->GMAsync(ScriptStrings::Get("Script_UpdateError"));
    const auto response = co_await std::move(request);
    if (!response.IsSuccess() || !response.Content) {
        outcome.Failure = response.InternalMessage && !Text::IsBlank(*response.InternalMessage)
                              ? *response.InternalMessage
                              : ScriptStrings::Get("Script_UpdateError");
        co_return outcome;
    }
    auto record = std::make_shared<ScriptDTO>(*response.Content);
    record->Id = ScriptExternalLinks::BasicsScriptId();
    if (FindInstalledScript(record)) {
        outcome.Failure = ScriptStrings::Get("Script_CoreScriptInstalled"); // one copy is kept
        co_return outcome;
    }
    auto update = UpdateScriptAsync(record, cancellation, std::move(confirm), &outcome.Failure);
    outcome.Installed = co_await std::move(update);
    if (outcome.Installed) {
        outcome.Failure.clear();
        options_.RecordCoreScriptConsent();
    }
    co_return outcome;
}

void ScriptListService::SetLoading(const ScriptRecord& record, const ScriptRecord& installed, bool loading)
{
    if (record)
        record->IsLoading = loading;
    if (installed)
        installed->IsLoading = loading;
}

bool ScriptListService::ChangesPermissions(const ScriptInspectionResult& incoming,
                                           const ScriptInspectionResult& installed)
{
    return AsSet(incoming.EffectiveMatchRules) != AsSet(installed.EffectiveMatchRules) ||
           AsSet(incoming.ExcludeRules) != AsSet(installed.ExcludeRules) ||
           AsSet(incoming.Grants) != AsSet(installed.Grants) || AsSet(incoming.Connects) != AsSet(installed.Connects) ||
           AsSet(incoming.Requires) != AsSet(installed.Requires);
}

QCoro::Task<bool> ScriptListService::UpdateScriptAsync(ScriptRecord script, CancellationToken cancellation,
                                                       ConfirmInstall confirm, std::string* why)
{
    const auto failed = [why](const std::optional<std::string>& message) {
        if (why)
            *why = message && !Text::IsBlank(*message) ? *message : ScriptStrings::Get("Script_UpdateStatus_Failed");
    };
    auto lockTask = lock_->LockAsync(cancellation);
    auto guard = co_await std::move(lockTask);
    const ScriptRecord installed = FindInstalledScript(script);
    const bool storeOnly = script->Id && script->LocalId == 0 && !script->IsExist;
    if (!installed && !storeOnly)
        co_return false;
    SetLoading(script, installed, true);
    bool result = false;
    std::exception_ptr failure;
    try {
        std::optional<ScriptUpdateCheckResult> known;
        if (installed) {
            known = GetScriptUpdateResult(installed);
            if (!known || known->Status != ScriptUpdateCheckStatus::UpdateAvailable) {
                auto check = CheckSingleScriptUpdateAsync(installed, cancellation);
                known = co_await std::move(check);
            }
        }
        if (!known || known->Status == ScriptUpdateCheckStatus::UpdateAvailable) {
            std::vector<std::string> candidates;
            auto consider = [&](const std::optional<std::string>& address) {
                if (address && std::find(candidates.begin(), candidates.end(), *address) == candidates.end())
                    candidates.push_back(*address);
            };
            if (known)
                consider(known->DownloadUrl);
            consider(script->DownloadLink);
            if (known)
                consider(known->UpdateUrl);
            consider(script->UpdateLink);
            if (ScriptUrlResolver::CanResolveScriptLink(script->SourceLink))
                consider(script->SourceLink);
            std::optional<ScriptInspectionResult> installedInspection;
            bool inspectedInstalled = false;
            for (const std::string& candidate : candidates) {
                if (!ScriptUrlResolver::TryGetHttpUri(candidate))
                    continue;
                auto inspect = manager_->InspectScriptFromUrlAsync(candidate, {}, cancellation);
                auto response = co_await std::move(inspect);
                if (!response.IsSuccess() || !response.Content || !response.Content->HasUserScriptHeader) {
                    failed(response.IsSuccess() ? ScriptStrings::Get("Script_Inspect_Warn_NoHeaderDetail")
                                                : response.InternalMessage);
                    continue;
                }
                ScriptInspectionResult inspection = std::move(*response.Content);
                if (installed && !installed->Id &&
                    ScriptVersionComparer::Compare(std::optional(inspection.Version), installed->Version) <= 0)
                    continue;
                const ScriptRecord target = installed ? installed : script;
                if (target->Id) {
                    std::optional<std::string> version =
                        known && known->RemoteVersion ? known->RemoteVersion
                                                      : (script->NewVersion ? script->NewVersion : script->Version);
                    std::optional<std::string> update =
                        known && known->UpdateUrl ? known->UpdateUrl : script->UpdateLink;
                    if (!BlankText(version))
                        inspection.Version = *version;
                    if (!BlankText(update))
                        inspection.UpdateUrl = *update;
                    // The workshop names the author where the script's own header does not.
                    if (Text::IsBlank(inspection.Author)) {
                        if (!BlankText(script->AuthorName))
                            inspection.Author = *script->AuthorName;
                        else if (!BlankText(target->AuthorName))
                            inspection.Author = *target->AuthorName;
                    }
                } else if (Text::IsBlank(inspection.UpdateUrl) && known && !BlankText(known->UpdateUrl)) {
                    inspection.UpdateUrl = *known->UpdateUrl;
                }
                inspection.ExistingScript = target;
                inspection.KeepEnable = true;

                // The user sees the new rules before anything is installed: always for a script
                // that is not installed yet, and for an update that changes its permissions.
                if (installed && !inspectedInstalled) {
                    inspectedInstalled = true;
                    auto current = manager_->InspectInstalledScriptAsync(installed, cancellation);
                    auto currentResponse = co_await std::move(current);
                    if (currentResponse.IsSuccess() && currentResponse.Content)
                        installedInspection = std::move(*currentResponse.Content);
                }
                const bool needsConsent = !installedInspection || ChangesPermissions(inspection, *installedInspection);
                if (needsConsent) {
                    bool agreed = false;
                    if (confirm) {
                        auto ask = confirm(inspection, installedInspection);
                        agreed = co_await std::move(ask);
                    }
                    if (!agreed) {
                        if (why)
                            why->clear();
                        break;
                    }
                }
                const bool isCompile =
                    target->Id && *target->Id == ScriptExternalLinks::BasicsScriptId() ? false : target->IsCompile;
                auto install =
                    manager_->InstallInspectedScriptAsync(inspection, !target->Disable, isCompile, cancellation);
                auto saved = co_await std::move(install);
                if (saved.IsSuccess() && saved.Content) {
                    const ScriptRecord content = *saved.Content;
                    UpsertScript(content);
                    script->LocalId = content->LocalId;
                    if (script != installed)
                        script->Version = content->Version;
                    script->NewVersion.reset();
                    script->IsUpdate = false;
                    script->IsExist = true;
                    result = true;
                } else {
                    failed(saved.InternalMessage);
                }
                break;
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    SetLoading(script, installed, false);
    guard.Release();
    if (failure) {
        RethrowIfCancelledBy(failure, cancellation);
        if (logger_)
            logger_->Log(Common::LogLevel::Error, {}, failure, QStringLiteral("Unable to update script."), {});
        failed(std::nullopt);
        co_return false;
    }
    co_return result;
}

std::optional<ScriptUpdateCheckResult> ScriptListService::GetScriptUpdateResult(const ScriptRecord& script) const
{
    const auto it = updateResults_.find(script->LocalId);
    if (it == updateResults_.end() || it->second.Script != script)
        return std::nullopt;
    return it->second;
}

void ScriptListService::ApplyScriptUpdateResult(const ScriptUpdateCheckResult& result)
{
    if (FindInstalledScript(result.Script) != result.Script)
        return; // replaced or removed meanwhile
    updateResults_[result.Script->LocalId] = result;
    const bool available = result.Status == ScriptUpdateCheckStatus::UpdateAvailable;
    result.Script->NewVersion = available ? result.RemoteVersion : std::nullopt;
    result.Script->IsUpdate = available;
    const auto handlers = resultHandlers_;
    for (const auto& [token, handler] : handlers)
        handler(result);
}

QCoro::Task<ScriptUpdateCheckResult> ScriptListService::CheckSingleScriptUpdateAsync(ScriptRecord script,
                                                                                     CancellationToken cancellation)
{
    const auto installed = FindInstalledScript(script);
    auto check = manager_->CheckScriptUpdateAsync(installed ? installed : script, cancellation);
    const auto result = co_await std::move(check);
    ApplyScriptUpdateResult(result);
    co_return result;
}

QCoro::Task<ScriptBatchUpdateCheckResult> ScriptListService::CheckScriptUpdatesAsync(bool showToast,
                                                                                     CancellationToken cancellation)
{
    auto check = manager_->CheckAllScriptUpdatesAsync(scripts_, cancellation);
    const auto batch = co_await std::move(check);
    for (const auto& result : batch.Results)
        ApplyScriptUpdateResult(result);
    if (showToast && toast_)
        toast_->Show(batch.FailedCount != 0 ? Common::ToastIcon::Warning : Common::ToastIcon::Info,
                     QString::fromStdString(GetScriptUpdateSummary(batch)));
    co_return batch;
}

QCoro::Task<> ScriptListService::CheckInitialScriptUpdatesAsync()
{
    try {
        auto check = CheckScriptUpdatesAsync(false, {});
        co_await std::move(check);
    } catch (const std::exception&) {
        if (logger_)
            logger_->Log(Common::LogLevel::Error, {}, std::current_exception(),
                         QStringLiteral("Script update check failed during startup."), {});
    }
}

std::string ScriptListService::GetScriptUpdateSummary(const ScriptBatchUpdateCheckResult& batch)
{
    if (batch.FailedCount > 0)
        return ScriptStrings::FormatCount("Script_UpdateCheckSummary_PartialFail",
                                          static_cast<std::size_t>(std::max(batch.UpdateAvailableCount, 0)),
                                          std::to_string(batch.FailedCount));
    if (batch.CheckedCount == 0)
        return ScriptStrings::Get("Script_UpdateCheckSummary_NoUpdatable");
    if (batch.UpdateAvailableCount <= 0)
        return ScriptStrings::Get("Script_UpdateCheckSummary_AllLatest");
    return ScriptStrings::FormatCount("Script_UpdateCheckSummary_Found",
                                      static_cast<std::size_t>(batch.UpdateAvailableCount));
}

// ---- configuration state and the proxy start ----

void ScriptListService::MarkScriptConfigurationChanged()
{
    ++configVersion_;
    if (proxyRunning_ && !dirtyWhileRunning_)
        dirtyWhileRunning_ = true;
}

void ScriptListService::SetProxyStatus(bool running)
{
    if (running == proxyRunning_)
        return;
    proxyRunning_ = running;
    if (running) {
        dirtyWhileRunning_ = configVersion_.load() != appliedVersion_;
    } else {
        startedScripts_.clear();
        dirtyWhileRunning_ = false;
    }
}

std::optional<std::vector<ScriptRecord>> ScriptListService::GetEnableProxyScripts() const
{
    if (scripts_.empty())
        return std::nullopt;
    std::vector<ScriptRecord> enabled;
    std::copy_if(scripts_.begin(), scripts_.end(), std::back_inserter(enabled),
                 [](const ScriptRecord& s) { return !s->Disable; });
    std::stable_sort(enabled.begin(), enabled.end(),
                     [](const ScriptRecord& a, const ScriptRecord& b) { return a->Order < b->Order; });
    return enabled;
}

QCoro::Task<std::vector<ScriptListService::ProxyStartScript>> ScriptListService::PrepareProxyStartAsync()
{
    auto lockTask = lock_->LockAsync();
    auto guard = co_await std::move(lockTask);
    options_.MigrateScriptScope();
    auto enabled = GetEnableProxyScripts().value_or(std::vector<ScriptRecord>());
    auto load = manager_->LoadingScriptContentAsync(enabled);
    co_await std::move(load);
    std::vector<ProxyStartScript> records;
    std::size_t total = 0;
    for (const auto& script : enabled) {
        // What the accelerator would leave out is left out here, and the user told which and why.
        const std::size_t size = script->Content ? script->Content->size() : 0;
        const std::string name = script->Name.value_or(std::string());
        if (size > MaxInjectedScriptBytes || total + size > MaxInjectedScriptsBytes) {
            const std::string message = ScriptStrings::Format(
                size > MaxInjectedScriptBytes ? "Script_LeftOutTooLarge_" : "Script_LeftOutTogether_", name);
            if (logger_)
                logger_->LogWarning(QStringLiteral("{Message}"), message);
            if (toast_)
                toast_->Show(Common::ToastIcon::Warning, QString::fromStdString(message));
            continue;
        }
        total += size;
        ProxyStartScript entry;
        entry.Ipc.LocalId = script->LocalId;
        entry.Ipc.CachePath = script->CachePath;
        std::vector<WebService::Text> match;
        for (auto& rule : script->MatchDomainNamesArray())
            match.emplace_back(std::move(rule));
        entry.Ipc.MatchDomainNamesArray = std::move(match);
        entry.Ipc.ExcludeDomainNames = script->ExcludeDomainNames;
        entry.Ipc.Order = script->Order;
        // What the script may use and reach, as the header of its injected text asks (when it runs
        // the accelerator reads from that header too).
        std::string preview;
        const ScriptMetadata header =
            ScriptMetadataParser::ReadMetadata(script->Content.value_or(std::string()), preview);
        for (auto [member, key] : {std::pair{&entry.Ipc.Grants, "grant"}, std::pair{&entry.Ipc.Connects, "connect"}}) {
            std::vector<WebService::Text> values;
            for (std::string& value : ScriptMetadataParser::GetValues(header, {key}))
                values.emplace_back(std::move(value));
            *member = std::move(values);
        }
        records.push_back(std::move(entry));
    }
    co_return records;
}

void ScriptListService::CommitProxyStart(std::int64_t version, std::vector<ScriptRecord> started)
{
    appliedVersion_ = version;
    startedScripts_ = std::move(started);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
