// SPDX-License-Identifier: GPL-3.0-or-later
// The host's own pages (home, settings, about, debug) as pages of the main window's frame: each
// view model is made when its page is first shown, with its outside effects bound to the
// running program (the toasts of the window, the navigation service, the message box and file
// picker of the shell, the settings and folders of the host), and lives as long as this object.
//
// Threads: UI thread.
#pragma once

#include "plugin-api/IPlugin.h"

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

class HostPages
{
public:
    // The page types of the host's pages.
    static QString HomePage() { return QStringLiteral("HomePage"); }
    static QString SettingsPage() { return QStringLiteral("SettingsPage"); }
    static QString AboutPage() { return QStringLiteral("AboutPage"); }
    static QString DebugPage() { return QStringLiteral("DebugPage"); }

    // `dialogs` shows the pages' message boxes, `shell` has the menu tabs; all outlive this object.
    HostPages(Startup& startup, NavigationService& navigation, IDialogPresenter& dialogs, ShellController& shell);
    ~HostPages();

    HostPages(const HostPages&) = delete;
    HostPages& operator=(const HostPages&) = delete;

    // The four pages, without tabs (the host's tabs name them).
    std::vector<Veyra::Zentrix::Plugins::Abstractions::PluginPage> Pages();

    // Fetches the home page's server content again; nothing when the page was never made (it
    // fetches its content when it is).
    QCoro::Task<> RefreshHomeContent();

private:
    QObject* Home();
    QObject* Settings();
    QObject* About();
    QObject* Debug();

    Startup& startup_;
    NavigationService& navigation_;
    IDialogPresenter& dialogs_;
    ShellController& shell_;
    std::unique_ptr<QObject> home_;
    std::unique_ptr<QObject> settings_;
    std::unique_ptr<QObject> about_;
    std::unique_ptr<QObject> debug_;
};

} // namespace Veyra::Zentrix::Client
