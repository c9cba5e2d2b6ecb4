// SPDX-License-Identifier: GPL-3.0-or-later
// The contract between the host and a plugin: the host reads a plugin's identity through it,
// asks it for its services, settings and menu tabs, starts it, tells it about connected
// sub-processes and unhandled failures, and runs its sub-process entry. Every feature beyond the
// host's own pages comes from one of the built-in plugins (PluginsCore.h).
//
// Threads: identity members may be read from any thread; the Configure* and GetConfiguration
// calls are made on the start thread during start-up; the asynchronous callbacks are awaited on
// the thread that calls them (the UI thread in the UI main process).
#pragma once

#include "plugin-api/IPluginHost.h"

#include "common/base/system/DateTimeOffset.h"
#include "common/base/system/Guid.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace Veyra::Common {
class ServiceCollection;
} // namespace Veyra::Common

// Declared, not defined, here: both are types that plugins build on, so each belongs to a library
// below the plugins and never to the host's start-up or plugin host. A plugin that uses one links
// that library when it exists.
namespace Veyra::Zentrix::Client {
// The main process's endpoint of the inter-process channel; it will live in the inter-process
// channel's library, beside the remote interfaces that the host and plugins serve on it.
class IpcProvider;
// A tab of the main window's navigation; it will live in the shared view-model library with the
// view-model bases of every page and window, which the host's shell and the plugins both link.
class MenuTabItemViewModel;
} // namespace Veyra::Zentrix::Client

namespace Veyra::Zentrix::Plugins::Abstractions {

// A page of a plugin that the desktop shell shows in its page frame, by its page type: the view
// is a QML file whose root item has a `viewModel` property, and the view model is the page's one
// instance, which the plugin owns (it outlives every view of it). The shell asks for the view
// model when the page is first shown, on the UI thread. With a tab name the page also gets a menu
// tab of the navigation pane (Id "<plugin's unique English name>-<name>"); the tabs of all plugins
// follow the order the user saved. A page without a tab is reached from another page: a root item
// that declares `signal openTool(string pageType)` has the shell show that page (sliding in from
// the right) when it raises the signal. The view model is assigned after the view is made, so a
// view reacts to `onViewModelChanged` rather than reading it in Component.onCompleted.
struct PluginPage {
    QString PageType;
    QUrl View;
    std::function<QObject*()> ViewModel;
    // The tab: a key of the host's texts (IsResourceKey) or a literal name; empty: no tab.
    QString TabName;
    bool TabNameIsResourceKey = true;
    // A key of the theme's icon table.
    QString TabIconKey;
};

// One settings class of a plugin, loaded at start-up (IPlugin::GetConfiguration).
struct PluginSettingsEntry {
    // The settings name, e.g. "GameAccountSettings".
    QString SettingsName;
    // The file could not be read and the class runs on its defaults.
    bool FellBackToDefaults = false;
    // Registers the class's monitor and options in the container; may be empty.
    std::function<void(Veyra::Common::ServiceCollection& services)> ConfigureServices;
};

class IPlugin
{
public:
    virtual ~IPlugin() = default;

    // ---- operations ----

    // Whether the plugin can run; when not, `error` says why.
    virtual bool HasValue(std::optional<QString>& error) const = 0;

    // The plugin's entries in the main window's navigation.
    virtual std::vector<std::shared_ptr<Veyra::Zentrix::Client::MenuTabItemViewModel>> GetMenuTabItems() = 0;

    // The plugin's pages for the desktop shell (GetMenuTabItems adds tabs of the host's own
    // kind); read once on the UI thread when the main window is built.
    virtual std::vector<PluginPage> GetPages() { return {}; }

    // Loads the plugin's settings classes, given whether its settings folder existed before this
    // start, and returns one entry per class.
    virtual std::vector<PluginSettingsEntry> GetConfiguration(bool directoryExists) = 0;

