// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/AccountStore.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/File.h"
#include "plugins/game-account/PlatformPaths.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace fs = std::filesystem;

namespace {

// Creates the folder; inside the store ("LoginData" and below) it and the store's folders above
// it are the user's alone.
void MakePrivateFolders(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::vector<fs::path> inside;
    for (fs::path at = folder.lexically_normal(); at.has_relative_path(); at = at.parent_path()) {
        inside.push_back(at);
        if (at.filename() == "LoginData") {
            for (const auto& each : inside) {
                if (!fs::is_symlink(each, ec)) {
                    fs::permissions(each, fs::perms::owner_all, fs::perm_options::replace, ec);
                }
            }
            return;
        }
    }
}

} // namespace

void MakeStorePrivate(const std::string& dataRoot)
{
    const fs::path store = fs::path(dataRoot) / "LoginData";
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(store, ec))) {
        return;
    }
    fs::permissions(store, fs::perms::owner_all, fs::perm_options::replace, ec);
    for (auto it = fs::recursive_directory_iterator(store, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::error_code changed;
        const auto status = it->symlink_status(changed);
        if (fs::is_directory(status)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::replace, changed);
        } else if (fs::is_regular_file(status)) {
            fs::permissions(it->path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                            changed);
        }
    }
}

AccountStore::AccountStore(std::string dataRoot, const PlatformAccount& platform)
{
    const auto folder = SafeFolderName(platform.FullName).value_or(PlatformName(platform.Platform));
    root_ = std::move(dataRoot) + "/LoginData/" + folder;
}

OrderedTextMap ReadTextMap(const std::string& path)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        return {};
    }
    auto bytes = Veyra::Common::ReadRegularFile(path);
    if (!bytes) {
        throw std::runtime_error(bytes.Error().Message);
    }
    const auto document =
        Veyra::Common::ParseJsonWithinOrDiscarded<nlohmann::ordered_json>(bytes.Value(), Veyra::Common::JsonReadDepth);
    if (!document.is_object()) {
        throw std::runtime_error("'" + path + "' is not a JSON object");
    }
    OrderedTextMap map;
    for (const auto& [key, value] : document.items()) {
        if (!value.is_string()) {
            throw std::runtime_error("'" + path + "' holds a value that is not text");
        }
        map.emplace_back(key, value.get<std::string>());
    }
    return map;
}

StoreResult WriteTextMap(const std::string& path, const OrderedTextMap& map)
{
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [key, value] : map) {
        document[key] = value;
    }
    std::error_code ec;
    MakePrivateFolders(fs::path(path).parent_path());
    auto written = Veyra::Common::ReplaceFileAtomically(path, document.dump(), {.Mode = 0600});
    if (!written) {
        return {false, written.Error().Message};
    }
    return {true};
}

void SetText(OrderedTextMap& map, const std::string& key, const std::string& value)
{
    for (auto& entry : map) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    map.emplace_back(key, value);
}

OrderedTextMap AccountStore::ReadIds() const
{
    return ReadTextMap(IdsJsonPath());
}

std::optional<std::string> AccountStore::AccountFolder(std::string_view accountName) const
{
    const auto name = SafeFolderName(accountName);
    if (!name || *name == "ids.json") {
        return std::nullopt;
    }
    // SafeFolderName leaves no separator, so the result's parent is the store itself.
    const fs::path folder = fs::path(root_) / *name;
    if (folder.parent_path() != fs::path(root_)) {
        return std::nullopt;
    }
    return folder.string();
}

StoreResult AccountStore::ReserveFolder(std::string_view id, std::string_view accountName, std::string& folder) const
{
    const auto path = AccountFolder(accountName);
    if (!path) {
        return {false, "The account name '" + std::string(accountName) + "' cannot name a folder"};
    }
    const auto name = fs::path(*path).filename().string();
    for (const auto& [otherId, otherFolder] : ReadIds()) {
        if (otherId != id && SafeFolderName(otherFolder) == name) {
            return {false, "Another saved account already uses the name '" + name + "'"};
        }
    }
    std::error_code ec;
    if (fs::is_symlink(*path, ec)) {
        return {false, "'" + *path + "' is a symbolic link"};
    }
    MakePrivateFolders(*path);
    if (!fs::is_directory(*path, ec)) {
        return {false, "Cannot create '" + *path + "'"};
    }
    folder = *path;
    return {true};
}

StoreResult AccountStore::Record(std::string_view id, std::string_view accountName) const
{
    const auto path = AccountFolder(accountName);
    if (!path || id.empty()) {
        return {false, "The account cannot be recorded"};
    }
    auto ids = ReadIds();
    const auto name = fs::path(*path).filename().string();
    bool replaced = false;
    for (auto& [otherId, folder] : ids) {
        if (otherId == id) {
            folder = name;
            replaced = true;
        }
    }
    if (!replaced) {
        ids.emplace_back(std::string(id), name);
    }
    return WriteIds(ids);
}

StoreResult AccountStore::Remove(std::string_view id) const
{
    auto ids = ReadIds();
    std::optional<std::string> folderName;
    OrderedTextMap kept;
    for (auto& entry : ids) {
        if (entry.first == id) {
            folderName = entry.second;
        } else {
            kept.push_back(std::move(entry));
        }
    }
    if (!folderName) {
        return {false, "No saved account has the id '" + std::string(id) + "'"};
    }
    if (auto written = WriteIds(kept); !written) {
        return written;
    }
    if (const auto folder = AccountFolder(*folderName)) {
        std::error_code ec;
        // remove_all removes a symbolic link itself, never what it points to.
        fs::remove_all(*folder, ec);
        if (ec) {
            return {false, "Cannot delete '" + *folder + "': " + ec.message()};
        }
    }
    return {true};
}

StoreResult AccountStore::WriteIds(const OrderedTextMap& ids) const
{
    return WriteTextMap(IdsJsonPath(), ids);
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
