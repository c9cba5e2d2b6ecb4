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
};

// One pass over `text`: in Update mode the block gets `entries` (keeping its other entries); in
// Remove mode the block loses the domains of `entries`, or, with no entries, the block and the
// backup section go and every backup is restored.
//
// A block or backup section whose end marker never comes (the person's editor dropped it) is
// ours only as far as the lines of our own form right after its start marker go: block entries
// as a pass writes them ("<address> <domain>"), backups as "#<n> <mapping line>"; where the
// domains of this program's entries are known (`entries` and `known`, the entries it last
// wrote), only lines of those domains. The first other line ends it; that line and every line
// after it are the person's, and stay.
//
// Where a section lost a marker, what we wrote is found by what it is, wherever it stands: a
// line exactly as a pass wrote one of `known` ("<address> <domain>", both as known) is a block
// entry while the block is not whole and some marker of ours is left, and a backup line of our
// form ("#<n> <mapping line>") for a domain of `entries` or `known` is a backup while the backup
// section has one of its markers but not both. While both sections stand whole, or no marker of
// ours is left, every line outside them is the person's.
PassResult Handle(std::string_view text, Mode mode, const Entries& entries, const Entries& known = {});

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
