// SPDX-License-Identifier: GPL-3.0-or-later
// Localised text tables compiled into the program. A family holds one neutral table, which has
// every key and is the last fallback, and one table per translated culture. The tables are
// generated at build time from the committed text files (lumora_text_family in CMake) and are
// read-only for the life of the process, so lookups may run on any thread at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::Common::Texts {

// The texts of one culture, indexed by key id; nullptr where the culture has no text of its own.
struct TextTable {
    std::string_view culture; // "en", "zh-Hant"
    const char* const* texts;
};

// A culture chain: the culture's name and its parents' names, most specific first, without the
// invariant culture ("zh-TW", "zh-Hant", "zh"). Names match table cultures ignoring ASCII case.
using CultureChain = std::span<const std::string>;

// Counts: "<key>_One" is the text of <key> for exactly one thing ("{0} card left" beside "{0}
// cards left"). A table without it words one like any other count (Chinese, Japanese, Korean),
// and a culture reads both from the same table, so that a half-translated table never mixes two
// languages in one count.
struct TextFamily {
    std::string_view name;
    std::size_t keyCount;
    const std::string_view* keys; // by id
    const std::uint32_t* sortedIds; // the ids in ordinal order of their keys
    const std::uint32_t* baseIds; // by id: the key whose count form the id is, else the id itself
    const char* const* neutral; // by id; never nullptr
    const TextTable* tables;
    std::size_t tableCount;

    // The id of the key (compared exactly), or none.
    std::optional<std::size_t> Find(std::string_view key) const;

    // The table of the culture name (ignoring ASCII case), or nullptr.
    const TextTable* TableOf(std::string_view culture) const;

    // The text of the id: the first table on the chain that holds it, else the neutral text. A
    // count form is read from the first table that holds its key: its own text there, else the
    // key's.
    std::string_view Lookup(std::size_t id, CultureChain chain) const;

    // The same by key; none when the family has no such key.
    std::optional<std::string_view> Lookup(std::string_view key, CultureChain chain) const;
};

// The key of the text for `count` things: "<key>_One" for exactly one, else the key. The family
// reads a count form its table lacks as the key's own text.
std::string CountKey(std::string_view key, std::uint64_t count);

// The UI culture chain of the process, used by accessors that pass no culture of their own. The
// host's language service sets it once at start; until then it is empty (neutral texts). Any
// thread; the value is copied under a lock.
class UICulture
{
public:
    UICulture() = delete;
    static std::vector<std::string> Chain();
    static void SetChain(std::vector<std::string> chain);
};

// The text of the id in the process's UI culture (UICulture::Chain()), for accessors that pass no
// culture of their own.
std::string_view CurrentText(const TextFamily& family, std::size_t id);

} // namespace Veyra::Common::Texts
