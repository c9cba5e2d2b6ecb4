// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/BasicPlatformSwitcher.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/system/Ascii.h"
#include "common/base/system/File.h"

#include "plugin-api/PluginTexts.h"
#include "plugins/game-account/PlatformProcesses.h"
#include "plugins/game-account/SwitchTexts.h"
#include "plugins/game-account/WineRegistry.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include <fnmatch.h>
#include <sys/stat.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr std::size_t MaxCopiedFile = std::size_t{1} << 30;

// The account store and the launchers' files are changed by one operation at a time in this
// process (the page, the tray and the start's undo run on worker threads).
std::mutex& StoreMutex()
{
    static std::mutex mutex;
    return mutex;
}

SwitchResult Failure(std::string message)
{
    return {SwitchOutcome::Failed, std::move(message), {}};
}

std::string Replace0(std::string text, const std::string& value)
{
    if (const auto at = text.find("{0}"); at != std::string::npos) {
        text.replace(at, 3, value);
    }
    return text;
}

std::string NoData(const PlatformAccount& row)
{
    return "No data in platform: " + row.FullName;
}

std::vector<std::string> SplitParts(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find("::", start)) != std::string::npos; start = at + 2) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The place a saved name gives inside the account folder; none when it would leave the folder.
std::optional<fs::path> SavedPlace(const std::string& accountFolder, const std::string& savedName, bool& isFolder)
{
    std::string name = savedName;
    for (auto& c : name) {
        if (c == '\\') {
            c = '/';
        }
    }
    isFolder = !name.empty() && name.back() == '/';
    fs::path place(accountFolder);
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = name.find('/', start);
        const auto segment = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (segment == "..") {
            return std::nullopt;
        }
        if (!segment.empty() && segment != ".") {
            place /= segment;
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return place;
}

// The permission bits a copy gets: those of its source (a copy of the launcher's own files), the
// user's alone (a copy kept in the account store), or those of the file it replaces (0600 for a
// new one: a file put into the launcher's folders).
enum class CopyMode { Source, Private, Replaced };

bool CopyBytes(const fs::path& from, const fs::path& to, CopyMode mode, std::string& error)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = MaxCopiedFile;
    options.NoFollow = true;
    auto bytes = Veyra::Common::ReadRegularFile(from.string(), options);
    if (!bytes) {
        error = bytes.Error().Message;
        return false;
    }
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    struct stat info {
    };
    Veyra::Common::AtomicReplaceOptions replace;
    if (mode == CopyMode::Private) {
        replace.Mode = 0600;
    } else if (mode == CopyMode::Source && ::stat(from.c_str(), &info) == 0) {
        replace.Mode = info.st_mode & 07777;
    }
    auto written = Veyra::Common::ReplaceFileAtomically(to.string(), bytes.Value(), replace);
    std::fill(bytes.Value().begin(), bytes.Value().end(), '\0');
    if (!written) {
        error = written.Error().Message;
        return false;
    }
    return true;
}

// Creates the folder; a copy of the launcher's own folder keeps the source's permission bits, a
// folder of the account store is the user's alone.
void MakeFolder(const fs::path& folder, const fs::path& source, CopyMode mode)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (mode == CopyMode::Private) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    } else if (mode == CopyMode::Source) {
        fs::permissions(folder, fs::status(source, ec).permissions(), fs::perm_options::replace, ec);
    }
}

// Copies the regular files of a tree; symbolic links are not followed or copied.
bool CopyTree(const fs::path& from, const fs::path& to, CopyMode mode, std::string& error)
{
    std::error_code ec;
    MakeFolder(to, from, mode);
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const auto status = it->symlink_status(ec);
        const auto target = to / fs::relative(it->path(), from);
        if (fs::is_directory(status)) {
            MakeFolder(target, it->path(), mode);
        } else if (fs::is_regular_file(status) && !CopyBytes(it->path(), target, mode, error)) {
            return false;
        }
    }
    if (ec) {
        error = "Cannot copy '" + from.string() + "': " + ec.message();
        return false;
    }
    return true;
}

bool MatchesPattern(const std::string& pattern, const std::string& name)
{
    return ::fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

std::vector<fs::path> MatchingFiles(const fs::path& folder, const std::string& pattern)
{
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_regular_file(ec) && !entry.is_symlink(ec) &&
            MatchesPattern(pattern, entry.path().filename().string())) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Deletes every file of a tree; folders are kept unless `removeFolders`.
bool DeleteTreeFiles(const fs::path& folder, bool removeFolders, std::string& error)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        return true;
    }
    if (removeFolders) {
        fs::remove_all(folder, ec);
    } else {
        std::vector<fs::path> files;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            if (!it->is_directory(ec) || it->is_symlink(ec)) {
                files.push_back(it->path());
            }
        }
        for (const auto& file : files) {
            if (!fs::remove(file, ec) && ec) {
                break;
            }
        }
    }
    if (ec) {
        error = "Unable to delete some files (maybe the program is running?)";
        return false;
    }
    return true;
}

// "$.a.b" or "a.b": the member path of the table's JSON selections.
Json* SelectJson(Json& root, const std::string& path)
{
    std::string rest = path;
    if (rest.rfind("$", 0) == 0) {
        rest.erase(0, 1);
    }
    if (!rest.empty() && rest.front() == '.') {
        rest.erase(0, 1);
    }
    Json* node = &root;
    std::size_t start = 0;
    while (!rest.empty() && start <= rest.size()) {
        const auto end = rest.find('.', start);
        const auto member = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!node->is_object()) {
            return nullptr;
        }
        const auto it = node->find(member);
        if (it == node->end()) {
            return nullptr;
        }
        node = &*it;
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return node;
}

std::optional<Json> ReadJsonFile(const std::string& path)
{
    auto bytes = Veyra::Common::ReadRegularFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    std::string_view text = bytes.Value();
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    auto value = Veyra::Common::ParseJsonWithinOrDiscarded<Json>(text, Veyra::Common::JsonReadDepth);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

// `mode`: the permission bits of the file (those of the file it replaces when absent).
bool WriteJsonFile(const std::string& path, const Json& value, std::optional<std::uint32_t> mode = std::nullopt)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return static_cast<bool>(Veyra::Common::ReplaceFileAtomically(path, value.dump(2), {.Mode = mode}));
}

// Sets the selected value; false when the file cannot be read or written. A path that selects
// nothing leaves the file as it is.
bool ReplaceJsonValue(const std::string& file, const std::string& path, const Json& value)
{
    auto root = ReadJsonFile(file);
    if (!root) {
        return false;
    }
    Json* node = SelectJson(*root, path);
    if (node == nullptr) {
        return true;
    }
    *node = value;
    return WriteJsonFile(file, *root);
}

