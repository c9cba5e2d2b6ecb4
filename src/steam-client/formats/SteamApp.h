// SPDX-License-Identifier: GPL-3.0-or-later
// The program's record of one Steam app: filled from an app-info record's property table (names,
// localised names, type, launch items, cloud-save rules, this program's edits) and from the app's
// manifest (install and download state). A plain value built on one thread; the services wrap it
// for change notification where the UI needs it.
#pragma once

#include "steam-client/formats/AppEdit.h"
#include "steam-client/formats/PropertyTable.h"
#include "steam-client/formats/SharedText.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Veyra::SteamClient {

enum class SteamAppType : std::uint8_t {
    Unknown = 0,
    Game = 1,
    Application = 2,
    Tool = 3,
    Demo = 4,
    Media = 5,
    DLC = 6,
    Guide = 7,
    Driver = 8,
    Config = 9,
    Hardware = 10,
    Franchise = 11,
    Video = 12,
    Plugin = 13,
    Music = 14,
    Series = 15,
    Shortcut = 16,
    DepotOnly = 17,
    Mod = 18,
    Beta = 19,
};

// By member name ignoring ASCII case, or by number; Unknown otherwise.
SteamAppType ParseSteamAppType(std::string_view text) noexcept;

struct SteamAppLaunchItem {
    std::optional<std::string> Label;
    std::optional<std::string> Executable;
    std::optional<std::string> Arguments;
    std::optional<std::string> WorkingDir;
    std::optional<std::string> Platform;
    friend bool operator==(const SteamAppLaunchItem&, const SteamAppLaunchItem&) = default;
};

// Where a save rule's folders are on this computer. Windows folders of a game that runs through
// Proton are those of its prefix ("<library>/steamapps/compatdata/<app id>/pfx"); empty texts
// leave the roots that need them unresolved.
struct SaveFileContext {
    std::string InstalledDir;
    std::string ProtonPrefix;
    std::string Home;
    std::string XdgDataHome;
    std::string XdgConfigHome;
    std::optional<std::uint64_t> SteamId64;
};

struct SteamAppSaveFile {
    std::optional<std::string> Root;
    std::optional<std::string> Path;
    std::optional<std::string> Pattern;
    bool Recursive = false;
    std::uint32_t AppId = 0;
    std::optional<std::string> FormatDirPath;
    std::optional<std::string> FormatFilePath;

    // Computes the folder and file pattern of the rule: the root's folder ("WinAppDataRoaming",
    // "WinAppDataLocal", "WinAppDataLocalLow", "WinMyDocuments" inside the Proton prefix;
    // "gameinstall"; "LinuxHome", "LinuxXdgDataHome", "LinuxXdgConfigHome"; any other root the
    // relative folder "unknown") joined with the path, whose "{64BitSteamID}" and
    // "{Steam3AccountID}" are replaced (removed without a user) and whose own root is cut off.
    // Leaves both unset when a part is missing or the path climbs out of its root's folder.
    void FormatPathGenerate(const SaveFileContext& context);
};

using SteamAppIdSet = std::unordered_set<std::uint32_t>;

// Steam language -> localised name, languages compared ignoring ASCII case. Kept as one text
// ("language NUL name NUL ...") so that the names of many apps cost one allocation each.
class SteamLocalizedNames
{
public:
    bool empty() const noexcept { return blob_.empty(); }
    std::size_t size() const noexcept;
    // Replaces the name of an equal language, else appends.
    void Set(std::string_view language, std::string_view name);
    // Set, unless the language or the name is empty or only whitespace (as the readers take them).
    void SetIfNotBlank(std::string_view language, std::string_view name);
    // Replaces the names by these (language, name) pairs, as SetIfNotBlank of each in turn on an
    // empty set gives them, in one allocation. The pairs are reordered in the process.
    void AssignIfNotBlank(std::vector<std::pair<std::string_view, std::string_view>>& pairs);
    // The name of the language, or nullopt.
    std::optional<std::string_view> Find(std::string_view language) const noexcept;
    // Calls f(language, name) for each entry in order.
    template <class F>
    void ForEach(F&& f) const
    {
        std::size_t pos = 0;
        while (pos < blob_.size()) {
            const std::size_t a = blob_.find('\0', pos);
            const std::size_t b = blob_.find('\0', a + 1);
            f(std::string_view(blob_).substr(pos, a - pos), std::string_view(blob_).substr(a + 1, b - a - 1));
            pos = b + 1;
        }
    }

private:
    std::string blob_;
};

