// SPDX-License-Identifier: GPL-3.0-or-later
// Steam for Linux's own files under its folder: the remembered accounts ("config/loginusers.vdf"),
// the account picker and lent-library devices ("config/config.vdf"), the persona state in
// "userdata/<account id>/config/localconfig.vdf", library folders and app manifests, artwork
// paths, the app-info cache as a whole, and this program's store of app edits.
//
// Every file read from Steam's folder is opened non-blocking and must be a regular file; every
// file written is replaced atomically (temporary file beside it, fsync, rename). Key lookups are
// exact (case-sensitive). Failures are logged under "SteamS" and answered as each operation says;
// nothing here throws unless stated. No state is kept between calls; any thread.
#pragma once

#include "common/base/keyvalues/KeyValues.h"
#include "steam-client/formats/AppEdit.h"
#include "steam-client/formats/SteamApp.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Veyra::SteamClient {

enum class PersonaState : std::int32_t {
    Default = -1,
    Offline = 0,
    Online = 1,
    Busy = 2,
    Away = 3,
    Snooze = 4,
    LookingToTrade = 5,
    LookingToPlay = 6,
    Invisible = 7,
};

// An account remembered by the local Steam client.
struct SteamUser {
    bool AllowAutoLogin = false;
    PersonaState State = PersonaState::Default;
    std::optional<std::string> StoredNickName;
    std::optional<std::string> PersonaName;
    std::optional<std::string> AccountName;
    std::int64_t SteamId64 = 0;
    std::int64_t Timestamp = 0; // Unix seconds of the last sign-in
    bool AutoLogin = false;
    bool RememberPassword = false;
    bool MostRecent = false;
    bool WantsOfflineMode = false;
    bool SkipOfflineModeWarning = true;

    // The stored nickname, or the persona name when none is stored.
    std::string SteamNickName() const
    {
        return StoredNickName && !StoredNickName->empty() ? *StoredNickName : PersonaName.value_or(std::string());
    }
    // The low 32 bits of the 64-bit id: an unsigned account id.
    std::uint32_t AccountId() const noexcept { return static_cast<std::uint32_t>(SteamId64 & 0xFFFFFFFF); }
    // "userdata/<account id>".
    std::string UserdataPath() const { return "userdata/" + std::to_string(AccountId()); }
};

struct AuthorizedDevice {
    std::int32_t Index = 0;
    std::int64_t SteamId3_Int = 0;
    std::int64_t Timeused = 0;
    std::optional<std::string> Description;
    std::optional<std::string> Tokenid;
};

// Steam's KeyValues text files: one reader (escapes on) and an atomic writer.
class VdfHelper
{
public:
    // The document, or nullopt when the file is missing (errno ENOENT in `error`) or unreadable.
    static std::optional<Common::KeyValues::KeyValue> Read(const std::string& path, int* error = nullptr);
    // Replaces the file atomically; false (logged as "Write vdf file error, filePath: <path>") on
    // failure, with the old file intact.
    static bool Write(const std::string& path, const Common::KeyValues::KeyValue& document);
};

// --- accounts ---

// False when the remembered accounts cannot be trusted; true with a possibly empty list.
bool TryGetRememberUserList(const std::string& steamDir, std::vector<SteamUser>& users);
bool ReadAutoLogin(const Common::KeyValues::KeyValue& account);
// Writes the sign-in flags of the given users into loginusers.vdf (MostRecent 0 for the others)
// and clears the account picker flag in config.vdf. False when loginusers.vdf could not be read.
bool UpdateLocalUserData(const std::string& steamDir, const std::vector<SteamUser>& users);
void UpdateAlwaysShowUserChooser(const std::string& configVdfPath);
// Forgets the account; with deleteData also removes "userdata/<account id>". Refuses account id 0
// and any folder that does not resolve inside "<steam>/userdata". False when nothing was done.
bool DeleteLocalUserData(const std::string& steamDir, const SteamUser& user, bool deleteData);
// Replaces the number after the first "ePersonaState" in the account's localconfig.vdf.
// `accountId` must be a decimal account id. False when nothing was written.
bool SetPersonaState(const std::string& steamDir, const std::string& accountId, PersonaState state);
std::vector<AuthorizedDevice> GetAuthorizedDeviceList(const std::string& steamDir);
bool UpdateAuthorizedDeviceList(const std::string& steamDir, std::vector<AuthorizedDevice> devices);

// --- libraries and manifests ---

// "<steam>/steamapps" first, then each mounted library of libraryfolders.vdf that has a
// "steamapps" folder, in the file's order, whatever the entries' keys, each folder once; empty
// when steamDir is empty or missing.
std::vector<std::string> GetLibraryPaths(const std::string& steamDir);
// The app of one manifest, or nullopt (a failure is logged).
std::optional<SteamApp> FileToAppInfo(const std::string& manifestPath);
std::vector<SteamApp> GetDownloadingAppList(const std::string& steamDir);
// Apps whose manifest has state bit 4 (fully installed).
SteamAppIdSet GetInstalledAppIds(const std::string& steamDir);
// The number after the first "_" of the file's stem, 0 when there is none.
std::uint32_t IdFromAcfFilename(const std::string& path);
// Copies a manifest's download state (install folder, state flags, sizes, byte counters, owner,
// last update) from source to target; false, and nothing copied, when it is the same already.
bool CopyDownloadState(SteamApp& target, const SteamApp& source);

