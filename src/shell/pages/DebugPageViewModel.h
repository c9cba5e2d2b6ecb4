// SPDX-License-Identifier: GPL-3.0-or-later
// The debug page: a developer console whose command line runs a few test commands against the
// host's services (toasts, notifications, message boxes, the plugin list, memory) and writes
// into its console text. The commands that send real requests to the web service (sign-in and
// news) exist in developer builds only; elsewhere they say so and send nothing.
//
// Thread: the UI thread. The services come in through Options.
#pragma once

#include "host/logging/LogTextBuffer.h"
#include "ui-kit/view-models/ViewModels.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace Veyra::Zentrix::Client::Pages {

class DebugPageViewModel : public QObject, public MenuItemViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QString consoleText READ ConsoleText NOTIFY ConsoleTextChanged)

public:
    // What the console needs of one loaded plugin.
    struct LoadedPlugin {
        QString UniqueEnglishName;
        // The full path of the file that holds the plugin's code (the executable for the
        // built-in ones).
        QString LibraryFile;
        // The plugin's command entry.
        std::function<QCoro::Task<>(QStringList arguments)> RunCommand;
    };

    struct Options {
        std::function<void(const QString& text)> Toast;
        std::function<void(const QString& text)> Notify;
        std::function<void(const QString& text, const QString& caption)> ShowMessage;
        // The text input task dialog (title, text, whether the option that follows the text is
        // shown): the entered text when confirmed, none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString title, QString text, bool withOption)> ShowTextDialog;
        // Opens the settings page in a window of its own.
        std::function<QCoro::Task<>()> OpenSettingsWindow;
        // The loaded plugins in load order; empty when the plugins are not loaded.
        std::function<std::vector<LoadedPlugin>()> LoadedPlugins;
        // Requests to the web service (developer builds only).
        std::function<QCoro::Task<>(QString phone)> SendSms;
        std::function<QCoro::Task<>(QString phone, QString code)> LoginOrRegister;
        std::function<QCoro::Task<>()> RefreshNews;
        // Whether this is a developer build; the build decides unless a test says otherwise.
        bool DeveloperBuild = IsDeveloperBuild();
    };

    // The text of an unknown command, in the UI language.
    static QString UnknownCommandText();

    explicit DebugPageViewModel(Options options, QObject* parent = nullptr);

    static bool IsDeveloperBuild();

    // "Debug" in the UI language.
    QString Name() const override;
    // One per process through the view-model manager; its console is not kept.
    bool IsSingleInstance() const override { return true; }
    QString ConsoleText() const;
    const LogTextBuffer& ConsoleLogs() const { return console_; }

    // Runs one command line. Fails with the error of the service a command calls.
    QCoro::Task<> Debug(QString input);
    // The page's form: trimmed, one leading "/" removed; failures go to the console.
    Q_INVOKABLE void run(const QString& line);

signals:
    void ConsoleTextChanged();

private:
    void Append(const QString& text);
    void Replace(const QString& text);
    // The full paths of the program and of every shared object loaded in the process.
    static QStringList LoadedLibraries();
    std::vector<LoadedPlugin> Plugins() const;
    static void ReleaseFreeMemory();

    Options options_;
    LogTextBuffer console_;
};

} // namespace Veyra::Zentrix::Client::Pages
