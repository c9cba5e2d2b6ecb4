// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/serialization/JsonReader.h"
#include "steam-client/local/SteamInstall.h"
#include "steam-client/local/SteamLocalFiles.h"

#include "common/base/keyvalues/TextEditor.h"
#include "common/base/system/File.h"
#include "common/base/system/RuntimeFolder.h"
#include "common/core/common/Log.h"
#include "common/core/common/Registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Veyra::SteamClient {

namespace fs = std::filesystem;

namespace {

const QString kSteamKey = QStringLiteral("HKCU\\Software\\Valve\\Steam");

std::optional<std::string> RegistryText(const QString& name)
{
    const auto value = Common::Registry::ReadRegistryKey(kSteamKey + QLatin1Char(':') + name);
    if (!value)
        return std::nullopt;
    const std::string text = value->ToText().trimmed().toStdString();
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

bool IsSteamFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

bool Blank(const std::optional<std::string>& text)
{
    return !text ||
           std::all_of(text->begin(), text->end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

std::string ReadSmallFile(const std::string& path)
{
    auto text = Common::ReadRegularFile(path, {.MaxSize = 1 << 20});
    if (text)
        return text.Value();
    // /proc files report size 0 and are not regular files to every check; read them plainly.
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0 && out.size() < (1u << 20);)
            out.append(chunk, n);
        std::fclose(f);
    }
    return out;
}

bool Inside(const fs::path& path, const fs::path& folder)
{
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

} // namespace

bool IsSystemSteamProgramPath(const std::optional<std::string>& configuredProgram,
                              const std::optional<std::string>& registryProgram)
{
    if (Blank(registryProgram) || Blank(configuredProgram))
        return false;
    const auto resolve = [](const std::string& path) -> std::optional<fs::path> {
        std::error_code error;
        const fs::path absolute = fs::absolute(path, error);
        if (error)
            return std::nullopt;
        fs::path resolved = fs::weakly_canonical(absolute, error);
        return error ? std::nullopt : std::optional<fs::path>(std::move(resolved));
    };
    const auto configured = resolve(*configuredProgram);
    const auto registry = resolve(*registryProgram);
    return configured && registry && *configured == *registry;
}

std::optional<std::string> GetEffectiveSteamDirPath(const std::optional<std::string>& configuredProgram,
                                                    const std::optional<std::string>& registryDirectory,
                                                    const std::optional<std::string>& registryProgram)
{
    if (Blank(configuredProgram) || IsSystemSteamProgramPath(configuredProgram, registryProgram))
        return registryDirectory;
    const std::string folder = fs::path(*configuredProgram).parent_path().string();
    return folder.empty() ? std::nullopt : std::optional<std::string>(folder);
}

std::optional<std::string> GetFullPath(const std::optional<std::string>& path)
{
    if (Blank(path))
        return std::nullopt;
    std::error_code error;
    fs::path absolute = fs::absolute(*path, error);
    if (error)
        absolute = fs::path(*path);
    std::vector<std::string> pieces;
    for (const fs::path& piece : absolute.relative_path())
        if (const std::string text = piece.string(); !text.empty() && text != ".")
            pieces.push_back(text);
    fs::path result = absolute.root_path().empty() ? fs::path("/") : absolute.root_path();
    bool onDisk = true;
    for (std::string& piece : pieces) {
        if (onDisk) {
            std::error_code status;
            if (!fs::is_directory(result, status) || status) {
                onDisk = false;
            } else if (!fs::exists(result / piece, status) && piece != "..") {
                const auto same = [&piece](const std::string& name) {
                    return name.size() == piece.size() &&
                           std::equal(name.begin(), name.end(), piece.begin(), [](char a, char b) {
                               return std::tolower(static_cast<unsigned char>(a)) ==
                                      std::tolower(static_cast<unsigned char>(b));
                           });
                };
                std::vector<std::string> matches;
                std::error_code listing;
                for (fs::directory_iterator it(result, listing), end; !listing && it != end; it.increment(listing))
                    if (const std::string name = it->path().filename().string(); same(name))
                        matches.push_back(name);
                if (listing)
                    onDisk = false;
                else if (!matches.empty()) {
                    std::sort(matches.begin(), matches.end());
                    piece = matches.front();
                }
            }
        }
        result /= piece;
    }
    return result.string();
}

SteamRegistryPaths ReadSteamRegistryPaths()
{
    return {GetFullPath(RegistryText(QStringLiteral("SteamPath"))),
            GetFullPath(RegistryText(QStringLiteral("SteamExe")))};
}

std::optional<std::string> ResolveSteamDirectory(const std::optional<std::string>& configuredProgram,
                                                 const SteamRegistryPaths& registry)
{
    if (!Blank(configuredProgram))
        return GetEffectiveSteamDirPath(configuredProgram, registry.Directory, registry.Program);
    if (IsSteamFolder(registry.Directory.value_or(std::string())))
        return registry.Directory;
    return FindSteamDirectory(std::nullopt);
}

std::optional<std::string> ResolveSteamDynamicLinkLibraryPath(const std::optional<std::string>& configuredProgram)
{
    return ResolveSteamDirectory(configuredProgram, ReadSteamRegistryPaths());
}

std::string SteamDirectoryCache::ToString() const
{
    return "SteamDirectoryCache { Configured = " + Configured.value_or(std::string()) +
           ", Directory = " + Directory.value_or(std::string()) + " }";
}

std::optional<std::string> FindSteamDirectory(const std::optional<std::string>& configuredProgram)
{
    if (!Blank(configuredProgram)) {
        const std::string folder = fs::path(*configuredProgram).parent_path().string();
        return folder.empty() ? std::nullopt : std::optional<std::string>(folder);
    }
    if (const auto registry = RegistryText(QStringLiteral("SteamPath")); registry && IsSteamFolder(*registry))
        return registry;
    const std::string home = QDir::homePath().toStdString();
    for (const char* place :
         {".steam/steam", ".local/share/Steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
        std::error_code error;
        const fs::path candidate = fs::path(home) / place;
        if (fs::is_directory(candidate, error))
            return fs::weakly_canonical(candidate, error).string();
    }
    return std::nullopt;
}

std::optional<std::string> FindSteamProgram(const std::optional<std::string>& configuredProgram)
{
    if (!Blank(configuredProgram))
        return configuredProgram;
    if (auto exe = RegistryText(QStringLiteral("SteamExe")))
        return exe;
    if (const auto folder = FindSteamDirectory(std::nullopt)) {
        const std::string script = (fs::path(*folder) / "steam.sh").string();
        std::error_code error;
        if (fs::is_regular_file(script, error))
            return script;
    }
    return std::nullopt;
}

const std::vector<std::string>& SteamProcessNames()
{
    static const std::vector<std::string> names = {"steam", "steamwebhelper", "GameOverlayUI"};
    return names;
}

namespace {

constexpr const char* kFlatpakSteamId = "com.valvesoftware.Steam";

fs::path FlatpakSteamSandbox()
{
    return fs::path(QDir::homePath().toStdString()) / ".var/app" / kFlatpakSteamId;
}

} // namespace

bool RunsInFlatpakSteam(const std::string& processRoot)
{
    const auto text = Common::ReadRegularFile((fs::path(processRoot) / ".flatpak-info").string(), {.MaxSize = 1 << 16});
    if (!text)
        return false;
    std::istringstream lines(text.Value());
    bool application = false;
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.starts_with('['))
            application = line == "[Application]";
        else if (application && line == std::string("name=") + kFlatpakSteamId)
            return true;
    }
    return false;
}

std::vector<int> FindSteamProcesses(const std::string& steamDir)
{
    std::vector<int> pids;
    std::error_code error;
    if (steamDir.empty())
        return pids;
    const fs::path folder = fs::weakly_canonical(steamDir, error);
    if (error)
        return pids;
    const uid_t me = ::getuid();
    const bool flatpak = IsFlatpakSteamFolder(steamDir);
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        struct stat info = {};
        if (::stat(it->path().c_str(), &info) != 0 || info.st_uid != me)
            continue;
        std::string comm = ReadSmallFile((it->path() / "comm").string());
        while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0'))
            comm.pop_back();
        const auto& names = SteamProcessNames();
        if (std::find(names.begin(), names.end(), comm) == names.end())
            continue;
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(it->path() / "exe", linkError);
        if (linkError || !(Inside(exe.lexically_normal(), folder) ||
                           (flatpak && RunsInFlatpakSteam((it->path() / "root").string()))))
            continue;
        pids.push_back(std::stoi(name));
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

int GetSteamProcessPid(const std::string& steamDir)
{
    for (int pid : FindSteamProcesses(steamDir)) {
        std::string comm = ReadSmallFile("/proc/" + std::to_string(pid) + "/comm");
        if (comm.starts_with("steam\n") || comm == "steam")
            return pid;
    }
    return 0;
}

bool IsSteamChinaLauncher(const std::string& steamDir)
{
    const int pid = GetSteamProcessPid(steamDir);
    if (pid == 0)
        return false;
    std::string cmdline = ReadSmallFile("/proc/" + std::to_string(pid) + "/cmdline");
    std::transform(cmdline.begin(), cmdline.end(), cmdline.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return cmdline.find("-steamchina") != std::string::npos;
}

bool KillSteamProcesses(const std::string& steamDir, std::chrono::milliseconds wait)
{
    std::vector<int> pids = FindSteamProcesses(steamDir);
    for (int pid : pids)
        ::kill(pid, SIGTERM);
    const auto gone = [](int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; };
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!pids.empty() && std::chrono::steady_clock::now() < deadline) {
        std::erase_if(pids, gone);
        if (!pids.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (int pid : pids)
        ::kill(pid, SIGKILL);
    return FindSteamProcesses(steamDir).empty();
}

bool StartSteam(const std::string& program, const QStringList& arguments)
{
    std::error_code error;
    if (program.empty() || !fs::is_regular_file(program, error))
        return false;
    return QProcess::startDetached(QString::fromStdString(program), arguments);
}

bool SetSteamCurrentUser(const QString& accountName)
{
    // Values are only written into an existing key: a missing key means no Steam for this user.
    if (!Common::Registry::ReadRegistryKey(kSteamKey + QStringLiteral(":SteamPath")) &&
        !Common::Registry::ReadRegistryKey(kSteamKey + QStringLiteral(":AutoLoginUser")))
        return false;
    using Common::RegistryValue;
    using Common::RegistryView;
    return Common::Registry::SetRegistryKey(kSteamKey + QStringLiteral(":AutoLoginUser"), RegistryView::Default,
                                            RegistryValue::String(accountName)) &&
           Common::Registry::SetRegistryKey(kSteamKey + QStringLiteral(":AutoLoginUser_steamchina"),
                                            RegistryView::Default, RegistryValue::String(accountName)) &&
           Common::Registry::SetRegistryKey(kSteamKey + QStringLiteral(":RememberPassword"), RegistryView::Default,
                                            RegistryValue::DWord(1));
}

namespace {

namespace KV = Common::KeyValues;

std::mutex failingRenameMutex;
std::function<bool(const std::string&)> failingRename; // guarded by failingRenameMutex

bool RenameFails(const std::string& target)
{
    std::lock_guard lock(failingRenameMutex);
    return failingRename && failingRename(target);
}

QString FileText(const std::string& path)
{
    return QDir::toNativeSeparators(QString::fromStdString(path));
}

// A file read whole for an edit in place.
struct EditedFile {
    std::string Path; // as the caller named it
    std::string Before;
    std::optional<KV::TextEditor> Editor;
    std::string Target; // the file a link at Path ends in (Path when it is no link)
};

// "<file>.lmr-<number>.tmp": the temporary files of a switch, beside the file they replace.
constexpr std::string_view kStagedInfix = ".lmr-";
constexpr std::string_view kStagedSuffix = ".tmp";

// Finds the file a link at its place ends in, reads it and opens it for editing; the failure for
// the user otherwise.
QString OpenEdited(EditedFile& file)
{
    auto target = Common::FinalLinkTarget(file.Path);
    if (!target) {
        return QStringLiteral("%1 cannot be read: %2")
            .arg(FileText(file.Path), QString::fromStdString(target.Error().Message));
    }
    file.Target = std::move(target).Value();
    auto bytes = Common::ReadRegularFile(file.Target, {.MaxSize = std::size_t{64} << 20});
    if (!bytes) {
        return QStringLiteral("%1 cannot be read: %2")
            .arg(FileText(file.Path), QString::fromStdString(bytes.Error().Message));
    }
    file.Before = std::move(bytes).Value();
    KV::TextEditor::OpenResult opened = KV::TextEditor::Open(file.Before);
    if (!opened) {
        return QStringLiteral("%1 cannot be read as a KeyValues file: %2 at line %3")
            .arg(FileText(file.Path), QString::fromStdString(opened.error.message))
            .arg(opened.error.line);
    }
    file.Editor = std::move(opened.editor);
    return {};
}

// Sets every text child named `key` (letter case ignored) of `object` to `value`, or adds one.
bool SetOrAdd(KV::TextEditor& editor, const KV::KeyValue& object, std::string_view key, std::string_view value)
{
    bool found = false;
    for (const KV::KeyValue& child : object.Children()) {
        if (!child.IsObject() && KV::KeyEquals(child.Key(), key)) {
            found = true;
            if (!editor.SetValue(child, value)) {
                return false;
            }
        }
    }
    return found || editor.Append(object, KV::KeyValue::Text(std::string(key), std::string(value)));
}

// Writes the bytes to a new temporary file beside `target` (its mode kept), flushed to disk.
// `target` is the file itself, never a link to it: the rename over it must keep a link that
// leads there.
QString Stage(const std::string& target, const std::string& bytes, std::string& temporary)
{
    struct stat info = {};
    const mode_t mode = ::stat(target.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0600;
    std::random_device random;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + std::string(kStagedInfix) + std::to_string(random()) + std::string(kStagedSuffix);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd < 0) {
        const int error = errno;
        temporary.clear();
        return QStringLiteral("no temporary file can be written beside %1: %2")
            .arg(FileText(target), QString::fromLocal8Bit(std::strerror(error)));
    }
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        temporary.clear();
        return QStringLiteral("%1 cannot be written: %2")
            .arg(FileText(target), QString::fromLocal8Bit(std::strerror(error)));
    }
    return {};
}

bool RenameOver(const std::string& temporary, const std::string& target)
{
    if (RenameFails(target)) {
        errno = EIO;
        return false;
    }
    return ::rename(temporary.c_str(), target.c_str()) == 0;
}

// Removes the temporary files that a switch ended while it staged left beside `file` (a link is
// followed to the file it ends in, where the switch staged).
void RemoveStaged(const std::string& file)
{
    const auto target = Common::FinalLinkTarget(file);
    if (!target) {
        return;
    }
    const fs::path path(target.Value());
    const std::string prefix = path.filename().string() + std::string(kStagedInfix);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(kStagedSuffix) &&
            fs::is_regular_file(entry.symlink_status(ec))) {
            fs::remove(entry.path(), ec);
        }
    }
}

std::string Digest(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The journal of a switch: each file it replaces (the file a link ends in), with the bytes it held
// before and the digest of what the switch writes. Written before the first file is replaced and
// removed once both are, or once the switch was put back; found at a start, it is undone.
struct JournalEntry {
    std::string Path;
    std::string Before;
    std::string AfterDigest;
};

QString WriteJournal(const std::string& journal, const QString& account, const std::vector<JournalEntry>& files)
{
    nlohmann::ordered_json document = {{"Account", account.toStdString()}, {"Files", nlohmann::ordered_json::array()}};
    for (const JournalEntry& file : files) {
        const QByteArray before(file.Before.data(), static_cast<qsizetype>(file.Before.size()));
        document["Files"].push_back(
            {{"Path", file.Path}, {"Before", before.toBase64().toStdString()}, {"After", file.AfterDigest}});
    }
    std::error_code ec;
    fs::create_directories(fs::path(journal).parent_path(), ec);
    const auto written = Common::ReplaceFileAtomically(journal, document.dump(), {.Mode = 0600});
    if (!written) {
        return QStringLiteral("the switch cannot be recorded: %1").arg(QString::fromStdString(written.Error().Message));
    }
    return {};
}

void RemoveJournal(const std::string& journal)
{
    std::error_code ec;
    if (!fs::remove(journal, ec) && ec) {
        Common::Log::Error(
            QStringLiteral("SteamS"),
            QStringLiteral("%1 cannot be removed: %2").arg(FileText(journal), QString::fromStdString(ec.message())));
    }
}

// Undoes the switch the journal records: a file that holds what the switch wrote gets its bytes
// from before back; a file that something else (Steam) changed since is left as it is. The
// journal goes once nothing is left to undo; it stays when a file could not be put back.
QString UndoJournal(const std::string& journal)
{
    std::error_code ec;
    if (journal.empty() || !fs::exists(fs::symlink_status(journal, ec))) {
        return {};
    }
    const auto bytes = Common::ReadRegularFile(journal, {.MaxSize = std::size_t{512} << 20});
    const auto document = bytes
                              ? Common::ParseJsonWithinOrDiscarded<nlohmann::json>(bytes.Value(), Common::JsonReadDepth)
                              : nlohmann::json(nlohmann::json::value_t::discarded);
    if (!document.is_object() || !document.contains("Files") || !document["Files"].is_array()) {
        Common::Log::Error(
            QStringLiteral("SteamS"),
            QStringLiteral("%1 is not a record of an account switch; it is removed").arg(FileText(journal)));
        RemoveJournal(journal);
        return {};
    }
    for (const auto& file : document["Files"]) {
        if (!file.is_object() || !file.value("Path", nlohmann::json()).is_string() ||
            !file.value("Before", nlohmann::json()).is_string() || !file.value("After", nlohmann::json()).is_string()) {
            continue;
        }
        const std::string path = file["Path"].get<std::string>();
        const QByteArray before = QByteArray::fromBase64(QByteArray::fromStdString(file["Before"].get<std::string>()));
        const auto current = Common::ReadRegularFile(path, {.MaxSize = std::size_t{64} << 20});
        if (current &&
            current.Value() == std::string_view(before.constData(), static_cast<std::size_t>(before.size()))) {
            continue;
        }
        if (!current || Digest(current.Value()) != file["After"].get<std::string>()) {
            Common::Log::Warn(QStringLiteral("SteamS"),
                              QStringLiteral("%1 changed after an unfinished account switch; it is left as it is")
                                  .arg(FileText(path)));
            continue;
        }
        const auto restored = Common::ReplaceFileAtomically(
            path, std::string_view(before.constData(), static_cast<std::size_t>(before.size())));
        if (!restored) {
            return QStringLiteral("%1 could not be put back as it was before an unfinished account switch: %2")
                .arg(FileText(path), QString::fromStdString(restored.Error().Message));
        }
    }
    RemoveJournal(journal);
    Common::Log::Info(QStringLiteral("SteamS"),
                      QStringLiteral("An unfinished Steam account switch was undone: loginusers.vdf and registry.vdf "
                                     "name the account they named before it"));
    return {};
}

// One switch or undo at a time, across processes: the journal's lock.
Common::FileResult<Common::FileLock> LockJournal(const std::string& journal)
{
    std::error_code ec;
    fs::create_directories(fs::path(journal).parent_path(), ec);
    Common::LockOptions options;
    options.Timeout = std::chrono::seconds(10);
    options.NoFollow = true;
    return Common::LockFile(journal + ".lock", options);
}

std::function<void()> betweenWrites; // guarded by failingRenameMutex

void BetweenWrites()
{
    std::function<void()> hook;
    {
        std::lock_guard lock(failingRenameMutex);
        hook = betweenWrites;
    }
    if (hook) {
        hook();
    }
}

} // namespace

void SetFailingRenameForTesting(std::function<bool(const std::string& target)> fails)
{
    std::lock_guard lock(failingRenameMutex);
    failingRename = std::move(fails);
}

void SetBetweenSwitchWritesForTesting(std::function<void()> hook)
{
    std::lock_guard lock(failingRenameMutex);
    betweenWrites = std::move(hook);
}

bool IsFlatpakSteamFolder(const std::string& steamDir)
{
    if (steamDir.empty()) {
        return false;
    }
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(steamDir, error);
    const fs::path root = error ? fs::path() : fs::weakly_canonical(FlatpakSteamSandbox(), error);
    return !error && !root.empty() && Inside(folder, root);
}

bool StartFlatpakSteam(const QStringList& arguments)
{
    return QProcess::startDetached(QStringLiteral("flatpak"),
                                   QStringList{QStringLiteral("run"), QString::fromLatin1(kFlatpakSteamId)} +
                                       arguments);
}

QString SteamRegistryFileOf(const std::string& steamDir)
{
    if (IsFlatpakSteamFolder(steamDir)) {
        return QString::fromStdString((FlatpakSteamSandbox() / ".steam" / "registry.vdf").string());
    }
    return Common::Registry::SteamRegistryFile();
}

QString RecoverSteamAccountSwitch(const std::string& steamDir, const QString& registryVdf, const std::string& journal)
{
    if (journal.empty()) {
        return {};
    }
    const auto lock = LockJournal(journal);
    if (!lock) {
        return QStringLiteral("Another account switch is running: %1")
            .arg(QString::fromStdString(lock.Error().Message));
    }
    QString failure = UndoJournal(journal);
    if (!steamDir.empty()) {
        RemoveStaged((fs::path(steamDir) / "config" / "loginusers.vdf").string());
    }
    if (!registryVdf.isEmpty()) {
        RemoveStaged(registryVdf.toStdString());
    }
    return failure;
}

QString SwitchSteamAccountFiles(const std::string& steamDir, const QString& registryVdf, const QString& accountName,
                                const SteamSignInFlags& flags, const std::string& journal)
{
    const std::string name = accountName.toStdString();
    EditedFile users{(fs::path(steamDir) / "config" / "loginusers.vdf").string(), {}, {}, {}};
    EditedFile registry{registryVdf.toStdString(), {}, {}, {}};
    if (steamDir.empty()) {
        return QStringLiteral("Steam's folder is not known.");
    }
    std::optional<Common::FileLock> lock;
    if (!journal.empty()) {
        auto locked = LockJournal(journal);
        if (!locked) {
            return QStringLiteral("Another account switch is running: %1")
                .arg(QString::fromStdString(locked.Error().Message));
        }
        lock = std::move(locked).Value();
        // A switch that was ended between its writes is undone before this one reads the files.
        if (QString undone = UndoJournal(journal); !undone.isEmpty()) {
            return undone;
        }
    }
    // The registry stand-in changes registry.vdf under this lock too: neither loses the other's
    // change.
    std::optional<Common::FileLock> registryLock;
    if (const auto lockPath = Common::LockPathFor(registry.Path)) {
        Common::LockOptions options;
        options.Timeout = std::chrono::seconds(10);
        options.NoFollow = true;
        auto locked = Common::LockFile(lockPath.Value(), options);
        if (!locked) {
            return QStringLiteral("%1 is being changed by another program of this user: %2")
                .arg(FileText(registry.Path), QString::fromStdString(locked.Error().Message));
        }
        registryLock = std::move(locked).Value();
    }
    for (EditedFile* file : {&users, &registry}) {
        if (QString failure = OpenEdited(*file); !failure.isEmpty()) {
            return failure;
        }
        RemoveStaged(file->Path);
    }

    // loginusers.vdf: the account alone is the most recent one and signs in by itself (no
    // account: none does).
    const KV::KeyValue* root = nullptr;
    for (const KV::KeyValue& child : users.Editor->Document().Children()) {
        if (child.IsObject()) {
            root = &child;
            break;
        }
    }
    if (root == nullptr) {
        return QStringLiteral("%1 has no accounts.").arg(FileText(users.Path));
    }
    bool known = false;
    bool edited = true;
    for (const KV::KeyValue& account : root->Children()) {
        if (!account.IsObject()) {
            continue;
        }
        const auto stored = account.FindText("AccountName", KV::KeyCompare::Exact);
        const bool chosen = !name.empty() && stored && *stored == name;
        known = known || chosen;
        edited = edited && SetOrAdd(*users.Editor, account, "MostRecent", chosen ? "1" : "0");
        if (chosen) {
            edited = edited && SetOrAdd(*users.Editor, account, "AllowAutoLogin", "1");
            edited = edited && SetOrAdd(*users.Editor, account, "AutoLogin", "1");
            if (flags.WantsOfflineMode) {
                edited =
                    edited && SetOrAdd(*users.Editor, account, "WantsOfflineMode", *flags.WantsOfflineMode ? "1" : "0");
            }
            if (flags.SkipOfflineModeWarning) {
                edited = edited && SetOrAdd(*users.Editor, account, "SkipOfflineModeWarning",
                                            *flags.SkipOfflineModeWarning ? "1" : "0");
            }
        } else {
            // Said outright: without it the account list counts AllowAutoLogin as auto-login.
            edited = edited && SetOrAdd(*users.Editor, account, "AutoLogin", "0");
        }
    }
    if (!known && !name.empty()) {
        return QStringLiteral("%1 has no account named \"%2\".").arg(FileText(users.Path), accountName);
    }
    if (!edited) {
        return QStringLiteral("%1 could not be changed in place.").arg(FileText(users.Path));
    }

    // registry.vdf: Registry / HKCU / Software / Valve / Steam, every copy of the key a reader
    // might take.
    std::vector<const KV::KeyValue*> level{&registry.Editor->Document()};
    for (const char* part : {"Registry", "HKCU", "Software", "Valve", "Steam"}) {
        std::vector<const KV::KeyValue*> next;
        for (const KV::KeyValue* node : level) {
            for (const KV::KeyValue& child : node->Children()) {
                if (child.IsObject() && KV::KeyEquals(child.Key(), part)) {
                    next.push_back(&child);
                }
            }
        }
        level = std::move(next);
    }
    if (level.empty()) {
        return QStringLiteral("%1 holds no Steam key: has Steam run for this user?").arg(FileText(registry.Path));
    }
    for (const KV::KeyValue* steam : level) {
        if (!SetOrAdd(*registry.Editor, *steam, "AutoLoginUser", name) ||
            !SetOrAdd(*registry.Editor, *steam, "AutoLoginUser_steamchina", name) ||
            !SetOrAdd(*registry.Editor, *steam, "RememberPassword", "1")) {
            return QStringLiteral("%1 could not be changed in place.").arg(FileText(registry.Path));
        }
    }

    // Both written aside first, each beside the file a link at its place ends in (the link
    // stays, its file changes); the switch is recorded; then both are renamed, the second undone
    // by putting the first back.
    std::vector<std::pair<EditedFile*, std::string>> staged;
    QString failure;
    for (EditedFile* file : {&users, &registry}) {
        if (!file->Editor->Changed()) {
            continue;
        }
        std::string temporary;
        failure = Stage(file->Target, file->Editor->Text(), temporary);
        if (!failure.isEmpty()) {
            break;
        }
        staged.emplace_back(file, temporary);
    }
    bool recorded = false;
    if (failure.isEmpty() && !journal.empty() && !staged.empty()) {
        std::vector<JournalEntry> entries;
        for (const auto& [file, temporary] : staged) {
            entries.push_back({file->Target, file->Before, Digest(file->Editor->Text())});
        }
        failure = WriteJournal(journal, accountName, entries);
        recorded = failure.isEmpty();
    }
    bool putBack = true;
    if (failure.isEmpty()) {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            auto& [file, temporary] = staged[i];
            if (i > 0) {
                BetweenWrites();
            }
            if (RenameOver(temporary, file->Target)) {
                temporary.clear();
                continue;
            }
            failure = QStringLiteral("%1 cannot be replaced: %2")
                          .arg(FileText(file->Path), QString::fromLocal8Bit(std::strerror(errno)));
            for (std::size_t j = 0; j < i; ++j) {
                EditedFile* done = staged[j].first;
                const auto restored = Common::ReplaceFileAtomically(done->Target, done->Before);
                if (!restored) {
                    putBack = false;
                    Common::Log::Error(
                        QStringLiteral("SteamS"),
                        QStringLiteral("%1 could not be put back as it was: %2")
                            .arg(FileText(done->Path), QString::fromStdString(restored.Error().Message)));
                    failure += QStringLiteral("; and %1 could not be put back as it was").arg(FileText(done->Path));
                }
            }
            break;
        }
    }
    for (const auto& [file, temporary] : staged) {
        if (!temporary.empty()) {
            ::unlink(temporary.c_str());
        }
    }
    // Kept only while a file could not be put back: the next start undoes it.
    if (recorded && putBack) {
        RemoveJournal(journal);
    }
    if (!failure.isEmpty()) {
        Common::Log::Error(QStringLiteral("SteamS"),
                           QStringLiteral("The Steam account switch changed nothing: ") + failure);
        return failure;
    }
    UpdateAlwaysShowUserChooser((fs::path(steamDir) / "config" / "config.vdf").string());
    return {};
}

} // namespace Veyra::SteamClient