enum class LibCacheType : std::uint8_t {
    Header = 0,
    Icon = 1,
    Library600x900 = 2,
    LibraryHero = 3,
    LibraryHeroBlur = 4,
    Logo = 5
};

std::optional<std::string> GetAppCustomImageFilePath(const std::string& steamDir, std::uint32_t appId,
                                                     const SteamUser& user, LibCacheType kind);
// The library-cache file: in the app's own folder "librarycache/<appid>/" of newer Steam clients
// when that holds the kind ("header.jpg", "library_600x900.jpg", ..., also "_<language>" before the
// extension, also in a subfolder); else the flat "<appid>_header.jpg" form - with a Steam language
// and no file at the plain name, the name with "_<language>" before its extension.
std::optional<std::string> GetAppLibCacheFilePath(const std::string& steamDir, std::uint32_t appId, LibCacheType kind,
                                                  const std::string& language);

// The kinds of custom artwork the app editor writes, each with its grid file name after the app id:
// Grid "p.png", Hero "_hero.png", Logo "_logo.png", Icon and Header ".png".
enum class SteamGridItemType : std::uint8_t { Grid = 0, Hero = 1, Logo = 2, Icon = 3, Header = 4 };

// An image file to copy.
struct AppImageFile {
    std::string Path;
};
// What to store as a custom image: nothing (the image is removed), the image's bytes, or a file.
using AppImageSource = std::variant<std::monostate, std::string, AppImageFile>;

// Stores the user's custom image of the app in "<steam>/userdata/<account id>/config/grid"
// (creating the folder), replacing the file atomically. No source: removes the file; false when
// there was none. A file source that names no regular file writes nothing and gives true. False
// (logged as "SaveAppImageToSteamFile") when steamDir is empty or a file could not be read,
// written or removed; a failed write leaves the old image as it was.
bool SaveAppImageToSteamFile(const std::string& steamDir, const AppImageSource& source, const SteamUser& user,
                             std::uint32_t appId, SteamGridItemType kind);

// --- the app-info cache ---

struct AppInfoReadResult {
    // False when a file could not be read or a record was left out: the list is then not whole.
    bool Complete = true;
    // Why (the first failure's message, for the log); empty when complete.
    std::string Error;
    // No Steam folder was known, so there was no cache to read.
    bool SteamNotFound = false;
    // The cache file the (first) failure is in, as a full path; empty when none.
    std::string File;
    // The apps delivered, and the records left out because their tables could not be read (a
    // file cut short or broken in its framing loses its further records uncounted).
    std::size_t AppsRead = 0;
    std::size_t FailedRecords = 0;
    // The app of the first record left out; 0 when none was.
    std::uint32_t FirstFailedApp = 0;
    // The apps delivered with a number field left unset because the record's value does not fit
    // it (SteamApp::UnfitNumbers; logged, the first few by app).
    std::size_t UnfitNumberApps = 0;
};

// What a read of the cache gave: the apps, and whether the list is whole (else which file failed,
// why, and how many records were left out).
struct AppInfoList {
    std::vector<SteamApp> Apps;
    AppInfoReadResult Read;
};

// Reads the cache of the Steam folder (the shards when any exists, else "appcache/appinfo.vdf"),
// calling publish for each app with a non-zero id that is not hidden. Normal reads (raw false)
// keep only what the app model needs.
AppInfoReadResult ReadAppInfos(const std::string& steamDir, bool raw,
                               const std::map<std::uint32_t, std::string>& hidden, const std::atomic<bool>* cancel,
                               const std::function<void(SteamApp&&)>& publish);

// --- the store of app edits ("steam-app-edits.json") ---

// The edits of the file (JSON, or the legacy binary form when it does not begin with "{"); when it
// is missing, those of "modifications.vdf" beside it, converted into the file; an empty map when
// neither exists. Throws (InvalidDataException, IOException) for a file that cannot be read.
SteamAppEdits ReadAppInfoEdits(const std::string& path);
// Replaces the file atomically with the edits (compact JSON). Throws IOException on failure.
void WriteAppInfoEdits(const std::string& path, const SteamAppEdits& edits);
std::string SerializeAppInfoEdits(const SteamAppEdits& edits);
SteamAppEdits ParseAppInfoEdits(std::string_view json);
SteamAppEdits ParseStoredAppInfoEdits(std::string_view bytes);

// Exported backups of edits: the store's JSON form on any stream the caller supplies. Reading is
// bounded (MaxBytes); failures are InvalidDataException (damaged or oversized data) or
// IOException (the stream failed).
class SteamAppEditBackup
{
public:
    static constexpr std::size_t MaxBytes = std::size_t{64} << 20;
    // Reads the rest of the stream into memory and parses it as ReadSeekable does.
    static SteamAppEdits ReadEdits(std::istream& stream);
    // JSON when the next byte is "{" (checked without consuming it), else the legacy binary form.
    static SteamAppEdits ReadSeekable(std::istream& stream);
    // The legacy binary form ("modifications.vdf").
    static SteamAppEdits ReadLegacy(std::istream& stream);
    // The compact JSON form, entries by ascending app id.
    static void Write(std::ostream& stream, const SteamAppEdits& edits);
};

} // namespace Veyra::SteamClient
