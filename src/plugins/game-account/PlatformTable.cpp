// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/PlatformTable.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void WrongType(const std::string& row, const char* key, const char* expected)
{
    throw std::runtime_error("Platform table row '" + row + "': \"" + key + "\" must be " + expected);
}

std::optional<std::string> OptionalText(const Json& object, const char* key, const std::string& row)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_string()) {
        WrongType(row, key, "a string");
    }
    return it->get<std::string>();
}

bool Flag(const Json& object, const char* key, const std::string& row, bool fallback)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return fallback;
    }
    if (!it->is_boolean()) {
        WrongType(row, key, "true or false");
    }
    return it->get<bool>();
}

std::optional<std::int32_t> Int32(const Json& object, const char* key, const std::string& row)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        return std::nullopt;
    }
    if (!it->is_number_integer() || it->get<std::int64_t>() < INT32_MIN || it->get<std::int64_t>() > INT32_MAX) {
        WrongType(row, key, "a 32-bit integer");
    }
    return static_cast<std::int32_t>(it->get<std::int64_t>());
}

std::optional<std::vector<std::string>> TextList(const Json& object, const char* key, const std::string& row)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_array()) {
        WrongType(row, key, "a list of strings");
    }
    std::vector<std::string> list;
    for (const auto& item : *it) {
        if (!item.is_string()) {
            WrongType(row, key, "a list of strings");
        }
        list.push_back(item.get<std::string>());
    }
    return list;
}

std::optional<OrderedTextMap> TextMap(const Json& object, const char* key, const std::string& row)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (!it->is_object()) {
        WrongType(row, key, "an object of strings");
    }
    OrderedTextMap map;
    for (const auto& [name, value] : it->items()) {
        if (!value.is_string()) {
            WrongType(row, key, "an object of strings");
        }
        map.emplace_back(name, value.get<std::string>());
    }
    return map;
}

PlatformAccount ReadRow(const Json& object, std::size_t index)
{
    std::string row = "#" + std::to_string(index + 1);
    if (!object.is_object()) {
        throw std::runtime_error("Platform table row " + row + " is not an object");
    }
    PlatformAccount account(ThirdpartyPlatform{Int32(object, "Platform", row).value_or(0)});
    if (auto name = OptionalText(object, "FullName", row)) {
        account.FullName = *name;
        row = *name;
    }
    account.Icon = OptionalText(object, "Icon", row);
    account.IsExitBeforeInteract = Flag(object, "IsExitBeforeInteract", row, false);
    account.IsExitBeforeSave = Flag(object, "IsExitBeforeSave", row, false);
    account.IsRegDeleteOnClear = Flag(object, "IsRegDeleteOnClear", row, false);
    account.AllFilesRequired = Flag(object, "AllFilesRequired", row, false);
    account.ExeExtraArgs = OptionalText(object, "ExeExtraArgs", row);
    account.DefaultExePath = OptionalText(object, "DefaultExePath", row);
    account.UniqueIdPath = OptionalText(object, "UniqueIdPath", row);
    account.UniqueIdRegex = OptionalText(object, "UniqueIdRegex", row);
    account.UniqueIdType = GameAccount::UniqueIdType{Int32(object, "UniqueIdType", row).value_or(0)};
    account.PlatformIds = TextList(object, "PlatformIds", row);
    account.ExesToEnd = TextList(object, "ExesToEnd", row);
    account.LoginFiles = TextMap(object, "LoginFiles", row);
    account.RequiredLoginFiles = TextList(object, "RequiredLoginFiles", row);
    account.ClearPaths = TextList(object, "ClearPaths", row);
    account.AddNewFilesToClear = TextList(object, "AddNewFilesToClear", row);
    account.CachePaths = TextList(object, "CachePaths", row);
    account.BackupPaths = TextList(object, "BackupPaths", row);
    account.BackupFileTypesIgnore = TextList(object, "BackupFileTypesIgnore", row);
    account.BackupFileTypesInclude = TextList(object, "BackupFileTypesInclude", row);
    if (const auto it = object.find("CredentialSession"); it != object.end() && !it->is_null()) {
        if (!it->is_object()) {
            WrongType(row, "CredentialSession", "an object");
        }
        CredentialSessionSettings session;
        session.Target = OptionalText(*it, "Target", row).value_or("");
        session.SnapshotFile = OptionalText(*it, "SnapshotFile", row).value_or("session.dpapi");
        session.JsonFiles = TextList(*it, "JsonFiles", row).value_or(std::vector<std::string>{});
        session.RecoveryCopies = Int32(*it, "RecoveryCopies", row).value_or(3);
        account.CredentialSession = std::move(session);
    }
    return account;
}

} // namespace

