// SPDX-License-Identifier: GPL-3.0-or-later
// The small path language of the platform table on this system. The launchers of the table are
// Windows programs, so their files live in a Wine or Proton prefix that the user names: the
// Windows folder variables are mapped into that prefix's "drive_c", "C:\" paths likewise, and
// backslashes become slashes. Without a prefix those variables stay as written, so the entry
// names nothing. Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Plugins::GameAccount {

// Where a platform's Windows files are: a prefix folder (the one holding "drive_c", "user.reg"
// and "system.reg") and the Windows user name inside it ("steamuser" under Proton).
struct PrefixRoot {
    std::string Folder;
    std::string UserName = "steamuser";

    std::string DriveC() const { return Folder + "/drive_c"; }
    std::string UserFolder() const { return DriveC() + "/users/" + UserName; }
    std::string UserRegistryFile() const { return Folder + "/user.reg"; }
    std::string SystemRegistryFile() const { return Folder + "/system.reg"; }
};

struct PathContext {
    std::optional<PrefixRoot> Prefix{};
    // The value of "%Platform_Folder%" (the launcher's folder); empty leaves the variable.
    std::string PlatformFolder{};
    // The value of "%LMR_AppData%" (the program's data folder); empty leaves the variable.
    std::string AppDataFolder{};
    // Places being rebuilt elsewhere (a switch builds the new state of a place beside it): a path
    // at or below the first of a pair names the same path below the second.
    std::vector<std::pair<std::string, std::string>> Redirects{};
};

// The table's path expansion: the program's own variables, then "%Platform_Folder%" (when known),
// then the Windows folder variables of the prefix; a leading drive "C:" goes to the prefix's
// drive_c; "\" becomes "/"; last, the context's redirects. Unknown names between percent signs
// stay as written. The empty text for an empty path.
std::string ExpandPlatformPath(std::string_view path, const PathContext& context);

// The path with the context's first matching redirect applied (unchanged when none matches).
std::string RedirectPath(const std::string& path, const PathContext& context);

// The text without a leading "REG:" (exact); unchanged otherwise.
std::string_view StripRegistryPrefix(std::string_view text);

// Removes every character that is not allowed in a Windows file name or path: U+0000..U+001F and
// '"', '<', '>', '|', ':', '*', '?', '\', '/'.
std::string SanitizeName(std::string_view text);

// The name under which an account's folder is kept: SanitizeName, trimmed of spaces and dots at
// the ends; none when nothing usable is left (empty, ".", ".." and the like). The result never
// holds a separator, so it names one folder directly inside its parent.
std::optional<std::string> SafeFolderName(std::string_view name);

} // namespace Veyra::Zentrix::Plugins::GameAccount
