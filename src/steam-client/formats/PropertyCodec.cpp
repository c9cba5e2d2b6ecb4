// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/PropertyCodec.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/Utf16.h"

#include <algorithm>
#include <cstring>

namespace Veyra::SteamClient {

using Common::InvalidDataException;
using Common::NotImplementedException;

namespace {

constexpr char kUnsupportedType[] = "Unsupported Steam appinfo property type: ";
constexpr char kUnterminatedTable[] = "Unterminated Steam appinfo property table.";
constexpr char kCrossesBoundary[] = "A Steam appinfo property crosses its record boundary.";
constexpr char kUnterminatedString[] = "Unterminated Steam appinfo string value.";
constexpr char kMissingString[] = "Missing Steam appinfo string value.";
constexpr char kBadIndex[] = "Invalid Steam appinfo string table index.";
constexpr char kTooDeep[] = "The Steam appinfo property table is too deeply nested.";
constexpr char kNulInString[] = "A Steam appinfo string cannot contain a NUL character.";
constexpr char kNulInWideString[] = "A Steam appinfo wide string cannot contain a NUL character.";

[[noreturn]] void ThrowUnsupported(std::uint8_t type)
{
    throw InvalidDataException(kUnsupportedType + std::to_string(type) + ".");
}

// Position of the first NUL in [from, to), or npos.
std::size_t FindNul(std::string_view bytes, std::size_t from, std::size_t to) noexcept
{
    if (from >= to)
        return std::string_view::npos;
    const void* hit = std::memchr(bytes.data() + from, 0, to - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data()) : std::string_view::npos;
}

// Reads a key: a u32 index into the string table, or a NUL-terminated text.
std::string_view ReadKey(AppInfoCursor& input, const std::vector<std::string_view>* stringTable)
{
    if (stringTable) {
        const std::uint32_t index = input.ReadU32();
        if (index >= stringTable->size())
            throw InvalidDataException(kBadIndex);
        return (*stringTable)[index];
    }
    const std::string_view bytes = input.Bytes();
    const std::size_t start = input.Position();
    const std::size_t nul = FindNul(bytes, start, bytes.size());
    if (nul == std::string_view::npos)
        ThrowEndOfData();
    input.Seek(nul + 1);
    return bytes.substr(start, nul - start);
}

std::u16string ReadWide(AppInfoCursor& input)
{
    std::u16string text;
    for (;;) {
        const std::uint16_t unit = input.ReadU16();
        if (unit == 0)
            return text;
        text.push_back(static_cast<char16_t>(unit));
    }
}

} // namespace

void ThrowEndOfData()
{
    throw Common::EndOfStreamException("Unable to read beyond the end of the stream.");
}

std::uint16_t AppInfoCursor::ReadU16()
{
    Require(2);
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes_.data() + position_);
    position_ += 2;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint64_t AppInfoCursor::ReadU64()
{
    const std::uint64_t low = ReadU32();
    return low | (std::uint64_t{ReadU32()} << 32);
}

float AppInfoCursor::ReadFloat()
{
    const std::uint32_t bits = ReadU32();
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string_view AppInfoCursor::ReadBytes(std::size_t count)
{
    Require(count);
    const std::string_view out = bytes_.substr(position_, count);
    position_ += count;
    return out;
}

void AppInfoCursor::Skip(std::size_t count)
{
    Require(count);
    position_ += count;
}

AppInfoSelection SelectAppInfoPart(AppInfoSelection level, std::string_view key, bool keepLaunchConfig) noexcept
{
    using S = AppInfoSelection;
    switch (level) {
    case S::All:
        return S::All;
    case S::Root:
        return KeyIs(key, "appinfo") ? S::AppInfo : S::Skip;
    case S::AppInfo:
        if (KeyIs(key, "common"))
            return S::Common;
        if (KeyIs(key, "extended"))
            return S::Extended;
        if (KeyIs(key, "config"))
            return keepLaunchConfig ? S::Config : S::Skip;
        if (KeyIs(key, "ufs"))
            return S::Ufs;
        if (KeyIs(key, "steam_edit"))
            return S::All;
        return S::Skip;
    case S::Common:
        return KeyIs(key, "name") || KeyIs(key, "name_localized") || KeyIs(key, "sortas") || KeyIs(key, "parent") ||
                       KeyIs(key, "type") || KeyIs(key, "oslist")
                   ? S::All
                   : S::Skip;
    case S::Extended:
        return KeyIs(key, "developer") || KeyIs(key, "publisher") ? S::All : S::Skip;
    case S::Config:
        return KeyIs(key, "launch") ? S::All : S::Skip;
    case S::Ufs:
        return KeyIs(key, "quota") || KeyIs(key, "maxnumfiles") || KeyIs(key, "savefiles") ? S::All : S::Skip;
    case S::Skip:
        return S::Skip;
    }
    return S::Skip;
}

namespace {

// The keys SelectAppInfoPart tells apart, in the order of their kinds (from 1).
constexpr std::string_view kSelectedKeys[] = {
    "appinfo", "common", "extended", "config",    "ufs",       "steam_edit", "name",  "name_localized", "sortas",
    "parent",  "type",   "oslist",   "developer", "publisher", "launch",     "quota", "maxnumfiles",    "savefiles"};
static_assert(std::size(kSelectedKeys) == static_cast<std::size_t>(AppInfoKey::SaveFiles));

} // namespace

AppInfoKey AppInfoKeyOf(std::string_view key) noexcept
{
    // Most keys of a cache are none of these: their length or first letter tells (depot ids,
    // languages, categories).
    if (key.size() < 3 || key.size() > 14 || key[0] < 'a' || key[0] > 'u')
        return AppInfoKey::Other;
    for (std::size_t kind = 0; kind < std::size(kSelectedKeys); ++kind)
        if (kSelectedKeys[kind] == key)
            return static_cast<AppInfoKey>(kind + 1);
    return AppInfoKey::Other;
}

AppInfoKeySelections::AppInfoKeySelections(const std::vector<std::string_view>& strings)
    : kinds_(strings.size()), parts_(Parts())
{
    static_assert(std::size(kSelectedKeys) + 1 == kKinds);
    for (std::size_t index = 0; index < strings.size(); ++index)
        kinds_[index] = static_cast<std::uint8_t>(AppInfoKeyOf(strings[index]));
}

const AppInfoKeySelections::PartTable& AppInfoKeySelections::Parts() noexcept
{
    static const auto parts = [] {
        PartTable table{};
        for (std::size_t kind = 0; kind < kKinds; ++kind) {
            // A key the reader does not look for stands for every other: a text none of them is.
            const std::string_view key = kind == 0 ? std::string_view("\x01") : kSelectedKeys[kind - 1];
            for (std::size_t level = 0; level < kLevels; ++level) {
                const auto at = static_cast<AppInfoSelection>(level);
                const AppInfoSelection kept = SelectAppInfoPart(at, key, true);
                const AppInfoSelection plain = SelectAppInfoPart(at, key, false);
                table[kind][level] = kept == plain ? static_cast<std::uint8_t>(kept) : kConfigIfKept;
            }
        }
        return table;
    }();
    return parts;
}

void ThrowBadPropertyKeyIndex()
{
    throw InvalidDataException(kBadIndex);
}

std::string ReadPropertyString(AppInfoCursor& input, std::optional<std::size_t> bound)
{
    return std::string(ReadPropertyStringView(input, bound));
}

void ThrowMissingStringValue()
{
    throw InvalidDataException(kMissingString);
}

void ThrowUnterminatedStringValue()
{
    throw InvalidDataException(kUnterminatedString);
}

void ThrowPropertyTableTooDeep()
{
    throw InvalidDataException(kTooDeep);
}

void ThrowUnterminatedPropertyTable()
{
    throw InvalidDataException(kUnterminatedTable);
}

void ThrowPropertyCrossesBoundary()
{
    throw InvalidDataException(kCrossesBoundary);
}

std::string_view ReadPropertyKey(AppInfoCursor& input, const std::vector<std::string_view>* stringTable)
{
    return ReadKey(input, stringTable);
}

SteamAppPropertyValue ReadPropertyValue(AppInfoCursor& input, std::uint8_t type, const PropertyReadOptions& options,
                                        AppInfoSelection level, std::size_t depth)
{
    switch (type) {
    case 0: {
        PropertyReadOptions nested = options;
        nested.Selection = level;
        return std::make_unique<SteamAppPropertyTable>(ReadPropertyTable(input, nested, depth + 1));
    }
    case 1:
        return ReadPropertyString(input, options.Bound);
    case 2:
        return input.ReadI32();
    case 3:
        return input.ReadFloat();
    case 5:
        return ReadWide(input);
    case 6: {
        const std::string_view c = input.ReadBytes(4);
        return SteamAppColor{static_cast<std::uint8_t>(c[3]), static_cast<std::uint8_t>(c[0]),
                             static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2])};
    }
    case 7:
        return input.ReadU64();
    case 10:
        return input.ReadI64();
    default:
        ThrowUnsupported(type);
    }
}

