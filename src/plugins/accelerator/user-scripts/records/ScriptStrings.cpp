// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"

#include "common/base/system/StringExtensions.h"
#include "common/base/texts/TextFamily.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using Entry = std::pair<std::string_view, std::string_view>;

// Sorted by key (ordinal).
constexpr auto EnglishTexts = std::to_array<Entry>({
    {"Cancel", "Cancel"},
    {"Close", "Close"},
    {"CommunityFix_EnableScriptService", "Run userscripts"},
    {"CommunityFix_ProxyOnlyOnScript", "The agent enables only the scripting feature"},
    {"Copy", "Copy"},
    {"CopyToClipboard", "Copied to the clipboard"},
    {"Delete", "Delete"},
    {"Download_ScriptOk", "Userscript installed"},
    {"Format_LabelValue__", "{0}: {1}"},
    {"Format_ListSeparator", ", "},
    {"Installed", "Installed"},
    {"L10nAccel_072", "Get"},
    {"L10nAccel_076", "Accelerates gaming-related websites and provides script injection"},
    {"L10nAccel_146", "Sign in to access the Script Store"},
    {"Plugin_Author", "Author: {0}"},
    {"Plugin_Version", "Version Number:"},
    {"Refresh", "Refresh"},
    {"RefreshOK", "Refreshed"},
    {"ScriptConfig", "Userscripts"},
    {"ScriptStore", "Userscript workshop"},
    {"Script_AddScript", "Add Script"},
    {"Script_AutoUpdate", "Enable userscript auto-updates"},
    {"Script_BuildDownloadError__", "Script dependency download error: {0}\r\n{1}"},
    {"Script_BuildError_", "Script binding error: {0}"},
    {"Script_CheckSingleUpdate", "Check Update"},
    {"Script_CheckUpdates", "Check Updates"},
    {"Script_ClearFilter", "Clear Filter"},
    {"Script_CopyUpdateLink", "Copy Script URL"},
    {"Script_CoreScriptInstalled", "The core script is already installed."},
    {"Script_DeleteError", "Delete failed"},
    {"Script_DeleteItem", "Ready to delete this userscript?"},
    {"Script_DeleteSuccess", "Delete successful"},
    {"Script_Edit", "Edit this userscript"},
    {"Script_EditTxt", "After editing the userscript, click Yes to refresh cache for changes to take effect."},
    {"Script_EmptyHint",
     "Paste a script URL, import a local .user.js file, or browse the Workshop, ScriptCat, and Greasy Fork."},
    {"Script_EmptyTitle", "No scripts installed yet"},
    {"Script_EnabledCountFormat", "{0} enabled"},
    {"Script_FileRepeat", "The script is repeated"},
    {"Script_Filter_All", "All"},
    {"Script_Filter_Disabled", "Disabled"},
    {"Script_Filter_Enabled", "Enabled"},
    {"Script_Filter_Updatable", "Updates"},
    {"Script_GetScriptsFrom", "Get scripts:"},
    {"Script_Inspect_BadgeNew", "New Install"},
    {"Script_Inspect_BadgeReplaceFormat", "Will replace installed script (current v{0})"},
    {"Script_Inspect_BadgeUpgradeFormat", "Will update v{0} \u2192 v{1}"},
    {"Script_Inspect_CompileRequires", "Bundle external @require dependencies"},
    {"Script_Inspect_ConfirmAdd", "Confirm Add Script"},
    {"Script_Inspect_ConfirmUpgrade", "Confirm Update"},
    {"Script_Inspect_DialogTitleAdd", "Add Script & Inspect Rules"},
    {"Script_Inspect_DialogTitleView", "Rule Details"},
    {"Script_Inspect_EnableAfterAdd", "Enable immediately after adding"},
    {"Script_Inspect_FetchButton", "Fetch & Inspect"},
    {"Script_Inspect_Fetching", "Fetching and inspecting script rules\u2026"},
    {"Script_Inspect_LabelAuthor", "Author"},
    {"Script_Inspect_LabelDownloadUrl", "Download URL"},
    {"Script_Inspect_LabelHomepage", "Homepage"},
    {"Script_Inspect_LabelRunAt", "Run At"},
    {"Script_Inspect_LabelSize", "Size"},
    {"Script_Inspect_LabelUpdateUrl", "Update URL"},
    {"Script_Inspect_MoreValues", "\u2026 and {0} more"},
    {"Script_Inspect_None", "None"},
    {"Script_Inspect_ReadyHint", "Paste a script URL and click Fetch & Inspect, or pick a local file. Match rules, "
                                 "exclusions, permissions, and dependencies will be listed before adding."},
    {"Script_Inspect_SectionExcludeRules", "Exclude Rules (@exclude)"},
    {"Script_Inspect_SectionLinks", "Source & Update Info"},
    {"Script_Inspect_SectionMatchRules", "Match Rules (@match / @include)"},
    {"Script_Inspect_SectionPermissions", "Permissions & Domains (@grant / @connect)"},
    {"Script_Inspect_SectionRawHeader", "Raw Metadata Header (==UserScript==)"},
    {"Script_Inspect_SectionRequires", "External Dependencies (@require)"},
    {"Script_Inspect_SwitchLocalButton", "Pick Local File"},
    {"Script_Inspect_Warn_BroadMatchDetail",
     "Broad wildcard rules such as *://*/* were detected. Confirm you trust this script before adding."},
    {"Script_Inspect_Warn_BroadMatchTitle", "Matches all websites"},
    {"Script_Inspect_Warn_FetchFailed", "Failed to fetch script: {0}"},
    {"Script_Inspect_Warn_HighPrivGrantDetail",
     "Detected permissions: {0}. Confirm the source is trusted; some GM APIs require the GM.js core script."},
    {"Script_Inspect_Warn_HighPrivGrantTitle", "Requests privileged GM APIs"},
    {"Script_Inspect_Warn_InsecureUrl", "Scripts and their dependencies are only fetched over HTTPS."},
    {"Script_Inspect_Warn_InvalidUrl", "Please enter a valid HTTP or HTTPS script URL."},
    {"Script_Inspect_Warn_NoHeaderDetail",
     "This file lacks a // ==UserScript== metadata block and cannot be installed."},
    {"Script_Inspect_Warn_NoHeaderTitle", "Missing ==UserScript== header"},
    {"Script_Inspect_Warn_NoMatchDetail",
     "No @match or @include rules were found, so this script will not inject into any webpage."},
    {"Script_Inspect_Warn_NoMatchTitle", "No match rules declared"},
    {"Script_Inspect_Warn_NoUpdateUrlDetail",
     "No @updateURL or @downloadURL was found; automatic remote update checks may be unavailable."},
    {"Script_Inspect_Warn_NoUpdateUrlTitle", "No remote update URL"},
    {"Script_LeftOutTogether_",
     "The userscript {0} was left out: the enabled userscripts together are larger than 16 MiB."},
    {"Script_LeftOutTooLarge_", "The userscript {0} was left out: it is larger than 4 MiB."},
    {"Script_MatchRulesSummaryFormat", "{0} match rules"},
    {"Script_MatchRulesSummaryFormat_One", "{0} match rule"},
    {"Script_NewVersionBadgeFormat", "New v{0}"},
    {"Script_NoFile", "Script {0}: its file is missing, so the script was removed"},
    {"Script_NoFileDeleteError_", "Script: {0} file is missing, deletion failed, try to delete manually"},
    {"Script_NoFileDeleteItem", "The text file is missing. Do you want to delete this userscript history?"},
    {"Script_NoFile_", "Script: {0} file missing deleted"},
    {"Script_NoMatchHint", "Try adjusting your search keywords or filter selection."},
    {"Script_NoMatchRules", "No match rules"},
    {"Script_NoMatchTitle", "No matching scripts"},
    {"Script_OpenDirectory", "Open Scripts Folder"},
    {"Script_OpenGreasyForkTip", "Open Greasy Fork"},
    {"Script_OpenHomepage", "Open Homepage"},
    {"Script_OpenScriptCatTip", "Open ScriptCat"},
    {"Script_Paste", "Paste"},
    {"Script_ProxyRestartHint",
     "Acceleration is running. Script or scope changes take effect after restarting acceleration."},
    {"Script_QuickPastePlaceholder", "Paste script URL (.user.js, ScriptCat, or Greasy Fork page)"},
    {"Script_ReadFileError_", "Script reading exception, please check if there is any syntax error: {0}"},
    {"Script_Refresh", "Refresh cache"},
    {"Script_RequireChanged__", "Script dependency changed since it was installed and was refused: {0}\r\n{1}"},
    {"Script_SaveDBError", "Save data error please try again"},
    {"Script_SaveDbSuccess", "Added successfully"},
    {"Script_ScopeEmptyWarning", "User-Agent scope filtering is enabled, but no browser preset or custom rule is "
                                 "selected. Scripts will not be injected."},
    {"Script_ScopeSummary_All", "Scope: All browsers"},
    {"Script_ScopeSummary_CustomCountFormat", "Custom UA ({0})"},
    {"Script_ScopeSummary_None", "Scope: None (inactive)"},
    {"Script_ScopeSummary_RestrictedFormat", "Scope: {0}"},
    {"Script_SearchPlaceholder", "Search by name, author, description, or domain\u2026"},
    {"Script_Settings", "Script Settings"},
    {"Script_Settings_CustomUa", "Custom User-Agent Rules"},
    {"Script_Settings_CustomUaAdd", "Add"},
    {"Script_Settings_CustomUaDuplicate", "This UA rule already exists"},
    {"Script_Settings_CustomUaEmpty", "No custom UA rules added"},
    {"Script_Settings_CustomUaHint", "Supports keywords (e.g. Firefox/), wildcards (*MyApp*), or regex "
                                     "(/Safari\\/605/i). Injects when any preset or rule matches."},
    {"Script_Settings_CustomUaInvalidRegex", "Invalid regular expression: {0}"},
    {"Script_Settings_CustomUaPlaceholder", "Enter UA keyword, wildcard, or /regex/"},
    {"Script_Settings_General", "General"},
    {"Script_Settings_Preset_Chrome", "Google Chrome"},
    {"Script_Settings_Preset_ChromeDesc", "Matches Chrome UA (excludes Edge and Steam browser)"},
    {"Script_Settings_Preset_Edge", "Microsoft Edge"},
    {"Script_Settings_Preset_EdgeDesc", "Matches Microsoft Edge UA (Edg/, EdgA/, EdgiOS/)"},
    {"Script_Settings_Preset_Steam", "Steam Built-in Browser"},
    {"Script_Settings_Preset_SteamDesc", "Matches Steam client built-in browser requests (\"Valve Steam\")"},
    {"Script_Settings_Presets", "Browser Presets"},
    {"Script_Settings_QuickLinks", "Quick Links"},
    {"Script_Settings_ResetScope", "Reset to All Browsers"},
    {"Script_Settings_ScopeHint", "Control which browsers or clients receive injected scripts."},
    {"Script_Settings_ScopeModeAll", "All browsers and clients (no UA restriction)"},
    {"Script_Settings_ScopeModeSelected", "Only matching browsers / User-Agents"},
    {"Script_Settings_ScopeSection", "Injection Scope (User-Agent)"},
    {"Script_Settings_UaTester", "Test User-Agent"},
    {"Script_Settings_UaTesterMatch", "Matched: scripts will inject ({0})"},
    {"Script_Settings_UaTesterNoMatch", "Not matched: scripts will not inject"},
    {"Script_Settings_UaTesterPlaceholder", "Enter or paste a User-Agent string to test…"},
    {"Script_Source_Basics", "Core Script"},
    {"Script_Source_ExternalUrl", "URL Import"},
    {"Script_Source_GreasyFork", "Greasy Fork"},
    {"Script_Source_LocalFile", "Local File"},
    {"Script_Source_ScriptCat", "ScriptCat"},
    {"Script_Source_Workshop", "Workshop"},
    {"Script_Store_CountFormat", "{0} scripts \u00B7 {1} installed"},
    {"Script_Store_CountFormat_One", "{0} script \u00B7 {1} installed"},
    {"Script_Store_Filter_Installed", "Installed"},
    {"Script_Store_Filter_NotInstalled", "Not Installed"},
    {"Script_Store_LoadFailed", "Failed to load Script Workshop. Please retry."},
    {"Script_TooLarge_",
     "The script {0} is larger than 4 MiB, more than the accelerator puts into pages: it was not added."},
    {"Script_TotalCountFormat", "{0} scripts"},
    {"Script_TotalCountFormat_One", "{0} script"},
    {"Script_UpdateAll", "Update All"},
    {"Script_UpdateAllComplete", "Updated {0} scripts"},
    {"Script_UpdateAllComplete_One", "Updated {0} script"},
    {"Script_UpdateAllPartial", "Updated {0} scripts, {1} failed"},
    {"Script_UpdateAllPartial_One", "Updated {0} script, {1} failed"},
    {"Script_UpdateAvailableBanner", "{0} script updates available."},
    {"Script_UpdateAvailableBanner_One", "{0} script update available."},
    {"Script_UpdateCheckSummary_AllLatest", "Check complete: all remote scripts are up to date"},
    {"Script_UpdateCheckSummary_Found", "Check complete: {0} updates available"},
    {"Script_UpdateCheckSummary_Found_One", "Check complete: {0} update available"},
    {"Script_UpdateCheckSummary_NoUpdatable", "No installed scripts have remote update URLs"},
    {"Script_UpdateCheckSummary_PartialFail", "Check complete: {0} updates available, {1} failed"},
    {"Script_UpdateCheckSummary_PartialFail_One", "Check complete: {0} update available, {1} failed"},
    {"Script_UpdateError", "Failed to retrieve userscript update information."},
    {"Script_UpdateNow", "Update"},
    {"Script_UpdateStatus_Failed", "Update check failed"},
    {"Script_UpdateStatus_Latest", "Up to date"},
    {"Script_UpdateStatus_NoRemoteUrl", "No remote update URL"},
    {"Script_UpdateStatus_Updatable", "Update v{0} available"},
    {"Script_UpdateToVersionFormat", "Update to v{0}"},
    {"Script_UpdatesCountFormat", "{0} updates"},
    {"Script_UpdatesCountFormat_One", "{0} update"},
    {"Script_ViewRules", "Rules"},
});

