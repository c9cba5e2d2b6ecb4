// SPDX-License-Identifier: GPL-3.0-or-later
// The binary encoding of property tables: a bounded cursor over bytes held in memory, the reader
// (with its depth limit and the selective "Root" read that keeps only what the app model needs),
// the skipper for both key forms, and the writers with inline keys and with keys as indices into
// a string pool. All numbers little-endian.
//
// Failures: InvalidDataException with a fixed English message for malformed input,
// EndOfStreamException when the input ends early, NotImplementedException for a type that cannot
// be written. Nothing is shared between calls; any thread.
#pragma once

#include "steam-client/formats/PropertyTable.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Veyra::SteamClient {

[[noreturn]] void ThrowEndOfData();

// A key compared with a literal: its length first, then its bytes, all inline (the keys of a record
// are compared with the few the reader looks for, millions of times in a cache).
template <std::size_t N>
constexpr bool KeyIs(std::string_view key, const char (&literal)[N]) noexcept
{
    if (key.size() != N - 1)
        return false;
    for (std::size_t i = 0; i < N - 1; ++i)
        if (key[i] != literal[i])
            return false;
    return true;
}

// A read position over bytes in memory. Reads past the end throw EndOfStreamException.
class AppInfoCursor
{
public:
    explicit AppInfoCursor(std::string_view bytes, std::size_t position = 0) noexcept
        : bytes_(bytes), position_(position)
    {
    }

    std::string_view Bytes() const noexcept { return bytes_; }
    std::size_t Position() const noexcept { return position_; }
    void Seek(std::size_t position)
    {
        if (position > bytes_.size()) [[unlikely]]
            ThrowEndOfData();
        position_ = position;
    }
    std::size_t Remaining() const noexcept { return position_ < bytes_.size() ? bytes_.size() - position_ : 0; }

    // Inline: a record's keys and types are read one at a time in the hot loop of every read.
    std::uint8_t ReadByte()
    {
        Require(1);
        return static_cast<std::uint8_t>(bytes_[position_++]);
    }
    std::uint16_t ReadU16();
    std::uint32_t ReadU32()
    {
        Require(4);
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes_.data() + position_);
        position_ += 4;
        return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
               (std::uint32_t{p[3]} << 24);
    }
    std::int32_t ReadI32() { return static_cast<std::int32_t>(ReadU32()); }
    std::uint64_t ReadU64();
    std::int64_t ReadI64() { return static_cast<std::int64_t>(ReadU64()); }
    float ReadFloat();
    std::string_view ReadBytes(std::size_t count);
    void Skip(std::size_t count);

private:
    void Require(std::size_t count) const
    {
        if (position_ > bytes_.size() || bytes_.size() - position_ < count) [[unlikely]]
            ThrowEndOfData();
    }

    std::string_view bytes_;
    std::size_t position_ = 0;
};

// Which part of a record tree a read is in; the answer for a key is the level of its value.
enum class AppInfoSelection : std::uint8_t {
    All = 0,
    Root = 1,
    AppInfo = 2,
    Common = 3,
    Extended = 4,
    Config = 5,
    Ufs = 6,
    Skip = 7
};

AppInfoSelection SelectAppInfoPart(AppInfoSelection level, std::string_view key, bool keepLaunchConfig) noexcept;

// The keys SelectAppInfoPart tells apart (Other: any key it does not look for).
enum class AppInfoKey : std::uint8_t {
    Other = 0,
    AppInfo,
    Common,
    Extended,
    Config,
    Ufs,
    SteamEdit,
    Name,
    NameLocalized,
    SortAs,
    Parent,
    Type,
    OSList,
    Developer,
    Publisher,
    Launch,
    Quota,
    MaxNumFiles,
    SaveFiles,
};

// The key a text is ("appinfo" is AppInfo, and so on; exact comparison).
AppInfoKey AppInfoKeyOf(std::string_view key) noexcept;

