// SPDX-License-Identifier: GPL-3.0-or-later
// Registry values of a Wine or Proton prefix, kept by Wine in the text files "user.reg"
// (HKEY_CURRENT_USER) and "system.reg" (HKEY_LOCAL_MACHINE) of the prefix folder.
//
// The file is kept as its lines: reading a value parses the key's section, changing one rewrites
// only that value's line (or appends it, or a new section at the end), so every other line stays
// byte for byte. Key names match without regard to ASCII case, as Windows does. Texts are UTF-8
// here; in the file non-ASCII characters are "\x" escapes of UTF-16 code units, as Wine writes
// them. Wine keeps the registry in memory while a program of the prefix runs and writes it back
// when its wineserver ends, so the files must be changed only while nothing of the prefix runs.
// Plain values; any thread.
#pragma once

#include "plugins/game-account/PlatformPaths.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameAccount {

struct WineRegistryValue {
    enum class Kind { String, ExpandString, DWord, Binary, Other };
    Kind Type = Kind::String;
    std::string Text; // String, ExpandString
    std::uint32_t Number = 0; // DWord
    std::vector<std::uint8_t> Bytes; // Binary and Other (the raw bytes of a "hex(n):" value)
};

class WineRegistryFile
{
public:
    // Parses a registry file. Throws std::runtime_error naming the line for text that is not a
    // Wine registry file (no "WINE REGISTRY" header, a value outside a section, a malformed key
    // line or value).
    static WineRegistryFile Parse(std::string_view text);
    // `key` without hive, backslash-separated ("Software\\Epic Games\\Unreal Engine\\Identifiers").
    // An empty `name` is the key's default value.
    std::optional<WineRegistryValue> Get(std::string_view key, std::string_view name) const;
    void SetString(std::string_view key, std::string_view name, std::string_view value);
    void SetBinary(std::string_view key, std::string_view name, const std::vector<std::uint8_t>& bytes);
    // False when there was no such value.
    bool Remove(std::string_view key, std::string_view name);

    std::string Serialize() const;

private:
    struct Entry {
        std::size_t First = 0; // first line of the value
        std::size_t Count = 0; // lines it spans (continuations)
    };
    std::optional<std::size_t> FindSection(std::string_view key) const;
    std::optional<Entry> FindValue(std::size_t section, std::string_view name) const;
    void SetLine(std::string_view key, std::string_view name, const std::string& data);

    std::vector<std::string> lines_;
};

// A registry reference of the table without "REG:": "<hive>\<key path>:<value name>". Only HKCU
// (user.reg) and HKLM (system.reg) live in a prefix.
struct RegistryReference {
    std::string File; // the prefix's registry file
    std::string Key;
    std::string Name;
};
std::optional<RegistryReference> ResolveRegistryReference(const PrefixRoot& prefix, std::string_view reference);

// Reads one value of the prefix. None for a missing file, key or value; throws std::runtime_error
// for a file that cannot be read or parsed.
std::optional<WineRegistryValue> ReadPrefixValue(const RegistryReference& reference);

// Sets a text value (none: removes the value) and replaces the file atomically, creating it when
// missing. Throws std::runtime_error on failure, leaving the file as it was.
void WritePrefixValue(const RegistryReference& reference, const std::optional<std::string>& text);
void WritePrefixBinary(const RegistryReference& reference, const std::vector<std::uint8_t>& bytes);

} // namespace Veyra::Zentrix::Plugins::GameAccount
