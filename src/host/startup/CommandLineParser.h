// SPDX-License-Identifier: GPL-3.0-or-later
// A small table-driven command-line parser: a root command with named subcommands, each with
// options written with one leading dash ("-id", "-silence"), as the program's command tree uses
// them. Options take "-name value", "-name=value" or "-name:value"; a boolean option stands alone
// or takes "true"/"false". "-h", "-?", "--help", "/h" and "/?" ask for help anywhere.
#pragma once

#include "host/startup/AppServicesLevel.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QTextStream;

namespace Veyra::Zentrix::Client::Cli {

enum class OptionType {
    Boolean,
    Text,
    Int32,
    ServicesLevel, // AppServicesLevel, see ParseAppServicesLevel
};

struct Option {
    QString Name; // with its leading dash
    OptionType Type = OptionType::Boolean;
    QString Description;
    bool Required = false;
};

struct Command;

// What a parse found. Values are those given on the command line; an option not given reads as
// false (booleans) or nothing.
class ParseResult
{
public:
    const Command* Chosen = nullptr; // null when no command was recognised
    QStringList Errors;
    bool HelpRequested = false;
    bool VersionRequested = false;

    bool Has(const QString& option) const { return values_.contains(option); }
    bool GetBool(const QString& option) const;
    std::optional<QString> GetText(const QString& option) const;
    std::optional<int> GetInt32(const QString& option) const;
    std::optional<AppServicesLevel> GetServicesLevel(const QString& option) const;

    void Set(const QString& option, QVariant value) { values_.insert(option, std::move(value)); }

private:
    QHash<QString, QVariant> values_;
};

// The exit code of a command. Handlers run on the calling thread.
using Handler = std::function<QCoro::Task<int>(const ParseResult&)>;

struct Command {
    QString Name;
    QString Description;
    std::vector<Option> Options;
    Handler Action;

    const Option* FindOption(const QString& name) const;
};

class RootCommand
{
public:
    // The program name shown in the usage line.
    QString ProgramName = QStringLiteral("lumora");
    QString Description;
    // Text after the root's list of commands (empty: none).
    QString Epilogue;
    std::vector<Command> Commands;

    // Parses the arguments (without the program name). Never throws.
    ParseResult Parse(const QStringList& arguments) const;

    // Parses and runs: help (exit code 0) and the version (0) go to `out`; parse errors go to
    // `err`, each on its own line, followed by the help of the command they concern (exit code
    // 1); otherwise the chosen command's handler gives the exit code (0 for a command without
    // one). A failure of the handler reaches the caller.
    QCoro::Task<int> InvokeAsync(const QStringList& arguments, QTextStream& out, QTextStream& err) const;

    // The help of the root, or of one of its commands.
    QString HelpText(const Command* command = nullptr) const;

    const Command* FindCommand(const QString& name) const;
};

} // namespace Veyra::Zentrix::Client::Cli