std::string NodeText(const Json& node)
{
    return node.is_string() ? node.get<std::string>() : (node.is_null() ? std::string() : node.dump());
}

std::string TrimText(std::string text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string PartOf(const std::string& text, const std::string& separator, bool first)
{
    if (separator.empty()) {
        return text;
    }
    if (first) {
        return text.substr(0, text.find(separator));
    }
    const auto at = text.rfind(separator);
    return at == std::string::npos ? text : text.substr(at + separator.size());
}

struct JsonEntry {
    std::string Marker; // the text before the first "::"
    std::string File;
    std::string Path;
};

std::optional<JsonEntry> ParseJsonEntry(const std::string& entry, const PathContext& paths)
{
    const auto parts = SplitParts(entry);
    if (parts.size() < 3) {
        return std::nullopt;
    }
    return JsonEntry{parts[0], ExpandPlatformPath(parts[1], paths), parts[2]};
}

// The registry value of the row's prefix that an entry names, in the registry file the context
// redirects to while a switch builds its new state.
std::optional<RegistryReference> PrefixReference(const PathContext& paths, std::string_view entry)
{
    if (!paths.Prefix) {
        return std::nullopt;
    }
    auto reference = ResolveRegistryReference(*paths.Prefix, StripRegistryPrefix(entry));
    if (reference) {
        reference->File = RedirectPath(reference->File, paths);
    }
    return reference;
}

std::string RandomId()
{
    static constexpr std::string_view Alphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::random_device device;
    std::uniform_int_distribution<std::size_t> pick(0, Alphabet.size() - 1);
    std::string id;
    for (int i = 0; i < 16; ++i) {
        id.push_back(Alphabet[pick(device)]);
    }
    return id;
}

bool StartDetached(const LaunchCommand& command)
{
    QProcess process;
    process.setProgram(QString::fromStdString(command.Program));
    QStringList arguments;
    for (const auto& argument : command.Arguments) {
        arguments.push_back(QString::fromStdString(argument));
    }
    process.setArguments(arguments);
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : command.Environment) {
        environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    }
    process.setProcessEnvironment(environment);
    return process.startDetached();
}

bool UsesRegistry(const PlatformAccount& row)
{
    if (row.LoginFiles) {
        for (const auto& [source, saved] : *row.LoginFiles) {
            if (source.rfind("REG:", 0) == 0) {
                return true;
            }
        }
    }
    if (row.ClearPaths) {
        for (const auto& entry : *row.ClearPaths) {
            if (entry.rfind("REG:", 0) == 0) {
                return true;
            }
        }
    }
    return row.UniqueIdType == UniqueIdType::REGKEY;
}

bool IsRegistryEntry(const std::string& text)
{
    return text.rfind("REG:", 0) == 0;
}

std::string HexText(const std::vector<std::uint8_t>& bytes, bool upper)
{
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    for (const auto byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
        } else if (c != ' ' && c != ',' && c != '-') {
            return std::nullopt;
        }
    }
    if (digits.size() % 2 != 0) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

constexpr std::string_view HexMarker = "(hex) ";

// The text under which a registry value is kept in "reg.json": text values as they are, binary
// values as "(hex) " and their upper-case digits.
std::optional<std::string> StoredRegistryText(const WineRegistryValue& value)
{
    switch (value.Type) {
    case WineRegistryValue::Kind::String:
    case WineRegistryValue::Kind::ExpandString:
        return value.Text;
    case WineRegistryValue::Kind::Binary:
        return std::string(HexMarker) + HexText(value.Bytes, true);
    case WineRegistryValue::Kind::DWord:
        return std::to_string(value.Number);
    default:
        return std::nullopt;
    }
}

// Reads every registry file the row names, so that a damaged one stops a switch before anything
// is cleared. "" when all are readable (or missing), the failure otherwise.
std::string CheckRegistryFiles(const PlatformAccount& row, const PathContext& paths)
{
    if (!paths.Prefix) {
        return {};
    }
    std::vector<std::string> entries;
    if (row.LoginFiles) {
        for (const auto& [source, saved] : *row.LoginFiles) {
            entries.push_back(source);
        }
    }
    if (row.ClearPaths) {
        entries.insert(entries.end(), row.ClearPaths->begin(), row.ClearPaths->end());
    }
    if (row.UniqueIdType == UniqueIdType::REGKEY && row.UniqueIdPath) {
        entries.push_back("REG:" + std::string(StripRegistryPrefix(*row.UniqueIdPath)));
    }
    for (const auto& entry : entries) {
        if (!IsRegistryEntry(entry)) {
            continue;
        }
        if (const auto reference = PrefixReference(paths, entry)) {
            try {
                ReadPrefixValue(*reference);
            } catch (const std::exception& failure) {
                return failure.what();
            }
        }
    }
    return {};
}

// The files and folders a switch of `row` may change: the places its entries name (a wildcard
// names its folder), the JSON files it edits and, for registry rows, the prefix's registry files.
std::vector<fs::path> TouchedPlaces(const PlatformAccount& row, const PathContext& paths)
{
    std::vector<std::string> entries;
    if (row.LoginFiles) {
        for (const auto& [source, saved] : *row.LoginFiles) {
            entries.push_back(source);
        }
    }
    for (const auto* list : {&row.ClearPaths, &row.AddNewFilesToClear}) {
        if (*list) {
            entries.insert(entries.end(), (*list)->begin(), (*list)->end());
        }
    }
    std::vector<fs::path> places;
    const auto add = [&places](const fs::path& path) {
        const auto place = path.lexically_normal();
        if (place.is_absolute() && std::find(places.begin(), places.end(), place) == places.end()) {
            places.push_back(place);
        }
    };
    bool registry = row.UniqueIdType == UniqueIdType::REGKEY;
    for (const auto& entry : entries) {
        if (IsRegistryEntry(entry)) {
            registry = true;
        } else if (entry.rfind("JSON", 0) == 0) {
            if (const auto parsed = ParseJsonEntry(entry, paths)) {
                add(parsed->File);
            }
        } else {
            const fs::path path(ExpandPlatformPath(entry, paths));
            add(path.filename().string().find('*') != std::string::npos ? path.parent_path() : path);
        }
    }
    if (row.UniqueIdPath && !row.UniqueIdPath->empty() && !IsRegistryEntry(*row.UniqueIdPath)) {
        add(SplitParts(ExpandPlatformPath(*row.UniqueIdPath, paths))[0]);
    }
    if (registry && paths.Prefix) {
        add(paths.Prefix->UserRegistryFile());
        add(paths.Prefix->SystemRegistryFile());
    }
    // A place inside another one is kept with it.
    std::vector<fs::path> outer;
    for (const auto& place : places) {
        const bool inside = std::any_of(places.begin(), places.end(), [&place](const fs::path& other) {
            if (other == place) {
                return false;
            }
            const auto rest = place.lexically_relative(other);
            return !rest.empty() && *rest.begin() != "..";
        });
        if (!inside) {
            outer.push_back(place);
        }
    }
    return outer;
}

