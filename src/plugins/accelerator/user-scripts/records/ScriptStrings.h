// SPDX-License-Identifier: GPL-3.0-or-later
// The UI texts of the user scripts, by key. The host installs a lookup of the current UI
// language at start; until then, and for keys it has no text for, the English text is used.
// Texts are UTF-8 and read at the time of the call. Any thread (the lookup is copied under a lock).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptStrings
{
public:
    ScriptStrings() = delete;

    using Lookup = std::function<std::optional<std::string>(std::string_view key)>;
    // Installs the lookup; an empty function removes it.
    static void SetLookup(Lookup lookup);

    // The text of the key: the lookup's, else the English text; a key without either gives itself.
    static std::string Get(std::string_view key);
    // The same, none for a key without either.
    static std::optional<std::string> Find(std::string_view key);
    // The English text of a key, or none for an unknown key.
    static std::optional<std::string_view> English(std::string_view key);
    // Get(key) with "{0}", "{1}" filled (composite formatting).
    static std::string Format(std::string_view key, std::string_view arg0);
    static std::string Format(std::string_view key, std::string_view arg0, std::string_view arg1);
    // The text of `key` for `count` things, "{0}" filled with the count and "{1}" with `arg1`: the
    // key's singular form ("<key>_One") for exactly one where the tables have one, else the key's.
    static std::string FormatCount(std::string_view key, std::size_t count, std::string_view arg1 = {});
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