// SelectAppInfoPart of every key of a string table at every level, worked out once per file, so
// that a read with indexed keys looks each key's part up by its index instead of comparing texts.
// Each key is classed once as one of the few keys the reader looks for, or another.
class AppInfoKeySelections
{
public:
    AppInfoKeySelections() = default;
    explicit AppInfoKeySelections(const std::vector<std::string_view>& strings);
    // The part of key `index` (< the table's size) at `level`.
    AppInfoSelection Of(std::uint32_t index, AppInfoSelection level, bool keepLaunchConfig) const noexcept
    {
        const std::uint8_t part = parts_[kinds_[index]][static_cast<std::size_t>(level)];
        return part == kConfigIfKept ? (keepLaunchConfig ? AppInfoSelection::Config : AppInfoSelection::Skip)
                                     : static_cast<AppInfoSelection>(part);
    }
    // Which key index `index` (< the table's size) is.
    AppInfoKey KeyAt(std::uint32_t index) const noexcept { return static_cast<AppInfoKey>(kinds_[index]); }

private:
    static constexpr std::size_t kLevels = 8;
    static constexpr std::size_t kKinds = 19; // kind 0: a key the reader does not look for
    // The AppInfo level's "config": kept only for an app whose launch entries are read.
    static constexpr std::uint8_t kConfigIfKept = 0xFF;
    using PartTable = std::array<std::array<std::uint8_t, kLevels>, kKinds>;
    static const PartTable& Parts() noexcept;
    std::vector<std::uint8_t> kinds_;
    PartTable parts_{}; // a copy of Parts(), so that a lookup touches nothing shared
};

struct PropertyReadOptions {
    // Keys are u32 indices into this table when set, NUL-terminated texts otherwise.
    const std::vector<std::string_view>* StringTable = nullptr;
    // Absolute position at which the record ends. Required when the selection skips anything.
    std::optional<std::size_t> Bound{};
    AppInfoSelection Selection = AppInfoSelection::All;
    bool KeepLaunchConfig = false;
    // With StringTable: the parts of its keys (SelectAppInfoPart is asked when absent).
    const AppInfoKeySelections* Selections = nullptr;
};

inline constexpr std::size_t MaxPropertyTableDepth = 64;

// Reads one table (entries up to and including its end byte 8 or 11) at the cursor; depth 0 for a
// record's top table.
SteamAppPropertyTable ReadPropertyTable(AppInfoCursor& input, const PropertyReadOptions& options,
                                        std::size_t depth = 0);

// The value of one selected entry of type `type` whose key has been read, as ReadPropertyTable
// keeps it: a nested table is read with `level` as its selection at `depth + 1`.
SteamAppPropertyValue ReadPropertyValue(AppInfoCursor& input, std::uint8_t type, const PropertyReadOptions& options,
                                        AppInfoSelection level, std::size_t depth);

// A key at the cursor: a u32 index into `stringTable` when set, a NUL-terminated text otherwise.
// The view points into the input or the table.
std::string_view ReadPropertyKey(AppInfoCursor& input, const std::vector<std::string_view>* stringTable);

// The bytes that end a table: 8, and the alternate end byte 11.
constexpr bool IsPropertyTableEnd(std::uint8_t type) noexcept
{
    return type == 8 || type == 11;
}

[[noreturn]] void ThrowPropertyTableTooDeep();
[[noreturn]] void ThrowBadPropertyKeyIndex();
[[noreturn]] void ThrowUnterminatedPropertyTable();
[[noreturn]] void ThrowPropertyCrossesBoundary();

[[noreturn]] void ThrowMissingStringValue();
[[noreturn]] void ThrowUnterminatedStringValue();

// A type-1 value at the cursor.
std::string ReadPropertyString(AppInfoCursor& input, std::optional<std::size_t> bound);