std::string Unfinished(const PlatformAccount& row)
{
    return Veyra::Zentrix::Plugins::PluginTexts::Get(u"GameAccount_SwitchUnfinished_",
                                                     u"An earlier account switch of {0} did not finish and cannot be "
                                                     u"undone yet: try again once nothing of its Wine prefix runs any "
                                                     u"more.")
        .replace(QStringLiteral("{0}"), QString::fromStdString(row.FullName))
        .toStdString();
}

std::string Unsupported(const PlatformAccount& row)
{
    return row.FullName + ": switching this platform's " +
           std::string(row.CredentialSession ? "credential sessions" : "registry values") +
           (row.CredentialSession ? " is not supported on this system"
                                  : " needs the Wine or Proton prefix it is installed in");
}

} // namespace

BasicPlatformSwitcher::BasicPlatformSwitcher(SwitcherEnvironment environment) : env_(std::move(environment))
{
    if (!env_.Start) {
        env_.Start = StartDetached;
    }
    if (!env_.NewId) {
        env_.NewId = RandomId;
    }
}

std::optional<std::string> BasicPlatformSwitcher::ExePath(const PlatformAccount& row,
                                                          const std::optional<std::string>& userPath) const
{
    const auto& configured = userPath ? userPath : row.DefaultExePath;
    if (!configured || configured->empty()) {
        return std::nullopt;
    }
    PathContext paths = env_.Paths;
    paths.PlatformFolder.clear();
    auto path = ExpandPlatformPath(*configured, paths);
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

PathContext BasicPlatformSwitcher::ContextOf(const PlatformAccount& row,
                                             const std::optional<std::string>& userPath) const
{
    PathContext paths = env_.Paths;
    paths.PlatformFolder.clear();
    if (const auto exe = ExePath(row, userPath)) {
        paths.PlatformFolder = fs::path(*exe).parent_path().string();
    }
    return paths;
}

std::optional<std::string> BasicPlatformSwitcher::GetUniqueId(const PlatformAccount& row) const
{
    std::lock_guard lock(StoreMutex());
    return UniqueId(row, ContextOf(row, std::nullopt));
}

std::optional<std::string> BasicPlatformSwitcher::UniqueId(const PlatformAccount& row, const PathContext& paths) const
{
    if (!row.UniqueIdPath || row.UniqueIdPath->empty() || row.UniqueIdType == UniqueIdType::DPAPI_JSON_SELECT) {
        return std::nullopt;
    }
    if (row.UniqueIdType == UniqueIdType::REGKEY) {
        const auto reference = PrefixReference(paths, *row.UniqueIdPath);
        if (!reference) {
            return std::nullopt;
        }
        try {
            const auto value = ReadPrefixValue(*reference);
            if (!value) {
                return std::string();
            }
            if (value->Type == WineRegistryValue::Kind::Binary) {
                const auto digest = QCryptographicHash::hash(
                    QByteArrayView(reinterpret_cast<const char*>(value->Bytes.data()), qsizetype(value->Bytes.size())),
                    QCryptographicHash::Sha256);
                return digest.toHex().toStdString();
            }
            return StoredRegistryText(*value).value_or(std::string());
        } catch (const std::exception&) {
            return std::nullopt; // an unreadable registry file cannot tell who is signed in
        }
    }
    const auto path = ExpandPlatformPath(*row.UniqueIdPath, paths);
    if (path.empty()) {
        return std::nullopt;
    }
    switch (row.UniqueIdType) {
    case UniqueIdType::CREATE_ID_FILE: {
        auto text = Veyra::Common::ReadRegularFile(path);
        return text ? text.Value() : std::string();
    }
    case UniqueIdType::JSON_SELECT:
    case UniqueIdType::JSON_SELECT_FIRST:
    case UniqueIdType::JSON_SELECT_LAST: {
        const auto parts = SplitParts(path);
        if (parts.size() < 2) {
            return std::nullopt;
        }
        auto root = ReadJsonFile(parts[0]);
        const Json* node = root ? SelectJson(*root, parts[1]) : nullptr;
        if (node == nullptr) {
            return std::string();
        }
        auto text = NodeText(*node);
        if (row.UniqueIdType != UniqueIdType::JSON_SELECT) {
            if (TrimText(text).empty()) {
                return std::string();
            }
            text = TrimText(
                PartOf(text, row.UniqueIdRegex.value_or(""), row.UniqueIdType == UniqueIdType::JSON_SELECT_FIRST));
        }
        return SanitizeName(text);
    }
    default:
        break;
    }
    // Regular-expression search (kinds 3, 7 with an expression and unnamed kinds) or MD5 (kind 7).
    std::error_code ec;
    std::string file = path;
    if (path.find('*') != std::string::npos) {
        const auto files = MatchingFiles(fs::path(path).parent_path(), fs::path(path).filename().string());
        if (files.empty()) {
            return std::string();
        }
        file = files.front().string();
    } else if (!fs::is_regular_file(path, ec)) {
        return std::string();
    }
    auto bytes = Veyra::Common::ReadRegularFile(file);
    if (!bytes) {
        return std::string();
    }
    if (row.UniqueIdRegex && !row.UniqueIdRegex->empty()) {
        const QRegularExpression expression(QString::fromStdString(*row.UniqueIdRegex));
        const auto match = expression.match(QString::fromUtf8(bytes.Value().data(), qsizetype(bytes.Value().size())));
        if (!match.hasMatch()) {
            return std::string();
        }
        const auto found = match.captured(expression.captureCount() > 0 ? 1 : 0).trimmed().toStdString();
        return SanitizeName(found);
    }
    if (row.UniqueIdType == UniqueIdType::FILE_MD5) {
        if (bytes.Value().empty()) {
            return std::string("0");
        }
        return QCryptographicHash::hash(QByteArrayView(bytes.Value().data(), qsizetype(bytes.Value().size())),
                                        QCryptographicHash::Md5)
            .toHex()
            .toStdString();
    }
    return std::string();
}

SwitchResult BasicPlatformSwitcher::EndLauncher(const PlatformAccount& row,
                                                const std::optional<std::string>& userPath) const
{
    const auto names = GetProcessNames(row);
    const auto paths = ContextOf(row, userPath);
    SwitchResult result{SwitchOutcome::Switched, {}, {}};
    if (!names.empty() && !paths.PlatformFolder.empty()) {
        const auto report = EndProcesses(FindLauncherProcesses(paths.PlatformFolder, names, paths), env_.EndTimeout);
        if (!report.Ok()) {
            return Failure(EndProcessFailedText(QString::fromStdString(row.FullName)).toStdString());
        }
        if (!report.Killed.empty()) {
            result.Warnings.push_back(row.FullName + " did not end within its time-out and was killed");
        }
    }
    // Wine writes the prefix's registry back only when its server ends: files read or written
    // before that are stale or overwritten.
    if (!WaitForPrefix(paths)) {
        return Failure("Wine is still running in the prefix " + paths.Prefix->Folder + "; try again when it has ended");
    }
    return result;
}

bool BasicPlatformSwitcher::WaitForPrefix(const PathContext& paths) const
{
    if (!paths.Prefix || env_.WineServerProgram.empty()) {
        return true;
    }
    QProcess server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), QString::fromStdString(paths.Prefix->Folder));
    server.setProcessEnvironment(environment);
    server.setProgram(QString::fromStdString(env_.WineServerProgram));
    server.setArguments({QStringLiteral("-w")});
    server.setStandardInputFile(QProcess::nullDevice());
    server.setStandardOutputFile(QProcess::nullDevice());
    server.start();
    if (!server.waitForStarted(5000)) {
        return true; // no Wine on this system: nothing of the prefix can run
    }
    if (server.waitForFinished(static_cast<int>(env_.WineServerTimeout.count()))) {
        return true;
    }
    server.kill(); // only the waiting "wineserver -w" we started
    server.waitForFinished(1000);
    return false;
}

