// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/PlatformPaths.h"

#include "common/base/system/Ascii.h"

#include <array>
#include <filesystem>
#include <utility>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace {

// Turns the platform table's Windows-style paths into paths on this system and cleans names for
// use as files. Expansion is a chain of text replacements on one copy, each step working on the
// result of the one before, and ends in the redirect lookup, which can also be called alone.
// Nothing here reads the disk or keeps state.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // An empty search text is found at every position, so the loop below would not end.
    if (from.empty()) {
        return;
    }
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Windows variable names are matched without regard to case.
void ReplaceVariable(std::string& text, std::string_view name, const std::string& value)
{
    std::size_t at = 0;
    while ((at = text.find('%', at)) != std::string::npos) {
        const auto end = text.find('%', at + 1);
        if (end == std::string::npos) {
            return;
        }
        const std::string_view candidate(text.data() + at + 1, end - at - 1);
        if (Veyra::Common::Ascii::EqualsIgnoreCase(candidate, name)) {
            text.replace(at, end - at + 1, value);
            at += value.size();
        } else {
            // The closing sign may open the next variable: in "100%/%AppData%" the first pair
            // encloses "/", and the search goes on from the second sign to find AppData.
            at = end;
        }
    }
}

} // namespace

std::string ExpandPlatformPath(std::string_view path, const PathContext& context)
{
    if (path.empty()) {
        return {};
    }
    std::string text(path);
    if (!context.AppDataFolder.empty()) {
        ReplaceAll(text, "%LMR_AppData%", context.AppDataFolder);
    }
    if (!context.PlatformFolder.empty()) {
        ReplaceAll(text, "%Platform_Folder%", context.PlatformFolder);
    }
    if (context.Prefix) {
        const auto& prefix = *context.Prefix;
        const std::array<std::pair<std::string_view, std::string>, 8> folders{{
            {"LocalAppData", prefix.UserFolder() + "/AppData/Local"},
            {"AppData", prefix.UserFolder() + "/AppData/Roaming"},
            {"ProgramData", prefix.DriveC() + "/ProgramData"},
            {"Documents", prefix.UserFolder() + "/Documents"},
            {"UserProfile", prefix.UserFolder()},
            {"ProgramFiles", prefix.DriveC() + "/Program Files"},
            {"ProgramFiles(x86)", prefix.DriveC() + "/Program Files (x86)"},
            {"SystemDrive", prefix.DriveC()},
        }};
        for (const auto& [name, value] : folders) {
            ReplaceVariable(text, name, value);
        }
        // With the prefix "/p", "C:\Games\a.ini" becomes "/p/drive_c\Games\a.ini" here and
        // "/p/drive_c/Games/a.ini" below. Other drive letters stay.
        if (text.size() >= 2 && (text[0] == 'C' || text[0] == 'c') && text[1] == ':') {
            text.replace(0, 2, prefix.DriveC());
        }
    }
    for (auto& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return RedirectPath(text, context);
}

std::string RedirectPath(const std::string& path, const PathContext& context)
{
    if (context.Redirects.empty()) {
        return path;
    }
    // Compared in normal form: the pair "/s/acc" to "/s/acc.new" turns "/s/acc/x/../f" into
    // "/s/acc.new/f". The first part of a pair is taken as it is, so it must already be normal.
    const auto normal = std::filesystem::path(path).lexically_normal().string();
    for (const auto& [from, to] : context.Redirects) {
        if (normal == from) {
            return to;
        }
        // The slash test keeps "/s/account" from matching "/s/acc".
        if (normal.size() > from.size() && normal.compare(0, from.size(), from) == 0 && normal[from.size()] == '/') {
            return to + normal.substr(from.size());
        }
    }
    return path;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view StripRegistryPrefix(std::string_view text)
{
    if (text.substr(0, 4) == "REG:") {
        text.remove_prefix(4);
    }
    return text;
}

std::string SanitizeName(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would be dropped as
        // control characters without this cast.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20) {
            continue;
        }
        switch (c) {
        case '"':
        case '<':
        case '>':
        case '|':
        case ':':
        case '*':
        case '?':
        case '\\':
        case '/':
            continue;
        default:
            clean.push_back(c);
        }
    }
    return clean;
}

std::optional<std::string> SafeFolderName(std::string_view name)
{
    std::string clean = SanitizeName(name);
    // " ..My:Acc. " is "MyAcc" in the end: the colon went above, the ends go here, and dots inside
    // a name stay.
    const auto first = clean.find_first_not_of(" .");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    const auto last = clean.find_last_not_of(" .");
    return clean.substr(first, last - first + 1);
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
