// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/viewmodels/ScriptAddAndInspectViewModel.h"

#include "plugins/accelerator/user-scripts/viewmodels/ScriptSettingsViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"

#include "plugins/accelerator/user-scripts/records/ScriptMetadataParser.h"
#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"
#include "plugins/accelerator/user-scripts/records/ScriptUrls.h"
#include "plugins/accelerator/user-scripts/records/ScriptVersionComparer.h"
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Exceptions.h"

#include <QLocale>

#include <set>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

const std::string& NoText()
{
    static const std::string none;
    return none;
}

const std::vector<std::string>& NoValues()
{
    static const std::vector<std::string> none;
    return none;
}

std::string NoneWhenBlank(const std::string& text)
{
    return Text::IsBlank(text) ? ScriptStrings::Get("Script_Inspect_None") : text;
}

// A token cancelled when either of two is: the operation's own source, checked together with the
// view model's lifetime and the caller's token.
bool Cancelled(const Common::CancellationTokenSource& lifetime, const Common::CancellationToken& caller)
{
    return lifetime.IsCancellationRequested() || caller.IsCancellationRequested();
}

} // namespace

const std::vector<ScriptAddAndInspectViewModel::FileType>& ScriptAddAndInspectViewModel::ScriptFileTypes()
{
    static const std::vector<FileType> types{{"JavaScript", {"*.js"}, {"text/javascript"}},
                                             {"Text", {"*.txt"}, {"text/plain"}}};
    return types;
}

ScriptAddAndInspectViewModel::ScriptAddAndInspectViewModel(std::shared_ptr<ScriptListService> service,
                                                           std::shared_ptr<ScriptManager> manager,
                                                           std::shared_ptr<Common::IToast> toast, bool isAddMode,
                                                           bool wantsUrlBar)
    : service_(std::move(service)), manager_(std::move(manager)), toast_(std::move(toast)), isAddMode_(isAddMode),
      showUrlBar_(isAddMode && wantsUrlBar)
{
    SetInitialized();
}

ScriptAddAndInspectViewModel::~ScriptAddAndInspectViewModel()
{
    Dispose();
}

void ScriptAddAndInspectViewModel::Dispose()
{
    if (disposed_)
        return;
    lifetime_.Cancel();
    disposed_ = true;
}

void ScriptAddAndInspectViewModel::SetUrlInput(std::optional<std::string> text)
{
    std::string value = text.value_or(std::string());
    if (value == urlInput_)
        return;
    urlInput_ = std::move(value);
    notifier_.Raise("UrlInput");
    if (!busy_)
        ApplyInspection(std::nullopt, std::nullopt);
}

void ScriptAddAndInspectViewModel::SetEnableAfterAdd(bool value)
{
    if (value != enableAfterAdd_) {
        enableAfterAdd_ = value;
        notifier_.Raise("EnableAfterAdd");
    }
}

void ScriptAddAndInspectViewModel::SetCompileRequires(bool value)
{
    if (value != compileRequires_) {
        compileRequires_ = value;
        notifier_.Raise("CompileRequires");
    }
}

