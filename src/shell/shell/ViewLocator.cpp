// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ViewLocator.h"

#include <QMetaObject>

#include <map>
#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

// Answers which QML address shows a view-model type, out of one process-wide state: the registered
// views and a single installed dispatch. ResolveView asks the dispatch first and falls back on the
// registered views only when it gives none and the contract is empty. The host's dispatch,
// ViewFor, looks among the registered views before it gives its built-in default, so a
// registration also wins for host types. Those defaults are reachable through ResolveView only
// once RegisterViewDispatch has run. Nothing here locks the state.
struct LocatorState {
    ViewLocator::Dispatch Dispatch;
    std::map<QString, QUrl> Registered;
};

// Built on the first call, so code that runs during static initialisation elsewhere still finds a
// constructed map.
LocatorState& State()
{
    static LocatorState state;
    return state;
}

} // namespace

void ViewLocator::SetDispatch(Dispatch dispatch)
{
    State().Dispatch = std::move(dispatch);
}

void ViewLocator::Register(const QString& viewModelType, const QUrl& view)
{
    // An empty address stored as a value would come back from ResolveRegistered as a found view;
    // erasing makes the type unknown again, and erasing an unknown type does nothing.
    if (view.isEmpty()) {
        State().Registered.erase(viewModelType);
    } else {
        State().Registered[viewModelType] = view;
    }
}

std::optional<QUrl> ViewLocator::ResolveView(const QString& viewModelType, const QString& contract)
{
    const LocatorState& state = State();
    // Calling an empty std::function throws std::bad_function_call, so before any dispatch is set
    // the lookup goes straight to the registered views.
    if (state.Dispatch) {
        if (std::optional<QUrl> view = state.Dispatch(viewModelType, contract)) {
            return view;
        }
    }
    // The locator's own rule: a view registered for the type, under the default contract.
    return contract.isEmpty() ? ResolveRegistered(viewModelType) : std::nullopt;
}

std::optional<QUrl> ViewLocator::ResolveRegistered(const QString& viewModelType)
{
    const auto& registered = State().Registered;
    const auto found = registered.find(viewModelType);
    return found != registered.end() ? std::optional<QUrl>(found->second) : std::nullopt;
}

std::optional<QUrl> ViewLocator::ResolveView(const QObject* viewModel, const QString& contract)
{
    if (viewModel == nullptr) {
        return std::nullopt;
    }
    // className() names the most derived class that has Q_OBJECT; a subclass without the macro
    // resolves as its base.
    return ResolveView(QString::fromLatin1(viewModel->metaObject()->className()), contract);
}

const std::vector<std::pair<QString, QUrl>>& GeneratedBindings::HostViews()
{
    static const std::vector<std::pair<QString, QUrl>> views = [] {
        const auto view = [](const char* type, const char* url) {
            return std::pair<QString, QUrl>(QString::fromLatin1(type), QUrl(QString::fromLatin1(url)));
        };
        return std::vector<std::pair<QString, QUrl>>{
            view("Veyra::Zentrix::Client::Pages::AboutPageViewModel", "qrc:/Lumora/Pages/AboutPage.qml"),
            view("Veyra::Zentrix::Client::Pages::DebugPageViewModel", "qrc:/Lumora/Pages/DebugPage.qml"),
            view("Veyra::Zentrix::Client::Pages::HomePageViewModel", "qrc:/Lumora/Pages/HomePage.qml"),
            view("Veyra::Zentrix::Client::Pages::SettingsPageViewModel", "qrc:/Lumora/Pages/SettingsPage.qml"),
            // The message box and the text input show in the window's task dialog.
            view("Veyra::Zentrix::Client::MessageBoxWindowViewModel", "qrc:/Lumora/Shell/TaskDialogView.qml"),
            view("Veyra::Zentrix::Client::TextBoxWindowViewModel", "qrc:/Lumora/Shell/TaskDialogView.qml"),
            view("Veyra::Zentrix::Client::Account::LoginOrRegisterWindowViewModel",
                 "qrc:/Lumora/Account/LoginOrRegisterPage.qml"),
            view("Veyra::Zentrix::Client::MainWindowViewModel", "qrc:/Lumora/Shell/MainView.qml"),
            view("Veyra::Zentrix::Client::ContentWindowViewModel", "qrc:/Lumora/Shell/ContentWindow.qml"),
        };
    }();
    return views;
}

std::optional<QUrl> GeneratedBindings::ViewFor(const QString& viewModelType, const QString& contract)
{
    // Host types have a view under the default contract only, even when one is registered for
    // them.
    if (!contract.isEmpty()) {
        return std::nullopt;
    }
    for (const auto& [type, view] : HostViews()) {
        if (type == viewModelType) {
            // A view registered for the type wins over the default one.
            const auto registered = ViewLocator::ResolveRegistered(type);
            return registered ? registered : std::optional<QUrl>(view);
        }
    }
    return std::nullopt;
}

void GeneratedBindings::RegisterViewDispatch()
{
    static std::once_flag once;
    // Runs once per process: a dispatch set later through SetDispatch is not overwritten by
    // another call here.
    std::call_once(once, [] { ViewLocator::SetDispatch(&GeneratedBindings::ViewFor); });
}

} // namespace Veyra::Zentrix::Client
