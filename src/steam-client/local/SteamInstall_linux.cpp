// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/local/SteamInstall.h"

#include "common/base/system/File.h"
#include "common/core/common/Registry.h"

#include <QDir>
#include <QProcess>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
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
        if (linkError || !Inside(exe.lexically_normal(), folder))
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

} // namespace Veyra::SteamClient