SwitchResult BasicPlatformSwitcher::Save(const PlatformAccount& row, const std::string& accountName,
                                         const PathContext& paths) const
{
    if (!row.LoginFiles || row.LoginFiles->empty()) {
        return Failure(NoData(row));
    }
    if (row.CredentialSession || (UsesRegistry(row) && !env_.Paths.Prefix)) {
        return Failure(Unsupported(row));
    }
    if (row.RequiredLoginFiles) {
        for (const auto& entry : *row.RequiredLoginFiles) {
            std::error_code ec;
            if (!entry.empty() && !fs::exists(ExpandPlatformPath(entry, paths), ec)) {
                return Failure(Replace0("Unable to find the account file for {0}, failed to add", entry));
            }
        }
    }
    auto id = UniqueId(row, paths);
    if (row.UniqueIdType == UniqueIdType::CREATE_ID_FILE && id && id->empty()) {
        id = env_.NewId();
        const auto idFile = ExpandPlatformPath(*row.UniqueIdPath, paths);
        std::error_code ec;
        fs::create_directories(fs::path(idFile).parent_path(), ec);
        if (!Veyra::Common::ReplaceFileAtomically(idFile, *id)) {
            return Failure("Cannot write the account id to '" + idFile + "'");
        }
    }
    if (!id || id->empty()) {
        return Failure(NoData(row));
    }
    const auto store = StoreOf(row);
    std::string folder;
    if (auto reserved = store.ReserveFolder(*id, accountName, folder); !reserved) {
        return Failure(reserved.Error);
    }
    SwitchResult result{SwitchOutcome::Switched, {}, {}};
    std::optional<OrderedTextMap> registry;
    if (UsesRegistry(row)) {
        try {
            registry = ReadTextMap(RegJsonPath(folder));
        } catch (const std::exception& failure) {
            return Failure(failure.what());
        }
    }
    for (const auto& [source, saved] : *row.LoginFiles) {
        std::string error;
        bool found = false;
        if (IsRegistryEntry(source)) {
            const auto reference = PrefixReference(paths, source);
            if (!reference) {
                return Failure(Unsupported(row));
            }
            try {
                const auto value = ReadPrefixValue(*reference);
                const auto text = value ? StoredRegistryText(*value) : std::nullopt;
                if (text) {
                    SetText(*registry, source, *text);
                    found = true;
                }
            } catch (const std::exception& failure) {
                return Failure(failure.what());
            }
            if (!found) {
                if (row.AllFilesRequired) {
                    return Failure(Replace0("Unable to find the account file for {0}, failed to add", source));
                }
                result.Warnings.push_back(source + " Could not find file/folder");
            }
            continue;
        }
        bool savedIsFolder = false;
        const auto place = SavedPlace(folder, saved, savedIsFolder);
        if (!place) {
            return Failure("The saved name '" + saved + "' leaves the account folder");
        }
        if (source.rfind("JSON", 0) == 0) {
            const auto entry = ParseJsonEntry(source, paths);
            if (!entry) {
                return Failure("Malformed JSON entry: " + source);
            }
            auto root = ReadJsonFile(entry->File);
            const Json* node = root ? SelectJson(*root, entry->Path) : nullptr;
            if (node != nullptr) {
                Json stored = *node;
                for (const char* marker : {"JSON_SELECT_FIRST", "JSON_SELECT_LAST"}) {
                    if (entry->Marker.rfind(marker, 0) == 0) {
                        const auto separator = entry->Marker.substr(std::string_view(marker).size());
                        const auto part = TrimText(PartOf(NodeText(*node), separator, marker[12] == 'F'));
                        stored = part.empty() ? part : SanitizeName(part);
                    }
                }
                found = WriteJsonFile(place->string(), stored, 0600);
            }
        } else {
            const auto expanded = ExpandPlatformPath(source, paths);
            const fs::path sourcePath(expanded);
            const auto last = sourcePath.filename().string();
            std::error_code ec;
            if (last == "*") {
                found = fs::is_directory(sourcePath.parent_path(), ec) &&
                        CopyTree(sourcePath.parent_path(), *place, CopyMode::Private, error);
            } else if (last.find('*') != std::string::npos) {
                const auto files = MatchingFiles(sourcePath.parent_path(), last);
                found = !files.empty();
                for (const auto& file : files) {
                    if (!CopyBytes(file, *place / file.filename(), CopyMode::Private, error)) {
                        found = false;
                        break;
                    }
                }
            } else if (fs::is_directory(sourcePath, ec)) {
                found = CopyTree(sourcePath, *place, CopyMode::Private, error);
            } else if (fs::is_regular_file(sourcePath, ec)) {
                found = CopyBytes(sourcePath, savedIsFolder ? *place / sourcePath.filename() : *place,
                                  CopyMode::Private, error);
            }
        }
        if (!error.empty()) {
            return Failure("Failed to copy file! " + error);
        }
        if (!found) {
            if (row.AllFilesRequired) {
                return Failure(Replace0("Unable to find the account file for {0}, failed to add", source));
            }
            result.Warnings.push_back(source + " Could not find file/folder");
        }
    }
    if (registry && !registry->empty()) {
        if (auto written = WriteTextMap(RegJsonPath(folder), *registry); !written) {
            return Failure(written.Error);
        }
    }
    if (auto recorded = store.Record(*id, accountName); !recorded) {
        return Failure(recorded.Error);
    }
    result.Message = *id;
    return result;
}

