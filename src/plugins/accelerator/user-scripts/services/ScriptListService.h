// SPDX-License-Identifier: GPL-3.0-or-later
// The script list service of the web accelerator: the in-memory list of installed user scripts
// that every script screen shows and that the proxy start reads, its identity rules, installs,
// re-reads, deletions, update checks and updates, the start-up load with the core script, and
// the script-configuration state while the proxy runs.
//
// Consent: no script is installed or updated without the user seeing its rules. An update whose
// match rules, exclude rules, grants, connections or requires differ from the installed version,
// and every install of a script that is not installed yet, go through the confirmation the
// caller gives (the add-and-inspect dialog); without one, or when the user declines, nothing is
// installed. The core script is installed at start-up only when the user agreed to it.
//
// Threads: the list, the per-script flags and the update results change on the thread that
// owns the service (the UI thread), which also runs every operation; storage and network work is
// awaited without blocking it. List changes, updates and the proxy start are serialised by the
// service's lock, which is never taken twice by one operation; it may be held while the script
// manager takes its own lock, never the other way round.
#pragma once

#include "plugins/accelerator/user-scripts/services/ScriptManager.h"

#include "web-service/models/CatalogueRecords.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct ScriptListOptions {
    // The settings the service reads (the accelerator's proxy settings).
    std::function<bool()> IsAutoCheckScriptUpdate = [] { return true; };
    // Whether the user once installed the core script themselves, and the record of it.
    std::function<bool()> CoreScriptConsent = [] { return false; };
    std::function<void()> RecordCoreScriptConsent = [] {};
    std::function<void()> MigrateScriptScope = [] {};
};

class ScriptListService
{
public:
    // Shows an incoming version (with the installed one's inspection, when there is one) to the
    // user; true when the user agreed to install it.
    using ConfirmInstall = std::function<QCoro::Task<bool>(const ScriptInspectionResult& incoming,
                                                           const std::optional<ScriptInspectionResult>& installed)>;
    using UpdateResultHandler = std::function<void(const ScriptUpdateCheckResult&)>;
    using ListChangedHandler = std::function<void()>;

    ScriptListService(std::shared_ptr<ScriptManager> manager, std::shared_ptr<Common::IToast> toast,
                      std::shared_ptr<Common::ILogger> logger, std::shared_ptr<IScriptWorkshopService> workshop,
                      ScriptListOptions options = {});

    const std::vector<ScriptRecord>& ProxyScripts() const noexcept { return scripts_; }
    std::size_t SubscribeListChanged(ListChangedHandler handler);
    std::size_t SubscribeUpdateResultChanged(UpdateResultHandler handler);
    void Unsubscribe(std::size_t token);

    // ---- identity ----
    ScriptRecord FindInstalledScript(const ScriptRecord& script) const;
    static bool SameScript(const WebService::ScriptDTO& a, const WebService::ScriptDTO& b);
    void ReplaceScriptList(const std::vector<ScriptRecord>& incoming);
    void UpsertScript(const ScriptRecord& script);

    // ---- list operations ----
    QCoro::Task<> RefreshScript();
    QCoro::Task<ScriptResponse<ScriptRecord>> InstallInspectedScriptAsync(ScriptInspectionResult inspection,
                                                                          bool enable, bool isCompile,
                                                                          Common::CancellationToken cancellation);
    QCoro::Task<ScriptResponse<ScriptRecord>> RefreshInstalledScriptAsync(ScriptRecord script);
    QCoro::Task<ScriptResponse<std::string>> DeleteScriptAsync(ScriptRecord script);
    // Stores the enabled state of a listed script after its Disable changed.
    QCoro::Task<> SaveEnabledStateAsync(ScriptRecord script);

