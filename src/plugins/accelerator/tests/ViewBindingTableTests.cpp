// SPDX-License-Identifier: GPL-3.0-or-later
// The contract between the accelerator's views and what they bind, read off the meta-objects: each
// value a view shows is a property of the QML face under the value's name (its first word in lower
// case, as QML names go: "NATLevel" is "natLevel", "IsNATChecking" "isNATChecking"), writable
// exactly when a view writes it, and announcing its changes unless it never changes; each command
// a view runs is an invokable. A rename in C++ that a view still binds by the old name shows up
// here, not as a silently empty control.
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorDialogs.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorService.h"
#include "plugins/accelerator/game-acceleration/services/XunYouGameViewModel.h"
#include "plugins/accelerator/game-acceleration/viewmodels/GameAcceleratorViewModels.h"
#include "plugins/accelerator/user-scripts/qml/ScriptViewAdapters.h"
#include "plugins/accelerator/user-scripts/qml/UserScriptsPage.h"
#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"
#include "plugins/accelerator/web-acceleration/viewmodels/AcceleratorPageViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/DnsListEditorViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/NetworkCheckViewModel.h"
#include "plugins/accelerator/web-acceleration/viewmodels/ProxySettingsPageViewModel.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// One bound member. `face` names the QML member when it differs from the value's own name: an
// invokable for a command, an index for a chosen record, or the member of another object that
// carries the value (see the owner's table).
enum class Bound {
    Writable, // a view writes it
    ReadOnly, // a view only reads it
    Shown, // its owner's state: a view shows it and never sets it (read-only on purpose)
    Command, // an invokable
};
struct Member {
    const char* name;
    Bound bound;
    const char* face = nullptr;
};
struct Owner {
    const char* name;
    const QMetaObject* meta;
    std::vector<Member> members;
};

// The QML name of a value: its leading word in lower case. A leading run of capitals is one word
// (an acronym) up to the capital that starts the next word; "IPv6" stays one word.
std::string QmlName(const std::string& name)
{
    std::size_t run = 0;
    while (run < name.size() && name[run] >= 'A' && name[run] <= 'Z') {
        ++run;
    }
    std::string out = name;
    std::size_t lower = run;
    if (run > 1 && run < name.size() && name[run] >= 'a' && name[run] <= 'z' &&
        !(name[run] == 'v' && run + 1 < name.size() && name[run + 1] >= '0' && name[run + 1] <= '9')) {
        lower = run - 1;
    }
    for (std::size_t i = 0; i < std::max<std::size_t>(lower, 1); ++i) {
        out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return out;
}

bool HasInvokable(const QMetaObject& meta, const char* name)
{
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Method && method.name() == name) {
            return true;
        }
    }
    return false;
}

using B = Bound;