// A record's number in whatever form Steam stores it: a 32- or 64-bit integer of either sign, or
// decimal text (white space around it and a sign allowed). Text that is empty or only white space
// is no value; a 64-bit unsigned value above the signed range, or text that is no decimal number
// of that range, is a value that fits no field (Unfit).
struct SteamAppNumber {
    std::optional<std::int64_t> Value;
    bool Unfit = false;

    static SteamAppNumber Signed(std::int64_t value) noexcept { return {value, false}; }
    static SteamAppNumber Unsigned(std::uint64_t value) noexcept;
    static SteamAppNumber Text(std::string_view text) noexcept;
    // The property's value when it is an integer or a text; no value for any other type.
    static SteamAppNumber Of(const SteamAppProperty& property) noexcept;
    bool Present() const noexcept { return Value || Unfit; }
};

// The bits of SteamApp::UnfitNumbers: the number fields whose value in the record does not fit.
enum SteamAppUnfitNumber : std::uint8_t {
    UnfitParent = 1,
    UnfitCloudQuota = 2,
    UnfitCloudMaxnumFiles = 4,
};

// What the model takes from a record's table: for each name, the first entry of that name in its
// table (as the table lookups find it) when it has the type the model reads. Texts are views into
// the record's bytes or table, and the tables point into storage, that the filler keeps alive
// until the fields are applied; texts are empty and numbers unset when missing. Numbers are taken
// from the first entry of their name whatever its form (SteamAppNumber).
struct SteamAppRecordFields {
    std::string_view Name;
    std::string_view SortAs;
    std::optional<std::string_view> TypeText;
    SteamAppNumber Parent;
    std::string_view OSList;
    std::string_view Developer;
    std::string_view Publisher;
    SteamAppNumber CloudQuota;
    SteamAppNumber CloudMaxnumFiles;
    const SteamAppPropertyTable* NameLocalized = nullptr; // common/name_localized
    // In place of NameLocalized: the names already taken from that table.
    std::optional<SteamLocalizedNames> LocalizedNames;
    const SteamAppPropertyTable* Launch = nullptr; // config/launch
    const SteamAppPropertyTable* SaveFiles = nullptr; // ufs/savefiles
    const SteamAppPropertyTable* SteamEdit = nullptr; // steam_edit
    // This program's originals under steam_edit.
    std::optional<SteamAppEdit> Originals;
};

struct SteamApp {
    std::uint32_t AppId = 0;
    std::string Name;
    std::string SortAs;
    std::string BaseName;
    SteamLocalizedNames LocalizedNames;
    SteamAppType Type = SteamAppType::Unknown;
    std::uint32_t ParentId = 0;
    // Equal texts of many apps may share one instance (SharedTextPool).
    SharedText Developer;
    SharedText Publisher;
    SharedText OSList;
    std::optional<std::vector<SteamAppLaunchItem>> LaunchItems;
    std::optional<std::vector<SteamAppSaveFile>> SaveFiles;
    std::int64_t CloudQuota = 0;
    std::int32_t CloudMaxnumFiles = 0;
    std::uint32_t ChangeNumber = 0;
    // Raw reads only: the 16 bytes after a legacy record's size, the record body, the whole table.
    std::optional<std::array<std::uint8_t, 16>> RawHeader;
    std::shared_ptr<const std::string> RawData;
    std::shared_ptr<SteamAppPropertyTable> RawTable;
    // The values from before this program's edits; null when the app is not edited.
    std::shared_ptr<const SteamAppEdit> OriginalEdit;
    bool IsEdited = false;
    // SteamAppUnfitNumber bits: number fields left unset because the record's value does not fit
    // them (for the reader to say so).
    std::uint8_t UnfitNumbers = 0;