    // ---- start-up and updates ----
    QCoro::Task<> InitializeScriptAsync();
    QCoro::Task<> BasicsInfoAsync();
    // The user asked for the core script: it is fetched from the workshop and installed after
    // its rules were confirmed, which records the user's consent to it (from then on a lost copy
    // is put back at start-up).
    struct CoreScriptInstall {
        bool Installed = false;
        // Why it was not installed, for the user; empty when it was, or when the user declined.
        std::string Failure;
    };
    QCoro::Task<CoreScriptInstall> InstallCoreScriptAsync(ConfirmInstall confirm,
                                                          Common::CancellationToken cancellation);
    // `why`, when given, receives the reason of a failure (the last address's, or the save's);
    // it stays empty when the user declined or there was nothing newer.
    QCoro::Task<bool> UpdateScriptAsync(ScriptRecord script, Common::CancellationToken cancellation,
                                        ConfirmInstall confirm, std::string* why = nullptr);
    QCoro::Task<ScriptBatchUpdateCheckResult> CheckScriptUpdatesAsync(bool showToast,
                                                                      Common::CancellationToken cancellation);
    QCoro::Task<ScriptUpdateCheckResult> CheckSingleScriptUpdateAsync(ScriptRecord script,
                                                                      Common::CancellationToken cancellation);
    QCoro::Task<> CheckInitialScriptUpdatesAsync();
    std::optional<ScriptUpdateCheckResult> GetScriptUpdateResult(const ScriptRecord& script) const;
    static std::string GetScriptUpdateSummary(const ScriptBatchUpdateCheckResult& batch);
    void ApplyScriptUpdateResult(const ScriptUpdateCheckResult& result);
    // Whether an incoming version changes what the user agreed to: rules, grants, connections
    // or requires.
    static bool ChangesPermissions(const ScriptInspectionResult& incoming, const ScriptInspectionResult& installed);

    // ---- configuration state and the proxy start ----
    void MarkScriptConfigurationChanged();
    std::int64_t ScriptConfigurationVersion() const noexcept { return configVersion_.load(); }
    bool IsScriptConfigDirtyWhileProxyRunning() const noexcept { return dirtyWhileRunning_; }
    void SetProxyStatus(bool running);
    // The enabled listed scripts in injection order (none for an empty list).
    std::optional<std::vector<ScriptRecord>> GetEnableProxyScripts() const;
    // One script of a proxy start: the record for the accelerator process (which reads when to
    // run it from the built file's header; it offers no privileged APIs to grant).
    struct ProxyStartScript {
        WebService::ScriptIPCDTO Ipc;
    };
    // The scripts of a proxy start: loads their texts and returns one entry each; records the
    // configuration they reflect once the start succeeded (CommitProxyStart).
    QCoro::Task<std::vector<ProxyStartScript>> PrepareProxyStartAsync();
    void CommitProxyStart(std::int64_t version, std::vector<ScriptRecord> started);
    const std::vector<ScriptRecord>& EnableProxyScripts() const noexcept { return startedScripts_; }

private:
    void PublishListChanged();
    void SetLoading(const ScriptRecord& record, const ScriptRecord& installed, bool loading);

    std::shared_ptr<ScriptManager> manager_;
    std::shared_ptr<Common::IToast> toast_;
    std::shared_ptr<Common::ILogger> logger_;
    std::shared_ptr<IScriptWorkshopService> workshop_;
    ScriptListOptions options_;
    std::shared_ptr<ScriptAsyncLock> lock_ = ScriptAsyncLock::Create();

    std::vector<ScriptRecord> scripts_;
    std::map<std::int32_t, ScriptUpdateCheckResult> updateResults_;
    std::atomic<std::int64_t> configVersion_{0};
    std::int64_t appliedVersion_ = 0;
    bool proxyRunning_ = false;
    bool dirtyWhileRunning_ = false;
    std::vector<ScriptRecord> startedScripts_;
    std::size_t lastToken_ = 0;
    std::vector<std::pair<std::size_t, ListChangedHandler>> listHandlers_;
    std::vector<std::pair<std::size_t, UpdateResultHandler>> resultHandlers_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
