// SPDX-License-Identifier: GPL-3.0-or-later
// The binary property table of Steam's app-info cache: one ordered, nested, typed key/value tree
// per app, its in-memory form, the text dump whose SHA-1 legacy records carry, equality and hash.
// Keys and texts are UTF-8 and compare exactly (ordinal, case-sensitive). Plain values: not
// synchronised; a const table may be read from several threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Veyra::SteamClient {

// The low byte is the type code of the encoding. Code 4 has no name and is never accepted. Code
// 11 is the alternate end-of-table byte Valve's binary KeyValues define beside 8: it ends a table
// like 8 does, and the table keeps which of the two it ended with.
enum class SteamAppPropertyType : std::int32_t {
    _Invalid_ = -1,
    Table = 0,
    String = 1,
    Int32 = 2,
    Float = 3,
    WString = 5,
    Color = 6,
    Uint64 = 7,
    _EndOfTable_ = 8,
    Int64 = 10,
    _AlternateEndOfTable_ = 11,
};

// The name of a type ("Table", "_Invalid_"), or its number for a code without a name.
std::string SteamAppPropertyTypeName(SteamAppPropertyType type);

// A colour value. The encoding stores four bytes red, green, blue, alpha.
struct SteamAppColor {
    std::uint8_t A = 255;
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    friend bool operator==(const SteamAppColor&, const SteamAppColor&) = default;
};

class SteamAppPropertyTable;

// The typed value of a property; monostate is "no value". WString keeps its UTF-16 code units as
// read (unpaired surrogates included) so that a rewrite reproduces the bytes.
using SteamAppPropertyValue =
    std::variant<std::monostate, std::unique_ptr<SteamAppPropertyTable>, std::string, std::int32_t, float,
                 std::u16string, SteamAppColor, std::uint64_t, std::int64_t>;

class SteamAppProperty
{
public:
    SteamAppProperty() = default;
    SteamAppProperty(std::string name, SteamAppPropertyType type, SteamAppPropertyValue value);
    // Deep copy: a nested table is copied recursively.
    SteamAppProperty(const SteamAppProperty& other);
    SteamAppProperty& operator=(const SteamAppProperty& other);
    SteamAppProperty(SteamAppProperty&&) noexcept = default;
    SteamAppProperty& operator=(SteamAppProperty&&) noexcept = default;
    ~SteamAppProperty();

    std::string Name;
    SteamAppPropertyType Type = SteamAppPropertyType::_Invalid_;

    const SteamAppPropertyValue& Value() const noexcept { return value_; }
    // The value for changing it in place; the caller keeps it of the representation of Type.
    SteamAppPropertyValue& MutableValue() noexcept { return value_; }
    bool HasValue() const noexcept { return value_.index() != 0; }
    // Stores a value: kept as it is when it has the representation of Type; a text given for
    // Int32, Float, Uint64 or Int64 is parsed with invariant rules (white space and a sign allowed;
    // FormatException when it does not parse); text for String keeps it, for WString converts
    // it; anything else leaves the property without a value. ArgumentException for an absent
    // value or a property of type _Invalid_, _EndOfTable_ or code 4.
    void SetValue(SteamAppPropertyValue value);
    void ClearValue() noexcept { value_ = std::monostate{}; }
    // Moves the value out, leaving none.
    SteamAppPropertyValue TakeValue() noexcept { return std::exchange(value_, std::monostate{}); }

    // Typed reads: the value when Type has exactly that representation (the empty value of the
    // kind when the property has none); nullopt otherwise. No conversion between kinds.
    const SteamAppPropertyTable* AsTable() const noexcept;
    SteamAppPropertyTable* AsTable() noexcept;
    std::optional<std::string_view> AsString() const noexcept;
    std::optional<std::int32_t> AsInt32() const noexcept;
    std::optional<float> AsFloat() const noexcept;
    std::optional<std::uint64_t> AsUint64() const noexcept;
    std::optional<std::int64_t> AsInt64() const noexcept;
    std::optional<SteamAppColor> AsColor() const noexcept;
    std::optional<std::u16string_view> AsWString() const noexcept;

    friend bool operator==(const SteamAppProperty& a, const SteamAppProperty& b);
    std::size_t Hash() const noexcept;

private:
    SteamAppPropertyValue value_;
};

class SteamAppPropertyTable
{
public:
    SteamAppPropertyTable() = default;
    SteamAppPropertyTable(const SteamAppPropertyTable&) = default;
    SteamAppPropertyTable& operator=(const SteamAppPropertyTable&) = default;
    SteamAppPropertyTable(SteamAppPropertyTable&&) noexcept = default;
    SteamAppPropertyTable& operator=(SteamAppPropertyTable&&) noexcept = default;

    // In the order of the encoding; keys need not be unique (lookups take the first match).
    std::vector<SteamAppProperty> Properties;
    // The byte that ended the table in the encoding (8, or the alternate 11), written back so that
    // a rewrite reproduces the bytes. Not part of equality or the hash.
    std::uint8_t EndByte = 8;

    const SteamAppProperty* Item(std::string_view key) const noexcept;
    SteamAppProperty* Item(std::string_view key) noexcept;
    // The nested table under key, or null when missing or not a table.
    const SteamAppPropertyTable* Table(std::string_view key) const noexcept;
    SteamAppPropertyTable* Table(std::string_view key) noexcept;
    // The table under key, created (appended) when missing; a non-table property of that name is
    // turned into an empty table.
    SteamAppPropertyTable& GetOrAddTable(std::string_view key);
    // The string under key, or nullopt.
    std::optional<std::string_view> String(std::string_view key) const noexcept;

    // True when every key of the path exists, each but the last naming a table. Empty path: true.
    bool HasProperty(std::initializer_list<std::string_view> path) const noexcept;

    // Sets key to a typed value; appends the key when missing. True when the type or the value
    // changed. A type change clears the value before storing.
    bool SetPropertyValue(std::string_view key, SteamAppPropertyType type, SteamAppPropertyValue value);
    // Sets key from text, converted by type as SteamAppProperty::SetValue does. The change is
    // judged before conversion, so a number set from text always counts as a change.
    bool SetPropertyValueFromText(std::string_view key, SteamAppPropertyType type, std::string text);
    // Removes every property with the key; how many were removed.
    std::size_t RemoveProperty(std::string_view key);

    // The text dump (tabs, quoted and escaped keys and values, numbers in invariant form).
    // NotImplementedException for a property whose type has no text form.
    std::string ToString() const;
    void AppendDump(std::string& out, std::size_t depth) const;

    // Same size and every property has an equal one somewhere in the other (order ignored).
    friend bool operator==(const SteamAppPropertyTable& a, const SteamAppPropertyTable& b);
    std::size_t Hash() const noexcept;
};

} // namespace Veyra::SteamClient