std::vector<Owner> Table()
{
    return {
        {"AcceleratorPageViewModel",
         &AcceleratorPageViewModel::staticMetaObject,
         {{"EnableProxyDomainGroupVMs", B::Shown},
          {"NetworkCheckControlViewModel", B::ReadOnly},
          // The views also read the service's lists through the page, which turns the records
          // into rows.
          {"ProxyDomainsList", B::Shown, "projectGroups"},
          {"EnableProxyDomains", B::Shown, "enabledProjectNames"},
          {"EnableProxyScripts", B::Shown, "activeScripts"},
          {"StartProxyCommand", B::Command, "startOrStop"},
          {"RefreshCommand", B::Command, "refresh"},
          {"SetupCertificateCommand", B::Command, "setupCertificate"},
          {"DeleteCertificateCommand", B::Command, "deleteCertificate"},
          {"ShowCertificateCommand", B::Command, "showCertificate"},
          {"OpenCertificateDirCommand", B::Command, "openCertificateDir"},
          {"EditHostsFileCommand", B::Command, "editHostsFile"},
          {"ResetHostsFileCommand", B::Command, "resetHostsFile"},
          {"OpenHostsDirCommand", B::Command, "openHostsDir"},
          {"OpenLogFileCommand", B::Command, "openLogFolder"},
          {"ConnectTestCommand", B::Command, "connectTest"}}},
        {"DnsListEditorViewModel",
         &DnsListEditorViewModel::staticMetaObject,
         {{"Input", B::Writable},
          {"Error", B::Writable},
          {"SelectedIndex", B::Writable},
          {"Servers", B::ReadOnly},
          {"OpenManagerCommand", B::Command, "openManager"},
          {"AddCommand", B::Command, "add"},
          {"AddSystemDefaultCommand", B::Command, "addSystemDefault"},
          {"MoveUpCommand", B::Command, "moveUp"},
          {"MoveDownCommand", B::Command, "moveDown"},
          {"RemoveCommand", B::Command, "remove"}}},
        {"NetworkCheckControlViewModel",
         &NetworkCheckControlViewModel::staticMetaObject,
         {{"SelectedSTUNAddress", B::Writable},
          {"DomainPendingTest", B::Writable},
          // The outcomes of the checks.
          {"NATLevel", B::Shown},
          {"NATTypeTip", B::Shown},
          {"DNSTestDelay", B::Shown},
          {"DNSTestResult", B::Shown},
          {"IsSupportIPv6", B::Shown},
          {"IPv6Address", B::Shown},
          {"IsNATChecking", B::ReadOnly},
          {"STUNAddress", B::ReadOnly},
          {"LocalEndPoint", B::ReadOnly},
          {"PublicEndPoint", B::ReadOnly},
          {"PingOkVisible", B::ReadOnly},
          {"PingErrorVisible", B::ReadOnly},
          {"DefaultTestDomain", B::ReadOnly},
          {"IsDNSChecking", B::ReadOnly},
          {"IsIPv6Checking", B::ReadOnly},
          {"NATCheckCommand", B::Command, "natCheck"},
          {"DNSCheckCommand", B::Command, "dnsCheck"},
          {"IPv6CheckCommand", B::Command, "ipv6Check"}}},
        {"ProxySettingsWindowViewModel",
         &ProxySettingsWindowViewModel::staticMetaObject,
         {{"SystemProxyIps", B::ReadOnly}, {"ResetSettings", B::Command, "resetSettings"}}},
        {"ProxyService",
         &ProxyService::staticMetaObject,
         {{"ProxyStatus", B::Shown},
          {"AccelerateTime", B::Shown},
          {"IsEnableScript", B::Writable},
          {"IPv6AddresString", B::Shown},
          {"IsLoadingAccelerate", B::Shown},
          {"ProxyStarting", B::Shown},
          {"ProxyStopping", B::Shown},
          {"IsAnyProxyScripts", B::Shown}}},
        {"ScriptPageViewModel",
         &ScriptPageAdapter::staticMetaObject,
         {{"SearchText", B::Writable},
          {"SelectedFilterIndex", B::Writable},
          {"IsCheckingUpdates", B::Shown},
          {"IsUpdatingAll", B::Shown},
          {"LastUpdateCheckSummary", B::Shown},
          {"FilteredScripts", B::ReadOnly, "rows"},
          {"HasAnyScripts", B::ReadOnly},
          {"TotalCountText", B::ReadOnly},
          {"EnabledCountText", B::ReadOnly},
          {"HasAvailableUpdates", B::ReadOnly},
          {"UpdateBannerMessage", B::ReadOnly},
          {"ShowRestartProxyHint", B::ReadOnly},
          {"HasLastUpdateCheckSummary", B::ReadOnly},
          {"IsCompletelyEmpty", B::ReadOnly},
          {"IsFilteredEmpty", B::ReadOnly},
          {"OpenAddFromUrlDialogCommand", B::Command, "addScript"},
          {"CheckAllUpdatesCommand", B::Command, "checkAllUpdates"},
          {"RefreshALLScriptCommand", B::Command, "refreshAll"},
          {"ScriptStoreCommand", B::Command, "openScriptStore"},
          {"UpdateAllScriptsCommand", B::Command, "updateAll"},
          {"UpdateScriptItemCommand", B::Command, "updateRow"},
          {"InspectScriptRulesCommand", B::Command, "inspectRow"},
          {"CheckSingleScriptUpdateCommand", B::Command, "checkRow"},
          {"EditScriptItemCommand", B::Command, "editRow"},
          {"RefreshScriptItemCommand", B::Command, "refreshRow"},
          {"CopyScriptLinkCommand", B::Command, "copyRowLink"},
          {"DeleteScriptItemCommand", B::Command, "deleteRow"},
          {"ClearFilterCommand", B::Command, "clearFilter"}}},
        // The page's settings pane and the page's shortcuts to the settings' commands.
        {"UserScriptsPage", &UserScriptsPageViewModel::staticMetaObject, {{"Settings", B::ReadOnly}}},
        {"ScriptSettingsViewModel",
         &ScriptSettingsAdapter::staticMetaObject,
         {{"IsEnableScript", B::Writable},
          {"IsAutoCheckScriptUpdate", B::Writable},
          {"OnlyEnableProxyScript", B::Writable},
          {"IsScopeAll", B::Writable},
          {"IsScopeSelected", B::Writable},
          {"PresetSteamBrowser", B::Writable},
          {"PresetChrome", B::Writable},
          {"PresetEdge", B::Writable},
          {"NewCustomUserAgent", B::Writable},
          {"TestUserAgentInput", B::Writable},
          // Outcomes of the rule box and the tester.
          {"CustomUserAgentError", B::Shown},
          {"TestUserAgentMatched", B::Shown},
          {"TestUserAgentResultText", B::Shown},
          {"ScopeSummary", B::ReadOnly},
          {"IsScopeEmptyWarning", B::ReadOnly},
          {"HasCustomUserAgentError", B::ReadOnly},
          {"HasCustomUserAgents", B::ReadOnly},
          {"CustomUserAgents", B::ReadOnly},
          {"HasTestUserAgentInput", B::ReadOnly},
          {"AddCustomUserAgentCommand", B::Command, "addCustomUserAgent"},
          {"RemoveCustomUserAgentCommand", B::Command, "removeCustomUserAgent"},
          {"FillSampleUserAgentCommand", B::Command, "fillSampleUserAgent"},
          {"ResetScopeCommand", B::Command, "resetScope"},
          {"OpenScriptCatCommand", B::Command, "openScriptCat"},
          {"OpenGreasyForkCommand", B::Command, "openGreasyFork"},
          {"OpenScriptStoreCommand", B::Command, "openScriptStore"},
          {"OpenScriptsDirectoryCommand", B::Command, "openScriptsDirectory"}}},
        {"ScriptAddAndInspectViewModel",
         &ScriptInspectorAdapter::staticMetaObject,
         {{"UrlInput", B::Writable},
          {"EnableAfterAdd", B::Writable},
          {"CompileRequires", B::Writable},
          {"ShowUrlInputBar", B::ReadOnly},
          {"IsBusy", B::ReadOnly},
          {"ShowReadyHint", B::ReadOnly},
          {"HasError", B::ReadOnly},
          {"ErrorMessage", B::ReadOnly},
          {"HasResult", B::ReadOnly},
          {"ScriptIconUrl", B::ReadOnly},
          {"ScriptName", B::ReadOnly},
          {"ScriptVersion", B::ReadOnly},
          {"SourceOriginLabel", B::ReadOnly},
          {"IsUpgradeOrReplace", B::ReadOnly},
          {"IsAddMode", B::ReadOnly},
          {"InstallModeBadge", B::ReadOnly},
          {"HasDescription", B::ReadOnly},
          {"ScriptDescription", B::ReadOnly},
          {"ScriptAuthor", B::ReadOnly},
          {"RunAt", B::ReadOnly},
          {"SizeDisplay", B::ReadOnly},
          {"HomepageUrl", B::ReadOnly},
          {"HasHomepageUrl", B::ReadOnly},
          {"HasWarnings", B::ReadOnly},
          {"Warnings", B::ReadOnly},
          {"MatchRulesCount", B::ReadOnly},
          {"HasMatchRules", B::ReadOnly},
          {"MatchRules", B::ReadOnly},
          {"HasExcludeRules", B::ReadOnly},
          {"ExcludeRulesCount", B::ReadOnly},
          {"ExcludeRules", B::ReadOnly},
          {"HasPermissions", B::ReadOnly},
          {"HasGrants", B::ReadOnly},
          {"Grants", B::ReadOnly},
          {"HasConnects", B::ReadOnly},
          {"Connects", B::ReadOnly},
          {"HasRequires", B::ReadOnly},
          {"RequiresCount", B::ReadOnly},
          {"Requires", B::ReadOnly},
          {"HasDownloadUrl", B::ReadOnly},
          {"DownloadUrl", B::ReadOnly},
          {"HasUpdateUrl", B::ReadOnly},
          {"UpdateUrl", B::ReadOnly},
          {"HasHeaderPreview", B::ReadOnly},
          {"HeaderPreview", B::ReadOnly},
          {"CanConfirmInstall", B::ReadOnly},
          {"InspectUrlCommand", B::Command, "inspectUrl"},
          {"PasteUrlCommand", B::Command, "pasteUrl"},
          {"PickLocalFileCommand", B::Command, "pickLocalFile"},
          {"OpenScriptStoreCommand", B::Command, "openScriptStore"},
          {"OpenScriptCatCommand", B::Command, "openScriptCat"},
          {"OpenGreasyForkCommand", B::Command, "openGreasyFork"},
          // The application's two commands, as the dialog's links and header use them.
          {"OpenBrowserCommand", B::Command, "openBrowser"},
          {"CopyToClipboardCommand", B::Command, "copyToClipboard"}}},
        {"ScriptStorePageViewModel",
         &ScriptStoreAdapter::staticMetaObject,
         {{"SearchText", B::Writable},
          {"SelectedFilterIndex", B::Writable},
          {"IsLoading", B::Shown},
          {"HasError", B::Shown},
          {"ErrorMessage", B::Shown},
          {"CountSummary", B::ReadOnly},
          {"FilteredScripts", B::ReadOnly, "rows"},
          {"ShowEmptyState", B::ReadOnly},
          {"HasActiveFilter", B::ReadOnly},
          {"RefreshCommand", B::Command, "refresh"},
          {"DownloadScriptItemCommand", B::Command, "download"},
          {"ClearFilterCommand", B::Command, "clearFilter"}}},
        {"GameAcceleratorService",
         &GameAcceleratorService::staticMetaObject,
         {{"IsLoadingGames", B::Shown},
          {"CurrentAcceleratorGame", B::Shown},
          {"AccelerationDurationText", B::Shown},
          {"HasCurrentAcceleratorGame", B::ReadOnly},
          {"VipEndTimeString", B::ReadOnly},
          {"GameAcceleratorCommand", B::Command, "gameAcceleratorCommand"},
          {"AcceleratorChangeAreaCommand", B::Command, "acceleratorChangeAreaCommand"},
          {"DeleteMyGameCommand", B::Command, "deleteMyGameCommand"},
          {"GameLaunchCommand", B::Command, "gameLaunchCommand"},
          {"ShowXunYouWindowCommand", B::Command, "showXunYouWindowCommand"},
          {"InstallAcceleratorCommand", B::Command, "installAcceleratorCommand"},
          {"UninstallAcceleratorCommand", B::Command, "uninstallAcceleratorCommand"}}},
        {"XunYouGameViewModel",
         &XunYouGameViewModel::staticMetaObject,
         {{"Name", B::Shown},
          {"IsAccelerating", B::Shown},
          {"PingValue", B::Shown},
          {"IsActive", B::ReadOnly},
          {"BestIconUrl", B::ReadOnly},
          {"StatusBadgeText", B::ReadOnly},
          {"AreaDisplayText", B::ReadOnly},
          {"HeroCoverImageUrl", B::ReadOnly},
          {"PingDisplayText", B::ReadOnly},
          {"PingLossDisplayText", B::ReadOnly},
          {"ShowStart", B::ReadOnly}}},
        {"GameAcceleratorPageViewModel",
         &GameAcceleratorPageViewModel::staticMetaObject,
         {{"SearchText", B::Writable},
          {"SelectedFilterIndex", B::Writable},
          {"HasAnyGames", B::ReadOnly},
          {"HasSearchText", B::ReadOnly},
          {"AllFilterLabel", B::ReadOnly},
          {"RecentFilterLabel", B::ReadOnly},
          {"SummaryText", B::ReadOnly},
          {"HasFilteredGames", B::ReadOnly},
          {"FilteredGames", B::ReadOnly},
          {"IsFilteredEmpty", B::ReadOnly},
          {"IsCompletelyEmpty", B::ReadOnly},
          {"HasQuickPickHotGames", B::ReadOnly},
          {"QuickPickHotGames", B::ReadOnly},
          {"ClearSearchCommand", B::Command, "clearSearch"},
          {"ClearFilterCommand", B::Command, "clearFilter"},
          {"SearchCurrentQueryInLibraryCommand", B::Command, "searchCurrentQueryInLibrary"},
          {"OpenGameLibraryCommand", B::Command, "openGameLibrary"},
          {"QuickAddHotGameCommand", B::Command, "quickAddHotGame"}}},
        {"GameInfoPageViewModel",
         &GameInfoPageViewModel::staticMetaObject,
         {{"SearchText", B::Writable},
          {"FilteredAreas", B::ReadOnly},
          {"FilteredServers", B::ReadOnly},
          // The chosen area and server, by their place in the lists shown.
          {"SelectedArea", B::Writable, "selectedAreaIndex"},
          {"SelectedServer", B::Writable, "selectedServerIndex"},
          {"XunYouGame", B::ReadOnly},
          {"SelectionSummaryText", B::ReadOnly},
          {"HasSearchText", B::ReadOnly},
          {"ShowServersPane", B::ReadOnly},
          {"HasFilteredAreas", B::ReadOnly},
          {"ServersHeaderText", B::ReadOnly},
          {"HasFilteredServers", B::ReadOnly},
          {"ShowEmptyServersSearch", B::ReadOnly},
          {"CanConfirm", B::ReadOnly},
          {"AllowSaveOnly", B::ReadOnly},
          {"ClearSearchCommand", B::Command, "clearSearch"},
          // Save only (1) and save to accelerate (2) end the picker with their code.
          {"SaveOnlyCommand", B::Command, "complete"},
          {"ImmediatelyAccelerateCommand", B::Command, "complete"}}},
        {"GameLibraryDialogViewModel",
         &GameLibraryDialogViewModel::staticMetaObject,
         {{"SearchText", B::Writable},
          {"SelectedCategoryIndex", B::Writable},
          {"HideAdded", B::Writable},
          {"IsLoading", B::Shown},
          {"FilteredItems", B::Shown},
          {"HasSearchText", B::ReadOnly},
          {"CountSummary", B::ReadOnly},
          {"HasFilteredItems", B::ReadOnly},
          {"IsEmpty", B::ReadOnly},
          {"ClearSearchCommand", B::Command, "clearSearch"},
          {"RefreshCommand", B::Command, "refresh"},
          {"AddGameCommand", B::Command, "add"},
          {"AddAndAccelerateCommand", B::Command, "addAndAccelerate"}}},
        {"GameLibraryItemViewModel",
         &GameLibraryItemViewModel::staticMetaObject,
         {{"IsAdded", B::Shown},
          {"IconUrl", B::ReadOnly},
          {"Name", B::ReadOnly},
          {"IsHot", B::ReadOnly},
          {"IsNotAdded", B::ReadOnly}}},
    };
}

