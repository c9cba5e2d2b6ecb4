// SPDX-License-Identifier: GPL-3.0-or-later
// Steam's stats schema of an app ("appcache/stats/UserGameStatsSchema_<app id>.bin"): a binary
// KeyValues file read by the one property-table reader of the formats module, looked up without
// regard to letter case, and the walk that turns it into the achievement window's records.
// The walk never fails: entries of the wrong shape are skipped. Any thread; nothing is shared.
#pragma once

#include "steam-client/bridge/AchievementModels.h"
#include "steam-client/formats/PropertyTable.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::SteamClient::Bridge {

// A node of the schema tree; null stands for a missing (invalid) node.
using KeyValueNode = const SteamAppProperty*;

// The file as a table named "<root>"; nullopt when it is missing, not a regular file, malformed,
// holds wide texts, or has bytes after its end marker.
std::optional<SteamAppProperty> LoadAsBinary(const std::string& path);
// The same over bytes in memory.
std::optional<SteamAppProperty> LoadAsBinary(std::string_view bytes);

// The one child of that name (ASCII case ignored); null for none or a leaf; std::runtime_error
// when two children have the name.
KeyValueNode Item(KeyValueNode node, std::string_view name);
// Integer reading: texts are parsed, floats truncated and clamped, u64 cut to their low 32 bits;
// tables and other kinds give the default.
std::int32_t AsInteger(KeyValueNode node, std::int32_t defaultValue);
bool AsBoolean(KeyValueNode node, bool defaultValue);

namespace AchievementSchema {

const std::vector<SteamAppProperty>* GetChildren(KeyValueNode node);
// Null when missing or when two children have the key.
KeyValueNode FindChild(KeyValueNode node, std::string_view key);
std::optional<std::string> ReadString(KeyValueNode node);
std::optional<std::int32_t> TryReadInt(KeyValueNode node);
std::optional<std::uint32_t> TryReadDlcAppId(KeyValueNode node);
std::string Localize(KeyValueNode node, std::string_view language, std::string_view gameLanguage,
                     const std::string& defaultValue);
std::int32_t ReadStatType(KeyValueNode node, bool allowText);
// 1 integer, 2 float, 3 average rate, 4 achievements, 5 group achievements, 0 not usable.
std::int32_t GetStatType(KeyValueNode stat);

struct GroupEntry {
    std::optional<AchievementSet> Set;
    bool HasOrder = false;
};
std::map<std::int32_t, GroupEntry> ReadGroups(KeyValueNode groups, std::string_view language,
                                              std::string_view gameLanguage);

std::vector<AchievementInfo> ReadAchievements(KeyValueNode appNode, std::int32_t appId, std::string_view language,
                                              std::string_view gameLanguage);

// A stat row of the window: integer stats (type 1) and float stats (types 2 and 3).
struct StatDefinition {
    std::string Id;
    std::string DisplayName;
    std::int32_t Type = 0;
    std::int32_t Permission = 0;
    bool IncrementOnly = false;
};
std::vector<StatDefinition> ReadStats(KeyValueNode appNode, std::string_view language, std::string_view gameLanguage);

} // namespace AchievementSchema

// The schema file of an app under the Steam folder.
std::string StatsSchemaPath(const std::string& steamFolder, std::uint32_t appId);

} // namespace Veyra::SteamClient::Bridge