// The same, as a view into the input. Inline: every text a read keeps goes through it.
inline std::string_view ReadPropertyStringView(AppInfoCursor& input, std::optional<std::size_t> bound)
{
    const std::string_view bytes = input.Bytes();
    const std::size_t start = input.Position();
    const std::size_t end = bound ? std::min(*bound, bytes.size()) : bytes.size();
    if (bound && start >= end)
        ThrowMissingStringValue();
    const void* nul = start < end ? std::memchr(bytes.data() + start, 0, end - start) : nullptr;
    if (!nul) {
        if (bound)
            ThrowUnterminatedStringValue();
        ThrowEndOfData();
    }
    const auto length = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()) - start;
    input.Seek(start + length + 1);
    return bytes.substr(start, length);
}

// Moves past the value of one entry of type `type` whose key has been read. Iterative: any
// nesting is skipped without recursion. With indexed keys and `highestKey` set, the highest key
// index met inside the value is kept there (raised, never lowered).
void SkipPropertyValue(AppInfoCursor& input, std::uint8_t type, bool indexedKeys, std::size_t bound,
                       std::int64_t* highestKey = nullptr);

// The walk behind ReadPropertyTable: the entries of one table at the cursor, up to and including
// its end byte, with the depth, boundary and type checks of the reader. Entries the selection
// leaves out are skipped; each other one is handed to take(type, key, level), which must move the
// cursor past its value (ReadPropertyValue, or a nested walk at depth + 1). Gives the byte that
// ended the table (8 or 11).
template <class Take>
std::uint8_t VisitPropertyTable(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth,
                                Take&& take)
{
    if (depth >= MaxPropertyTableDepth)
        ThrowPropertyTableTooDeep();
    const std::optional<std::size_t> bound = options.Bound;
    for (;;) {
        if (bound && input.Position() >= *bound)
            ThrowUnterminatedPropertyTable();
        const std::uint8_t type = input.ReadByte();
        if (IsPropertyTableEnd(type))
            return type;
        std::string_view key;
        AppInfoSelection level;
        if (options.Selections && options.StringTable) {
            const std::uint32_t index = input.ReadU32();
            if (index >= options.StringTable->size())
                ThrowBadPropertyKeyIndex();
            key = (*options.StringTable)[index];
            level = options.Selections->Of(index, options.Selection, options.KeepLaunchConfig);
        } else {
            key = ReadPropertyKey(input, options.StringTable);
            level = SelectAppInfoPart(options.Selection, key, options.KeepLaunchConfig);
        }
        if (level == AppInfoSelection::Skip) {
            // The key's bytes stay valid while skipping: they are in the input or the string table.
            SkipPropertyValue(input, type, options.StringTable != nullptr, bound ? *bound : input.Bytes().size());
            continue;
        }
        take(type, key, level);
        if (bound && input.Position() > *bound)
            ThrowPropertyCrossesBoundary();
    }
}

// Writes a table with inline keys, then its end byte.
void WritePropertyTable(std::string& output, const SteamAppPropertyTable& table);

// Keys already given an index, and the order in which they were given.
struct AppInfoKeyPool {
    std::vector<std::string> Strings;
    std::unordered_map<std::string, std::uint32_t> Index;

    // The index of key, appending it when new (a repeated existing string keeps its first index).
    std::uint32_t IndexOf(std::string_view key);
    // A pool holding `strings` in order.
    static AppInfoKeyPool From(const std::vector<std::string_view>& strings);
};

// Writes a table with keys as u32 indices into `pool` (new keys appended depth-first, a
// property's key before the keys of its nested table), then its end byte. Text values stay
// inline. NUL checks of new keys happen when the pool is written.
void WritePropertyTable_0x07564429(std::string& output, const SteamAppPropertyTable& table, AppInfoKeyPool& pool);

// Appends a NUL-terminated UTF-8 text; InvalidDataException when it holds a NUL.
void AppendAppInfoString(std::string& output, std::string_view text);

void AppendU32(std::string& output, std::uint32_t value);
void AppendU64(std::string& output, std::uint64_t value);

} // namespace Veyra::SteamClient
