// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/qml/UserScriptsPage.h"
#include "plugins/accelerator/user-scripts/qml/ScriptViewAdapters.h"

#include "plugins/accelerator/user-scripts/viewmodels/ScriptSettingsViewModel.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptStoreViewModels.h"
#include "plugins/accelerator/user-scripts/viewmodels/ScriptViewModels.h"

#include "plugins/accelerator/user-scripts/services/ScriptListService.h"

#include "plugins/accelerator/user-scripts/viewmodels/ScriptAddAndInspectViewModel.h"

#include "plugins/accelerator/user-scripts/records/ScriptStrings.h"

#include "common/core/common/TaskExtensions.h"
#include "common/core/toast/Toast.h"
#include "common/core/utils/Browser.h"
#include "common/core/utils/FilePicker.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

// Builds the objects behind the user-scripts page: a view model for the script list and one for
// the settings, each wrapped in an adapter that QML reads through Page() and Settings(). Browser,
// clipboard, file dialog and sign-in are handed to the list view model as callbacks, so the
// desktop is reached from here. The workshop view model is made by a callback as well, a new one
// on each call. The settings pane opens the workshop through the list view model, which therefore
// has to be built and wired first.
UserScriptsPageViewModel::UserScriptsPageViewModel(std::shared_ptr<ScriptListService> service,
                                                   std::shared_ptr<ScriptManager> manager,
                                                   std::shared_ptr<IScriptScopeSettings> scope,
                                                   std::shared_ptr<IScriptWorkshopService> workshop,
                                                   std::shared_ptr<Common::IToast> toast, QString pluginVersion,
                                                   QString pluginAuthor, std::function<bool()> isSignedIn,
                                                   std::function<void()> showSignIn, QObject* parent)
    : QObject(parent), version_(std::move(pluginVersion)), author_(std::move(pluginAuthor))
{
    // The service and the toast are copied because the workshop callback below captures them too;
    // the manager has no later use and is moved.
    page_ = std::make_shared<ScriptPageViewModel>(service, std::move(manager), toast);
    page_->OpenBrowser = [](std::string address) { return Common::Browser::Open(QString::fromStdString(address)); };
    page_->CopyToClipboard = [](std::string text) {
        // The callback returns nothing, so the clipboard task is started and let go; a caller
        // cannot tell from it when the text has been set.
        Common::TaskExtensions::ForgetAndDispose(Common::Clipboard::SetTextAsync(QString::fromStdString(text)));
    };
    page_->ReadClipboardText = []() -> QCoro::Task<std::optional<std::string>> {
        const QString text = co_await Common::Clipboard::GetTextAsync();
        // A value is returned whatever its length: an empty clipboard text arrives as an empty
        // string, not as nullopt.
        co_return text.toStdString();
    };
    // A local script: the file dialog with the script file types.
    page_->PickScriptFile = []() -> QCoro::Task<std::optional<QString>> {
        std::vector<std::pair<QString, QStringList>> entries;
        for (const auto& type : ScriptAddAndInspectViewModel::ScriptFileTypes()) {
            QStringList patterns;
            for (const auto& pattern : type.Patterns)
                patterns << QString::fromStdString(pattern);
            entries.emplace_back(QString::fromStdString(type.Name), patterns);
        }
        Common::PickOptions options;
        options.Title = QString::fromStdString(ScriptStrings::Get("Script_Inspect_SwitchLocalButton"));
        options.FileTypes = std::make_shared<Common::FilePickerFileType>(std::move(entries));
        std::shared_ptr<Common::IFileResult> file;
        // The file pointer stays null when picking throws, so after the log and toast a failure
        // ends in the same nullopt as a null result.
        try {
            file = co_await Common::FilePicker::PickAsync(options);
        } catch (...) {
            Common::Toast::LogAndShow(std::current_exception(), QStringLiteral("Toast"),
                                      QStringLiteral("PickLocalFile"));
        }
        if (!file)
            co_return std::nullopt;
        co_return file->FullPath();
    };
    // The workshop needs a user signed in to the web service; signed out, the sign-in window opens.
    page_->IsSignedIn = std::move(isSignedIn);
    page_->ShowSignIn = std::move(showSignIn);
    // Weak, because the page view model stores the callback that captures it; a shared pointer
    // there would be a cycle and the page would never be freed.
    std::weak_ptr<ScriptPageViewModel> weakPage = page_;
    // An update from the workshop that changes what the user agreed to is shown for review first,
    // in the page's dialog.
    page_->CreateScriptStore = [service, workshop, toast, weakPage] {
        auto store = std::make_shared<ScriptStorePageViewModel>(service, workshop, toast);
        if (const auto page = weakPage.lock())
            store->ConfirmInstall = page->ConfirmUpdate();
        return store;
    };
    auto settings = std::make_shared<ScriptSettingsViewModel>(std::move(scope), [weakPage]() -> QCoro::Task<> {
        // The locked pointer lives in the coroutine's frame and keeps the page alive across the
        // wait. The capture belongs to the lambda object, so it is read before the first
        // suspension and not after it.
        if (auto page = weakPage.lock())
            co_await page->OpenScriptStoreAsync();
    });
    // This copies the function as it is now, so it has to follow the assignment of the page's
    // OpenBrowser.
    settings->OpenBrowser = page_->OpenBrowser;
    // Both adapters are children of this object and are deleted by the QObject base, after page_
    // has been released; each holds its own share of its view model until then.
    pageAdapter_ = new ScriptPageAdapter(page_, this);
    settingsAdapter_ = new ScriptSettingsAdapter(std::move(settings), this);
}

UserScriptsPageViewModel::~UserScriptsPageViewModel() = default;

QObject* UserScriptsPageViewModel::Page() const
{
    // The conversion to QObject needs the adapter's full type, which the header only declares.
    return pageAdapter_;
}

QObject* UserScriptsPageViewModel::Settings() const
{
    return settingsAdapter_;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
