// SPDX-License-Identifier: GPL-3.0-or-later
// The table of game platforms other than Steam: one record per launcher, read from the JSON array
// embedded in the plugin, with the load-time rewrite of "SAME_AS_LOGIN_FILES" and the process
// names derived from "ExesToEnd". Plain data; no state, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameAccount {

enum class ThirdpartyPlatform : std::int32_t {
    Steam = 2,
    Origin = 4,
    EADesktop = 8,
    Uplay = 16,
    MicrosoftStore = 32,
    GOG = 64,
    Epic = 128,
    PlayStation = 256,
    Xbox = 512,
    NintendoSwitch = 1024,
    BattleNet = 2048,
    Google = 4096,
    RiotGames = 8192,
    Rockstar = 16384,
    Discord = 32768,
};

// The enumeration's name of a value ("Epic" for 128); the number as text for an unnamed value.
std::string PlatformName(ThirdpartyPlatform platform);

enum class UniqueIdType : std::int32_t {
    None = 0,
    CREATE_ID_FILE = 1,
    REGKEY = 2,
    REGEX = 3,
    JSON_SELECT = 4,
    JSON_SELECT_FIRST = 5,
    JSON_SELECT_LAST = 6,
    FILE_MD5 = 7,
    DPAPI_JSON_SELECT = 8,
};

struct CredentialSessionSettings {
    std::string Target{};
    std::string SnapshotFile = "session.dpapi";
    std::vector<std::string> JsonFiles{};
    std::int32_t RecoveryCopies = 3;
};

// A map of the table kept in the order of the file: source -> saved name.
using OrderedTextMap = std::vector<std::pair<std::string, std::string>>;

// One row of the table. Absent keys keep these defaults.
struct PlatformAccount {
    explicit PlatformAccount(ThirdpartyPlatform platform = ThirdpartyPlatform{0});

    std::string FullName;
    std::optional<std::string> Icon;
    ThirdpartyPlatform Platform;
    bool IsExitBeforeInteract = false;
    bool IsExitBeforeSave = false;
    bool IsRegDeleteOnClear = false;
    bool AllFilesRequired = false;
    std::optional<std::string> ExeExtraArgs;
    std::optional<std::string> DefaultExePath;
    std::optional<std::string> UniqueIdPath;
    std::optional<std::string> UniqueIdRegex;
    GameAccount::UniqueIdType UniqueIdType = GameAccount::UniqueIdType::None;
    std::optional<std::vector<std::string>> PlatformIds;
    std::optional<std::vector<std::string>> ExesToEnd;
    std::optional<OrderedTextMap> LoginFiles;
    std::optional<std::vector<std::string>> RequiredLoginFiles;
    std::optional<std::vector<std::string>> ClearPaths;
    std::optional<std::vector<std::string>> AddNewFilesToClear;
    std::optional<CredentialSessionSettings> CredentialSession;
    std::optional<std::vector<std::string>> CachePaths;
    std::optional<std::vector<std::string>> BackupPaths;
    std::optional<std::vector<std::string>> BackupFileTypesIgnore;
    std::optional<std::vector<std::string>> BackupFileTypesInclude;

    bool IsSteamPlatform() const { return Platform == ThirdpartyPlatform::Steam; }
    // With IsExitBeforeInteract or IsExitBeforeSave the launcher is ended before a save.
    bool ExitsBeforeSave() const { return IsExitBeforeInteract || IsExitBeforeSave; }
};

// Reads the table's JSON array. Unknown keys are skipped; a value of the wrong JSON type, or text
// that is not a JSON array, throws std::runtime_error naming the row and key. The load-time
// rewrite (ApplyLoadRules) is applied to every row.
std::vector<PlatformAccount> ParsePlatformTable(std::string_view json);

// Replaces each "SAME_AS_LOGIN_FILES" entry of ClearPaths by the LoginFiles sources, in map order,
// when the row has LoginFiles; other entries stay in place.
void ApplyLoadRules(PlatformAccount& row);

// The process names of ExesToEnd: each entry cut at every ".exe" (case-sensitive), its first
// non-empty part; blank results dropped. "EpicGamesLauncher.exe" -> "EpicGamesLauncher".
std::vector<std::string> GetProcessNames(const PlatformAccount& row);

// The table embedded in the plugin (resource "/UI/Assets/Platforms.json"); empty when the
// resource is missing.
std::vector<PlatformAccount> LoadEmbeddedPlatforms();

} // namespace Veyra::Zentrix::Plugins::GameAccount
