// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ShellController.h"
#include "shell/shell/ViewLocator.h"
#include "ui-kit/view-models/AppCommands.h"

#include "common/core/common/Log.h"
#include "common/core/common/PropertyValue.h"

#include <QQmlEngine>
#include <QVariantMap>

#include <stdexcept>
#include <utility>

namespace Veyra::Zentrix::Client {

namespace {
// Joins the navigation service, the plugins' pages and the main window's view model into the state
// that QML reads. Show and GoBack change the history or the placeholder and emit
// CurrentPageChanged; the handler connected in the constructor then switches the active view
// model, tells the snackbars and calls PageLeft. The current page's name is the key into pages_
// for its view and view model, and into the tab lists for its title. Task dialogs form a stack of
// their own. State is changed before its signal goes out, because listeners read it back through
// the getters.
QVariantList TabMaps(const MenuTabList& tabs)
{
    QVariantList list;
    for (const auto& tab : tabs) {
        if (!tab || !tab->IsShowTab) {
            continue;
        }
        list.append(QVariantMap{{QStringLiteral("id"), tab->Id()},
                                {QStringLiteral("name"), tab->Name()},
                                {QStringLiteral("icon"), tab->IconKey()},
                                {QStringLiteral("page"), tab->PageType()}});
    }
    return list;
}
} // namespace

ShellController::ShellController(NavigationService& navigation, QObject* parent)
    : QObject(parent), navigation_(navigation)
{
    GeneratedBindings::RegisterViewDispatch();
    toasts_.SetSnackbarHost(&snackbars_);
    navigation_.AttachFrame(this);
    pageActivation_.Attached();
    // Runs on every CurrentPageChanged, also when AddPages or SetMainWindowViewModel emits it with
    // the page unchanged: the view model is looked up again each time, while the leave steps below
    // need a different page name.
    connect(this, &ShellController::CurrentPageChanged, this, [this] {
        const QString page = CurrentPage();
        QObject* shown = CurrentViewModel();
        // The cast gives null both for a page without a view model and for one whose object is no
        // ViewModelBase; both fall back to the tab.
        if (auto* own = dynamic_cast<ViewModelBase*>(shown)) {
            pageActivation_.SetViewModel(own, shown);
        } else {
            // A page without a navigation item of its own is the tab that shows it.
            pageActivation_.SetViewModel(TabOf(page));
        }
        if (page != shownPage_) {
            // The notices of the page left go with it.
            snackbars_.SetPage(page);
            // shownPage_ already holds the new page when PageLeft runs, so a callback that
            // navigates again compares against the right one. Going from "a" to "b" reports "a";
            // the first page ever shown reports nothing, since the name left is empty.
            const QString left = std::exchange(shownPage_, page);
            if (!left.isEmpty() && PageLeft) {
                PageLeft(left);
            }
        }
    });
}

ShellController::~ShellController()
{
    // The service is only referenced here and was given this object as its frame, so it has to let
    // go before the frame is destroyed.
    navigation_.DetachFrame(this);
}

// Both signals are needed: the title and the tabs notify through TabsChanged, while currentTitle
// and the tab fallback of the activation handler follow CurrentPageChanged. Null is accepted and
// leaves the default title and empty tab lists.
void ShellController::SetMainWindowViewModel(std::shared_ptr<MainWindowViewModel> viewModel)
{
    viewModel_ = std::move(viewModel);
    emit TabsChanged();
    emit CurrentPageChanged();
}

QString ShellController::Title() const
{
    return viewModel_ ? viewModel_->Title() : QStringLiteral("Zentra Dadodev");
}

void ShellController::SetThemeVariant(ThemeVariant variant)
{
    if (Veyra::Common::SetProperty(variant_, variant)) {
        emit ThemeVariantChanged();
    }
}

void ShellController::SetCustomAccent(std::optional<QColor> accent)
{
    // An invalid colour counts as no accent, so replacing an unset accent with QColor() compares
    // equal and emits nothing.
    if (accent && !accent->isValid()) {
        accent.reset();
    }
    if (Veyra::Common::SetProperty(customAccent_, accent)) {
        emit CustomAccentChanged();
    }
}

void ShellController::SetFontFamily(const QString& family)
{
    if (Veyra::Common::SetProperty(fontFamily_, family)) {
        emit FontFamilyChanged();
    }
}

void ShellController::SetBackground(const QVariantMap& background)
{
    if (Veyra::Common::SetProperty(background_, background)) {
        emit BackgroundChanged();
    }
}

void ShellController::openLink(const QVariant& argument)
{
    AppCommands::OpenBrowserCommandCore(
        argument.toString(), [this](Veyra::Common::ToastIcon icon, const QString& text) { toasts_.Show(icon, text); });
}

void ShellController::copyText(const QVariant& argument)
{
    AppCommands::CopyToClipboardCommandCore(
        argument.toString(), [this](Veyra::Common::ToastIcon icon, const QString& text) { toasts_.Show(icon, text); });
}

// Goes one way only: the first call emits the signal and later calls do nothing.
void ShellController::SetStartupDone()
{
    if (!startupDone_) {
        startupDone_ = true;
        emit StartupDoneChanged();
    }
}

QVariantList ShellController::Tabs() const
{
    return viewModel_ ? TabMaps(viewModel_->TabItems()) : QVariantList();
}

void ShellController::MoveTab(int from, int to)
{
    if (viewModel_ && viewModel_->MoveTab(from, to)) {
        emit TabsChanged();
    }
}

QVariantList ShellController::FooterTabs() const
{
    return viewModel_ ? TabMaps(viewModel_->FooterTabItems()) : QVariantList();
}

// Searches the menu tabs before the footer tabs and, unlike TabMaps, includes tabs that are not
// shown. The pointer returned is still owned by the tab list.
MenuTabItemViewModel* ShellController::TabOf(const QString& page) const
{
    // An empty name must stop here, or it would match the first tab that has no page.
    if (!viewModel_ || page.isEmpty()) {
        return nullptr;
    }
    for (const MenuTabList* list : {&viewModel_->TabItems(), &viewModel_->FooterTabItems()}) {
        for (const auto& tab : *list) {
            if (tab && tab->PageType() == page) {
                return tab.get();
            }
        }
    }
    return nullptr;
}

QString ShellController::CurrentTitle() const
{
    const QString page = CurrentPage();
    // The placeholder has no title of its own; its text says what it is.
    if (page == NavigationService::PlaceholderPage()) {
        return {};
    }
    if (viewModel_) {
        for (const MenuTabList* list : {&viewModel_->TabItems(), &viewModel_->FooterTabItems()}) {
            for (const auto& tab : *list) {
                if (tab && tab->PageType() == page) {
                    return tab->Name();
                }
            }
        }
    }
    // Reached when no tab has the page or no view model is set. It is empty before the first page
    // is shown.
    return page;
}

void ShellController::AddPages(const std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginPage>& pages)
{
    for (const auto& page : pages) {
        if (!page.PageType.isEmpty()) {
            pages_[page.PageType] = page;
        }
    }
    // Emitted even though the page name stays the same: the current page may have been navigated
    // to before it was added, and its view and view model can be found only now.
    emit CurrentPageChanged();
}

QStringList ShellController::PageTypes() const
{
    QStringList types;
    for (const auto& entry : pages_) {
        types.append(entry.first);
    }
    return types;
}

bool ShellController::PageHasViewModel(const QString& page) const
{
    const auto found = pages_.find(page);
    return found != pages_.end() && static_cast<bool>(found->second.ViewModel);
}

QUrl ShellController::CurrentView() const
{
    return viewOf(CurrentPage());
}

QObject* ShellController::CurrentViewModel() const
{
    return viewModelOf(CurrentPage());
}

QUrl ShellController::viewOf(const QString& page) const
{
    const auto found = pages_.find(page);
    if (found == pages_.end()) {
        return QUrl();
    }
    // The view model is asked for only when the view is empty and a ViewModel callable exists. A
    // page with neither returns its empty address, which keeps the call below from running an
    // empty callable.
    if (!found->second.View.isEmpty() || !found->second.ViewModel) {
        return found->second.View;
    }
    // A page without a view of its own shows the view of its view model's type.
    return ViewLocator::ResolveView(found->second.ViewModel()).value_or(QUrl());
}

// Nothing is cached: each call runs the page's ViewModel callable again, and a single page change
// can do so several times, through the handler in the constructor, the currentViewModel property
// and viewOf.
QObject* ShellController::viewModelOf(const QString& page) const
{
    const auto found = pages_.find(page);
    QObject* viewModel = found != pages_.end() && found->second.ViewModel ? found->second.ViewModel() : nullptr;
    // An object without a parent that an invokable hands to QML becomes the engine's to delete,
    // and its collector would free a view model the view-model manager still holds.
    if (viewModel != nullptr) {
        QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    }
    return viewModel;
}

QString ShellController::CurrentPage() const
{
    // The placeholder covers the history without changing it. With history ["a"] and placeholder
    // "p" this returns "p", while SelectedPage still returns "a" and CanGoBack stays false.
    if (!placeholder_.isEmpty()) {
        return placeholder_;
    }
    return history_.isEmpty() ? QString() : history_.back();
}

void ShellController::Show(const QString& page, NavigationTransitionEffect effect, bool keepInHistory)
{
    transition_ = static_cast<int>(effect); // the page view animates by kind
    if (keepInHistory) {
        // A page kept in the history has to clear the placeholder, or CurrentPage would go on
        // returning it instead of the page just appended.
        placeholder_.clear();
        history_.append(page);
    } else {
        placeholder_ = page;
    }
    emit CurrentPageChanged();
}

void ShellController::GoBack()
{
    // The last entry is never removed, so once a page has been kept there is one to show.
    if (history_.size() > 1) {
        placeholder_.clear();
        history_.removeLast();
        transition_ = 0;
        emit CurrentPageChanged();
    }
}

// The list holds guarded pointers, so a dialog deleted by its owner leaves a null entry and not a
// dangling one. A null dialog is ignored.
void ShellController::PushTaskDialog(TaskDialog* dialog, bool hostOwns)
{
    if (dialog == nullptr) {
        return;
    }
    if (hostOwns) {
        // As a child, a dialog that is still open when the controller ends is deleted with it.
        dialog->setParent(this);
    }
    dialogs_.emplace_back(dialog);
    const auto remove = [this] {
        // Sweeps the whole list and does not look for the sender, so it can run twice for one
        // dialog, on finished and again on destroyed. By the time destroyed is emitted the guarded
        // pointer is already null, which is what the first test catches.
        std::erase_if(dialogs_, [](const QPointer<TaskDialog>& open) { return !open || open->IsFinished(); });
        emit TaskDialogChanged();
    };
    connect(dialog, &TaskDialog::finished, this, [remove, dialog, hostOwns] {
        remove();
        if (hostOwns) {
            // Deletion is deferred because this runs inside a signal of that same dialog.
            dialog->deleteLater();
        }
    });
    // An owner may delete its dialog while it shows.
    connect(dialog, &QObject::destroyed, this, remove);
    emit TaskDialogChanged();
}

TaskDialog* ShellController::TopTaskDialog() const
{
    // Walks from the newest entry back and passes over those already deleted but not yet swept.
    for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
        if (*it) {
            return *it;
        }
    }
    return nullptr;
}

void ShellController::navigate(const QString& page)
{
    navigation_.Navigate(page,
                         page.isEmpty() ? NavigationTransitionEffect::Entrance : NavigationTransitionEffect::None);
}

void ShellController::navigateTo(const QString& page, int transition)
{
    // The number comes from QML and may be anything, so it is checked before the cast; -1, for
    // example, becomes None. The test relies on None being the lowest effect and Entrance the
    // highest.
    const bool known = transition >= static_cast<int>(NavigationTransitionEffect::None) &&
                       transition <= static_cast<int>(NavigationTransitionEffect::Entrance);
    navigation_.Navigate(page, known ? static_cast<NavigationTransitionEffect>(transition)
                                     : NavigationTransitionEffect::None);
}

void ShellController::reportNavigationFailure(const QUrl& view)
{
    const QString reason = QStringLiteral("The page's view could not be loaded: ") + view.toString();
    // The log call is given an exception pointer, so the reason is wrapped in one without being
    // thrown.
    Veyra::Common::Log::Error(QStringLiteral("NavigationService"),
                              std::make_exception_ptr(std::runtime_error(reason.toStdString())),
                              QStringLiteral("Page navigation failed."));
}

} // namespace Veyra::Zentrix::Client