TEST(ViewBindingTableTest, QmlNamesLowerTheLeadingWord)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Name", "name"},
        {"NATLevel", "natLevel"},
        {"STUNAddress", "stunAddress"},
        {"IPv6Address", "ipv6Address"},
        {"IsNATChecking", "isNATChecking"},
        {"IPv6AddresString", "ipv6AddresString"},
        {"DNSTestDelay", "dnsTestDelay"},
        {"EnableProxyDomainGroupVMs", "enableProxyDomainGroupVMs"},
    };
    for (const auto& [name, qml] : cases) {
        EXPECT_EQ(QmlName(name), qml) << name;
    }
}

TEST(ViewBindingTableTest, EveryBoundMemberIsOnItsOwnersQmlFace)
{
    for (const Owner& owner : Table()) {
        const QMetaObject& meta = *owner.meta;
        for (const Member& member : owner.members) {
            const std::string where = std::string(owner.name) + "." + member.name;
            if (member.bound == Bound::Command) {
                ASSERT_NE(member.face, nullptr) << where;
                EXPECT_TRUE(HasInvokable(meta, member.face)) << where << ": no invokable " << member.face;
                continue;
            }
            const std::string name = member.face ? member.face : QmlName(member.name);
            const int index = meta.indexOfProperty(name.c_str());
            if (index < 0) {
                ADD_FAILURE() << where << ": no property " << name;
                continue;
            }
            const QMetaProperty property = meta.property(index);
            EXPECT_EQ(property.isWritable(), member.bound == Bound::Writable) << where << " (" << name << ")";
            EXPECT_TRUE(property.hasNotifySignal() || property.isConstant())
                << where << " (" << name << ") changes without telling its views";
        }
    }
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
