// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the start-up shows (errors, command-line help), read by key. Until the localised
// tables are put in use (UseStoredUILanguage, before the command line is parsed) the English
// text is used.
#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::Client {

class StartupTexts
{
public:
    StartupTexts() = delete;

    // The text of the key: Lookup's answer when it has one, else the built-in English text, else
    // the key itself.
    static QString Get(const char* key);

    static inline std::function<std::optional<QString>(const QString& key)> Lookup;

    // Serves the texts from the localised tables in the UI language stored in the UI settings
    // file (its "Language"; none, blank, unknown or an unreadable file: the system's UI
    // language), so that the command line's help and messages speak the language the user chose.
    // Reads the file on its own, without loading the settings store; the process's full language
    // step still runs when the UI application starts. Main thread, before the command tree.
    static void UseStoredUILanguage(const QString& uiSettingsFile);

    // The stored "Language" of a UI settings file; none when the file is missing, unreadable, not
    // JSON or has no text there.
    static std::optional<QString> ReadStoredUILanguage(const QString& uiSettingsFile);
};

} // namespace Veyra::Zentrix::Client