SteamAppPropertyTable ReadPropertyTable(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    SteamAppPropertyTable table;
    table.Properties.reserve(8);
    table.EndByte =
        VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
            SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
            table.Properties.emplace_back(std::string(key), static_cast<SteamAppPropertyType>(type), std::move(value));
        });
    return table;
}

void SkipPropertyValue(AppInfoCursor& input, std::uint8_t type, bool indexedKeys, std::size_t bound,
                       std::int64_t* highestKey)
{
    const std::string_view bytes = input.Bytes();
    bound = std::min(bound, bytes.size());
    std::size_t pos = input.Position();
    std::size_t nesting = 0;
    for (;;) {
        switch (type) {
        case 0:
            ++nesting;
            break;
        case 1: {
            const std::size_t nul = FindNul(bytes, pos, bound);
            if (nul == std::string_view::npos)
                throw InvalidDataException(kUnterminatedString);
            pos = nul + 1;
            break;
        }
        case 2:
        case 3:
            pos += 4;
            break;
        case 5:
            while (bound >= 2 && pos <= bound - 2) {
                const bool end = bytes[pos] == 0 && bytes[pos + 1] == 0;
                pos += 2;
                if (end)
                    break;
            }
            break;
        case 6:
            pos += 4;
            break;
        case 7:
        case 10:
            pos += 8;
            break;
        case 8:
        case 11:
            --nesting;
            break;
        default:
            ThrowUnsupported(type);
        }
        if (pos > bound)
            throw InvalidDataException(kCrossesBoundary);
        if (nesting == 0)
            break;
        if (pos >= bound)
            throw InvalidDataException(kUnterminatedTable);
        type = static_cast<std::uint8_t>(bytes[pos++]);
        if (!IsPropertyTableEnd(type)) {
            if (indexedKeys) {
                if (highestKey && pos + 4 <= bound) {
                    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + pos);
                    const std::int64_t key = std::int64_t{p[0]} | (std::int64_t{p[1]} << 8) |
                                             (std::int64_t{p[2]} << 16) | (std::int64_t{p[3]} << 24);
                    *highestKey = std::max(*highestKey, key);
                }
                pos += 4;
            } else {
                const std::size_t nul = FindNul(bytes, pos, bound);
                if (nul == std::string_view::npos)
                    throw InvalidDataException(kUnterminatedString);
                pos = nul + 1;
            }
            if (pos > bound)
                throw InvalidDataException(kCrossesBoundary);
        }
    }
    input.Seek(pos);
}

