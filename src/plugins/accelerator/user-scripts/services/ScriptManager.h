// SPDX-License-Identifier: GPL-3.0-or-later
// The script manager: everything about installed user scripts that touches files, the database or
// the web. It inspects texts from a link, a file or an installed script; saves a script as a
// source file ("Scripts" under the plugin's data folder), a built copy ("BuildScripts" under its
// cache folder) and a row; deletes, checks, loads and lists them; and looks for newer versions.
//
// Safety: scripts and their @require texts are fetched over HTTPS only; every @require is pinned
// by the SHA-256 of its text when the user installs or updates the script, and a build whose
// required text no longer matches its pin is refused. Relative paths read from rows must stay
// inside their folders. Files are written under a temporary name and renamed without replacing.
//
// Threads: call it from one thread with an event loop (the UI thread); it awaits the network
// and the database without blocking and does its small file work inline. Saves and deletions
// run one at a time under the manager's lock (never taken twice by one operation).
#pragma once

#include "plugins/accelerator/user-scripts/services/IScriptWorkshopService.h"
#include "plugins/accelerator/user-scripts/services/Script.h"
#include "plugins/accelerator/user-scripts/services/ScriptAsyncLock.h"
#include "plugins/accelerator/user-scripts/services/ScriptRepository.h"

#include "plugins/accelerator/user-scripts/records/ScriptInspection.h"
#include "plugins/accelerator/user-scripts/records/ScriptMetadataParser.h"

#include "common/core/common/CancellationToken.h"
#include "common/core/common/ILogger.h"
#include "common/core/http/HttpClient.h"
#include "common/core/http/HttpClientFactory.h"
#include "common/core/toast/IToast.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct ScriptManagerOptions {
    QString DataDirectory; // holds "Scripts"
    QString CacheDirectory; // holds "BuildScripts"
    // Fetch plain-HTTP addresses of any host too (loopback addresses always may be). Only tests
    // set it.
    bool AllowPlainHttpForTesting = false;
};

class IScriptManager
{
public:
    virtual ~IScriptManager() = default;
};

class ScriptManager final : public IScriptManager
{
public:
    static constexpr const char* DefaultClientName = "ScriptManager";
    static constexpr int MaxParallelChecks = 4;

    ScriptManager(ScriptManagerOptions options, std::shared_ptr<Repositories::IScriptRepository> repository,
                  std::shared_ptr<Common::IHttpClientFactory> clients,
                  std::shared_ptr<Common::IHttpPlatformHelperService> http, std::shared_ptr<Common::IToast> toast,
                  std::shared_ptr<Common::ILogger> logger, std::shared_ptr<IScriptWorkshopService> workshop);

    const ScriptManagerOptions& Options() const noexcept { return options_; }
    std::shared_ptr<Common::HttpClient> CreateClient() const;

    // ---- remote reading and links ----
    // The text at an address (a success status required); ArgumentException for an address that
    // is not HTTPS, HttpRequestException for a failed request.
    QCoro::Task<std::string> ReadRemoteScriptAsync(std::shared_ptr<Common::HttpClient> client, std::string address,
                                                   Common::CancellationToken cancellation);
    QCoro::Task<ScriptResolvedUrl> ResolveAsync(std::shared_ptr<Common::HttpClient> client, std::string link,
                                                Common::CancellationToken cancellation);
    void TryDeleteFile(const QString& path);

    // ---- inspection ----
    QCoro::Task<ScriptResponse<ScriptInspectionResult>>
    InspectScriptFromUrlAsync(std::string link, std::vector<ScriptRecord> installedScripts,
                              Common::CancellationToken cancellation);
    QCoro::Task<ScriptResponse<ScriptInspectionResult>>
    InspectScriptFileAsync(QString filePath, std::vector<ScriptRecord> installedScripts, ScriptRecord existingScript,
                           Common::CancellationToken cancellation);
    QCoro::Task<ScriptResponse<ScriptInspectionResult>>
    InspectInstalledScriptAsync(ScriptRecord script, Common::CancellationToken cancellation);

