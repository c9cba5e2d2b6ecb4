// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/bridge/StatsSchema.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/File.h"
#include "steam-client/formats/PropertyCodec.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace Veyra::SteamClient::Bridge {

namespace {

using Veyra::Common::Ascii::EqualsIgnoreCase;

bool HoldsWideText(const SteamAppPropertyTable& table)
{
    for (const SteamAppProperty& property : table.Properties) {
        if (property.Type == SteamAppPropertyType::WString)
            return true;
        if (const SteamAppPropertyTable* nested = property.AsTable(); nested && HoldsWideText(*nested))
            return true;
    }
    return false;
}

const SteamAppPropertyTable* TableOf(KeyValueNode node)
{
    return node != nullptr && node->Type == SteamAppPropertyType::Table ? node->AsTable() : nullptr;
}

bool DigitsOnly(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::uint32_t> ParseDigitsU32(std::string_view text)
{
    if (!DigitsOnly(text) || text.size() > 10)
        return std::nullopt;
    const std::uint64_t value = std::stoull(std::string(text));
    if (value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<SteamAppProperty> LoadAsBinary(std::string_view bytes)
{
    try {
        AppInfoCursor cursor(bytes);
        SteamAppPropertyTable table = ReadPropertyTable(cursor, PropertyReadOptions{});
        if (cursor.Position() != bytes.size() || HoldsWideText(table))
            return std::nullopt;
        return SteamAppProperty("<root>", SteamAppPropertyType::Table,
                                std::make_unique<SteamAppPropertyTable>(std::move(table)));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<SteamAppProperty> LoadAsBinary(const std::string& path)
{
    auto bytes = Veyra::Common::ReadRegularFile(path);
    if (!bytes)
        return std::nullopt;
    return LoadAsBinary(std::string_view(bytes.Value()));
}

KeyValueNode Item(KeyValueNode node, std::string_view name)
{
    const SteamAppPropertyTable* table = TableOf(node);
    if (table == nullptr)
        return nullptr;
    KeyValueNode found = nullptr;
    for (const SteamAppProperty& child : table->Properties) {
        if (!EqualsIgnoreCase(child.Name, name))
            continue;
        if (found != nullptr)
            throw std::runtime_error("Two entries are named '" + std::string(name) + "'.");
        found = &child;
    }
    return found;
}

namespace {

std::optional<std::int64_t> NumberOf(KeyValueNode node)
{
    if (node == nullptr)
        return std::nullopt;
    switch (node->Type) {
    case SteamAppPropertyType::String:
        if (const auto text = node->AsString())
            if (const auto value = ParseInt32(*text))
                return *value;
        return std::nullopt;
    case SteamAppPropertyType::Int32:
        return node->AsInt32().value_or(0);
    case SteamAppPropertyType::Float: {
        const float value = node->AsFloat().value_or(0);
        if (std::isnan(value))
            return 0;
        if (value >= 2147483648.0F)
            return std::numeric_limits<std::int32_t>::max();
        if (value < -2147483648.0F)
            return std::numeric_limits<std::int32_t>::min();
        return static_cast<std::int32_t>(value);
    }
    case SteamAppPropertyType::Uint64:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(node->AsUint64().value_or(0)));
    case SteamAppPropertyType::Int64:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(node->AsInt64().value_or(0)));
    default:
        return std::nullopt;
    }
}

} // namespace

std::int32_t AsInteger(KeyValueNode node, std::int32_t defaultValue)
{
    const auto value = NumberOf(node);
    return value ? static_cast<std::int32_t>(*value) : defaultValue;
}

bool AsBoolean(KeyValueNode node, bool defaultValue)
{
    const auto value = NumberOf(node);
    return value ? *value != 0 : defaultValue;
}

namespace AchievementSchema {

const std::vector<SteamAppProperty>* GetChildren(KeyValueNode node)
{
    const SteamAppPropertyTable* table = TableOf(node);
    return table ? &table->Properties : nullptr;
}

KeyValueNode FindChild(KeyValueNode node, std::string_view key)
{
    const auto* children = GetChildren(node);
    if (children == nullptr)
        return nullptr;
    KeyValueNode found = nullptr;
    for (const SteamAppProperty& child : *children) {
        if (!EqualsIgnoreCase(child.Name, key))
            continue;
        if (found != nullptr)
            return nullptr; // a duplicated key reads as absent
        found = &child;
    }
    return found;
}

std::optional<std::string> ReadString(KeyValueNode node)
{
    if (node == nullptr || node->Type != SteamAppPropertyType::String)
        return std::nullopt;
    const auto text = node->AsString();
    if (!text || TrimAsciiSpace(*text).empty())
        return std::nullopt;
    return std::string(*text);
}

std::optional<std::int32_t> TryReadInt(KeyValueNode node)
{
    if (node != nullptr && node->Type == SteamAppPropertyType::Int32)
        return node->AsInt32();
    const auto text = ReadString(node);
    return text ? ParseInt32(*text) : std::nullopt;
}

std::optional<std::uint32_t> TryReadDlcAppId(KeyValueNode node)
{
    if (node == nullptr)
        return 0U;
    if (node->Type == SteamAppPropertyType::Int32 && node->AsInt32().value_or(-1) >= 0)
        return static_cast<std::uint32_t>(*node->AsInt32());
    const auto text = ReadString(node);
    return text ? ParseDigitsU32(*text) : std::nullopt;
}

std::string Localize(KeyValueNode node, std::string_view language, std::string_view gameLanguage,
                     const std::string& defaultValue)
{
    for (std::string_view key : {language, gameLanguage, std::string_view("english")}) {
        if (key.empty())
            continue;
        if (const auto text = ReadString(FindChild(node, key)))
            return *text;
    }
    return ReadString(node).value_or(defaultValue);
}

std::int32_t ReadStatType(KeyValueNode node, bool allowText)
{
    if (const auto value = TryReadInt(node); value && *value >= 1 && *value <= 5)
        return *value;
    if (!allowText)
        return 0;
    const auto text = ReadString(node);
    if (!text)
        return 0;
    const std::string_view type = TrimAsciiSpace(*text);
    if (EqualsIgnoreCase(type, "int") || EqualsIgnoreCase(type, "integer"))
        return 1;
    if (EqualsIgnoreCase(type, "float"))
        return 2;
    if (EqualsIgnoreCase(type, "avgrate") || EqualsIgnoreCase(type, "averagerate"))
        return 3;
    if (EqualsIgnoreCase(type, "achievements"))
        return 4;
    if (EqualsIgnoreCase(type, "GroupAchievements"))
        return 5;
    return 0;
}

std::int32_t GetStatType(KeyValueNode stat)
{
    if (TableOf(stat) == nullptr)
        return 0;
    const KeyValueNode typeNode = FindChild(stat, "type");
    const std::int32_t type = ReadStatType(typeNode, true);
    const KeyValueNode typeIntNode = FindChild(stat, "type_int");
    if (typeIntNode == nullptr)
        return type;
    const std::int32_t typeInt = ReadStatType(typeIntNode, false);
    return typeNode == nullptr || type == typeInt ? typeInt : 0;
}

std::map<std::int32_t, GroupEntry> ReadGroups(KeyValueNode groups, std::string_view language,
                                              std::string_view gameLanguage)
{
    std::map<std::int32_t, GroupEntry> result;
    const auto* children = GetChildren(groups);
    if (children == nullptr)
        return result;
    for (const SteamAppProperty& child : *children) {
        const auto id = DigitsOnly(child.Name) ? ParseInt32(child.Name) : std::nullopt;
        if (!id || *id <= 0)
            continue;
        if (const auto seen = result.find(*id); seen != result.end()) {
            seen->second.Set.reset(); // a repeated group is unusable
            continue;
        }
        GroupEntry& entry = result[*id];
        if (TableOf(&child) == nullptr)
            continue;
        const auto dlc = TryReadDlcAppId(FindChild(&child, "dlcappid"));
        if (!dlc)
            continue;
        const KeyValueNode orderNode = FindChild(&child, "order");
        const auto order = TryReadInt(orderNode);
        if (orderNode != nullptr && !order)
            continue;
        entry.Set = AchievementSet{*id, Localize(FindChild(&child, "name"), language, gameLanguage, child.Name), *dlc,
                                   order.value_or(2147483647)};
        entry.HasOrder = orderNode != nullptr;
    }
    return result;
}

std::vector<AchievementInfo> ReadAchievements(KeyValueNode appNode, std::int32_t appId, std::string_view language,
                                              std::string_view gameLanguage)
{
    const KeyValueNode stats = FindChild(appNode, "stats");
    if (TableOf(appNode) == nullptr || TableOf(stats) == nullptr)
        return {};
    const auto groups = ReadGroups(FindChild(appNode, "groups"), language, gameLanguage);
    struct Entry {
        AchievementInfo Info;
        std::int64_t SortKey;
        std::size_t Position;
    };
    std::vector<Entry> entries;
    std::map<std::string, int> occurrences;
    for (const SteamAppProperty& stat : *GetChildren(stats)) {
        const std::int32_t type = GetStatType(&stat);
        if (type != 4 && type != 5)
            continue;
        for (const SteamAppProperty& bits : *GetChildren(&stat)) {
            if (!EqualsIgnoreCase(bits.Name, "bits") || TableOf(&bits) == nullptr)
                continue;
            for (const SteamAppProperty& bit : *GetChildren(&bits)) {
                if (TableOf(&bit) == nullptr)
                    continue;
                const auto id = ReadString(FindChild(&bit, "name"));
                if (!id)
                    continue;
                ++occurrences[*id];
                auto readNonNegative = [&bit](std::string_view key) -> std::optional<std::int32_t> {
                    const KeyValueNode node = FindChild(&bit, key);
                    if (node == nullptr)
                        return 0;
                    const auto value = TryReadInt(node);
                    if (!value || *value < 0)
                        return std::nullopt;
                    return value;
                };
                const auto groupId = readNonNegative("groupid");
                const auto permission = readNonNegative("permission");
                if (!groupId || !permission)
                    continue;
                const KeyValueNode archivedNode = FindChild(&bit, "archived");
                const auto archived = archivedNode ? TryReadInt(archivedNode) : std::optional<std::int32_t>(0);
                if (!archived)
                    continue;
                const GroupEntry* group = nullptr;
                if (*groupId != 0) {
                    const auto found = groups.find(*groupId);
                    if (found == groups.end() || !found->second.Set)
                        continue;
                    group = &found->second;
                }
                const KeyValueNode display = FindChild(&bit, "display");
                AchievementInfo info;
                info.AppId = appId;
                info.Id = *id;
                info.Name = Localize(FindChild(display, "name"), language, gameLanguage, *id);
                info.Description = Localize(FindChild(display, "desc"), language, gameLanguage, std::string());
                info.IconNormal = ReadString(FindChild(display, "icon")).value_or(std::string());
                info.IconLocked = ReadString(FindChild(display, "icon_gray")).value_or(std::string());
                info.IsHidden = TryReadInt(FindChild(display, "hidden")).value_or(0) != 0;
                info.Permission = *permission;
                info.IsArchived = *archived != 0;
                std::int64_t sortKey = std::numeric_limits<std::int64_t>::min();
                if (group != nullptr) {
                    info.Set = group->Set;
                    sortKey = group->HasOrder ? group->Set->Order : std::numeric_limits<std::int64_t>::max();
                }
                entries.push_back({std::move(info), sortKey, entries.size()});
            }
        }
    }
    if (!groups.empty()) {
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            const std::int32_t setA = a.Info.Set ? a.Info.Set->Id : 0;
            const std::int32_t setB = b.Info.Set ? b.Info.Set->Id : 0;
            return std::tie(a.SortKey, setA, a.Position) < std::tie(b.SortKey, setB, b.Position);
        });
    }
    std::vector<AchievementInfo> result;
    for (Entry& entry : entries)
        if (occurrences[entry.Info.Id] == 1)
            result.push_back(std::move(entry.Info));
    return result;
}

std::vector<StatDefinition> ReadStats(KeyValueNode appNode, std::string_view language, std::string_view gameLanguage)
{
    std::vector<StatDefinition> result;
    const auto* stats = GetChildren(FindChild(appNode, "stats"));
    if (stats == nullptr)
        return result;
    for (const SteamAppProperty& stat : *stats) {
        const std::int32_t type = GetStatType(&stat);
        if (type < 1 || type > 3)
            continue;
        const auto id = ReadString(FindChild(&stat, "name"));
        if (!id)
            continue;
        StatDefinition definition;
        definition.Id = *id;
        definition.Type = type;
        definition.DisplayName = Localize(FindChild(FindChild(&stat, "display"), "name"), language, gameLanguage, *id);
        definition.Permission = TryReadInt(FindChild(&stat, "permission")).value_or(0);
        definition.IncrementOnly = TryReadInt(FindChild(&stat, "incrementonly")).value_or(0) != 0;
        result.push_back(std::move(definition));
    }
    return result;
}

} // namespace AchievementSchema

std::string StatsSchemaPath(const std::string& steamFolder, std::uint32_t appId)
{
    return (std::filesystem::path(steamFolder) / "appcache" / "stats" /
            ("UserGameStatsSchema_" + std::to_string(appId) + ".bin"))
        .string();
}

} // namespace Veyra::SteamClient::Bridge
