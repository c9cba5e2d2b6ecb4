// SPDX-License-Identifier: GPL-3.0-or-later
// Any hosts file text through an update, a removal, the listing and the search for shadowing
// lines: the passes never fail except on a duplicated marker, an update applied to its own
// output changes nothing, and the backups it wrote read back as it said. And the same text after
// a lone start marker (a block or a backup section whose end never comes): with no record of
// what was written, a removal keeps every line after it; the lines that no update may take
// (comments after a block start; after a backup start, lines that are no backup and map no name
// of ours) are still there after an update.
#include "common/base/hosts-file/HostsFile.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace H = Veyra::Zentrix::Client::HostsFile;

// The lines as a pass reads them: a line feed ends a line, carriage returns before it and
// byte-order marks at its start are no part of it.
std::vector<std::string> LinesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end;
        std::string line(text.substr(start, end - start));
        while (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        while (line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> WordsOf(const std::string& line)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : line + ' ') {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

void CheckLoneStart(std::string_view input, const H::Entries& entries)
{
    if (input.empty()) {
        return;
    }
    const bool backup = (input.front() & 1) != 0;
    // The person's lines; none of them is a marker or a legacy line.
    std::string person;
    for (const std::string& line : LinesOf(input.substr(1))) {
        std::string folded = line;
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (folded.find("lumora") == std::string::npos) {
            person += line + '\n';
        }
    }
    const std::string text =
        std::string("127.0.0.1 localhost\n\n") + std::string(backup ? H::BackupStart : H::BlockStart) + '\n' + person;
    const H::PassResult removed = H::Handle(text, H::Mode::Remove, {});
    const H::PassResult updated = H::Handle(text, H::Mode::Update, entries);
    if (!removed.Ok || !updated.Ok) {
        std::abort();
    }
    const std::vector<std::string> removedLines = LinesOf(removed.Text);
    const std::vector<std::string> updatedLines = LinesOf(updated.Text);
    const std::set<std::string> afterRemoval(removedLines.begin(), removedLines.end());
    const std::set<std::string> afterUpdate(updatedLines.begin(), updatedLines.end());
    for (const std::string& line : LinesOf(person)) {
        const std::vector<std::string> words = WordsOf(line);
        if (words.empty()) {
            continue;
        }
        const bool comment = words[0].front() == '#';
        const bool mapsOurs = words.size() >= 2 && (words[1] == entries[0].first || words[1] == entries[1].first);
        const bool kept = backup ? !comment : comment;
        // With no record of what was written, a removal takes none of the lines after the marker.
        if (afterRemoval.count(line) == 0 || (kept && !mapsOurs && afterUpdate.count(line) == 0)) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const H::Entries entries{{"example.com", "127.0.0.1"}, {"a.example", "::1"}};
    static_cast<void>(H::ListMappings(text));
    static_cast<void>(H::ContainsBlock(text));
    const H::PassResult removed = H::Handle(text, H::Mode::Remove, {});
    const H::PassResult updated = H::Handle(text, H::Mode::Update, entries);
    if (removed.Ok != updated.Ok || (!updated.Ok && updated.Code != 5)) {
        std::abort();
    }
    if (updated.Ok) {
        const H::PassResult again = H::Handle(updated.Text, H::Mode::Update, entries);
        if (!again.Ok || again.Text != updated.Text || !H::ContainsBlock(updated.Text)) {
            std::abort();
        }
        // The record of the backups written reads back from the file, and takes them all back.
        if (H::BackupLines(updated.Text) != updated.Backups ||
            H::Handle(updated.Text, H::Mode::Remove, {}, entries, updated.Backups).Text !=
                H::Handle(updated.Text, H::Mode::Remove, {}).Text) {
            std::abort();
        }
        // A shadowing line stands above the block, never among the block's own lines.
        for (const H::Shadow& shadow : H::FindShadows(updated.Text, {"example.com", "a.example"})) {
            std::string line = shadow.Line;
            std::transform(line.begin(), line.end(), line.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
            if (shadow.LineNumber == 0 || line.find(shadow.Domain) == std::string::npos || H::ContainsBlock(line)) {
                std::abort();
            }
        }
    }
    CheckLoneStart(text, entries);
    return 0;
}