    // ---- saving ----
    struct SaveArguments {
        QString FilePath;
        std::string Content;
        std::optional<WebService::ScriptDTO> Script;
        ScriptRecord OldInfo;
        bool IsBuild = false;
        std::optional<std::int64_t> Order;
        bool DeleteSourceFile = false;
        std::optional<Common::Guid> Pid;
        bool IsUpdate = false;
        bool KeepEnableState = false;
    };
    QCoro::Task<ScriptResponse<ScriptRecord>> SaveScriptCoreAsync(SaveArguments arguments,
                                                                  Common::CancellationToken cancellation);
    QCoro::Task<ScriptResponse<ScriptRecord>> AddScriptAsync(QString filePath, ScriptRecord oldInfo, bool isBuild,
                                                             std::optional<std::int64_t> order, bool deleteSourceFile,
                                                             std::optional<Common::Guid> pid, bool isUpdate);
    QCoro::Task<ScriptResponse<ScriptRecord>> InstallInspectedScriptAsync(ScriptInspectionResult inspection,
                                                                          bool enable, bool isCompile,
                                                                          Common::CancellationToken cancellation);
    // Writes the built copy to `target` and sets the record's Content to it. `pins` holds the
    // known digests of required texts; a text that differs is refused (false). Digests of texts
    // fetched without a pin are added to `pins`.
    QCoro::Task<bool> BuildScriptAsync(WebService::ScriptDTO& script, QString target, bool isBuild, RequirePins& pins,
                                       Common::CancellationToken cancellation);

    // ---- deletion, checks, loading ----
    QCoro::Task<ScriptResponse<std::string>> DeleteScriptAsync(ScriptRecord item, bool deleteRecord);
    QCoro::Task<> DeleteUnusedScriptFilesAsync(ScriptRecord script, std::int32_t localId, ScriptRecord current);
    QCoro::Task<std::vector<ScriptRecord>> CheckFiles(std::vector<ScriptRecord> scripts);
    QCoro::Task<ScriptRecord> TryReadFileAsync(ScriptRecord script);
    QCoro::Task<std::optional<std::vector<ScriptRecord>>>
    LoadingScriptContentAsync(std::optional<std::vector<ScriptRecord>> scripts);
    QCoro::Task<int> SaveEnableScriptAsync(ScriptRecord script);
    // Every stored script (no count limit), in injection order.
    QCoro::Task<std::vector<ScriptRecord>> GetAllScriptAsync();

    // ---- update checks ----
    QCoro::Task<ScriptUpdateCheckResult> CheckScriptUpdateAsync(ScriptRecord script,
                                                                Common::CancellationToken cancellation);
    QCoro::Task<ScriptBatchUpdateCheckResult> CheckAllScriptUpdatesAsync(std::vector<ScriptRecord> scripts,
                                                                         Common::CancellationToken cancellation);
    using WorkshopVersions = std::pair<std::map<Common::Guid, WebService::ScriptInfoDTO>, std::optional<std::string>>;
    QCoro::Task<WorkshopVersions> ReadWorkshopVersionsAsync(std::vector<Common::Guid> ids,
                                                            Common::CancellationToken cancellation);
    static ScriptUpdateCheckResult CompareWorkshopVersion(const ScriptRecord& script, const WorkshopVersions& versions);
    static ScriptUpdateCheckResult CompareVersion(const ScriptRecord& script, std::string remote, std::string download,
                                                  std::string update);
    QCoro::Task<ScriptUpdateCheckResult> CheckExternalUpdateAsync(ScriptRecord script,
                                                                  Common::CancellationToken cancellation);

    // Full paths of a row's relative paths; none for a path that would leave its folder.
    std::optional<QString> DataPath(const std::optional<std::string>& relative) const;
    std::optional<QString> CachePath(const std::optional<std::string>& relative) const;
    // The save's order rule: 1 for the core script; else the given, the old or 10, clamped to the
    // 32-bit range, 0 becoming 10.
    static std::int32_t ResolveOrder(bool isBasics, std::optional<std::int64_t> order,
                                     std::optional<std::int64_t> oldOrder);

private:
    struct SaveState;
    QCoro::Task<ScriptResponse<ScriptRecord>> SaveLockedAsync(SaveArguments& arguments, SaveState& state,
                                                              Common::CancellationToken cancellation);
    QCoro::Task<std::string> GetSiteCodeUrlAsync(std::shared_ptr<Common::HttpClient> client,
                                                 ScriptUrlResolver::Resolution resolution,
                                                 Common::CancellationToken cancellation);
    QCoro::Task<RequirePins> ReadPinsAsync(std::int32_t localId);
    QCoro::Task<ScriptInspectionResult> InspectUrlCoreAsync(std::string link, std::vector<ScriptRecord> installed,
                                                            Common::CancellationToken cancellation);
    void ShowToast(Common::ToastIcon icon, const std::string& text);

    ScriptManagerOptions options_;
    std::shared_ptr<Repositories::IScriptRepository> repository_;
    std::shared_ptr<Common::IHttpClientFactory> clients_;
    std::shared_ptr<Common::IHttpPlatformHelperService> http_;
    std::shared_ptr<Common::IToast> toast_;
    std::shared_ptr<Common::ILogger> logger_;
    std::shared_ptr<IScriptWorkshopService> workshop_;
    std::shared_ptr<ScriptAsyncLock> lock_ = ScriptAsyncLock::Create();
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