// A switch never changes the launcher's files where they are. It builds the new state of every
// place it changes (TouchedPlaces, a link followed to what it ends in) beside it, as
// "<place>.lumora-new": a copy of the place, then cleared and restored there. Then each place in
// turn is renamed to "<place>.lumora-old" and its new state renamed into its place; last the old
// states are removed. The journal "<store>/.switch.json" (a name no account folder can take)
// records the places, whether each existed, the prefix and the phase ("build", "swap", "done"),
// and is written before each phase begins. A switch found unfinished is undone: nothing to do
// but remove the new states while it built; each place gets its old state back while it swapped;
// a switch that was done only loses its old states. The journal of older versions, "<store>/.switch"
// with copies of the places, is still undone.
namespace {

constexpr std::string_view NewStateSuffix = ".lumora-new";
constexpr std::string_view OldStateSuffix = ".lumora-old";

std::string NewStateOf(const std::string& place)
{
    return place + std::string(NewStateSuffix);
}

std::string OldStateOf(const std::string& place)
{
    return place + std::string(OldStateSuffix);
}

struct SwitchJournal {
    std::string Prefix; // the Wine prefix of the switch, waited for before it is undone
    std::string Phase;
    std::vector<std::pair<std::string, bool>> Places; // each place and whether it existed
};

bool WriteJournal(const std::string& path, const SwitchJournal& journal)
{
    Json places = Json::array();
    for (const auto& [place, existed] : journal.Places) {
        places.push_back({{"Place", place}, {"Existed", existed}});
    }
    const Json document = {{"Prefix", journal.Prefix}, {"Phase", journal.Phase}, {"Places", places}};
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    return static_cast<bool>(Veyra::Common::ReplaceFileAtomically(path, document.dump(), {.Mode = 0600}));
}

// None for a journal that is not one of ours (left for the person to look at).
std::optional<SwitchJournal> ReadJournal(const std::string& path)
{
    const auto document = ReadJsonFile(path);
    if (!document || !document->is_object() || !document->value("Places", Json()).is_array()) {
        return std::nullopt;
    }
    SwitchJournal journal{document->value("Prefix", std::string()), document->value("Phase", std::string()), {}};
    for (const auto& entry : (*document)["Places"]) {
        const auto place = entry.is_object() ? entry.value("Place", std::string()) : std::string();
        if (place.empty() || !fs::path(place).is_absolute()) {
            return std::nullopt;
        }
        journal.Places.emplace_back(place, entry.value("Existed", false));
    }
    if (journal.Phase != "build" && journal.Phase != "swap" && journal.Phase != "done") {
        return std::nullopt;
    }
    return journal;
}

// The place a switch changes: the file or folder a link there ends in, so that the link stays.
std::string PlaceItself(const fs::path& place)
{
    const auto target = Veyra::Common::FinalLinkTarget(place.string());
    return target ? fs::path(target.Value()).lexically_normal().string() : place.string();
}

// Undoes (or, once done, finishes) the recorded switch; false when a place could not be put back
// (the journal stays for the next try).
bool UndoJournal(const std::string& path, const SwitchJournal& journal)
{
    std::error_code ec;
    for (auto it = journal.Places.rbegin(); it != journal.Places.rend(); ++it) {
        const auto& [place, existed] = *it;
        const auto newState = NewStateOf(place);
        const auto oldState = OldStateOf(place);
        const auto present = [&ec](const std::string& path) { return fs::exists(fs::symlink_status(path, ec)); };
        if (journal.Phase == "done") {
            fs::remove_all(oldState, ec);
        } else if (journal.Phase == "swap" && present(oldState)) {
            // Moved aside: whatever took its place goes, the old state comes back.
            fs::remove_all(place, ec);
            fs::rename(oldState, place, ec);
            if (ec) {
                return false;
            }
        } else if (journal.Phase == "swap" && !existed && !present(newState)) {
            fs::remove_all(place, ec); // the new state took a place where there was nothing
        }
        fs::remove_all(newState, ec);
        if (present(newState) || (journal.Phase != "build" && present(oldState))) {
            return false;
        }
    }
    return fs::remove(path, ec) || !ec;
}

// Puts `kept` (a file or folder; nothing when it does not exist) in the place of `target`: the copy
// is made beside the target, then renamed over it. (The journal of older versions.)
bool PutBack(const fs::path& kept, const fs::path& target, std::string& error)
{
    std::error_code ec;
    const fs::path staged = target.string() + ".lumora-staged";
    const fs::path old = target.string() + ".lumora-old";
    fs::remove_all(staged, ec);
    const auto keptStatus = fs::symlink_status(kept, ec);
    if (!fs::exists(keptStatus)) {
        fs::remove_all(target, ec);
        fs::remove_all(old, ec);
        return !fs::exists(fs::symlink_status(target, ec));
    }
    if (fs::is_directory(keptStatus) ? !CopyTree(kept, staged, CopyMode::Source, error)
                                     : !CopyBytes(kept, staged, CopyMode::Source, error)) {
        return false;
    }
    // A folder (or a place whose kind changes) is moved aside first: rename replaces files only.
    const auto targetStatus = fs::symlink_status(target, ec);
    if (fs::exists(targetStatus) && (fs::is_directory(targetStatus) || fs::is_directory(keptStatus))) {
        fs::remove_all(old, ec);
        fs::rename(target, old, ec);
        if (ec) {
            error = "Cannot move '" + target.string() + "': " + ec.message();
            return false;
        }
    }
    fs::create_directories(target.parent_path(), ec);
    fs::rename(staged, target, ec);
    if (ec) {
        error = "Cannot move '" + staged.string() + "': " + ec.message();
        return false;
    }
    fs::remove_all(old, ec);
    return true;
}

// The journal of older versions: "<store>/.switch" with "places.json" (each place and whether it
// existed) and the copies "0", "1", ...; false when a place could not be put back.
bool UndoOlderJournal(const fs::path& journal)
{
    std::error_code ec;
    fs::remove_all(journal.string() + ".new", ec);
    fs::remove_all(journal.string() + ".done", ec);
    const auto places = ReadJsonFile((journal / "places.json").string());
    if (!places || !places->is_array()) {
        return false; // not written by this program: left for the person to look at
    }
    std::size_t index = 0;
    for (const auto& entry : *places) {
        const auto place = entry.value("place", std::string());
        const bool kept = entry.value("kept", false);
        std::string error;
        if (!place.empty() && fs::path(place).is_absolute() &&
            !PutBack(kept ? journal / std::to_string(index) : journal / "absent", place, error)) {
            return false;
        }
        ++index;
    }
    fs::remove_all(journal, ec);
    return true;
}

} // namespace

