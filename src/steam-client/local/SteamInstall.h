// SPDX-License-Identifier: GPL-3.0-or-later
// Where Steam for Linux is and its processes: the Steam folder from the configured program, else
// from Steam's registry.vdf ("SteamPath"), else the usual places ("~/.steam/steam",
// "~/.local/share/Steam", the Flatpak folder); Steam's processes of this user, told by their
// process name and by their program lying inside the Steam folder (never by name alone); starting
// Steam through its launcher with an argument vector; ending it with SIGTERM, then SIGKILL after
// the wait. Any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::SteamClient {

// The folder of the configured program when one is given (as typed), else the registry's
// SteamPath, else the first existing usual place; nullopt when none exists.
std::optional<std::string> FindSteamDirectory(const std::optional<std::string>& configuredProgram);
// The configured program, else the registry's "SteamExe", else "steam.sh" in the Steam folder.
std::optional<std::string> FindSteamProgram(const std::optional<std::string>& configuredProgram);

// Whether the configured program is the one Steam's registry.vdf names ("SteamExe"): false when the
// registry program is absent or blank; otherwise both are made absolute (against the working
// folder), with "." / ".." and symbolic links resolved as far as they exist ("~/.steam/steam" is a
// link to Steam's real folder), and compared byte for byte: Linux file names are case-sensitive.
// A path that cannot be resolved gives false.
bool IsSystemSteamProgramPath(const std::optional<std::string>& configuredProgram,
                              const std::optional<std::string>& registryProgram);
// The registry folder when no program is configured or the configured one is the registry's;
// otherwise the folder part of the configured program as given, or nullopt when it has none.
std::optional<std::string> GetEffectiveSteamDirPath(const std::optional<std::string>& configuredProgram,
                                                    const std::optional<std::string>& registryDirectory,
                                                    const std::optional<std::string>& registryProgram);

// The path in its on-disk spelling, or nullopt for an absent or blank path. The path is made
// absolute (against the working folder) and split at "/", empty and "." pieces dropped; going
// down from the root, a piece that names no entry of its folder but equals one entry ignoring
// ASCII case takes that entry's spelling (Steam's registry.vdf may carry another case than the
// disk). Once a folder is missing or unreadable, the rest keeps the caller's spelling. Never
// fails.
std::optional<std::string> GetFullPath(const std::optional<std::string>& path);

// Steam's registry.vdf values "SteamPath" and "SteamExe", each through GetFullPath.
struct SteamRegistryPaths {
    std::optional<std::string> Directory;
    std::optional<std::string> Program;
};
SteamRegistryPaths ReadSteamRegistryPaths();

// The Steam folder for the configured program: GetEffectiveSteamDirPath over the registry
// paths; with no program configured and no registry folder on disk, the first existing usual
// place.
std::optional<std::string> ResolveSteamDirectory(const std::optional<std::string>& configuredProgram,
                                                 const SteamRegistryPaths& registry);

// The folder that holds Steam's native client library (linux64/steamclient.so) for processes
// without the installation service, such as the headless idle worker: reads registry.vdf on
// each call.
std::optional<std::string> ResolveSteamDynamicLinkLibraryPath(const std::optional<std::string>& configuredProgram);

// The last Steam folder computed, with the configured program it was computed from. Replaced
// whole, never changed.
struct SteamDirectoryCache {
    std::optional<std::string> Configured;
    std::optional<std::string> Directory;
    friend bool operator==(const SteamDirectoryCache&, const SteamDirectoryCache&) = default;
    // "SteamDirectoryCache { Configured = ..., Directory = ... }" (nothing for an absent text).
    std::string ToString() const;
};

// The process names of Steam for Linux, the client first.
const std::vector<std::string>& SteamProcessNames();