void AppendU32(std::string& output, std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    output.append(bytes, 4);
}

void AppendU64(std::string& output, std::uint64_t value)
{
    AppendU32(output, static_cast<std::uint32_t>(value));
    AppendU32(output, static_cast<std::uint32_t>(value >> 32));
}

void AppendAppInfoString(std::string& output, std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        throw InvalidDataException(kNulInString);
    output.append(text);
    output.push_back('\0');
}

namespace {

template <class WriteKey>
void WriteTableWith(std::string& output, const SteamAppPropertyTable& table, WriteKey& writeKey)
{
    for (const SteamAppProperty& p : table.Properties) {
        const SteamAppPropertyValue& v = p.Value();
        switch (p.Type) {
        case SteamAppPropertyType::Table:
        case SteamAppPropertyType::String:
        case SteamAppPropertyType::Int32:
        case SteamAppPropertyType::Float:
        case SteamAppPropertyType::WString:
        case SteamAppPropertyType::Color:
        case SteamAppPropertyType::Uint64:
        case SteamAppPropertyType::Int64:
            break;
        default:
            throw NotImplementedException("The value type " + SteamAppPropertyTypeName(p.Type) +
                                          " has not been implemented.");
        }
        output.push_back(static_cast<char>(static_cast<std::uint8_t>(static_cast<std::int32_t>(p.Type))));
        writeKey(output, p.Name);
        switch (p.Type) {
        case SteamAppPropertyType::Table:
            if (const SteamAppPropertyTable* child = p.AsTable())
                WriteTableWith(output, *child, writeKey);
            else
                output.push_back('\x08');
            break;
        case SteamAppPropertyType::String: {
            const auto* s = std::get_if<std::string>(&v);
            AppendAppInfoString(output, s ? std::string_view(*s) : std::string_view());
            break;
        }
        case SteamAppPropertyType::Int32: {
            const auto* i = std::get_if<std::int32_t>(&v);
            AppendU32(output, i ? static_cast<std::uint32_t>(*i) : 0);
            break;
        }
        case SteamAppPropertyType::Float: {
            std::uint32_t bits = 0;
            if (const auto* f = std::get_if<float>(&v))
                std::memcpy(&bits, f, sizeof bits);
            AppendU32(output, bits);
            break;
        }
        case SteamAppPropertyType::Uint64: {
            const auto* u = std::get_if<std::uint64_t>(&v);
            AppendU64(output, u ? *u : 0);
            break;
        }
        case SteamAppPropertyType::Int64: {
            const auto* l = std::get_if<std::int64_t>(&v);
            AppendU64(output, l ? static_cast<std::uint64_t>(*l) : 0);
            break;
        }
        case SteamAppPropertyType::WString: {
            const auto* w = std::get_if<std::u16string>(&v);
            const std::u16string_view text = w ? std::u16string_view(*w) : std::u16string_view();
            if (text.find(u'\0') != std::u16string_view::npos)
                throw InvalidDataException(kNulInWideString);
            for (char16_t unit : text) {
                output.push_back(static_cast<char>(unit & 0xFF));
                output.push_back(static_cast<char>(unit >> 8));
            }
            output.append(2, '\0');
            break;
        }
        case SteamAppPropertyType::Color: {
            const auto* c = std::get_if<SteamAppColor>(&v);
            const SteamAppColor color = c ? *c : SteamAppColor{0, 0, 0, 0};
            output.push_back(static_cast<char>(color.R));
            output.push_back(static_cast<char>(color.G));
            output.push_back(static_cast<char>(color.B));
            output.push_back(static_cast<char>(color.A));
            break;
        }
        default:
            break;
        }
    }
    output.push_back(static_cast<char>(IsPropertyTableEnd(table.EndByte) ? table.EndByte : 8));
}

} // namespace

