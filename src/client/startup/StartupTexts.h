// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the start-up shows (errors, command-line help), read by key. Until the localised
// resources are loaded (they come after the command line is parsed) the English text is used;
// a resource service may install Lookup to serve the UI language.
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
};

} // namespace Veyra::Zentrix::Client
