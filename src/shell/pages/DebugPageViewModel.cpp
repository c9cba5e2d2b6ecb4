// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/pages/DebugPageViewModel.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/TaskExtensions.h"
#include "ui-kit/texts/Strings.h"

#include <QCollator>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace Veyra::Zentrix::Client::Pages {

namespace {

const QString TestText = QString::fromUtf8("测试Test🎆🎇→→");
const QString LineEnd = QStringLiteral("\r\n");

QStringList SortedInCulture(QStringList names)
{
    QCollator collator;
    std::sort(names.begin(), names.end(),
              [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return names;
}

} // namespace

QString DebugPageViewModel::UnknownCommandText()
{
    return Resources::Strings::GetString(u"Debug_UnknownCommand").value_or(QStringLiteral("Unknown command"));
}

DebugPageViewModel::DebugPageViewModel(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
}

bool DebugPageViewModel::IsDeveloperBuild()
{
#ifdef LUMORA_DEVELOPER_BUILD
    return true;
#else
    return false;
#endif
}

QString DebugPageViewModel::ConsoleText() const
{
    return console_.ReadSince(0).Text;
}

std::vector<DebugPageViewModel::LoadedPlugin> DebugPageViewModel::Plugins() const
{
    return options_.LoadedPlugins ? options_.LoadedPlugins() : std::vector<LoadedPlugin>();
}

void DebugPageViewModel::Append(const QString& text)
{
    // A list a command wrote (the plugins, the libraries) ends without a line end; what follows
    // starts on its own line.
    const QString shown = ConsoleText();
    console_.Append(!shown.isEmpty() && !shown.endsWith(QLatin1Char('\n')) ? LineEnd + text : text);
    emit ConsoleTextChanged();
}

void DebugPageViewModel::Replace(const QString& text)
{
    console_.Replace(text);
    emit ConsoleTextChanged();
}

QString DebugPageViewModel::Name() const
{
    return Resources::Strings::GetString(u"Debug").value_or(QStringLiteral("Debug"));
}

QCoro::Task<> DebugPageViewModel::Debug(QString input)
{
    if (input.isEmpty()) {
        co_return;
    }
    const QStringList pieces = input.toLower().split(QLatin1Char(' '));
    const QString command = pieces.value(0);
    const std::optional<QString> argument = pieces.size() > 1 ? std::optional<QString>(pieces[1]) : std::nullopt;
    const auto developerOnly = [this] {
        Append(Resources::Strings::GetString(u"Debug_DeveloperBuildOnly").value_or(QString()) + LineEnd);
    };
    if (command.size() < 2 || command.size() > 11) {
        Append(UnknownCommandText() + LineEnd);
    } else if (command == u"gc") {
        ReleaseFreeMemory();
    } else if (command == u"acc") {
        const std::vector<LoadedPlugin> plugins = Plugins();
        const auto accelerator = std::find_if(plugins.begin(), plugins.end(), [](const LoadedPlugin& plugin) {
            return plugin.UniqueEnglishName == QLatin1String("Accelerator");
        });
        if (accelerator == plugins.end() || !accelerator->RunCommand) {
            throw Common::InvalidOperationException("Accelerator plugin is not enabled.");
        }
        // Named, not temporaries of the awaited call.
        const auto run = accelerator->RunCommand;
        auto started = run(QStringList{QStringLiteral("start")});
        co_await std::move(started);
    } else if (command == u"plu") {
        // Built-in plugins share the executable: each file is listed once.
        QStringList files;
        for (const LoadedPlugin& plugin : Plugins()) {
            if (!plugin.LibraryFile.isEmpty() && !files.contains(plugin.LibraryFile)) {
                files.append(plugin.LibraryFile);
            }
        }
        Replace(SortedInCulture(files).join(LineEnd));
    } else if (command == u"asm") {
        Replace(SortedInCulture(LoadedLibraries()).join(LineEnd));
    } else if (command == u"demo" || command == u"webview" || command == u"updatetray") {
        // Windows's own windows (the demo window, the web view, the tray's refresh).
        Append(Resources::Strings::GetString(u"NotAvailableOnLinux").value_or(QString()) + LineEnd);
    } else if (command == u"toast") {
        if (options_.Toast) {
            options_.Toast(TestText);
        }
    } else if (command == u"notify") {
        if (options_.Notify) {
            options_.Notify(TestText);
        }
    } else if (command == u"messagebox") {
        if (options_.ShowMessage) {
            options_.ShowMessage(TestText, QStringLiteral("Zentra Dadodev"));
        }
    } else if (command == u"dialog") {
        if (options_.ShowTextDialog) {
            const bool withOption = argument && argument->contains(QLatin1Char('1'));
            auto shown = options_.ShowTextDialog(QStringLiteral("Window Title"), TestText, withOption);
            const std::optional<QString> value = co_await std::move(shown);
            Append(QStringLiteral("ShowTaskDialogAsync Result: ") +
                   (value ? QStringLiteral("True") : QStringLiteral("False")) + LineEnd +
                   QStringLiteral("Text Result: ") + value.value_or(QString()) + LineEnd);
        }
    } else if (command == u"window") {
        if (options_.OpenSettingsWindow) {
            auto opened = options_.OpenSettingsWindow();
            co_await std::move(opened);
        }
    } else if (command == u"login") {
        if (!argument) {
            co_return;
        }
        if (!options_.DeveloperBuild) {
            developerOnly();
        } else if (*argument == u"sms") {
            if (options_.SendSms) {
                co_await options_.SendSms(command);
            }
        } else if (options_.LoginOrRegister) {
            co_await options_.LoginOrRegister(command, *argument);
        }
    } else if (command == u"refreshnews") {
        if (!options_.DeveloperBuild) {
            developerOnly();
        } else if (options_.RefreshNews) {
            co_await options_.RefreshNews();
        }
    } else {
        Append(UnknownCommandText() + LineEnd);
    }
}

void DebugPageViewModel::run(const QString& line)
{
    QString input = line.trimmed();
    if (input.startsWith(QLatin1Char('/'))) {
        input.remove(0, 1);
    }
    QPointer<DebugPageViewModel> self(this);
    Common::TaskExtensions::ForgetAndDispose([](QPointer<DebugPageViewModel> model, QString text) -> QCoro::Task<> {
        try {
            co_await model->Debug(std::move(text));
        } catch (const std::exception& failure) {
            if (model) {
                model->Append(QString::fromUtf8(failure.what()) + LineEnd);
            }
        }
    }(self, input));
}

} // namespace Veyra::Zentrix::Client::Pages