std::string ScriptAddAndInspectViewModel::DialogTitle() const
{
    return isAddMode_ ? ScriptStrings::Get("Script_Inspect_DialogTitleAdd")
                      : ScriptStrings::Get("Script_Inspect_DialogTitleView");
}
bool ScriptAddAndInspectViewModel::ShowReadyHint() const
{
    return showUrlBar_ && !busy_ && (!error_ || error_->empty()) && !result_;
}
bool ScriptAddAndInspectViewModel::CanConfirmInstall() const
{
    return isAddMode_ && !busy_ && result_ && result_->HasUserScriptHeader;
}
std::string ScriptAddAndInspectViewModel::ConfirmButtonText() const
{
    return IsUpgradeOrReplace() ? ScriptStrings::Get("Script_Inspect_ConfirmUpgrade")
                                : ScriptStrings::Get("Script_Inspect_ConfirmAdd");
}
std::optional<std::string> ScriptAddAndInspectViewModel::ScriptIconUrl() const
{
    return result_ ? result_->IconUrl : std::nullopt;
}
std::string ScriptAddAndInspectViewModel::ScriptName() const
{
    return NoneWhenBlank(result_ ? result_->Name : std::string());
}
std::string ScriptAddAndInspectViewModel::ScriptVersion() const
{
    return NoneWhenBlank(result_ ? result_->Version : std::string());
}
std::string ScriptAddAndInspectViewModel::ScriptAuthor() const
{
    return NoneWhenBlank(result_ ? result_->Author : std::string());
}
std::string ScriptAddAndInspectViewModel::ScriptAuthorLine() const
{
    return Accelerator::ScriptAuthorLine(result_ ? result_->Author : std::string());
}
std::string ScriptAddAndInspectViewModel::RunAt() const
{
    return NoneWhenBlank(result_ ? result_->RunAt : std::string());
}
const std::string& ScriptAddAndInspectViewModel::ScriptDescription() const
{
    return result_ ? result_->Description : NoText();
}
const std::string& ScriptAddAndInspectViewModel::SourceOriginLabel() const
{
    return result_ ? result_->SourceOriginLabel : NoText();
}
const std::string& ScriptAddAndInspectViewModel::HomepageUrl() const
{
    return result_ ? result_->HomepageUrl : NoText();
}
const std::string& ScriptAddAndInspectViewModel::DownloadUrl() const
{
    return result_ ? result_->DownloadUrl : NoText();
}
const std::string& ScriptAddAndInspectViewModel::UpdateUrl() const
{
    return result_ ? result_->UpdateUrl : NoText();
}
const std::string& ScriptAddAndInspectViewModel::HeaderPreview() const
{
    return result_ ? result_->HeaderPreview : NoText();
}
std::string ScriptAddAndInspectViewModel::SizeDisplay() const
{
    if (!result_)
        return {};
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(static_cast<qlonglong>(result_->ContentByteLength)).toStdString() + " B";
}
std::string ScriptAddAndInspectViewModel::InstallModeBadge() const
{
    if (!IsUpgradeOrReplace())
        return ScriptStrings::Get("Script_Inspect_BadgeNew");
    if (result_->IsUpgrade)
        return ScriptStrings::Format(
            "Script_Inspect_BadgeUpgradeFormat",
            ScriptVersionComparer::TrimVersionPrefix(result_->ExistingScript->Version.value_or(std::string())),
            ScriptVersionComparer::TrimVersionPrefix(result_->Version));
    if (result_->ExistingScript)
        return ScriptStrings::Format(
            "Script_Inspect_BadgeReplaceFormat",
            ScriptVersionComparer::TrimVersionPrefix(result_->ExistingScript->Version.value_or(std::string())));
    return ScriptStrings::Get("Script_Inspect_BadgeNew");
}
bool ScriptAddAndInspectViewModel::HasDescription() const
{
    return !Text::IsBlank(ScriptDescription());
}
bool ScriptAddAndInspectViewModel::HasHomepageUrl() const
{
    return !Text::IsBlank(HomepageUrl());
}
bool ScriptAddAndInspectViewModel::HasDownloadUrl() const
{
    return !Text::IsBlank(DownloadUrl());
}
bool ScriptAddAndInspectViewModel::HasUpdateUrl() const
{
    return !Text::IsBlank(UpdateUrl());
}
bool ScriptAddAndInspectViewModel::HasHeaderPreview() const
{
    return !Text::IsBlank(HeaderPreview());
}
std::vector<ScriptRuleWarning> ScriptAddAndInspectViewModel::Warnings() const
{
    return result_ ? result_->Warnings : std::vector<ScriptRuleWarning>();
}
const std::vector<std::string>& ScriptAddAndInspectViewModel::MatchRules() const
{
    return result_ ? result_->EffectiveMatchRules : NoValues();
}
std::vector<std::string> ScriptAddAndInspectViewModel::MatchRulesBroadestFirst() const
{
    std::vector<std::string> rules = broadMatchRules_;
    const std::set<std::string_view> broad(broadMatchRules_.begin(), broadMatchRules_.end());
    for (const std::string& rule : MatchRules()) {
        if (!broad.contains(rule))
            rules.push_back(rule);
    }
    return rules;
}
const std::vector<std::string>& ScriptAddAndInspectViewModel::ExcludeRules() const
{
    return result_ ? result_->ExcludeRules : NoValues();
}
const std::vector<std::string>& ScriptAddAndInspectViewModel::Grants() const
{
    return result_ ? result_->Grants : NoValues();
}
const std::vector<std::string>& ScriptAddAndInspectViewModel::Connects() const
{
    return result_ ? result_->Connects : NoValues();
}
const std::vector<std::string>& ScriptAddAndInspectViewModel::Requires() const
{
    return result_ ? result_->Requires : NoValues();
}

