// SPDX-License-Identifier: GPL-3.0-or-later
// A user's edit of one Steam app (name, sort name, developer, publisher, launch entries) and what
// it changes inside the app's property table: the values from before the first edit are kept in
// the same record under appinfo/steam_edit/zentrix_original, so that a later edit or a reset puts
// them back. Plain values; any thread.
#pragma once

#include "steam-client/formats/PropertyTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::SteamClient {

struct SteamLaunchEdit {
    std::optional<std::string> Label;
    std::optional<std::string> Executable;
    std::optional<std::string> Arguments;
    std::optional<std::string> WorkingDir;
    std::optional<std::string> Platform;
    friend bool operator==(const SteamLaunchEdit&, const SteamLaunchEdit&) = default;
};

// Each field: none = leave unchanged. LaunchItems is the full new list (empty = no entries).
// Equality compares LaunchItems by identity (the same shared array), as the store does when it
// decides whether an edit was replaced; Diff compares elements.
struct SteamAppEdit {
    std::optional<std::string> Name;
    std::optional<std::string> SortAs;
    std::optional<std::string> Developer;
    std::optional<std::string> Publisher;
    std::shared_ptr<const std::vector<SteamLaunchEdit>> LaunchItems;

    bool IsEmpty() const noexcept { return !Name && !SortAs && !Developer && !Publisher && !LaunchItems; }
    friend bool operator==(const SteamAppEdit&, const SteamAppEdit&) = default;

    // Fields of `edit` that differ from `baseline` (launch items by element).
    static SteamAppEdit Diff(const SteamAppEdit& edit, const SteamAppEdit& baseline);
    // Fields of overrides where set, else of edit.
    static SteamAppEdit WithOverrides(const SteamAppEdit& edit, const std::optional<SteamAppEdit>& overrides);
};

using SteamAppEdits = std::map<std::uint32_t, SteamAppEdit>;

struct SteamApp;

// The edits of the legacy binary file "modifications.vdf": a MessagePack array of records
// [app id, unused bytes, changed properties as an inline-key property table]. Records with app id
// 0 or without "appinfo" are left out; a later record of an app replaces an earlier one.
// InvalidDataException (or the reader's failures) for a damaged file.
SteamAppEdits ReadLegacyAppInfoEdits(std::string_view bytes);

// True when every stored edit is already in the cache as read raw: each edited app is there, its
// edited state matches, and its texts and launch entries equal the edit's.
bool AreAppEditsAlreadyApplied(const SteamAppEdits& edits, const std::vector<SteamApp>& rawApps);
// config/launch holds exactly the items, entry "i" matching item i (empty texts count as none).
bool AreLaunchItemsAlreadyApplied(const SteamAppPropertyTable& appinfo, const std::vector<SteamLaunchEdit>& items);

class SteamAppEditProperties
{
public:
    // Applies `edit` to one record's root table: restores the values of an earlier edit, then
    // (for a non-empty edit) writes the new values and the originals. True when the table now
    // carries the edit or an earlier edit was removed. Never fails on missing tables or keys.
    static bool Apply(SteamAppPropertyTable& root, const SteamAppEdit& edit);
    // The values from before this program's edits, or none when the record is not edited.
    static std::optional<SteamAppEdit> ReadOriginals(const SteamAppPropertyTable* appinfo);
    // The edit stored in an appinfo table of the legacy edits file.
    static SteamAppEdit ReadLegacyEdit(const SteamAppPropertyTable& appinfo);
    // The table-valued entries of a launch table, in table order; empty for none.
    static std::vector<SteamLaunchEdit> ReadLaunch(const SteamAppPropertyTable* launch);
    // Puts key back from its wrapper in originals.
    static void Restore(SteamAppPropertyTable* target, std::string_view key, const SteamAppPropertyTable* originals);
    static void RewriteAssociations(SteamAppPropertyTable& common, SteamAppPropertyTable& originals,
                                    const SteamAppEdit& edit);
};

} // namespace Veyra::SteamClient