    // The start-up callback. Runs concurrently with the other plugins' callbacks.
    virtual QCoro::Task<> OnInitializeAsync() = 0;

    // Registers the services that are built only when first needed; `host` tells the process's
    // role and which service groups the host registers in it.
    virtual void ConfigureDemandServices(Veyra::Common::ServiceCollection& services, IPluginHost& host) = 0;
    // Registers the services that every process role needs.
    virtual void ConfigureRequiredServices(Veyra::Common::ServiceCollection& services, IPluginHost& host) = 0;
    // Registers the plugin's remote services on the main process's channel endpoint.
    virtual void ConfigureServices(Veyra::Zentrix::Client::IpcProvider& ipcProvider, IPluginHost& host)
    {
        static_cast<void>(ipcProvider);
        static_cast<void>(host);
    }

    // The unhandled-failure handler reports a failure; isTerminating is absent when unknown.
    virtual void OnUnhandledException(const std::exception_ptr& exception, const QString& sourceName,
                                      std::optional<bool> isTerminating) = 0;

    // The application is ending.
    virtual QCoro::Task<> OnExit() = 0;

    // Entry point of the plugin's sub-process (the values of the options -m, -n, -p and -a of the
    // `plugins` command); the result is the process's exit code.
    virtual QCoro::Task<int> RunSubProcessMainAsync(QString moduleName, QString pipeName, QString processId,
                                                    std::optional<QString> moduleArguments) = 0;

    // A sub-process of the plugin has connected (reconnected: not for the first time).
    virtual QCoro::Task<> OnPeerConnected(bool reconnected) = 0;

    // Runs a command that belongs to the plugin.
    virtual QCoro::Task<> OnCommandRun(QStringList arguments) = 0;

    // A proxy request of the command line or of a second start: routing on, off, or (none)
    // toggled. Answers the empty text once routing is as asked, else what kept it from that, in
    // the person's words (the host then shows its window to report it). Only the routing plugin
    // takes such requests; the others answer the empty text.
    virtual QCoro::Task<QString> OnProxyRequestAsync(std::optional<bool> start)
    {
        static_cast<void>(start);
        co_return QString();
    }

    // ---- properties ----

    virtual Veyra::Common::Guid Id() const { return Veyra::Common::Guid(); }
    // Display name in the current UI language.
    virtual QString Name() const = 0;
    // Key of the display name in the localised texts.
    virtual std::optional<QString> NameResourceKey() const { return std::nullopt; }
    // Fixed English name: registration key, folder name, web-link key, log name and the module
    // name of the plugin's sub-process on the channel.
    virtual QString UniqueEnglishName() const = 0;
    virtual QString Version() const = 0;
    virtual std::optional<QString> Description() const = 0;
    virtual std::optional<QString> DescriptionResourceKey() const { return std::nullopt; }
    virtual QString StoreUrl() const = 0;
    virtual QString HelpUrl() const = 0;
    // The author as shown (checked against reserved words, see PluginBase).
    virtual QString Author() const = 0;
    virtual QString AuthorStoreUrl() const = 0;
    // Full path of the file that holds the plugin's code.
    virtual QString AssemblyLocation() const = 0;
    // The plugin's own data and cache folders (created on first use).
    virtual QString AppDataDirectory() const = 0;
    virtual QString CacheDirectory() const = 0;
    // One of the built-in plugins with its own identity.
    virtual bool IsOfficial() const = 0;
    // The plugin's icon (image file bytes).
    virtual std::optional<QByteArray> Icon() const = 0;
    // When the plugin's file was created, in local time.
    virtual Veyra::Common::DateTimeOffset InstallTime() const = 0;
    virtual Veyra::Common::DateTimeOffset ReleaseTime() const = 0;

    // UniqueEnglishName, " v", Version.
    virtual QString ToString() const { return UniqueEnglishName() + QStringLiteral(" v") + Version(); }
};

} // namespace Veyra::Zentrix::Plugins::Abstractions