std::string PlatformName(ThirdpartyPlatform platform)
{
    switch (platform) {
    case ThirdpartyPlatform::Steam:
        return "Steam";
    case ThirdpartyPlatform::Origin:
        return "Origin";
    case ThirdpartyPlatform::EADesktop:
        return "EADesktop";
    case ThirdpartyPlatform::Uplay:
        return "Uplay";
    case ThirdpartyPlatform::MicrosoftStore:
        return "MicrosoftStore";
    case ThirdpartyPlatform::GOG:
        return "GOG";
    case ThirdpartyPlatform::Epic:
        return "Epic";
    case ThirdpartyPlatform::PlayStation:
        return "PlayStation";
    case ThirdpartyPlatform::Xbox:
        return "Xbox";
    case ThirdpartyPlatform::NintendoSwitch:
        return "NintendoSwitch";
    case ThirdpartyPlatform::BattleNet:
        return "BattleNet";
    case ThirdpartyPlatform::Google:
        return "Google";
    case ThirdpartyPlatform::RiotGames:
        return "RiotGames";
    case ThirdpartyPlatform::Rockstar:
        return "Rockstar";
    case ThirdpartyPlatform::Discord:
        return "Discord";
    }
    return std::to_string(static_cast<std::int32_t>(platform));
}

PlatformAccount::PlatformAccount(ThirdpartyPlatform platform) : FullName(PlatformName(platform)), Platform(platform) {}

std::vector<PlatformAccount> ParsePlatformTable(std::string_view json)
{
    Json document;
    try {
        document = Json::parse(json.begin(), json.end());
    } catch (const Json::exception& error) {
        throw std::runtime_error(std::string("Platform table is not JSON: ") + error.what());
    }
    if (!document.is_array()) {
        throw std::runtime_error("Platform table is not a JSON array");
    }
    std::vector<PlatformAccount> rows;
    rows.reserve(document.size());
    for (std::size_t i = 0; i < document.size(); ++i) {
        rows.push_back(ReadRow(document[i], i));
        ApplyLoadRules(rows.back());
    }
    return rows;
}

void ApplyLoadRules(PlatformAccount& row)
{
    static constexpr std::string_view Marker = "SAME_AS_LOGIN_FILES";
    if (!row.ClearPaths || !row.LoginFiles) {
        return;
    }
    std::vector<std::string> rewritten;
    for (const auto& entry : *row.ClearPaths) {
        if (entry == Marker) {
            for (const auto& [source, saved] : *row.LoginFiles) {
                rewritten.push_back(source);
            }
        } else {
            rewritten.push_back(entry);
        }
    }
    row.ClearPaths = std::move(rewritten);
}

std::vector<std::string> GetProcessNames(const PlatformAccount& row)
{
    std::vector<std::string> names;
    if (!row.ExesToEnd) {
        return names;
    }
    for (const auto& entry : *row.ExesToEnd) {
        std::string_view rest = entry;
        std::string first;
        while (!rest.empty()) {
            const auto cut = rest.find(".exe");
            const auto part = rest.substr(0, cut);
            if (!part.empty()) {
                first = std::string(part);
                break;
            }
            if (cut == std::string_view::npos) {
                break;
            }
            rest.remove_prefix(cut + 4);
        }
        if (first.find_first_not_of(" \t\r\n") != std::string::npos) {
            names.push_back(first);
        }
    }
    return names;
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
