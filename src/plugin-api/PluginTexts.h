// SPDX-License-Identifier: GPL-3.0-or-later
// The localised texts that the plugin contract and the plugin host show (author texts, plugin
// names and descriptions). The host's language service installs its lookup at start; until then,
// and for keys without a text, the English texts given at the call site are used.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::Plugins {

class PluginTexts
{
public:
    PluginTexts() = delete;

    // The text of a key in the current UI language, or none when the key has no text.
    using Lookup = std::function<std::optional<QString>(QStringView key)>;

    // Installs the lookup (an empty function removes it). Any thread.
    static void SetLookup(Lookup lookup);

    // The installed lookup's text for the key; none without a lookup or a text.
    static std::optional<QString> Find(QStringView key);

    // Find, else the English text.
    static QString Get(QStringView key, QStringView englishText);

    // The key's text for `count` things: its singular form ("<key>_One") for exactly one where the
    // tables have one, else the key's text; without either, the English form for the count.
    static QString GetCount(QStringView key, std::uint64_t count, QStringView englishOne, QStringView englishOther);
};

} // namespace Veyra::Zentrix::Plugins