std::string BasicPlatformSwitcher::JournalPath(const PlatformAccount& row) const
{
    return StoreOf(row).PlatformLoginCache() + "/.switch.json";
}

bool BasicPlatformSwitcher::HasUnfinishedSwitch(const PlatformAccount& row) const
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(JournalPath(row), ec)) ||
           fs::exists(fs::symlink_status(StoreOf(row).PlatformLoginCache() + "/.switch", ec));
}

SwitchResult BasicPlatformSwitcher::BeginSwitch(const PlatformAccount& row, const PathContext& paths,
                                                Staging& staging) const
{
    SwitchJournal journal{paths.Prefix ? paths.Prefix->Folder : std::string(), "build", {}};
    staging.Paths = paths;
    for (const auto& touched : TouchedPlaces(row, paths)) {
        const auto place = PlaceItself(touched);
        std::error_code ec;
        const auto status = fs::symlink_status(place, ec);
        journal.Places.emplace_back(place, fs::is_regular_file(status) || fs::is_directory(status));
        staging.Paths.Redirects.emplace_back(touched.string(), NewStateOf(place));
    }
    // Recorded before anything is made: a switch ended while it builds leaves nothing behind.
    const auto path = JournalPath(row);
    if (!WriteJournal(path, journal)) {
        return Failure("Cannot write the switch journal " + path);
    }
    for (const auto& [place, existed] : journal.Places) {
        std::error_code ec;
        const auto newState = NewStateOf(place);
        fs::remove_all(newState, ec);
        std::string error;
        if (existed &&
            (fs::is_directory(fs::symlink_status(place, ec)) ? !CopyTree(place, newState, CopyMode::Source, error)
                                                             : !CopyBytes(place, newState, CopyMode::Source, error))) {
            UndoJournal(path, journal);
            return Failure("Failed to copy file! " + error);
        }
    }
    staging.Journal = {journal.Prefix, journal.Places};
    return {SwitchOutcome::Switched, {}, {}};
}

SwitchResult BasicPlatformSwitcher::SwapIn(const PlatformAccount& row, const Staging& staging) const
{
    const auto path = JournalPath(row);
    SwitchJournal journal{staging.Journal.first, "swap", staging.Journal.second};
    const auto undo = [&](std::string message) {
        UndoJournal(path, journal);
        return Failure(std::move(message));
    };
    if (!WriteJournal(path, journal)) {
        journal.Phase = "build";
        return undo("Cannot write the switch journal " + path);
    }
    std::size_t swapped = 0;
    for (const auto& [place, existed] : journal.Places) {
        std::error_code ec;
        const auto newState = NewStateOf(place);
        if (fs::exists(fs::symlink_status(place, ec))) {
            fs::rename(place, OldStateOf(place), ec);
            if (ec) {
                return undo("Cannot move '" + place + "': " + ec.message());
            }
        }
        if (fs::exists(fs::symlink_status(newState, ec))) {
            fs::rename(newState, place, ec);
            if (ec) {
                return undo("Cannot move '" + newState + "': " + ec.message());
            }
        }
        if (env_.SwitchStepForTesting) {
            env_.SwitchStepForTesting("swapped", ++swapped);
        }
    }
    journal.Phase = "done";
    if (!WriteJournal(path, journal)) {
        journal.Phase = "swap";
        return undo("Cannot write the switch journal " + path);
    }
    UndoJournal(path, journal); // only the old states go
    return {SwitchOutcome::Switched, {}, {}};
}

bool BasicPlatformSwitcher::Recover(const PlatformAccount& row) const
{
    if (!HasUnfinishedSwitch(row)) {
        return true;
    }
    const auto path = JournalPath(row);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(path, ec))) {
        const auto journal = ReadJournal(path);
        if (!journal) {
            return false;
        }
        // Wine writes a prefix's registry back when its server ends: nothing is put back before.
        PathContext prefix;
        if (!journal->Prefix.empty()) {
            prefix.Prefix = PrefixRoot{journal->Prefix};
        }
        if (!WaitForPrefix(prefix) || !UndoJournal(path, *journal)) {
            return false;
        }
    }
    const fs::path older = StoreOf(row).PlatformLoginCache() + "/.switch";
    if (fs::exists(fs::symlink_status(older, ec))) {
        PathContext prefix = ContextOf(row, std::nullopt);
        return WaitForPrefix(prefix) && UndoOlderJournal(older);
    }
    return true;
}

BasicPlatformSwitcher::Recovery BasicPlatformSwitcher::RecoverInterruptedSwitch(const PlatformAccount& row) const
{
    std::lock_guard lock(StoreMutex());
    if (!HasUnfinishedSwitch(row)) {
        return Recovery::Nothing;
    }
    return Recover(row) ? Recovery::Undone : Recovery::Pending;
}

SwitchResult BasicPlatformSwitcher::SaveCurrentAccount(const PlatformAccount& row, const std::string& accountName) const
{
    std::lock_guard lock(StoreMutex());
    if (!Recover(row)) {
        return Failure(Unfinished(row));
    }
    const auto paths = ContextOf(row, std::nullopt);
    if (row.ExitsBeforeSave()) {
        if (auto ended = EndLauncher(row, std::nullopt); ended.Outcome == SwitchOutcome::Failed) {
            return ended;
        }
    }
    return Save(row, accountName, paths);
}

