// SPDX-License-Identifier: GPL-3.0-or-later
// The table-driven command-line parser of the command tree.
#include "host/startup/CommandLineParser.h"

#include "host/startup/AssemblyInfo.h"

#include <QTextStream>

#include <algorithm>

namespace Veyra::Zentrix::Client::Cli {

namespace {

bool IsHelpToken(const QString& token)
{
    return token == QLatin1String("-h") || token == QLatin1String("-?") || token == QLatin1String("--help") ||
           token == QLatin1String("/h") || token == QLatin1String("/?");
}

QString TypeName(OptionType type)
{
    switch (type) {
    case OptionType::Boolean:
        return QStringLiteral("true or false");
    case OptionType::Text:
        return QStringLiteral("text");
    case OptionType::Int32:
        return QStringLiteral("32-bit integer");
    case OptionType::ServicesLevel:
        return QStringLiteral("AppServicesLevel");
    }
    return {};
}

std::optional<bool> ParseBoolean(const QString& text)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    return std::nullopt;
}

std::optional<QVariant> ConvertValue(OptionType type, const QString& text)
{
    switch (type) {
    case OptionType::Boolean:
        if (const auto value = ParseBoolean(text)) {
            return QVariant(*value);
        }
        return std::nullopt;
    case OptionType::Text:
        return QVariant(text);
    case OptionType::Int32: {
        bool ok = false;
        const int value = text.trimmed().toInt(&ok, 10);
        if (!ok) {
            return std::nullopt;
        }
        return QVariant(value);
    }
    case OptionType::ServicesLevel:
        if (const auto value = ParseAppServicesLevel(text)) {
            return QVariant::fromValue(static_cast<std::uint32_t>(*value));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QString OptionUsage(const Option& option)
{
    if (option.Type == OptionType::Boolean) {
        return option.Name;
    }
    QString argument = option.Name;
    argument.remove(0, 1);
    return option.Name + QStringLiteral(" <") + argument + QLatin1Char('>');
}

void AppendTable(QString& text, const QList<QPair<QString, QString>>& rows)
{
    qsizetype width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.first.size());
    }
    for (const auto& row : rows) {
        text += QStringLiteral("  ") + row.first;
        if (!row.second.isEmpty()) {
            text += QString(width - row.first.size() + 2, QLatin1Char(' ')) + row.second;
        }
        text += QLatin1Char('\n');
    }
}

} // namespace

bool ParseResult::GetBool(const QString& option) const
{
    const auto found = values_.constFind(option);
    return found != values_.constEnd() && found->toBool();
}

std::optional<QString> ParseResult::GetText(const QString& option) const
{
    const auto found = values_.constFind(option);
    if (found == values_.constEnd()) {
        return std::nullopt;
    }
    return found->toString();
}

std::optional<int> ParseResult::GetInt32(const QString& option) const
{
    const auto found = values_.constFind(option);
    if (found == values_.constEnd()) {
        return std::nullopt;
    }
    return found->toInt();
}

std::optional<AppServicesLevel> ParseResult::GetServicesLevel(const QString& option) const
{
    const auto found = values_.constFind(option);
    if (found == values_.constEnd()) {
        return std::nullopt;
    }
    return static_cast<AppServicesLevel>(found->value<std::uint32_t>());
}

const Option* Command::FindOption(const QString& name) const
{
    for (const Option& option : Options) {
        if (option.Name == name) {
            return &option;
        }
    }
    return nullptr;
}

const Command* RootCommand::FindCommand(const QString& name) const
{
    for (const Command& command : Commands) {
        if (command.Name == name) {
            return &command;
        }
    }
    return nullptr;
}

ParseResult RootCommand::Parse(const QStringList& arguments) const
{
    ParseResult result;
    qsizetype index = 0;
    // Help and the version before any command concern the root.
    while (index < arguments.size() && result.Chosen == nullptr) {
        const QString& token = arguments[index];
        if (IsHelpToken(token)) {
            result.HelpRequested = true;
        } else if (token == QLatin1String("--version")) {
            result.VersionRequested = true;
        } else if (const Command* command = FindCommand(token)) {
            result.Chosen = command;
        } else {
            result.Errors.push_back(QStringLiteral("Unrecognized command or argument '%1'.").arg(token));
        }
        ++index;
    }
    if (result.Chosen == nullptr) {
        if (!result.HelpRequested && !result.VersionRequested && result.Errors.isEmpty()) {
            result.Errors.push_back(QStringLiteral("Required command was not provided."));
        }
        return result;
    }
    const Command& command = *result.Chosen;
    while (index < arguments.size()) {
        const QString token = arguments[index++];
        if (IsHelpToken(token)) {
            result.HelpRequested = true;
            continue;
        }
        QString name = token;
        std::optional<QString> inlineValue;
        const Option* option = command.FindOption(token);
        if (option == nullptr) {
            qsizetype separator = -1;
            for (qsizetype at = 0; at < token.size(); ++at) {
                if (token[at] == QLatin1Char('=') || token[at] == QLatin1Char(':')) {
                    separator = at;
                    break;
                }
            }
            if (separator > 0) {
                name = token.left(separator);
                option = command.FindOption(name);
                inlineValue = token.mid(separator + 1);
            }
        }
        if (option == nullptr) {
            result.Errors.push_back(QStringLiteral("Unrecognized command or argument '%1'.").arg(token));
            continue;
        }
        if (result.Has(option->Name)) {
            result.Errors.push_back(
                QStringLiteral("Option '%1' expects a single argument but 2 were provided.").arg(option->Name));
            continue;
        }
        QString valueText;
        if (inlineValue) {
            valueText = *inlineValue;
        } else if (option->Type == OptionType::Boolean) {
            if (index < arguments.size() && ParseBoolean(arguments[index])) {
                valueText = arguments[index++];
            } else {
                valueText = QStringLiteral("true");
            }
        } else if (index < arguments.size() && command.FindOption(arguments[index]) == nullptr &&
                   !IsHelpToken(arguments[index])) {
            valueText = arguments[index++];
        } else {
            result.Errors.push_back(QStringLiteral("Required argument missing for option: '%1'.").arg(option->Name));
            continue;
        }
        const auto value = ConvertValue(option->Type, valueText);
        if (!value) {
            result.Errors.push_back(QStringLiteral("Cannot parse argument '%1' for option '%2' as expected type '%3'.")
                                        .arg(valueText, option->Name, TypeName(option->Type)));
            continue;
        }
        result.Set(option->Name, *value);
    }
    if (!result.HelpRequested) {
        for (const Option& option : command.Options) {
            if (option.Required && !result.Has(option.Name)) {
                result.Errors.push_back(QStringLiteral("Option '%1' is required.").arg(option.Name));
            }
        }
    }
    return result;
}

QString RootCommand::HelpText(const Command* command) const
{
    QString text;
    const QString description = command ? command->Description : Description;
    if (!description.isEmpty()) {
        text += QStringLiteral("Description:\n  ") + description + QStringLiteral("\n\n");
    }
    text += QStringLiteral("Usage:\n  ") + ProgramName;
    if (command) {
        text += QLatin1Char(' ') + command->Name + QStringLiteral(" [options]\n\n");
    } else {
        text += QStringLiteral(" [command] [options]\n\n");
    }
    QList<QPair<QString, QString>> options;
    if (command) {
        for (const Option& option : command->Options) {
            options.push_back({OptionUsage(option) + (option.Required ? QStringLiteral(" (REQUIRED)") : QString()),
                               option.Description});
        }
    } else {
        options.push_back({QStringLiteral("--version"), QStringLiteral("Show version information")});
    }
    options.push_back({QStringLiteral("-?, -h, --help"), QStringLiteral("Show help and usage information")});
    text += QStringLiteral("Options:\n");
    AppendTable(text, options);
    if (!command && !Commands.empty()) {
        QList<QPair<QString, QString>> commands;
        for (const Command& entry : Commands) {
            commands.push_back({entry.Name, entry.Description});
        }
        text += QStringLiteral("\nCommands:\n");
        AppendTable(text, commands);
    }
    if (!command && !Epilogue.isEmpty()) {
        text += QLatin1Char('\n') + Epilogue;
        if (!Epilogue.endsWith(QLatin1Char('\n'))) {
            text += QLatin1Char('\n');
        }
    }
    return text;
}

QCoro::Task<int> RootCommand::InvokeAsync(const QStringList& arguments, QTextStream& out, QTextStream& err) const
{
    const ParseResult result = Parse(arguments);
    if (!result.Errors.isEmpty()) {
        for (const QString& error : result.Errors) {
            err << error << '\n';
        }
        err << '\n' << HelpText(result.Chosen);
        err.flush();
        co_return 1;
    }
    if (result.HelpRequested) {
        out << HelpText(result.Chosen);
        out.flush();
        co_return 0;
    }
    if (result.VersionRequested) {
        out << QString::fromUtf8(AssemblyInfo::Version.data(), static_cast<qsizetype>(AssemblyInfo::Version.size()))
            << '\n';
        out.flush();
        co_return 0;
    }
    if (!result.Chosen->Action) {
        co_return 0;
    }
    co_return co_await result.Chosen->Action(result);
}

} // namespace Veyra::Zentrix::Client::Cli
