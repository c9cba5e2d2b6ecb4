// SPDX-License-Identifier: GPL-3.0-or-later
// A rules file of the game tools (the CPU rules, the window rules) that exists but cannot be
// read (another user's, not a regular file, too large, damaged by an editor) is held: none of its
// rules is in use and nothing is written over it, and the page names it and why, until the person
// reads it again once it is mended or starts a new rules file, which first keeps the old one
// beside it under a name of its own. What both tools do alike is here: reading the file, keeping
// it aside, and the page's words.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Services::GameTools {

// Why a rules file could not be used.
enum class RulesFileProblem { None, Denied, NotAFile, TooLarge, Damaged, Unreadable };

struct RulesFileBytes {
    // The file's bytes; none when there is no file or it could not be read.
    std::optional<std::string> Bytes;
    RulesFileProblem Problem = RulesFileProblem::None;
    // The system's words, for the log.
    QString Detail;
};

// Reads a rules file: a regular file only, opened without blocking, of at most maxBytes (a larger
// one is TooLarge). A missing file is no problem.
RulesFileBytes ReadRulesFile(const QString& path, std::size_t maxBytes);

// Keeps a held file aside, never over an earlier copy ("<path>.load.bak", else the first free
// "<path>.load.N.bak"); the name it is kept under, empty when there was no file. Throws
// std::runtime_error with the system's words when it cannot be moved.
QString KeepRulesFileAside(const QString& path);

// The page's notice of a held file: which file, why, that no rule is in use, and what the person
// can do.
QString RulesFileHeldText(const QString& path, RulesFileProblem problem);

} // namespace Veyra::Zentrix::Services::GameTools
