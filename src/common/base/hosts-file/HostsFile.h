// SPDX-License-Identifier: GPL-3.0-or-later
// The hosts file's text as this program manages it: its own mappings in one block between
// "# Lumora Start" and "# Lumora End" at the end of the file, the user's lines for the same names
// kept in a backup section ("# Lumora Backup Start" ... "# Lumora Backup End", each saved line as
// "#<line number> <line>") and put back in their place when the names are released.
//
// Standard C++ only, no I/O: text in, text out, safe on any input (fuzzed). Lines end in "\n" on
// output; carriage returns before a line feed are dropped on input, as is a UTF-8 byte-order mark.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Veyra::Zentrix::Client::HostsFile {

inline constexpr std::string_view BlockStart = "# Lumora Start";
inline constexpr std::string_view BlockEnd = "# Lumora End";
inline constexpr std::string_view BackupStart = "# Lumora Backup Start";
inline constexpr std::string_view BackupEnd = "# Lumora Backup End";

enum class Mode { Update, Remove };

// Domain to address, in the caller's order (the first of a domain counts).
using Entries = std::vector<std::pair<std::string, std::string>>;

struct PassResult {
    bool Ok = false;
    std::string Text;
    // 5 when a marker occurs twice (the file must be reset), with `Message` naming it.
    int Code = 0;
    std::string Message;
    // The backup section's lines as this pass wrote them ("#<n> <line>"), for the writer's record.
    std::vector<std::string> Backups;
    // Lines of our own form right under a start marker whose end is gone, with nothing the
    // record names under it: left as they stand, the person's, and to be told.
    std::vector<std::string> Unclaimed;
};

// One pass over `text`: in Update mode the block gets `entries` (keeping its other entries); in
// Remove mode the block loses the domains of `entries`, or, with no entries, the block and the
// backup section go and every backup is restored. Every line the person had for a managed name is
// kept aside, each with its place, and comes back where and as it was.
//
// Lines are ours by the record of what this program wrote: `known`, the block entries (from the
// journal or the helper's memory), and `knownBackups`, the backup lines as a pass wrote them
// (`PassResult::Backups`). Inside whole sections every line is ours. Where a section lost a
// marker (deleted by hand, a file saved from an older copy), a line exactly as recorded is ours
// wherever it stands, and so is, while one marker of the backup section is left, a backup of a
// domain of `entries` or `known`. A section whose end marker never comes holds only such lines
// right after its start marker; the first other line and every line after it are the person's.
// A line of our form that no record names is the person's, and is never taken: with no record
// at all, a lone marker goes and every line stays (`PassResult::Unclaimed` names those of our form).
PassResult Handle(std::string_view text, Mode mode, const Entries& entries, const Entries& known = {},
                  const std::vector<std::string>& knownBackups = {});

// The backup lines of the text's whole backup section, as they stand ("#<n> <line>"): the record
// of what a pass wrote there, for a writer to keep.
std::vector<std::string> BackupLines(std::string_view text);

// Every mapping line of the text, (address, domain) in order of each domain's first mapping with
// its last address; legacy tagged lines and lines of several names are not listed.
std::vector<std::pair<std::string, std::string>> ListMappings(std::string_view text);

// A line that names a mapped domain before the block does. The resolver takes the first line that
// names a host (in any letter case) and never reaches the block's entry: typically a line of
// several names ("9.9.9.9 shop.example www.shop.example"), which a pass never changes.
struct Shadow {
    std::string Domain;
    // From 1, as the line stands in the text searched.
    std::size_t LineNumber = 0;
    std::string Line;
};

// The first shadowing line of each of `domains` in `text` (a pass's output), in the order of
// `domains`; lines inside the block and the backup section, and lines after the block, shadow
// nothing. A line counts when its first token is an address and one of the names after it,
// before any comment, is the domain.
std::vector<Shadow> FindShadows(std::string_view text, const std::vector<std::string>& domains);

// Whether some line, searched from the last, begins with one of the markers' texts: a block whose
// end marker or start marker is gone is still found.
bool ContainsBlock(std::string_view text);

// An address is an IPv4 or IPv6 literal; a domain is 1-253 letters, digits, '-' and '.', not
// starting with '.' or '-'. Anything else (blanks, line breaks, '#', a second name) is refused.
bool IsValidAddress(const std::string& address);
bool IsValidDomain(std::string_view domain);

} // namespace Veyra::Zentrix::Client::HostsFile