SwitchResult BasicPlatformSwitcher::Clear(const PlatformAccount& row, const PathContext& paths) const
{
    if (row.ClearPaths) {
        for (const auto& entry : *row.ClearPaths) {
            std::string error;
            if (IsRegistryEntry(entry)) {
                const auto reference = PrefixReference(paths, entry);
                if (!reference) {
                    return Failure(Unsupported(row));
                }
                try {
                    WritePrefixValue(*reference,
                                     row.IsRegDeleteOnClear ? std::nullopt : std::optional<std::string>(""));
                } catch (const std::exception& failure) {
                    return Failure("Failed to write value to registry: " + std::string(failure.what()));
                }
                continue;
            }
            if (entry.rfind("JSON_SELECT", 0) == 0 || entry.rfind("JSON_EMPTY_VALUE", 0) == 0) {
                const auto parsed = ParseJsonEntry(entry, paths);
                std::error_code ec;
                if (!parsed) {
                    return Failure("Malformed JSON entry: " + entry);
                }
                if (fs::exists(parsed->File, ec) && !ReplaceJsonValue(parsed->File, parsed->Path, Json(""))) {
                    return Failure("Failed to modify JSON file: " + parsed->File);
                }
                continue;
            }
            const fs::path path(ExpandPlatformPath(entry, paths));
            const auto last = path.filename().string();
            bool ok = true;
            std::error_code ec;
            if (last == "*") {
                ok = DeleteTreeFiles(path.parent_path(), true, error);
            } else if (last.find('*') != std::string::npos) {
                for (const auto& file : MatchingFiles(path.parent_path(), last)) {
                    if (!fs::remove(file, ec) && ec) {
                        ok = false;
                    }
                }
            } else if (fs::is_directory(fs::symlink_status(path, ec))) {
                ok = DeleteTreeFiles(path, false, error);
            } else if (!fs::remove(path, ec) && ec) {
                ok = false;
            }
            if (!ok) {
                return Failure("Unable to delete some files (maybe the program is running?)");
            }
        }
    }
    if (row.UniqueIdPath && !row.UniqueIdPath->empty()) {
        const auto path = ExpandPlatformPath(*row.UniqueIdPath, paths);
        std::error_code ec;
        switch (row.UniqueIdType) {
        case UniqueIdType::JSON_SELECT:
        case UniqueIdType::JSON_SELECT_FIRST:
        case UniqueIdType::JSON_SELECT_LAST:
            if (const auto parts = SplitParts(path);
                parts.size() >= 2 && fs::exists(parts[0], ec) && !ReplaceJsonValue(parts[0], parts[1], Json(""))) {
                return Failure("Failed to modify JSON file: " + parts[0]);
            }
            break;
        case UniqueIdType::CREATE_ID_FILE:
            if (!fs::remove(path, ec) && ec) {
                return Failure("Unable to delete some files (maybe the program is running?)");
            }
            break;
        default:
            break;
        }
    }
    return {SwitchOutcome::Switched, {}, {}};
}

SwitchResult BasicPlatformSwitcher::Restore(const PlatformAccount& row, const std::string& folder,
                                            const std::string& accountId, const PathContext& paths) const
{
    SwitchResult result{SwitchOutcome::Switched, {}, {}};
    if (UsesRegistry(row)) {
        if (!paths.Prefix) {
            return Failure(Unsupported(row));
        }
        OrderedTextMap registry;
        try {
            registry = ReadTextMap(RegJsonPath(folder));
        } catch (const std::exception& failure) {
            return Failure(failure.what());
        }
        std::vector<std::pair<std::string, std::string>> writes;
        if (row.UniqueIdType == UniqueIdType::REGKEY && row.UniqueIdPath && !accountId.empty()) {
            writes.emplace_back(*row.UniqueIdPath, accountId);
        }
        for (const auto& [source, saved] : *row.LoginFiles) {
            if (!IsRegistryEntry(source)) {
                continue;
            }
            const auto stored = std::find_if(registry.begin(), registry.end(),
                                             [&source = source](const auto& entry) { return entry.first == source; });
            if (stored == registry.end()) {
                result.Warnings.push_back("Failed to read the saved registry key. If unsuccessful, try removing and "
                                          "re-adding the account. (" +
                                          source + ")");
                continue;
            }
            writes.emplace_back(source, stored->second);
        }
        for (const auto& [entry, text] : writes) {
            const auto reference = PrefixReference(paths, entry);
            if (!reference) {
                return Failure(Unsupported(row));
            }
            try {
                const std::string_view value(text);
                const auto bytes =
                    value.rfind(HexMarker, 0) == 0 ? HexBytes(value.substr(HexMarker.size())) : std::nullopt;
                if (bytes) {
                    WritePrefixBinary(*reference, *bytes);
                } else {
                    WritePrefixValue(*reference, text);
                }
            } catch (const std::exception& failure) {
                return Failure("Failed to write value to registry: " + std::string(failure.what()));
            }
        }
    }
    std::size_t restoredFiles = 0;
    for (const auto& [source, saved] : *row.LoginFiles) {
        if (IsRegistryEntry(source)) {
            continue;
        }
        bool savedIsFolder = false;
        const auto place = SavedPlace(folder, saved, savedIsFolder);
        if (!place) {
            return Failure("The saved name '" + saved + "' leaves the account folder");
        }
        std::string error;
        std::error_code ec;
        if (source.rfind("JSON", 0) == 0) {
            const auto entry = ParseJsonEntry(source, paths);
            auto value = entry ? ReadJsonFile(place->string()) : std::nullopt;
            if (!value) {
                result.Warnings.push_back("No saved value for " + source);
                continue;
            }
            if (!ReplaceJsonValue(entry->File, entry->Path, *value)) {
                return Failure("Failed to modify JSON file: " + entry->File);
            }
            continue;
        }
        const fs::path target(ExpandPlatformPath(source, paths));
        const auto last = target.filename().string();
        bool copied = true;
        if (last == "*") {
            copied = !fs::is_directory(*place, ec) || CopyTree(*place, target.parent_path(), CopyMode::Replaced, error);
        } else if (last.find('*') != std::string::npos) {
            for (const auto& file : MatchingFiles(*place, last)) {
                if (!CopyBytes(file, target.parent_path() / file.filename(), CopyMode::Replaced, error)) {
                    copied = false;
                    break;
                }
            }
        } else {
            const auto storedFile = savedIsFolder ? *place / target.filename() : *place;
            if (fs::is_regular_file(fs::symlink_status(storedFile, ec))) {
                copied = CopyBytes(storedFile, target, CopyMode::Replaced, error);
            } else if (fs::is_directory(fs::symlink_status(*place, ec))) {
                copied = CopyTree(*place, target, CopyMode::Replaced, error);
            } else {
                result.Warnings.push_back(source + " was not saved with this account");
            }
        }
        if (!copied) {
            return Failure("Failed to copy file! " + error);
        }
        if (env_.SwitchStepForTesting) {
            env_.SwitchStepForTesting("restored", ++restoredFiles);
        }
    }
    return result;
}

bool BasicPlatformSwitcher::StartLauncher(const PlatformAccount& row, const std::optional<std::string>& userPath) const
{
    const auto exe = ExePath(row, userPath);
    if (!exe) {
        return true; // no launcher known: nothing to start
    }
    LaunchCommand command;
    const bool windowsProgram = exe->size() > 4 && Veyra::Common::Ascii::EqualsIgnoreCase(
                                                       std::string_view(*exe).substr(exe->size() - 4), ".exe");
    if (windowsProgram && env_.Paths.Prefix) {
        command.Program = env_.WineProgram;
        command.Arguments.push_back(*exe);
        command.Environment.emplace_back("WINEPREFIX", env_.Paths.Prefix->Folder);
    } else {
        command.Program = *exe;
    }
    if (row.ExeExtraArgs && !row.ExeExtraArgs->empty()) {
        for (const auto& argument : QProcess::splitCommand(QString::fromStdString(*row.ExeExtraArgs))) {
            command.Arguments.push_back(argument.toStdString());
        }
    }
    return env_.Start(command);
}