// This user's processes with a Steam process name whose program lies inside steamDir; for the
// Steam from Flathub (IsFlatpakSteamFolder) also those that run in its sandbox, whose programs
// are named by the sandbox's own paths.
std::vector<int> FindSteamProcesses(const std::string& steamDir);
// Whether the process whose root folder is `processRoot` ("/proc/<pid>/root") runs in the
// sandbox of the Steam from Flathub: the sandbox's ".flatpak-info" names that application.
bool RunsInFlatpakSteam(const std::string& processRoot);
// The client's process id, or 0.
int GetSteamProcessPid(const std::string& steamDir);
// True when the client was started with "-steamchina" (any letter case).
bool IsSteamChinaLauncher(const std::string& steamDir);
// SIGTERM to every Steam process, SIGKILL to those still there after `wait`. True when all are
// gone.
bool KillSteamProcesses(const std::string& steamDir, std::chrono::milliseconds wait = std::chrono::seconds(10));
// Starts the program detached with the arguments (no shell). False when it is missing or could
// not start.
bool StartSteam(const std::string& program, const QStringList& arguments);

// Makes Steam sign in the account at its next start: "AutoLoginUser",
// "AutoLoginUser_steamchina" and "RememberPassword" = 1 in Steam's registry.vdf, written only when
// the key exists there. False when a value could not be written.
bool SetSteamCurrentUser(const QString& accountName);

// Whether `steamDir` is the folder of a Steam installed from Flathub: it lies inside that
// sandbox's own home, "~/.var/app/com.valvesoftware.Steam".
bool IsFlatpakSteamFolder(const std::string& steamDir);

// Starts the Steam installed from Flathub in its sandbox, as Flatpak starts it:
// "flatpak run com.valvesoftware.Steam <arguments>". False when flatpak could not be started.
bool StartFlatpakSteam(const QStringList& arguments);

// The registry.vdf of the Steam in `steamDir`: a Flatpak Steam (its folder inside
// "~/.var/app/com.valvesoftware.Steam") keeps it in that sandbox's own home,
// "~/.var/app/com.valvesoftware.Steam/.steam/registry.vdf"; any other is the registry store's
// (Common::Registry::SteamRegistryFile, "~/.steam/registry.vdf" by default).
QString SteamRegistryFileOf(const std::string& steamDir);

// Makes the remembered account the one Steam signs in with at its next start, in one step: in
// "<steam>/config/loginusers.vdf" it becomes the only most recent and auto-login account; in
// Steam's registry.vdf (`registryVdf`) the auto-login user, with its password remembered. Both
// files are edited in place (every other byte kept: comments, layout, CR LF line ends). A symbolic
// link at either place stays: the file it ends in (a Flatpak Steam's, a dotfiles folder's) is the
// one written, through a temporary file beside it renamed over it. Both are written aside first;
// with a `journal` (a file of this program's data folder) the switch is then recorded there, and
// only then are they renamed; when the second rename fails the first file is put back. A switch
// ended between its renames (the program killed) is undone by the next switch or by
// RecoverSteamAccountSwitch at the next start, so the two files always name one account. One
// switch at a time across processes (a lock beside the journal). The empty account name leaves
// nobody to sign in by itself (Steam shows its sign-in); the flags that are set are written on the
// chosen account. The empty text when done, else why not, for the user.
struct SteamSignInFlags {
    std::optional<bool> WantsOfflineMode;
    std::optional<bool> SkipOfflineModeWarning;
};
QString SwitchSteamAccountFiles(const std::string& steamDir, const QString& registryVdf, const QString& accountName,
                                const SteamSignInFlags& flags = {}, const std::string& journal = {});

// Undoes a switch of SwitchSteamAccountFiles that did not finish: each file it replaced gets back
// the bytes it held before, unless something else (Steam) changed it since; and removes the
// temporary files that a switch ended while writing left beside Steam's two files. The empty text
// when there was nothing to do or it was done, else why not (the journal then stays for the next
// try).
QString RecoverSteamAccountSwitch(const std::string& steamDir, const QString& registryVdf, const std::string& journal);

// Tests only: a rename of a temporary file over `target` that this says fails (empty: none).
void SetFailingRenameForTesting(std::function<bool(const std::string& target)> fails);
// Tests only: called by a switch after its first file was replaced, before the second is (empty:
// none).
void SetBetweenSwitchWritesForTesting(std::function<void()> hook);

} // namespace Veyra::SteamClient
