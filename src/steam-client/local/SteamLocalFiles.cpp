// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/local/SteamLocalFiles.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/toast/IToast.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/formats/AppInfoRewrite.h"
#include "steam-client/formats/FileBuffer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <istream>
#include <ostream>

namespace Veyra::SteamClient {

namespace fs = std::filesystem;
using Common::KeyValues::KeyCompare;
using Common::KeyValues::KeyValue;

namespace {

// Log category used by the two LogError helpers and by the warnings about unfit numbers; a few
// calls pass their own category instead.
const QString kTag = QStringLiteral("SteamS");

void LogError(const std::string& message)
{
    Common::Log::Error(kTag, QString::fromStdString(message));
}

// The failure's text is wrapped in a new runtime_error because make_exception_ptr on a
// std::exception reference would copy just the base part and lose the message. The log therefore
// shows what() but not the original exception type.
void LogError(const std::exception& failure, const std::string& message)
{
    Common::Log::Error(kTag, std::make_exception_ptr(std::runtime_error(failure.what())),
                       QString::fromStdString(message));
}

// A toast on the registered toast service; nothing when there is none (tools, tests, the
// elevated process).
void ShowToast(Common::ToastIcon icon, const std::string& text, std::optional<int> duration = std::nullopt)
{
    // A toast is a side effect of file work, so a failing toast service is logged and swallowed
    // here instead of aborting the caller's read.
    try {
        if (const auto toast = Common::Ioc::Get_Nullable<Common::IToast>())
            toast->Show(icon, QString::fromStdString(text), duration);
    } catch (const std::exception& failure) {
        LogError(failure, "ShowToast");
    }
}

// Joins by the rules of std::filesystem: Join("/s", "config") gives "/s/config", an absolute
// second part replaces the first, and an empty first part leaves a path relative to the working
// directory. That last case is why the public functions test steamDir for being empty.
std::string Join(const std::string& a, const std::string& b)
{
    return (fs::path(a) / b).string();
}

bool IsDirectory(const std::string& path)
{
    // The error_code overload turns a missing or unreadable path into false; the overload without
    // it would throw.
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

bool IsFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

std::string_view Trim(std::string_view text)
{
    // The cast matters: isspace is undefined for negative values, which plain char can hold for
    // bytes above 127.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// A decimal integer with white space around and a sign allowed; FormatException otherwise.
template <class T>
T ParseInteger(std::string_view text)
{
    text = Trim(text);
    // from_chars does not accept a leading plus, so it is taken off first: " +7 " becomes 7. A
    // minus is left for from_chars, which takes it for signed types and rejects it for unsigned
    // ones.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Comparing end with the end of the text rejects trailing characters, so "12x" throws instead
    // of giving 12. A number too large for T also arrives here, through error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        throw Common::FormatException("'" + std::string(text) + "' is not a number.");
    return value;
}

const KeyValue* Child(const KeyValue& entry, std::string_view key)
{
    return entry.Find(key, KeyCompare::Exact);
}

std::optional<std::string> TextOf(const KeyValue& entry, std::string_view key)
{
    if (const auto text = entry.FindText(key, KeyCompare::Exact))
        return std::string(*text);
    return std::nullopt;
}

// A flag: true exactly when its integer is 1; nullopt when missing; FormatException when not a number.
std::optional<bool> FlagOf(const KeyValue& entry, std::string_view key)
{
    const auto text = entry.FindText(key, KeyCompare::Exact);
    if (!text)
        return std::nullopt;
    return ParseInteger<std::int64_t>(*text) == 1;
}

std::optional<std::int64_t> Int64Of(const KeyValue& entry, std::string_view key)
{
    const auto text = entry.FindText(key, KeyCompare::Exact);
    if (!text)
        return std::nullopt;
    return ParseInteger<std::int64_t>(*text);
}

void SetText(KeyValue& entry, std::string key, std::string value)
{
    entry.Set(KeyValue::Text(std::move(key), std::move(value)), KeyCompare::Exact);
}

void SetFlag(KeyValue& entry, std::string key, bool value)
{
    SetText(entry, std::move(key), value ? "1" : "0");
}

std::string UserVdfPath(const std::string& steamDir)
{
    return Join(Join(steamDir, "config"), "loginusers.vdf");
}

std::string ConfigVdfPath(const std::string& steamDir)
{
    return Join(Join(steamDir, "config"), "config.vdf");
}

// The root object of a parsed Steam file: its single top-level object ("users", "InstallConfigStore").
KeyValue* RootOf(KeyValue& document)
{
    // Takes the first child that is an object and passes over text entries before it. The pointer
    // refers into the document, so it is usable only as long as the document lives.
    for (KeyValue& child : document.MutableChildren())
        if (child.IsObject())
            return &child;
    return nullptr;
}

const KeyValue* RootOf(const KeyValue& document)
{
    for (const KeyValue& child : document.Children())
        if (child.IsObject())
            return &child;
    return nullptr;
}

} // namespace

// Reports through error an errno value when the file cannot be read, EINVAL when it does not
// parse, and 0 on success. A parse failure is logged here, a read failure is not, so callers can
// treat a missing file as normal and decide for themselves what to log.
std::optional<KeyValue> VdfHelper::Read(const std::string& path, int* error)
{
    // The limit is 256 MiB (256 << 20 = 268435456 bytes).
    auto text = Common::ReadRegularFile(path, {.MaxSize = std::size_t{256} << 20});
    if (!text) {
        if (error)
            *error = text.Errno();
        return std::nullopt;
    }
    auto parsed = Common::KeyValues::Parse(text.Value());
    if (!parsed) {
        if (error)
            *error = EINVAL;
        LogError("Cannot read '" + path + "': " + parsed.error.message);
        return std::nullopt;
    }
    if (error)
        *error = 0;
    return std::move(*parsed.document);
}

// The whole document is serialised and takes the place of the file. Callers must therefore change
// the tree they got from Read and pass it back complete; a document holding just the changed part
// would drop the other settings.
bool VdfHelper::Write(const std::string& path, const KeyValue& document)
{
    const auto done = Common::ReplaceFileAtomically(path, Common::KeyValues::Write(document));
    if (!done) {
        Common::Log::Error(QStringLiteral("VdfHelper"), QStringLiteral("Write vdf file error, filePath: {filePath}"),
                           QString::fromStdString(path));
        LogError(done.Error().Message);
    }
    return done.Ok();
}

// AutoLogin decides whenever it is present, even as 0: with AutoLogin "0" and AllowAutoLogin "1"
// the result is false. AllowAutoLogin is a fallback for entries without the first key. A value
// that is not a number throws, which the account loop below catches.
bool ReadAutoLogin(const KeyValue& account)
{
    if (const auto autoLogin = FlagOf(account, "AutoLogin"))
        return *autoLogin;
    if (const auto allow = FlagOf(account, "AllowAutoLogin"))
        return *allow;
    return false;
}

// The return value tells "no saved users" from "could not read them": true with an empty list is a
// valid answer, false means the list says nothing about the accounts. The output list is cleared
// first, so old entries do not survive a failure.
bool TryGetRememberUserList(const std::string& steamDir, std::vector<SteamUser>& users)
{
    users.clear();
    if (steamDir.empty())
        return false;
    int error = 0;
    const std::optional<KeyValue> document = VdfHelper::Read(UserVdfPath(steamDir), &error);
    if (!document) {
        // A missing loginusers.vdf is no failure as long as the Steam folder exists; the user list
        // is then simply empty.
        if (error == ENOENT)
            return IsDirectory(Join(steamDir, "config")) || IsDirectory(steamDir);
        LogError("GetRememberUserList fail(1).");
        return false;
    }
    const KeyValue* root = RootOf(*document);
    if (!root)
        return true;
    bool failed = false;
    for (const KeyValue& account : root->Children()) {
        // The try block is inside the loop, so an entry with a bad number is logged and skipped
        // while the remaining accounts are still read.
        try {
            SteamUser user;
            user.SteamId64 = ParseInteger<std::int64_t>(account.Key());
            user.AccountName = TextOf(account, "AccountName");
            user.PersonaName = TextOf(account, "PersonaName");
            user.StoredNickName = user.PersonaName;
            user.RememberPassword = FlagOf(account, "RememberPassword").value_or(false);
            user.AutoLogin = ReadAutoLogin(account);
            // AutoLogin has to be set before this point because it is the default for
            // AllowAutoLogin and MostRecent. An entry that holds just AutoLogin "1" ends up with
            // all three flags true.
            user.AllowAutoLogin = FlagOf(account, "AllowAutoLogin").value_or(user.AutoLogin);
            // Keys are looked up by exact spelling, so both forms are tried; the lower-case one
            // wins when both are present. The timestamp is read in the same way.
            auto mostRecent = FlagOf(account, "mostrecent");
            if (!mostRecent)
                mostRecent = FlagOf(account, "MostRecent");
            user.MostRecent = mostRecent.value_or(user.AutoLogin);
            auto timestamp = Int64Of(account, "timestamp");
            if (!timestamp)
                timestamp = Int64Of(account, "Timestamp");
            user.Timestamp = timestamp.value_or(0);
            user.WantsOfflineMode = FlagOf(account, "WantsOfflineMode").value_or(false);
            users.push_back(std::move(user));
        } catch (const std::exception& failure) {
            LogError(failure, "Could not read a saved Steam user.");
            failed = true;
        }
    }
    // Fails only when something went wrong and nothing was read. Three entries with one broken
    // give true and two users; a single broken entry gives false.
    return !(failed && users.empty());
}

// Sets the value under WebStorage/Auth of an existing config.vdf. Missing parents are not created:
// without an Auth object the file is not written at all.
void UpdateAlwaysShowUserChooser(const std::string& configVdfPath)
{
    if (!IsFile(configVdfPath))
        return;
    std::optional<KeyValue> document = VdfHelper::Read(configVdfPath);
    if (!document) {
        LogError("UpdateAlwaysShowUserChooser fail(0).");
        return;
    }
    KeyValue* root = RootOf(*document);
    KeyValue* web = root ? root->Find("WebStorage", KeyCompare::Exact) : nullptr;
    KeyValue* auth = web ? web->Find("Auth", KeyCompare::Exact) : nullptr;
    if (!auth || !auth->IsObject())
        return;
    SetText(*auth, "AlwaysShowUserChooser", "0");
    // The outcome is not passed on to the caller; a failed write shows up in the log through
    // VdfHelper::Write.
    VdfHelper::Write(configVdfPath, *document);
}

// Updates accounts that are already in loginusers.vdf. A user without an entry there is not added,
// and an account that is not in users keeps its entry and loses just its MostRecent flag. The list
// should therefore hold each account whose flags are to be set, including the one to be marked
// most recent.
bool UpdateLocalUserData(const std::string& steamDir, const std::vector<SteamUser>& users)
{
    const std::string path = UserVdfPath(steamDir);
    if (steamDir.empty() || !IsFile(path))
        return false;
    std::optional<KeyValue> document = VdfHelper::Read(path);
    if (!document)
        return false;
    KeyValue* root = RootOf(*document);
    if (root && !root->Children().empty()) {
        for (KeyValue& account : root->MutableChildren()) {
            // The id is compared as decimal text, so a key must be spelled just as std::to_string
            // writes it.
            const auto user = std::find_if(users.begin(), users.end(), [&account](const SteamUser& u) {
                return std::to_string(u.SteamId64) == account.Key();
            });
            if (user == users.end()) {
                SetFlag(account, "MostRecent", false);
                continue;
            }
            SetFlag(account, "AutoLogin", user->AutoLogin);
            SetFlag(account, "AllowAutoLogin", true);
            SetFlag(account, "MostRecent", user->MostRecent);
            SetFlag(account, "WantsOfflineMode", user->WantsOfflineMode);
            SetFlag(account, "SkipOfflineModeWarning", user->SkipOfflineModeWarning);
        }
        // The user file is written before config.vdf, and a failure stops here, so the user
        // chooser setting is not changed for a login that was not stored.
        if (!VdfHelper::Write(path, *document))
            return false;
    }
    UpdateAlwaysShowUserChooser(ConfigVdfPath(steamDir));
    return true;
}

// The login entry goes first and the userdata folder second. If the entry cannot be removed and
// written, the folder is left alone. Once the entry is gone the result is true, even when the
// folder could not be deleted; that is just logged.
bool DeleteLocalUserData(const std::string& steamDir, const SteamUser& user, bool deleteData)
{
    // An account id of 0 is refused before any file is touched, since the id names the folder to
    // be deleted below.
    if (steamDir.empty() || user.AccountId() == 0)
        return false;
    const std::string path = UserVdfPath(steamDir);
    std::optional<KeyValue> document = VdfHelper::Read(path);
    KeyValue* root = document ? RootOf(*document) : nullptr;
    const std::string key = std::to_string(user.SteamId64);
    if (!root || !root->Find(key, KeyCompare::Exact)) {
        // An unreadable file is logged, whereas an account that is not listed gives a plain false.
        if (!document)
            LogError("GetUserVdfPath for Delete catch.");
        return false;
    }
    root->Remove(key, KeyCompare::Exact);
    if (!VdfHelper::Write(path, *document))
        return false;
    if (deleteData) {
        std::error_code error;
        // Both paths are resolved so that the comparison below sees real locations. If
        // userdata/123 is a link to /data/games, the folder resolves to /data/games, its parent is
        // /data and not userdata, and nothing is deleted.
        const fs::path userdata = fs::weakly_canonical(fs::path(steamDir) / "userdata", error);
        const fs::path folder = fs::weakly_canonical(userdata / std::to_string(user.AccountId()), error);
        // The folder must be a direct child of userdata, also after resolving links.
        if (error || folder.parent_path() != userdata || !fs::is_directory(folder, error)) {
            LogError("GetUserVdfPath for Delete catch.");
            return true;
        }
        fs::remove_all(folder, error);
        if (error)
            LogError("GetUserVdfPath for Delete catch.");
    }
    return true;
}

// Changes one number in localconfig.vdf as plain text, without parsing the file. The value sits
// inside a longer text in the form ePersonaState, colon, number, comma, and the bytes around the
// number are written back unchanged. The first occurrence of the name is the one edited.
bool SetPersonaState(const std::string& steamDir, const std::string& accountId, PersonaState state)
{
    // The account id becomes a folder name, so it may hold digits only; a separator or ".." could
    // otherwise lead the path out of userdata. Default stands for no choice and writes nothing.
    if (steamDir.empty() || state == PersonaState::Default || accountId.empty() ||
        !std::all_of(accountId.begin(), accountId.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const std::string path = Join(Join(Join(Join(steamDir, "userdata"), accountId), "config"), "localconfig.vdf");
    auto text = Common::ReadRegularFile(path, {.MaxSize = std::size_t{256} << 20});
    if (!text)
        return false;
    std::string& content = text.Value();
    const std::size_t key = content.find("ePersonaState");
    if (key == std::string::npos)
        return false;
    const std::size_t colon = content.find(':', key);
    const std::size_t comma = content.find(',', key);
    // Without a colon before a comma there is no value to replace; the file stays as it is.
    if (colon == std::string::npos || comma == std::string::npos || comma < colon)
        return false;
    // Replaces what lies strictly between colon and comma. With the colon at 20 and the comma at
    // 22 that is one character, at 21; a longer number simply widens the gap, and both delimiters
    // stay.
    content.replace(colon + 1, comma - colon - 1, std::to_string(static_cast<std::int32_t>(state)));
    const auto done = Common::ReplaceFileAtomically(path, content);
    if (!done)
        LogError(done.Error().Message);
    return done.Ok();
}

// An empty result can mean no file, an unreadable file or no devices; an unreadable file is also
// logged.
std::vector<AuthorizedDevice> GetAuthorizedDeviceList(const std::string& steamDir)
{
    std::vector<AuthorizedDevice> devices;
    const std::string path = ConfigVdfPath(steamDir);
    if (steamDir.empty() || !IsFile(path))
        return devices;
    const std::optional<KeyValue> document = VdfHelper::Read(path);
    const KeyValue* root = document ? RootOf(*document) : nullptr;
    if (!root) {
        LogError("GetAuthorizedDeviceList fail(1).");
        return devices;
    }
    const KeyValue* list = Child(*root, "AuthorizedDevice");
    if (!list)
        return devices;
    for (const KeyValue& entry : list->Children()) {
        try {
            AuthorizedDevice device;
            // The index counts the devices kept so far, so it has no gaps: if the second of three
            // entries fails to parse, the other two get 0 and 1. UpdateAuthorizedDeviceList sorts
            // by this number.
            device.Index = static_cast<std::int32_t>(devices.size());
            device.SteamId3_Int = ParseInteger<std::int64_t>(entry.Key());
            device.Timeused = Int64Of(entry, "timeused").value_or(0);
            device.Description = TextOf(entry, "description");
            device.Tokenid = TextOf(entry, "tokenid");
            devices.push_back(std::move(device));
        } catch (const std::exception& failure) {
            LogError(failure, "GetAuthorizedDeviceList fail(0).");
        }
    }
    return devices;
}

// The given devices replace the stored list as a whole, so a device left out of the vector is
// removed from the file. The vector is taken by value because it is sorted here.
bool UpdateAuthorizedDeviceList(const std::string& steamDir, std::vector<AuthorizedDevice> devices)
{
    const std::string path = ConfigVdfPath(steamDir);
    if (steamDir.empty() || !IsFile(path))
        return false;
    std::optional<KeyValue> document = VdfHelper::Read(path);
    KeyValue* root = document ? RootOf(*document) : nullptr;
    // One device without a description or token id refuses the entire update, before anything is
    // changed. Both optionals are dereferenced below without another test, so this check must stay
    // in front.
    if (!root || std::any_of(devices.begin(), devices.end(),
                             [](const AuthorizedDevice& d) { return !d.Description || !d.Tokenid; })) {
        LogError("UpdateAuthorizedDeviceList fail(0).");
        return false;
    }
    // The file order follows Index. The sort is stable, so devices sharing an index keep the order
    // in which the caller passed them.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const AuthorizedDevice& a, const AuthorizedDevice& b) { return a.Index < b.Index; });
    // Entries are built anew from the fields of AuthorizedDevice; any other key an old entry held
    // is not carried over.
    KeyValue list = KeyValue::Object("AuthorizedDevice");
    for (const AuthorizedDevice& device : devices) {
        KeyValue entry = KeyValue::Object(std::to_string(device.SteamId3_Int));
        entry.Add(KeyValue::Text("timeused", std::to_string(device.Timeused)));
        entry.Add(KeyValue::Text("description", *device.Description));
        entry.Add(KeyValue::Text("tokenid", *device.Tokenid));
        list.Add(std::move(entry));
    }
    root->Set(std::move(list), KeyCompare::Exact);
    return VdfHelper::Write(path, *document);
}

namespace {

// The path with links resolved, for telling whether two paths name one folder.
std::string Canonical(const std::string& path)
{
    // If the path cannot be resolved it is returned as given, so the comparison falls back to
    // plain spelling.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

} // namespace

// The Steam folder's own steamapps comes first and is listed without testing that it exists. An
// empty result therefore means that steamDir is not a directory; a missing or unreadable
// libraryfolders.vdf still gives that one path.
std::vector<std::string> GetLibraryPaths(const std::string& steamDir)
{
    std::vector<std::string> libraries;
    if (!IsDirectory(steamDir))
        return libraries;
    const std::string own = Join(steamDir, "steamapps");
    libraries.push_back(own);
    const std::string foldersPath = Join(own, "libraryfolders.vdf");
    if (!IsFile(foldersPath))
        return libraries;
    const std::optional<KeyValue> document = VdfHelper::Read(foldersPath);
    const KeyValue* root = document ? RootOf(*document) : nullptr;
    if (!root) {
        LogError("GetLibraryPaths Read libraryFoldersPath catch");
        return libraries;
    }
    // Every entry counts, whatever its key: Steam leaves gaps in the numbers when a library is
    // removed ("0", then "5"), and "0" is usually the Steam folder itself (listed once).
    std::vector<std::string> seen{Canonical(own)};
    for (const KeyValue& entry : root->Children()) {
        if (!entry.IsObject()) {
            LogError("GetLibraryPaths for catch");
            continue;
        }
        const auto path = TextOf(entry, "path");
        const auto mounted = TextOf(entry, "mounted");
        // A library without a "mounted" key counts as mounted; when the key is there, its value
        // must be "1".
        if (!path || path->empty() || (mounted && *mounted != "1"))
            continue;
        const std::string steamapps = Join(*path, "steamapps");
        if (!IsDirectory(steamapps))
            continue;
        // Duplicates are found by the resolved path, while the list returns the path as Steam
        // spells it. If /games/steam is a link to /steam, both resolve to the same steamapps
        // folder and the second is skipped.
        std::string identity = Canonical(steamapps);
        if (std::find(seen.begin(), seen.end(), identity) != seen.end())
            continue;
        seen.push_back(std::move(identity));
        libraries.push_back(steamapps);
    }
    return libraries;
}

// Reads one app manifest. Every std::exception raised on the way is logged and becomes nullopt, so
// one broken manifest does not stop the scan of a library.
std::optional<SteamApp> FileToAppInfo(const std::string& manifestPath)
{
    try {
        auto text = Common::ReadRegularFile(manifestPath, {.MaxSize = std::size_t{16} << 20});
        if (!text)
            throw Common::IOException(text.Error().Message);
        const std::string& content = text.Value();
        // A file of nothing but NUL bytes and blanks, without a line break, holds no manifest and
        // is skipped quietly. An empty file passes this test too, as all_of is true for an empty
        // range. The check stands before the parser so that such files do not fill the log with
        // parse errors.
        if (content.find('\n') == std::string::npos && std::all_of(content.begin(), content.end(), [](char c) {
                return c == '\0' || std::isspace(static_cast<unsigned char>(c));
            }))
            return std::nullopt;
        auto parsed = Common::KeyValues::Parse(content);
        if (!parsed)
            throw Common::InvalidDataException(parsed.error.message);
        const KeyValue* root = RootOf(*parsed.document);
        if (!root) {
            ShowToast(Common::ToastIcon::None,
                      manifestPath + "\r\ncontains unexpected content.\r\nThis game will be ignored.");
            return std::nullopt;
        }
        SteamApp app;
        // Three spellings of the key are tried in turn because the lookup is exact. Without any of
        // them the id is 0; an id that is present but not a number throws and drops the manifest.
        std::optional<std::string> id = TextOf(*root, "appid");
        if (!id)
            id = TextOf(*root, "appID");
        if (!id)
            id = TextOf(*root, "AppId");
        app.AppId = id ? ParseInteger<std::uint32_t>(*id) : 0;
        const auto installDir = TextOf(*root, "installdir");
        const auto name = TextOf(*root, "name");
        const fs::path folder = fs::path(manifestPath).parent_path();
        if (!installDir || !name || folder.empty())
            throw Common::InvalidDataException("The manifest has no \"installdir\" or \"name\".");
        app.SetName(*name);
        // The game folder is derived from where the manifest lies:
        // /lib/steamapps/appmanifest_10.acf with installdir "Game" gives
        // /lib/steamapps/common/Game.
        app.InstalledDir = (folder / "common" / *installDir).string();
        app.StateFlags = static_cast<std::int32_t>(Int64Of(*root, "StateFlags").value_or(0));
        app.SizeOnDisk = Int64Of(*root, "SizeOnDisk").value_or(0);
        app.LastOwner = static_cast<std::uint64_t>(Int64Of(*root, "LastOwner").value_or(0));
        app.BytesToDownload = Int64Of(*root, "BytesToDownload").value_or(0);
        app.BytesDownloaded = Int64Of(*root, "BytesDownloaded").value_or(0);
        app.BytesToStage = Int64Of(*root, "BytesToStage").value_or(0);
        app.BytesStaged = Int64Of(*root, "BytesStaged").value_or(0);
        app.LastUpdatedUnixSeconds = Int64Of(*root, "LastUpdated").value_or(0);
        return app;
    } catch (const std::exception& failure) {
        LogError(failure, "FileToAppInfo filename: " + manifestPath);
        return std::nullopt;
    }
}

// Returns each app whose manifest could be read, whatever its state flags say; GetInstalledAppIds
// filters this list. An app with manifests in two libraries appears twice.
std::vector<SteamApp> GetDownloadingAppList(const std::string& steamDir)
{
    std::vector<SteamApp> apps;
    const std::vector<std::string> libraries = GetLibraryPaths(steamDir);
    if (libraries.empty()) {
        ShowToast(Common::ToastIcon::None, "No game library found.");
        return apps;
    }
    for (const std::string& library : libraries) {
        std::error_code error;
        std::vector<fs::path> manifests;
        // Looks at the library folder itself, not at its subfolders. Zero-byte manifests are
        // passed over before they are opened.
        for (fs::directory_iterator it(library, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".acf" && it->is_regular_file(error) && it->file_size(error) > 0)
                manifests.push_back(it->path());
        // A directory iterator gives entries in no fixed order; sorting makes the result the same
        // on every run.
        std::sort(manifests.begin(), manifests.end());
        for (const fs::path& manifest : manifests)
            if (auto app = FileToAppInfo(manifest.string()))
                apps.push_back(std::move(*app));
    }
    return apps;
}

SteamAppIdSet GetInstalledAppIds(const std::string& steamDir)
{
    SteamAppIdSet ids;
    for (const SteamApp& app : GetDownloadingAppList(steamDir))
        if (app.IsInstalled())
            ids.insert(app.AppId);
    return ids;
}

// Returns true when at least one field differed and was copied, so a caller can tell whether the
// target changed. The comparison and the copy must name the same fields: one that is copied but
// not compared would stay stale when it is the sole difference. The id and the name are not
// touched.
bool CopyDownloadState(SteamApp& target, const SteamApp& source)
{
    if (target.InstalledDir == source.InstalledDir && target.StateFlags == source.StateFlags &&
        target.SizeOnDisk == source.SizeOnDisk && target.LastOwner == source.LastOwner &&
        target.BytesToDownload == source.BytesToDownload && target.BytesDownloaded == source.BytesDownloaded &&
        target.BytesToStage == source.BytesToStage && target.BytesStaged == source.BytesStaged &&
        target.LastUpdatedUnixSeconds == source.LastUpdatedUnixSeconds)
        return false;
    target.InstalledDir = source.InstalledDir;
    target.StateFlags = source.StateFlags;
    target.SizeOnDisk = source.SizeOnDisk;
    target.LastOwner = source.LastOwner;
    target.BytesToDownload = source.BytesToDownload;
    target.BytesDownloaded = source.BytesDownloaded;
    target.BytesToStage = source.BytesToStage;
    target.BytesStaged = source.BytesStaged;
    target.LastUpdatedUnixSeconds = source.LastUpdatedUnixSeconds;
    return true;
}

// Takes the number after the first underscore of the file name: "appmanifest_440.acf" gives 440,
// and "440.acf" without an underscore gives 440 as well. Text that is not a number gives 0, so 0
// means no id.
std::uint32_t IdFromAcfFilename(const std::string& path)
{
    const std::string stem = fs::path(path).stem().string();
    const std::size_t underscore = stem.find('_');
    try {
        return ParseInteger<std::uint32_t>(underscore == std::string::npos ? stem : stem.substr(underscore + 1));
    } catch (const std::exception&) {
        return 0;
    }
}

namespace {
// The suffix that follows the app id in the flat cache folder. Each name must start with an
// underscore and have an extension: GetAppLibCacheFilePath skips the first character for the
// per-app folders, and the language is inserted before the dot.
const char* LibCacheName(LibCacheType kind)
{
    switch (kind) {
    case LibCacheType::Header:
        return "_header.jpg";
    case LibCacheType::Icon:
        return "_icon.jpg";
    case LibCacheType::Library600x900:
        return "_library_600x900.jpg";
    case LibCacheType::LibraryHero:
        return "_library_hero.jpg";
    case LibCacheType::LibraryHeroBlur:
        return "_library_hero_blur.jpg";
    case LibCacheType::Logo:
        return "_logo.png";
    }
    return nullptr;
}

// Names in the user's grid folder, also appended to the app id: 440 gives "440p.png" for the
// portrait image and "440.png" for the header. Kinds without a custom image give nullptr, which
// the caller turns into nullopt.
const char* CustomGridName(LibCacheType kind)
{
    switch (kind) {
    case LibCacheType::Header:
        return ".png";
    case LibCacheType::Library600x900:
        return "p.png";
    case LibCacheType::LibraryHero:
        return "_hero.png";
    case LibCacheType::Logo:
        return "_logo.png";
    default:
        return nullptr;
    }
}
} // namespace

// Builds the path without looking at the disk, so the file need not exist.
std::optional<std::string> GetAppCustomImageFilePath(const std::string& steamDir, std::uint32_t appId,
                                                     const SteamUser& user, LibCacheType kind)
{
    const char* name = CustomGridName(kind);
    if (steamDir.empty() || !name)
        return std::nullopt;
    return (fs::path(steamDir) / user.UserdataPath() / "config" / "grid" / (std::to_string(appId) + name)).string();
}

// What happens depends on the alternative held by source: monostate removes the custom image, a
// string is written as the image's bytes, and an AppImageFile is copied from its path. The target
// lies in the grid folder of the given user, which is created when missing.
bool SaveAppImageToSteamFile(const std::string& steamDir, const AppImageSource& source, const SteamUser& user,
                             std::uint32_t appId, SteamGridItemType kind)
{
    if (steamDir.empty())
        return false;
    // The plain suffix is the default, and the Icon and Header kinds leave it as it is, so both
    // write to the same file.
    const char* name = ".png";
    switch (kind) {
    case SteamGridItemType::Grid:
        name = "p.png";
        break;
    case SteamGridItemType::Hero:
        name = "_hero.png";
        break;
    case SteamGridItemType::Logo:
        name = "_logo.png";
        break;
    case SteamGridItemType::Icon:
    case SteamGridItemType::Header:
        break;
    }
    const fs::path folder = fs::path(steamDir) / user.UserdataPath() / "config" / "grid";
    const std::string target = (folder / (std::to_string(appId) + name)).string();
    // Logs the detail and returns false, so that each error path below is a single return
    // statement.
    const auto fail = [](const std::string& detail) {
        LogError(std::runtime_error(detail), "SaveAppImageToSteamFile");
        return false;
    };
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return fail("Cannot create '" + folder.string() + "': " + error.message());

    if (std::holds_alternative<std::monostate>(source)) {
        // symlink_status looks at the entry itself and not at what it points to, so a dangling
        // link still counts as present and gets removed. When there is no image to remove the
        // result is false, without a log entry.
        if (!fs::exists(fs::symlink_status(target, error)))
            return false;
        if (!fs::remove(target, error) || error)
            return fail("Cannot remove '" + target + "': " + error.message());
        return true;
    }
    std::string read;
    // bytes points either into source or at read, which is declared outside the branch so that it
    // lives until the write below.
    const std::string* bytes = std::get_if<std::string>(&source);
    if (const auto* file = std::get_if<AppImageFile>(&source)) {
        if (!IsFile(file->Path))
            return true; // nothing to copy
        auto content = Common::ReadRegularFile(file->Path, {.MaxSize = std::size_t{256} << 20});
        if (!content)
            return fail(content.Error().Message);
        read = std::move(content.Value());
        bytes = &read;
    }
    if (const auto written = Common::ReplaceFileAtomically(target, *bytes); !written)
        return fail(written.Error().Message);
    return true;
}

namespace {

// The file of the per-app library-cache folder: "<name>", else "<name>" with "_<language>" before
// its extension, in the folder itself, else in one of its subfolders (by name order).
std::optional<std::string> LibCacheFolderFile(const fs::path& folder, std::string_view name,
                                              const std::string& language)
{
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return std::nullopt;
    std::vector<std::string> names{std::string(name)};
    if (!language.empty()) {
        std::string localised(name);
        // Inserts the language before the extension: "header.jpg" with "german" becomes
        // "header_german.jpg". The name must contain a dot, since inserting at npos would throw.
        localised.insert(localised.rfind('.'), "_" + language);
        names.push_back(std::move(localised));
    }
    // Tries every name in one folder before the next folder is searched, so a localised file in
    // the app's own folder wins over a plain one in a subfolder.
    const auto look = [&](const fs::path& dir) -> std::optional<std::string> {
        for (const std::string& candidate : names)
            if (const fs::path file = dir / candidate; IsFile(file.string()))
                return file.string();
        return std::nullopt;
    };
    if (auto found = look(folder))
        return found;
    std::vector<fs::path> subfolders;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error))
            subfolders.push_back(it->path());
    // With more than one match the first subfolder by name is used, so the choice does not depend
    // on the order in which the file system lists them.
    std::sort(subfolders.begin(), subfolders.end());
    for (const fs::path& sub : subfolders)
        if (auto found = look(sub))
            return found;
    return std::nullopt;
}

} // namespace

// Searches the per-app folder first and the flat layout second. A path from the per-app folder was
// seen to exist; the flat one is returned untested, so callers have to expect that the file is
// missing.
std::optional<std::string> GetAppLibCacheFilePath(const std::string& steamDir, std::uint32_t appId, LibCacheType kind,
                                                  const std::string& language)
{
    const char* name = LibCacheName(kind);
    if (steamDir.empty() || !name)
        return std::nullopt;
    const fs::path cache = fs::path(steamDir) / "appcache" / "librarycache";
    // Newer Steam clients keep an app's artwork in its own folder, named without the app id
    // ("<appid>/header.jpg"), the localised or updated files in subfolders of it.
    if (auto inFolder = LibCacheFolderFile(cache / std::to_string(appId), name + 1, language))
        return inFolder;
    std::string path = (cache / (std::to_string(appId) + name)).string();
    // The flat layout prefers the plain file: 440_header.jpg is used if present, otherwise the
    // path becomes 440_header_german.jpg for the language "german".
    if (!language.empty() && !IsFile(path))
        path.insert(path.rfind('.'), "_" + language);
    return path;
}

namespace {

// The records whose unfit numbers are logged one by one; the rest are counted.
constexpr std::size_t kUnfitNumbersLogged = 20;

// "the parent does", "the parent and the cloud quota do".
std::string UnfitNumberNames(std::uint8_t unfit)
{
    std::vector<std::string> names;
    if (unfit & UnfitParent)
        names.emplace_back("the parent");
    if (unfit & UnfitCloudQuota)
        names.emplace_back("the cloud quota");
    if (unfit & UnfitCloudMaxnumFiles)
        names.emplace_back("the cloud file count");
    std::string text;
    // No separator before the first name, " and " before the last, a comma in between. With all
    // three flags the text is "the parent, the cloud quota and the cloud file count do".
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text + (names.size() == 1 ? " does" : " do");
}

} // namespace

// Hands each app to publish as soon as it is read instead of collecting them. Apps already
// published stay valid for the caller when a later record or file fails, so Complete has to be
// checked to know whether the set is whole. Failures while reading end up in the result, whereas
// cancellation is thrown.
AppInfoReadResult ReadAppInfos(const std::string& steamDir, bool raw,
                               const std::map<std::uint32_t, std::string>& hidden, const std::atomic<bool>* cancel,
                               const std::function<void(SteamApp&&)>& publish)
{
    AppInfoReadResult result;
    if (steamDir.empty()) {
        result.Complete = false;
        result.SteamNotFound = true;
        result.Error = "Steam appinfo path is not available.";
        return result;
    }
    const SteamAppIdSet installed = GetInstalledAppIds(steamDir);
    AppInfoReadOptions options;
    // options keeps the address of the set, so the set must outlive the reads below.
    options.Installed = &installed;
    options.Raw = raw;
    options.Cancel = cancel;
    SharedTextPool metadata;
    if (!raw)
        options.Metadata = &metadata;
    std::string current; // the file being read
    // One bad record does not end the read. Each is counted and logged, while Error, File and
    // FirstFailedApp keep the first one. The file name comes from current, which readOne sets
    // before it starts on a file.
    options.RecordFailed = [&](std::uint32_t appId, const std::exception& failure) {
        if (result.FailedRecords++ == 0)
            result.FirstFailedApp = appId;
        if (result.Error.empty()) {
            result.Error = "Steam appinfo record " + std::to_string(appId) + ": " + failure.what();
            result.File = current;
        }
        Common::Log::Error(QStringLiteral("SteamApp"), std::make_exception_ptr(std::runtime_error(failure.what())),
                           QStringLiteral("Failed to load entry with appId %1").arg(appId));
    };
    const auto deliver = [&](SteamApp&& app) {
        // A record with id 0 is dropped in both modes; the hidden list applies just to a read that
        // is not raw.
        if (app.AppId == 0 || (!raw && hidden.contains(app.AppId)))
            return;
        // The counter goes up for every affected app, but only the first 20 get a line of their
        // own. With 23 such apps there are 20 lines and one closing message about 3 more.
        if (app.UnfitNumbers != 0 && result.UnfitNumberApps++ < kUnfitNumbersLogged)
            Common::Log::Warn(kTag, QStringLiteral("Steam appinfo record %1: %2 not fit for its field, left unset.")
                                        .arg(app.AppId)
                                        .arg(QString::fromStdString(UnfitNumberNames(app.UnfitNumbers))));
        ++result.AppsRead;
        publish(std::move(app));
    };
    const auto readOne = [&](const std::string& path, bool shard) {
        current = path;
        // In blocks that the read gives back as it goes: the apps it builds take their memory.
        auto blocks = FileBlocks::Read(path);
        if (!blocks)
            throw Common::IOException(blocks.Error().Message);
        FileBlocks& file = blocks.Value();
        // The callback refers to this call's local file, so it is set anew for each file before
        // the reader starts; the previous one would point at blocks that no longer exist.
        options.Consumed = [&file](std::size_t from, std::size_t to, bool heapReuse) {
            file.Release(from, to, heapReuse);
        };
        const std::string name = fs::path(path).filename().string();
        if (shard) {
            ReadAppInfoShard(file.Bytes(), name, options, deliver);
            return;
        }
        const BlockBytes bytes = file.Bytes();
        // A file under 4 bytes has no magic to look at. It counts as known, so U32At is not called
        // and no toast about the format appears.
        bool knownMagic = bytes.size() < 4;
        if (!knownMagic) {
            // The magic is fetched before parsing because the Consumed callback releases blocks as
            // the reader advances; in the catch block the first bytes may already be gone.
            const std::uint32_t magic = bytes.U32At(0);
            knownMagic = magic == AppInfoMagic27 || magic == AppInfoMagic28 || magic == AppInfoMagic29;
        }
        try {
            ReadLegacyAppInfos(bytes, name, options, deliver);
        } catch (const Common::InvalidDataException& failure) {
            // A cache of a Steam newer than this program: the user is told, not only the log.
            if (!knownMagic)
                ShowToast(Common::ToastIcon::Error, failure.what());
            // Passed on after the toast so that the outer handler still marks the result as
            // incomplete.
            throw;
        }
    };
    try {
        const std::vector<std::string> shards = EnumerateAppInfoShards(steamDir);
        for (const std::string& shard : shards)
            readOne(shard, true);
        // The single appinfo.vdf is read only when there are no shards, so the two sources are not
        // mixed.
        if (shards.empty())
            readOne(Join(Join(steamDir, "appcache"), "appinfo.vdf"), false);
    } catch (const Common::OperationCanceledException&) {
        // Cancellation goes to the caller. This handler must stay ahead of the general one, so
        // that a cancelled read is not reported as a failed one.
        throw;
    } catch (const std::exception& failure) {
        LogError(failure, "GetAppInfos msg: " + std::string(failure.what()));
        result.Complete = false;
        // A failure of a whole file replaces the message of an earlier bad record, as it leaves
        // more apps unread. Later shards are not tried, because the loop is inside the try block.
        result.Error = failure.what();
        result.File = current;
    }
    if (result.UnfitNumberApps > kUnfitNumbersLogged)
        Common::Log::Warn(kTag, QStringLiteral("Steam appinfo: %1 more records hold numbers that do not fit.")
                                    .arg(result.UnfitNumberApps - kUnfitNumbersLogged));
    // The readable records were published all the same; this just tells the caller that some are
    // missing.
    if (result.FailedRecords > 0)
        result.Complete = false;
    return result;
}

namespace {

// An app's own members keep their order; the store as a whole is read into a sorted map and
// written app by app. Both matter: an ordered object finds and inserts a key by walking all of
// its keys, so a store of many thousand edited apps took minutes to read or write that way.
using Json = nlohmann::ordered_json;
using StoreJson = nlohmann::json;

template <typename Object>
std::optional<std::string> JsonText(const Object& object, const char* key)
{
    // A missing member and a null both mean "not edited". An empty text is a value of its own and
    // is returned as such.
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw Common::InvalidDataException(std::string("The member \"") + key +
                                           "\" of a Steam app edit is not a text.");
    return it->template get<std::string>();
}

} // namespace

std::string SerializeAppInfoEdits(const SteamAppEdits& edits)
{
    // {"<app id>":{...},...} in the order of the app ids, each app's object as written below.
    std::string text = "{";
    for (const auto& [appId, edit] : edits) {
        Json object = Json::object();
        // Unset members are left out, which keeps "not edited" apart from "edited to empty": an
        // empty name is written as "", an unset one has no key, and ParseAppInfoEdits restores the
        // same difference.
        const auto put = [&object](const char* key, const std::optional<std::string>& value) {
            if (value)
                object[key] = *value;
        };
        put("Name", edit.Name);
        put("SortAs", edit.SortAs);
        put("Developer", edit.Developer);
        put("Publisher", edit.Publisher);
        // The same distinction for the list: without one there is no key, while an empty list is
        // written as [].
        if (edit.LaunchItems) {
            Json items = Json::array();
            for (const SteamLaunchEdit& item : *edit.LaunchItems) {
                Json launch = Json::object();
                const auto putLaunch = [&launch](const char* key, const std::optional<std::string>& value) {
                    if (value)
                        launch[key] = *value;
                };
                putLaunch("Label", item.Label);
                putLaunch("Executable", item.Executable);
                putLaunch("Arguments", item.Arguments);
                putLaunch("WorkingDir", item.WorkingDir);
                putLaunch("Platform", item.Platform);
                items.push_back(std::move(launch));
            }
            object["LaunchItems"] = std::move(items);
        }
        // A length above 1 means that an app already follows the opening brace, so a comma is due.
        if (text.size() > 1)
            text += ',';
        text += '"' + std::to_string(appId) + "\":";
        // Strict handling throws on text that is not valid UTF-8 instead of storing it altered.
        text += object.dump(-1, ' ', false, Json::error_handler_t::strict);
    }
    text += '}';
    return text;
}

// All or nothing: the first malformed key, object or member throws InvalidDataException, and no
// partial set of edits is returned.
SteamAppEdits ParseAppInfoEdits(std::string_view json)
{
    StoreJson root;
    try {
        root = Common::ParseJsonWithin<StoreJson>(json, Common::JsonReadDepth);
    } catch (const Common::JsonException& failure) {
        throw Common::InvalidDataException(std::string("Steam app edits are not valid JSON: ") + failure.what());
    }
    if (root.is_null())
        throw Common::InvalidDataException("Missing Steam app edits.");
    if (!root.is_object())
        throw Common::InvalidDataException("Steam app edits are not a JSON object.");
    SteamAppEdits edits;
    for (const auto& [key, value] : root.items()) {
        std::uint32_t appId = 0;
        // Stricter than ParseInteger, as no blanks and no plus sign are allowed. "440" is
        // accepted; "+440", "440x" and "4294967296", which is one above the 32-bit range, are
        // rejected.
        const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), appId);
        if (key.empty() || error != std::errc() || end != key.data() + key.size())
            throw Common::InvalidDataException("'" + key + "' is not a Steam app id.");
        if (!value.is_object())
            throw Common::InvalidDataException("The Steam app edit of " + key + " is not an object.");
        SteamAppEdit edit;
        edit.Name = JsonText(value, "Name");
        edit.SortAs = JsonText(value, "SortAs");
        edit.Developer = JsonText(value, "Developer");
        edit.Publisher = JsonText(value, "Publisher");
        if (const auto items = value.find("LaunchItems"); items != value.end() && !items->is_null()) {
            if (!items->is_array())
                throw Common::InvalidDataException("The launch items of " + key + " are not an array.");
            auto list = std::make_shared<std::vector<SteamLaunchEdit>>();
            for (const StoreJson& item : *items) {
                if (!item.is_object())
                    throw Common::InvalidDataException("A launch item of " + key + " is not an object.");
                list->push_back({JsonText(item, "Label"), JsonText(item, "Executable"), JsonText(item, "Arguments"),
                                 JsonText(item, "WorkingDir"), JsonText(item, "Platform")});
            }
            edit.LaunchItems = std::move(list);
        }
        // Keys that differ as text can name the same app: "0440" and "440" both give 440. The
        // sorted store visits "0440" first, so the edit under "440" is the one kept.
        edits[appId] = std::move(edit);
    }
    return edits;
}

// The very first byte decides, and nothing is skipped before it. Empty input goes to the legacy
// reader.
SteamAppEdits ParseStoredAppInfoEdits(std::string_view bytes)
{
    // A store that begins with "{" is JSON; anything else is the legacy binary form.
    if (!bytes.empty() && bytes.front() == '{')
        return ParseAppInfoEdits(bytes);
    return ReadLegacyAppInfoEdits(bytes);
}

namespace {

std::string ReadBoundedStream(std::istream& stream)
{
    std::string bytes;
    char chunk[4096];
    while (stream) {
        stream.read(chunk, sizeof chunk);
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // count: 5000 bytes arrive as 4096 and then 904. Appending gcount before the loop tests
        // the stream keeps that rest.
        bytes.append(chunk, static_cast<std::size_t>(stream.gcount()));
        // Tested after each chunk, so an endless stream is stopped at most one chunk beyond the
        // limit.
        if (bytes.size() > SteamAppEditBackup::MaxBytes)
            throw Common::InvalidDataException("Steam app edits are too large.");
    }
    // A normal end of input also sets the fail and end flags, so just the bad flag is taken as a
    // read error.
    if (stream.bad())
        throw Common::IOException("Unable to read Steam app edits.");
    return bytes;
}

} // namespace

SteamAppEdits SteamAppEditBackup::ReadEdits(std::istream& stream)
{
    return ReadSeekable(stream);
}

SteamAppEdits SteamAppEditBackup::ReadSeekable(std::istream& stream)
{
    // peek leaves the character in the stream, so the reader chosen here still gets the input from
    // its first byte. One character is enough, so no seeking is needed.
    const int first = stream.peek();
    if (first == '{')
        return ParseAppInfoEdits(ReadBoundedStream(stream));
    return ReadLegacy(stream);
}

SteamAppEdits SteamAppEditBackup::ReadLegacy(std::istream& stream)
{
    return ReadLegacyAppInfoEdits(ReadBoundedStream(stream));
}

void SteamAppEditBackup::Write(std::ostream& stream, const SteamAppEdits& edits)
{
    const std::string json = SerializeAppInfoEdits(edits);
    stream.write(json.data(), static_cast<std::streamsize>(json.size()));
    // Flushing before the test brings out errors that would otherwise stay hidden in the stream's
    // buffer.
    stream.flush();
    if (!stream)
        throw Common::IOException("Unable to write Steam app edits.");
}

// Returns the stored edits, converting a legacy store on first use. Both reads are limited to 64
// MiB.
SteamAppEdits ReadAppInfoEdits(const std::string& path)
{
    auto text = Common::ReadRegularFile(path, {.MaxSize = std::size_t{64} << 20});
    if (text)
        return ParseStoredAppInfoEdits(text.Value());
    // Only a missing file leads on to the legacy store. Any other error is thrown, because going
    // on would overwrite a store that exists but cannot be read at the moment with old edits.
    if (text.Errno() != ENOENT)
        throw Common::IOException(text.Error().Message);
    // The legacy file is read once, converted, and left in place.
    const std::string legacy = (fs::path(path).parent_path() / "modifications.vdf").string();
    auto old = Common::ReadRegularFile(legacy, {.MaxSize = std::size_t{64} << 20});
    if (!old) {
        // With neither file present there are no edits; nothing is written in that case.
        if (old.Errno() == ENOENT)
            return {};
        throw Common::IOException(old.Error().Message);
    }
    SteamAppEdits edits = ParseStoredAppInfoEdits(old.Value());
    // After this write the next call finds the new file and does not reach the legacy one. If the
    // write fails it throws, and the converted edits are not returned.
    WriteAppInfoEdits(path, edits);
    return edits;
}

void WriteAppInfoEdits(const std::string& path, const SteamAppEdits& edits)
{
    std::error_code error;
    // The error is not tested here: without the folder the write below cannot succeed, and its
    // message is the one thrown.
    fs::create_directories(fs::path(path).parent_path(), error);
    // The edits are serialised before the replacement starts, so text that cannot be encoded
    // throws while the old file is still untouched.
    const auto done = Common::ReplaceFileAtomically(path, SerializeAppInfoEdits(edits));
    if (!done)
        throw Common::IOException(done.Error().Message);
}

} // namespace Veyra::SteamClient