void WritePropertyTable(std::string& output, const SteamAppPropertyTable& table)
{
    auto writeKey = [](std::string& out, const std::string& key) { AppendAppInfoString(out, key); };
    WriteTableWith(output, table, writeKey);
}

std::uint32_t AppInfoKeyPool::IndexOf(std::string_view key)
{
    std::string text(key);
    if (const auto it = Index.find(text); it != Index.end())
        return it->second;
    const auto index = static_cast<std::uint32_t>(Strings.size());
    Strings.push_back(text);
    Index.emplace(std::move(text), index);
    return index;
}

AppInfoKeyPool AppInfoKeyPool::From(const std::vector<std::string_view>& strings)
{
    AppInfoKeyPool pool;
    pool.Strings.assign(strings.begin(), strings.end());
    pool.Index.reserve(strings.size());
    for (std::size_t i = 0; i < strings.size(); ++i)
        pool.Index.emplace(strings[i], static_cast<std::uint32_t>(i)); // a repeated text keeps its first index
    return pool;
}

void WritePropertyTable_0x07564429(std::string& output, const SteamAppPropertyTable& table, AppInfoKeyPool& pool)
{
    auto writeKey = [&pool](std::string& out, const std::string& key) { AppendU32(out, pool.IndexOf(key)); };
    WriteTableWith(output, table, writeKey);
}

} // namespace Veyra::SteamClient