void ScriptAddAndInspectViewModel::ApplyInspection(std::optional<ScriptInspectionResult> result,
                                                   std::optional<std::string> error)
{
    result_ = std::move(result);
    error_ = std::move(error);
    broadMatchRules_ =
        result_ ? ScriptMetadataParser::BroadRules(result_->EffectiveMatchRules) : std::vector<std::string>();
    if (isAddMode_ && result_) {
        const ScriptRecord existing = IsUpgradeOrReplace() ? result_->ExistingScript : nullptr;
        SetEnableAfterAdd(!existing || !existing->Disable);
        SetCompileRequires(existing ? existing->IsCompile : true);
    }
    NotifyInspectionChanged();
}

void ScriptAddAndInspectViewModel::NotifyInspectionChanged()
{
    for (const char* name : {"", "IsBusy", "CanConfirmInstall", "ConfirmButtonText"})
        notifier_.Raise(name);
}

QCoro::Task<> ScriptAddAndInspectViewModel::RunInspectionAsync(Inspect inspect, Common::CancellationToken cancellation,
                                                               std::optional<std::string> address)
{
    if (disposed_ || busy_)
        co_return;
    busy_ = true;
    if (address)
        SetUrlInput(*address);
    ApplyInspection(std::nullopt, std::nullopt);
    std::exception_ptr failure;
    try {
        auto run = inspect(lifetime_.Token());
        auto response = co_await std::move(run);
        if (!Cancelled(lifetime_, cancellation))
            ApplyInspection(std::move(response.Content),
                            response.IsSuccess() ? std::nullopt : std::optional(response.InternalMessage.value_or("")));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && !Cancelled(lifetime_, cancellation)) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            if (!disposed_)
                ApplyInspection(std::nullopt, std::string(e.what()));
        } catch (...) {
        }
    }
    busy_ = false;
    if (!disposed_)
        NotifyInspectionChanged();
}

QCoro::Task<> ScriptAddAndInspectViewModel::InspectFromUrlAsync(std::string url, Common::CancellationToken cancellation)
{
    const std::string trimmed(Text::Trim(url));
    const std::vector<ScriptRecord> installed = service_->ProxyScripts();
    auto run = RunInspectionAsync(
        [this, trimmed, installed](Common::CancellationToken token) {
            return manager_->InspectScriptFromUrlAsync(trimmed, installed, token);
        },
        cancellation, trimmed);
    co_await std::move(run);
}

QCoro::Task<> ScriptAddAndInspectViewModel::InspectFromFileAsync(QString path, Common::CancellationToken cancellation)
{
    const std::vector<ScriptRecord> installed = service_->ProxyScripts();
    auto run = RunInspectionAsync(
        [this, path, installed](Common::CancellationToken token) {
            return manager_->InspectScriptFileAsync(path, installed, nullptr, token);
        },
        cancellation, std::string());
    co_await std::move(run);
}

QCoro::Task<> ScriptAddAndInspectViewModel::LoadInstalledScriptAsync(ScriptRecord script,
                                                                     Common::CancellationToken cancellation)
{
    auto run = RunInspectionAsync(
        [this, script](Common::CancellationToken token) {
            return manager_->InspectInstalledScriptAsync(script, token);
        },
        cancellation, std::nullopt);
    co_await std::move(run);
}

