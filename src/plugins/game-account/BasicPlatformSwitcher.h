// SPDX-License-Identifier: GPL-3.0-or-later
// Table-driven switching of the launchers other than Steam: saving the signed-in account's login
// files and values into the account store, signing the launcher out, copying a saved account back
// and restarting the launcher.
//
// Contract: every operation reads the row, "ids.json", the account folders and the launcher's own
// files afresh; nothing is cached. A switch ends the launcher first (FindLauncherProcesses /
// EndProcesses), re-saves the signed-in account when it is a saved one, refuses to go on when it
// is signed in but not saved (unless the caller chose to discard it), clears, restores and starts
// the launcher; a failed clear or restore stops the switch and is answered as a failure. The new
// state is built beside the launcher's files and renamed into place, recorded in a journal first,
// so that a switch killed halfway leaves one whole account once it is undone: at the program's
// start (RecoverInterruptedSwitch, after Wine has ended in the prefix), or by the next switch or
// save. Saved accounts are the user's alone (0600 files, 0700 folders). Files are
// copied byte for byte, each into the place its saved name gives in the account folder, so two
// sources with the same file name never meet. Registry values ("REG:" entries) are those of the
// platform's Wine prefix (its user.reg and system.reg, changed only after the launcher ended) and
// are kept in the account folder's "reg.json"; without a prefix those rows answer a clear error,
// as do the rows whose session is a Windows credential.
// Operations on any thread; one runs at a time in the process.
#pragma once

#include "plugins/game-account/AccountStore.h"
#include "plugins/game-account/PlatformPaths.h"
#include "plugins/game-account/PlatformTable.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameAccount {

// A launcher start: the program and its arguments (never a shell line) and extra environment.
struct LaunchCommand {
    std::string Program;
    std::vector<std::string> Arguments;
    std::vector<std::pair<std::string, std::string>> Environment;
};

struct SwitcherEnvironment {
    std::string DataRoot; // the plugin's data folder (the store is under "LoginData")
    PathContext Paths; // prefix root and program folders; PlatformFolder is set per row
    std::string WineProgram = "wine";
    // "<WineServerProgram> -w" with WINEPREFIX set waits until nothing of the prefix runs any more
    // (Wine keeps the registry in memory until then). A program that cannot be started means no
    // Wine here: nothing to wait for.
    std::string WineServerProgram = "wineserver";
    std::chrono::milliseconds EndTimeout{10000};
    std::chrono::milliseconds WineServerTimeout{30000};
    // Starts the launcher without waiting for it; false when it could not be started.
    std::function<bool(const LaunchCommand&)> Start;
    // Optional source of random ids (16 characters) for rows whose id file the switcher writes.
    std::function<std::string()> NewId;
    // Called after each step of a switch: "restored" for each login file put into the new state,
    // "swapped" for each place whose new state took its place, with their count (tests end the
    // process there).
    std::function<void(std::string_view step, std::size_t count)> SwitchStepForTesting;
};

enum class SwitchOutcome {
    Switched,
    AlreadyCurrent, // "Already the currently logged in account (no operation is performed)"
    CurrentNotSaved, // the signed-in account is not saved; nothing was changed
    Failed,
};

struct SwitchResult {
    SwitchOutcome Outcome = SwitchOutcome::Failed;
    std::string Message{};
    std::vector<std::string> Warnings{};
};

class BasicPlatformSwitcher
{
public:
    explicit BasicPlatformSwitcher(SwitcherEnvironment environment);

    // The launcher's program path (user's choice over the row's default) expanded, and its folder.
    std::optional<std::string> ExePath(const PlatformAccount& row,
                                       const std::optional<std::string>& userPath = std::nullopt) const;

    // The id of the signed-in account; none when the row cannot tell, "" when nobody is signed in.
    std::optional<std::string> GetUniqueId(const PlatformAccount& row) const;

    // Saves the signed-in account under `accountName` (re-saving an id already saved).
    SwitchResult SaveCurrentAccount(const PlatformAccount& row, const std::string& accountName) const;

    // Switches to the saved account `accountId`. With `discardUnsaved` a signed-in account that is
    // not saved is signed out and lost; without it the switch stops with CurrentNotSaved.
    SwitchResult ChangeUser(const PlatformAccount& row, const std::string& accountId, bool discardUnsaved = false,
                            const std::optional<std::string>& userPath = std::nullopt) const;

    // Signs the launcher out so that a new account can sign in (AddNewFilesToClear included).
    SwitchResult NewUserLogin(const PlatformAccount& row,
                              const std::optional<std::string>& userPath = std::nullopt) const;

    // Puts back the launcher's files as they were before a switch that did not finish (the
    // program was ended halfway), once nothing of the prefix it recorded runs any more
    // ("wineserver -w"). For the program's start; switches and saves do it too before they read
    // the launcher's files, and refuse to go on while it cannot be done.
    enum class Recovery {
        Nothing, // no unfinished switch
        Undone,
        Pending, // Wine still runs in the prefix, or a place could not be put back: tried again later
    };
    Recovery RecoverInterruptedSwitch(const PlatformAccount& row) const;

    // Removes a saved account (its entry and its folder).
    StoreResult DeleteAccount(const PlatformAccount& row, const std::string& accountId) const;

    AccountStore StoreOf(const PlatformAccount& row) const { return AccountStore(env_.DataRoot, row); }

private:
    PathContext ContextOf(const PlatformAccount& row, const std::optional<std::string>& userPath) const;
    // Ends the launcher's processes, then waits until nothing of its prefix runs any more.
    SwitchResult EndLauncher(const PlatformAccount& row, const std::optional<std::string>& userPath) const;
    // "wineserver -w" in the prefix; false when it did not end within WineServerTimeout.
    bool WaitForPrefix(const PathContext& paths) const;
    SwitchResult Clear(const PlatformAccount& row, const PathContext& paths) const;
    SwitchResult Restore(const PlatformAccount& row, const std::string& folder, const std::string& accountId,
                         const PathContext& paths) const;
    SwitchResult Save(const PlatformAccount& row, const std::string& accountName, const PathContext& paths) const;
    std::optional<std::string> UniqueId(const PlatformAccount& row, const PathContext& paths) const;
    bool StartLauncher(const PlatformAccount& row, const std::optional<std::string>& userPath) const;
    // A switch builds the new state of every place it changes beside it, then renames it in (the
    // journal is described in the source).
    struct Staging {
        PathContext Paths; // the row's paths, sent to the new states
        std::pair<std::string, std::vector<std::pair<std::string, bool>>> Journal; // prefix, places
    };
    SwitchResult BeginSwitch(const PlatformAccount& row, const PathContext& paths, Staging& staging) const;
    SwitchResult SwapIn(const PlatformAccount& row, const Staging& staging) const;
    bool HasUnfinishedSwitch(const PlatformAccount& row) const;
    // Undoes an unfinished switch (true when there is none); the caller holds the store's lock.
    bool Recover(const PlatformAccount& row) const;
    std::string JournalPath(const PlatformAccount& row) const;
    SwitchResult ChangeUserLocked(const PlatformAccount& row, const std::string& accountId, bool discardUnsaved,
                                  const std::optional<std::string>& userPath) const;
    SwitchResult NewUserLoginLocked(const PlatformAccount& row, const std::optional<std::string>& userPath) const;

    SwitcherEnvironment env_;
};

} // namespace Veyra::Zentrix::Plugins::GameAccount
