// SPDX-License-Identifier: GPL-3.0-or-later
// The view model of the user-scripts page in the main window's frame: the script list with its
// dialogs and the settings pane, as the page's view (UserScriptsPage.qml) binds them. One
// instance per process, made on first use.
//
// Threads: UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Veyra::Common {
class IToast;
}

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptListService;
class ScriptManager;
class IScriptScopeSettings;
class IScriptWorkshopService;
class ScriptPageAdapter;
class ScriptSettingsAdapter;
class ScriptPageViewModel;

class UserScriptsPageViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject* page READ Page CONSTANT)
    Q_PROPERTY(QObject* settings READ Settings CONSTANT)
    Q_PROPERTY(QString pluginVersion READ PluginVersion CONSTANT)
    Q_PROPERTY(QString pluginAuthor READ PluginAuthor CONSTANT)

public:
    UserScriptsPageViewModel(std::shared_ptr<ScriptListService> service, std::shared_ptr<ScriptManager> manager,
                             std::shared_ptr<IScriptScopeSettings> scope,
                             std::shared_ptr<IScriptWorkshopService> workshop, std::shared_ptr<Common::IToast> toast,
                             QString pluginVersion, QString pluginAuthor, std::function<bool()> isSignedIn,
                             std::function<void()> showSignIn, QObject* parent = nullptr);
    ~UserScriptsPageViewModel() override;

    QObject* Page() const;
    QObject* Settings() const;
    const QString& PluginVersion() const { return version_; }
    // The plugin's author as its pages name it.
    const QString& PluginAuthor() const { return author_; }

private:
    std::shared_ptr<ScriptPageViewModel> page_;
    ScriptPageAdapter* pageAdapter_ = nullptr;
    ScriptSettingsAdapter* settingsAdapter_ = nullptr;
    QString version_;
    QString author_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