    // From the manifest.
    std::int32_t StateFlags = 0;
    std::string InstalledDir;
    std::int64_t SizeOnDisk = 0;
    std::int64_t BytesToDownload = 0;
    std::int64_t BytesDownloaded = 0;
    std::int64_t BytesToStage = 0;
    std::int64_t BytesStaged = 0;
    std::uint64_t LastOwner = 0;
    std::int64_t LastUpdatedUnixSeconds = 0;
    bool IsWatchDownloading = false;
    std::string IconHash;
    std::vector<std::uint32_t> ChildApp;

    bool IsInstalled() const noexcept { return (StateFlags & 4) != 0; }
    // The artwork addresses on the Steam CDN host (a host name such as
    // "shared.cloudflare.steamstatic.com"): "https://<host>/steam/apps/<id>/header.jpg" and so on.
    // IconUrl is empty without an IconHash.
    std::string HeaderLogoUrl(std::string_view cdnHost) const;
    std::string LibraryGridUrl(std::string_view cdnHost) const;
    std::string LibraryHeroUrl(std::string_view cdnHost) const;
    std::string LibraryHeroBlurUrl(std::string_view cdnHost) const;
    std::string LibraryLogoUrl(std::string_view cdnHost) const;
    std::string IconUrl(std::string_view cdnHost) const;
    bool IsCloudArchive() const noexcept { return CloudQuota > 0; }

    // Sets Name and resets SortAs to it.
    void SetName(std::string name)
    {
        Name = std::move(name);
        SortAs = Name;
    }

    // Fills the model from a record's root table (null: nothing happens).
    void ExtractReaderProperty(const SteamAppPropertyTable* root, const SteamAppIdSet* installed);
    // Fills the model from gathered fields (`installed`: the app is in the installed set); with a
    // pool, the developer, publisher and OS list are the pool's instances.
    void ExtractRecordFields(SteamAppRecordFields& fields, bool installed, SharedTextPool* metadata = nullptr);
    // Replaces the developer, publisher and OS list by the pool's instances of equal texts.
    void ShareMetadata(SharedTextPool& pool);
    static SteamLocalizedNames ExtractLocalizedNames(const SteamAppPropertyTable* common,
                                                     const SteamAppPropertyTable* appinfo);
    bool TryGetLocalizedName(std::string_view language, std::string& name) const;
    // Localised name (unless an edit replaced the name), else Name, else the id.
    std::string GetLocalizedDisplayName(std::string_view language) const;
    // Steam's language for a culture name such as "zh-TW" or "pt-BR".
    static std::string ResolveSteamLanguage(std::string_view culture);
    // Bit 0x2 or 0x400 set and bit 0x200 clear.
    static bool CheckDownloading(std::int32_t stateFlags) noexcept
    {
        return (stateFlags & 0x2 || stateFlags & 0x400) && !(stateFlags & 0x200);
    }

    // Puts back the previous edit's originals, then applies `edit`.
    void ApplyAppInfoEdit(const SteamAppEdit& edit);
};

// The edit holding the app's current values.
SteamAppEdit CaptureAppEdit(const SteamApp& app);
// Sets the app's fields the edit has.
void ApplyEditTo(const SteamAppEdit& edit, SteamApp& app);
// For each field the edit sets, the app's current value.
SteamAppEdit OriginalFields(const SteamAppEdit& edit, const SteamApp& app);

} // namespace Veyra::SteamClient
