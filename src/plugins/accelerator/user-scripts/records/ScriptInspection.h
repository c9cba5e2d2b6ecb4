// SPDX-License-Identifier: GPL-3.0-or-later
// What the program learns about a script text before and after it is installed: the inspection
// of a text (header fields, rules, warnings, the installed script it would replace), its
// warnings, its conversion into the script record, and the records of update checks. Records are
// immutable values (a changed copy is a copy with fields replaced); script records are shared by
// identity. Any thread.
#pragma once

#include "plugins/accelerator/user-scripts/records/ScriptUrls.h"

#include "web-service/models/CatalogueRecords.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

using ScriptRecord = std::shared_ptr<WebService::ScriptDTO>;

// What the accelerator puts into pages at most: each script's built copy, and the enabled
// scripts' built copies together (a start leaves out the scripts beyond, in injection order).
inline constexpr std::size_t MaxInjectedScriptBytes = 4u * 1024 * 1024;
inline constexpr std::size_t MaxInjectedScriptsBytes = 16u * 1024 * 1024;

enum class ScriptRuleWarningSeverity : std::uint8_t { Info = 0, Warning = 1, Critical = 2 };

struct ScriptRuleWarning {
    ScriptRuleWarningSeverity Severity = ScriptRuleWarningSeverity::Info;
    std::string Title;
    std::string Detail;

    bool IsInfo() const noexcept { return Severity == ScriptRuleWarningSeverity::Info; }
    bool IsWarning() const noexcept { return Severity == ScriptRuleWarningSeverity::Warning; }
    bool IsCritical() const noexcept { return Severity == ScriptRuleWarningSeverity::Critical; }
    bool operator==(const ScriptRuleWarning&) const = default;
};

struct ScriptInspectionResult {
    bool HasUserScriptHeader = false;
    std::string Name;
    std::string Version;
    std::string Author;
    std::string Description;
    std::string Namespace;
    std::optional<std::string> IconUrl;
    std::string HomepageUrl;
    std::string DownloadUrl;
    std::string UpdateUrl;
    std::string RunAt;
    std::int64_t ContentByteLength = 0;
    std::string HeaderPreview;
    std::string RawContent;
    std::optional<std::string> SourceFilePath;
    std::optional<std::string> SourcePageUrl;
    ScriptSourceKind SourceKind = ScriptSourceKind::Basics;
    std::string SourceOriginLabel;
    std::vector<std::string> MatchRules;
    std::vector<std::string> IncludeRules;
    std::vector<std::string> EffectiveMatchRules;
    std::vector<std::string> ExcludeRules;
    std::vector<std::string> Grants;
    std::vector<std::string> Connects;
    std::vector<std::string> Requires;
    std::vector<ScriptRuleWarning> Warnings;
    ScriptRecord ExistingScript;
    bool IsUpgrade = false;
    // Passed on to the save as its option to keep the installed script's enabled state; set by
    // the list service when it updates an installed script.
    bool KeepEnable = false;

    std::optional<std::string> ExistingVersion() const;
    // A new script record of the inspection: `enable` the script is active, `isCompile` its
    // required scripts are bundled into the built copy.
    WebService::ScriptDTO ToScriptDto(bool enable, bool isCompile) const;

    bool operator==(const ScriptInspectionResult&) const = default;
};

enum class ScriptUpdateCheckStatus : std::uint8_t { UpToDate = 0, UpdateAvailable = 1, NoUpdateUrl = 2, Failed = 3 };

struct ScriptUpdateCheckResult {
    ScriptRecord Script;
    ScriptUpdateCheckStatus Status = ScriptUpdateCheckStatus::UpToDate;
    std::optional<std::string> RemoteVersion;
    std::optional<std::string> DownloadUrl;
    std::optional<std::string> UpdateUrl;
    std::optional<std::string> ErrorMessage;

    bool operator==(const ScriptUpdateCheckResult&) const = default;
};

struct ScriptBatchUpdateCheckResult {
    std::int32_t CheckedCount = 0;
    std::int32_t UpdateAvailableCount = 0;
    std::int32_t FailedCount = 0;
    std::int32_t SkippedCount = 0;
    std::vector<ScriptUpdateCheckResult> Results;

    bool operator==(const ScriptBatchUpdateCheckResult&) const = default;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
