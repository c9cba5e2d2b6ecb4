// SPDX-License-Identifier: GPL-3.0-or-later
// The host's own pages (home, settings, about, debug) as pages of the main window's frame: each
// view model is made when its page is shown, with its outside effects bound to the running
// program (the toasts of the window, the navigation service, the message box and file picker of
// the shell, the settings and folders of the host). Home's lives as long as this object; the
// others are the view-model manager's single instances: a page left disposes its view model,
// whose state the manager keeps for the next one.
//
// Threads: UI thread.
#pragma once

#include "plugin-api/IPlugin.h"
#include "shell/pages/AboutPageViewModel.h"
#include "shell/pages/DebugPageViewModel.h"
#include "shell/pages/SettingsPageViewModel.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace Veyra::Zentrix::Client {

class Startup;
class NavigationService;
class IDialogPresenter;
class ShellController;
class IViewModelManager;

class HostPages
{
public:
    // The page types of the host's pages.
    static QString HomePage() { return QStringLiteral("HomePage"); }
    static QString SettingsPage() { return QStringLiteral("SettingsPage"); }
    static QString AboutPage() { return QStringLiteral("AboutPage"); }
    static QString DebugPage() { return QStringLiteral("DebugPage"); }

    // `dialogs` shows the pages' message boxes, `shell` has the menu tabs; all outlive this object.
    HostPages(Startup& startup, NavigationService& navigation, IDialogPresenter& dialogs, ShellController& shell,
              IViewModelManager& viewModels);
    ~HostPages();

    HostPages(const HostPages&) = delete;
    HostPages& operator=(const HostPages&) = delete;

    // The four pages, without tabs (the host's tabs name them).
    std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginPage> Pages();

    // The frame left `page`: a single-instance page's view model is disposed (its state kept by
    // the manager) and let go once the event loop has run, after its view.
    void PageLeft(const QString& page);
    // The event loop has ended: view models let go from now on are deleted at once, and those
    // waiting for the loop are deleted now.
    static void EndOfLoop();
    // Fetches the home page's server content again; nothing when the page was never made (it
    // fetches its content when it is).
    QCoro::Task<> RefreshHomeContent();

private:
    QObject* Home();
    QObject* Settings();
    QObject* About();
    QObject* Debug();
    Pages::SettingsPageViewModel::Options SettingsOptions();
    Pages::AboutPageViewModel::Options AboutOptions();
    Pages::DebugPageViewModel::Options DebugOptions();

    Startup& startup_;
    NavigationService& navigation_;
    IDialogPresenter& dialogs_;
    ShellController& shell_;
    IViewModelManager& viewModels_;
    std::unique_ptr<QObject> home_;
    std::shared_ptr<Pages::SettingsPageViewModel> settings_;
    std::shared_ptr<Pages::AboutPageViewModel> about_;
    std::shared_ptr<Pages::DebugPageViewModel> debug_;
};

} // namespace Veyra::Zentrix::Client