SwitchResult BasicPlatformSwitcher::ChangeUser(const PlatformAccount& row, const std::string& accountId,
                                               bool discardUnsaved, const std::optional<std::string>& userPath) const
{
    std::lock_guard lock(StoreMutex());
    return ChangeUserLocked(row, accountId, discardUnsaved, userPath);
}

SwitchResult BasicPlatformSwitcher::ChangeUserLocked(const PlatformAccount& row, const std::string& accountId,
                                                     bool discardUnsaved,
                                                     const std::optional<std::string>& userPath) const
{
    if (!row.LoginFiles || row.LoginFiles->empty() || !row.UniqueIdPath) {
        return Failure(NoData(row));
    }
    if (row.CredentialSession || (UsesRegistry(row) && !env_.Paths.Prefix)) {
        return Failure(Unsupported(row));
    }
    const auto store = StoreOf(row);
    OrderedTextMap ids;
    try {
        ids = store.ReadIds();
    } catch (const std::exception& error) {
        return Failure(error.what());
    }
    const auto target =
        std::find_if(ids.begin(), ids.end(), [&](const auto& entry) { return entry.first == accountId; });
    const auto folder = target == ids.end() ? std::nullopt : store.AccountFolder(target->second);
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec)) {
        return Failure(NoData(row));
    }
    auto ended = EndLauncher(row, userPath);
    if (ended.Outcome == SwitchOutcome::Failed) {
        return ended;
    }
    if (!Recover(row)) {
        return Failure(Unfinished(row));
    }
    const auto paths = ContextOf(row, userPath);
    if (const auto damaged = CheckRegistryFiles(row, paths); !damaged.empty()) {
        return Failure(damaged);
    }
    const auto current = UniqueId(row, paths);
    if (current && *current == accountId) {
        StartLauncher(row, userPath);
        return {SwitchOutcome::AlreadyCurrent, "Already the currently logged in account (no operation is performed)",
                ended.Warnings};
    }
    if (current && !current->empty()) {
        const auto saved =
            std::find_if(ids.begin(), ids.end(), [&](const auto& entry) { return entry.first == *current; });
        if (saved != ids.end()) {
            auto resaved = Save(row, saved->second.empty() ? std::string("Unknown") : saved->second, paths);
            if (resaved.Outcome == SwitchOutcome::Failed) {
                return resaved;
            }
        } else if (!discardUnsaved) {
            return {SwitchOutcome::CurrentNotSaved, "The signed-in account is not saved; save it before switching",
                    ended.Warnings};
        }
    }
    Staging staging;
    if (auto begun = BeginSwitch(row, paths, staging); begun.Outcome == SwitchOutcome::Failed) {
        return begun;
    }
    if (auto cleared = Clear(row, staging.Paths); cleared.Outcome == SwitchOutcome::Failed) {
        Recover(row);
        return cleared;
    }
    auto restored = Restore(row, *folder, accountId, staging.Paths);
    if (restored.Outcome == SwitchOutcome::Failed) {
        Recover(row);
        return restored;
    }
    if (auto swapped = SwapIn(row, staging); swapped.Outcome == SwitchOutcome::Failed) {
        return swapped;
    }
    if (!StartLauncher(row, userPath)) {
        return Failure(StartProcessFailedText(QString::fromStdString(row.FullName)).toStdString());
    }
    restored.Warnings.insert(restored.Warnings.begin(), ended.Warnings.begin(), ended.Warnings.end());
    return restored;
}

SwitchResult BasicPlatformSwitcher::NewUserLogin(const PlatformAccount& row,
                                                 const std::optional<std::string>& userPath) const
{
    std::lock_guard lock(StoreMutex());
    return NewUserLoginLocked(row, userPath);
}

SwitchResult BasicPlatformSwitcher::NewUserLoginLocked(const PlatformAccount& row,
                                                       const std::optional<std::string>& userPath) const
{
    if (row.CredentialSession || (UsesRegistry(row) && !env_.Paths.Prefix)) {
        return Failure(Unsupported(row));
    }
    auto ended = EndLauncher(row, userPath);
    if (ended.Outcome == SwitchOutcome::Failed) {
        return ended;
    }
    if (!Recover(row)) {
        return Failure(Unfinished(row));
    }
    const auto paths = ContextOf(row, userPath);
    if (const auto damaged = CheckRegistryFiles(row, paths); !damaged.empty()) {
        return Failure(damaged);
    }
    // The signed-in account, when it is a saved one, is saved again before it is signed out: the
    // launcher may have refreshed its session since it was saved.
    if (row.UniqueIdPath) {
        if (const auto current = UniqueId(row, paths); current && !current->empty()) {
            OrderedTextMap ids;
            try {
                ids = StoreOf(row).ReadIds();
            } catch (const std::exception& error) {
                return Failure(error.what());
            }
            const auto saved =
                std::find_if(ids.begin(), ids.end(), [&](const auto& entry) { return entry.first == *current; });
            if (saved != ids.end()) {
                auto resaved = Save(row, saved->second.empty() ? std::string("Unknown") : saved->second, paths);
                if (resaved.Outcome == SwitchOutcome::Failed) {
                    return resaved;
                }
            }
        }
    }
    Staging staging;
    if (auto begun = BeginSwitch(row, paths, staging); begun.Outcome == SwitchOutcome::Failed) {
        return begun;
    }
    if (auto cleared = Clear(row, staging.Paths); cleared.Outcome == SwitchOutcome::Failed) {
        Recover(row);
        return cleared;
    }
    if (row.AddNewFilesToClear) {
        for (const auto& entry : *row.AddNewFilesToClear) {
            std::string normal = entry;
            std::replace(normal.begin(), normal.end(), '\\', '/');
            if (entry.empty() || ("/" + normal + "/").find("/../") != std::string::npos) {
                ended.Warnings.push_back("Skipping unsafe AddNewFilesToClear path: " + entry);
                continue;
            }
            const auto path = ExpandPlatformPath(entry, staging.Paths);
            std::error_code ec;
            if (fs::is_regular_file(fs::symlink_status(path, ec)) && !fs::remove(path, ec)) {
                ended.Warnings.push_back("Failed to delete AddNewFilesToClear file: " + path);
            }
        }
    }
    if (auto swapped = SwapIn(row, staging); swapped.Outcome == SwitchOutcome::Failed) {
        return swapped;
    }
    if (!StartLauncher(row, userPath)) {
        return Failure(StartProcessFailedText(QString::fromStdString(row.FullName)).toStdString());
    }
    return ended;
}

StoreResult BasicPlatformSwitcher::DeleteAccount(const PlatformAccount& row, const std::string& accountId) const
{
    std::lock_guard lock(StoreMutex());
    try {
        return StoreOf(row).Remove(accountId);
    } catch (const std::exception& error) {
        return {false, error.what()};
    }
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
