// SPDX-License-Identifier: GPL-3.0-or-later
// The saved accounts of one table platform: "<data root>/LoginData/<FullName>/ids.json" maps
// each account id to the folder that holds its login files, one folder per account.
//
// Safety: folder names are made with SafeFolderName and must resolve directly inside the
// platform's folder; two ids never share a folder (a name already used by another id is refused);
// deleting an account removes its entry and that one folder only. "ids.json" is replaced
// atomically. Not thread-safe: one operation at a time per platform (the caller's command runs
// once at a time).
#pragma once

#include "plugins/game-account/PlatformTable.h"

#include <optional>
#include <string>

namespace Veyra::Zentrix::Plugins::GameAccount {

struct StoreResult {
    bool Ok = false;
    std::string Error{};
    explicit operator bool() const { return Ok; }
};

// A one-line JSON object of texts, as the store keeps "ids.json" and "reg.json". Reading a missing
// file gives an empty map; a file that is not such an object throws std::runtime_error (the file
// is left as it is). Writing replaces the file atomically, readable by the user alone.
OrderedTextMap ReadTextMap(const std::string& path);
StoreResult WriteTextMap(const std::string& path, const OrderedTextMap& map);
// Sets `key` (replacing its value where it is, appending it otherwise).
void SetText(OrderedTextMap& map, const std::string& key, const std::string& value);

// "reg.json" of an account folder: the registry values of the row's "REG:" entries, by entry.
inline std::string RegJsonPath(const std::string& accountFolder)
{
    return accountFolder + "/reg.json";
}

// Saved sessions are the user's alone: every folder of "<data root>/LoginData" becomes 0700 and
// every file 0600, also those an older version made readable by all (links are left as they are).
void MakeStorePrivate(const std::string& dataRoot);

class AccountStore
{
public:
    // `dataRoot` is the plugin's data folder; the platform folder's name is the sanitised
    // FullName (the platform value's name when nothing usable is left).
    AccountStore(std::string dataRoot, const PlatformAccount& platform);

    const std::string& PlatformLoginCache() const { return root_; }
    std::string IdsJsonPath() const { return root_ + "/ids.json"; }

    // id -> folder name, in the file's order. Empty for a missing file; throws
    // std::runtime_error for a file that is not a JSON object of strings (nothing is lost: the
    // file is left as it is).
    OrderedTextMap ReadIds() const;

    // The folder of a saved account name: none when the name is unusable.
    std::optional<std::string> AccountFolder(std::string_view accountName) const;

    // Prepares the folder for saving `id` under `accountName` (created when missing, 0700 like the
    // store's folders above it) and answers its path. Refused when the name is unusable or already belongs to another
    // id.
    StoreResult ReserveFolder(std::string_view id, std::string_view accountName, std::string& folder) const;

    // Records id -> folder name of `accountName` (replacing the id's earlier entry).
    StoreResult Record(std::string_view id, std::string_view accountName) const;

    // Removes the id's entry and deletes its folder (nothing outside it). Unknown ids are an error.
    StoreResult Remove(std::string_view id) const;

private:
    StoreResult WriteIds(const OrderedTextMap& ids) const;

    std::string root_;
};

} // namespace Veyra::Zentrix::Plugins::GameAccount