static_assert(std::is_sorted(EnglishTexts.begin(), EnglishTexts.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; }));

std::mutex lookupMutex;
ScriptStrings::Lookup installedLookup;

} // namespace

void ScriptStrings::SetLookup(Lookup lookup)
{
    std::lock_guard lock(lookupMutex);
    installedLookup = std::move(lookup);
}

std::optional<std::string_view> ScriptStrings::English(std::string_view key)
{
    const auto it = std::lower_bound(EnglishTexts.begin(), EnglishTexts.end(), key,
                                     [](const Entry& e, std::string_view k) { return e.first < k; });
    if (it == EnglishTexts.end() || it->first != key)
        return std::nullopt;
    return it->second;
}

std::optional<std::string> ScriptStrings::Find(std::string_view key)
{
    Lookup lookup;
    {
        std::lock_guard lock(lookupMutex);
        lookup = installedLookup;
    }
    if (lookup) {
        if (auto text = lookup(key))
            return text;
    }
    if (auto english = English(key))
        return std::string(*english);
    return std::nullopt;
}

std::string ScriptStrings::Get(std::string_view key)
{
    return Find(key).value_or(std::string(key));
}

std::string ScriptStrings::FormatCount(std::string_view key, std::size_t count, std::string_view arg1)
{
    std::optional<std::string> text;
    if (count == 1)
        text = Find(Common::Texts::CountKey(key, count));
    const std::string number = std::to_string(count);
    return Common::StringExtensions::Format(text ? *text : Get(key),
                                            {Common::FormatArg(number), Common::FormatArg(arg1)});
}

std::string ScriptStrings::Format(std::string_view key, std::string_view arg0)
{
    return Common::StringExtensions::Format(Get(key), {Common::FormatArg(arg0)});
}

std::string ScriptStrings::Format(std::string_view key, std::string_view arg0, std::string_view arg1)
{
    return Common::StringExtensions::Format(Get(key), {Common::FormatArg(arg0), Common::FormatArg(arg1)});
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