void ScriptAddAndInspectViewModel::Review(ScriptInspectionResult incoming)
{
    reviewOnly_ = true;
    ApplyInspection(std::move(incoming), std::nullopt);
}

QCoro::Task<bool> ScriptAddAndInspectViewModel::ConfirmInstallAsync(Common::CancellationToken cancellation)
{
    if (disposed_ || !CanConfirmInstall() || !result_)
        co_return false;
    if (reviewOnly_)
        co_return true; // the list service installs what the user agreed to
    busy_ = true;
    NotifyInspectionChanged();
    bool ok = false;
    std::exception_ptr failure;
    try {
        auto install =
            service_->InstallInspectedScriptAsync(*result_, enableAfterAdd_, compileRequires_, lifetime_.Token());
        const auto response = co_await std::move(install);
        if (toast_ && response.InternalMessage && !response.InternalMessage->empty())
            toast_->Show(response.IsSuccess() ? Common::ToastIcon::Success : Common::ToastIcon::Error,
                         QString::fromStdString(*response.InternalMessage));
        ok = response.IsSuccess();
    } catch (...) {
        failure = std::current_exception();
    }
    busy_ = false;
    if (!disposed_)
        NotifyInspectionChanged();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const Common::OperationCanceledException&) {
            if (!Cancelled(lifetime_, cancellation))
                throw;
        }
    }
    co_return ok;
}

void ScriptAddAndInspectViewModel::PasteUrl(std::optional<std::string> clipboardText)
{
    const std::string trimmed(Text::Trim(clipboardText.value_or(std::string())));
    if (!trimmed.empty())
        SetUrlInput(trimmed);
}

QCoro::Task<> ScriptAddAndInspectViewModel::PasteUrlAsync()
{
    if (busy_ || disposed_ || !ReadClipboardText)
        co_return;
    std::optional<std::string> text;
    try {
        auto read = ReadClipboardText();
        text = co_await std::move(read);
    } catch (const std::exception& e) {
        if (toast_ && !disposed_)
            toast_->Show(Common::ToastIcon::Error, QString::fromUtf8(*e.what() ? e.what() : "PasteUrlAsync Error"),
                         Common::ToastLength::Long);
        co_return;
    }
    if (!disposed_)
        PasteUrl(std::move(text));
}

QCoro::Task<> ScriptAddAndInspectViewModel::InspectUrlAsync()
{
    if (busy_ || disposed_)
        co_return;
    auto inspect = InspectFromUrlAsync(urlInput_);
    co_await std::move(inspect);
}

QCoro::Task<> ScriptAddAndInspectViewModel::PickLocalFileAsync()
{
    if (busy_ || disposed_ || !PickScriptFile)
        co_return;
    auto pick = PickScriptFile();
    const std::optional<QString> path = co_await std::move(pick);
    if (disposed_ || !path || path->isEmpty())
        co_return;
    auto inspect = InspectFromFileAsync(*path);
    co_await std::move(inspect);
}

void ScriptAddAndInspectViewModel::OpenScriptCat()
{
    (void)OpenAddressInBrowser(ScriptSettingsViewModel::ScriptCatHomeAddress());
}

void ScriptAddAndInspectViewModel::OpenGreasyFork()
{
    (void)OpenAddressInBrowser(ScriptSettingsViewModel::GreasyForkHomeAddress());
}

void ScriptAddAndInspectViewModel::OpenScriptStore()
{
    // A copy: the handler closes the dialog, which may end this view model's owner.
    if (const auto request = OpenScriptStoreRequested)
        request();
}

bool ScriptAddAndInspectViewModel::OpenAddressInBrowser(const std::string& address)
{
    // Only web addresses leave for the browser: a script's header could name anything.
    if (!OpenBrowser || !ScriptUrlResolver::TryGetHttpUri(address))
        return false;
    return OpenBrowser(address);
}

void ScriptAddAndInspectViewModel::CopyAddress(const std::string& text)
{
    if (CopyToClipboard && !Text::IsBlank(text))
        CopyToClipboard(text);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
