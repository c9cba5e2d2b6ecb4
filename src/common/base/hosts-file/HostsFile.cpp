// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/hosts-file/HostsFile.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <set>

namespace Veyra::Zentrix::Client::HostsFile {

namespace {

enum class Marker { None, Start, End, BackupStart, BackupEnd };

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view Markers[] = {BlockEnd, BlockStart, BackupStart, BackupEnd};

// A byte-order mark at a line's start is no content: editors leave one at the top of the file,
// and a line that had one's bytes would read back otherwise once it has moved to the top.
std::string_view WithoutByteOrderMarks(std::string_view line)
{
    while (line.substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        line.remove_prefix(ByteOrderMark.size());
    }
    return line;
}

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool last = end == std::string_view::npos;
        if (last) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(WithoutByteOrderMarks(line));
        start = end + 1;
    }
    return lines;
}

// Tokens are cut at every blank the resolver takes for one: spaces and tabs (and the other
// ASCII white space). A carriage return also ends a token: the file's line ends may be CR LF, and
// a token must read back the same after this program has written it with LF.
bool IsTokenBreak(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> Tokens(std::string_view line)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsTokenBreak(line[i])) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < line.size() && !IsTokenBreak(line[i])) {
            ++i;
        }
        if (i > begin) {
            tokens.push_back(line.substr(begin, i - begin));
        }
    }
    return tokens;
}

std::string Join(const std::vector<std::string_view>& tokens, std::size_t from)
{
    std::string joined;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (i > from) {
            joined += ' ';
        }
        joined += tokens[i];
    }
    return joined;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

Marker MarkerOf(const std::vector<std::string_view>& tokens)
{
    if (tokens.size() != 3 && tokens.size() != 4) {
        return Marker::None;
    }
    const std::string joined = Join(tokens, 0);
    if (EqualsIgnoreAsciiCase(joined, BlockStart)) {
        return Marker::Start;
    }
    if (EqualsIgnoreAsciiCase(joined, BlockEnd)) {
        return Marker::End;
    }
    if (EqualsIgnoreAsciiCase(joined, BackupStart)) {
        return Marker::BackupStart;
    }
    if (EqualsIgnoreAsciiCase(joined, BackupEnd)) {
        return Marker::BackupEnd;
    }
    return Marker::None;
}

std::string_view MarkerText(Marker marker)
{
    switch (marker) {
    case Marker::Start:
        return BlockStart;
    case Marker::End:
        return BlockEnd;
    case Marker::BackupStart:
        return BackupStart;
    case Marker::BackupEnd:
        return BackupEnd;
    case Marker::None:
        break;
    }
    return {};
}

// An address never begins with a byte-order mark's bytes: such a line is kept as it is, never
// written again from its tokens, where the mark would start a line and read back as nothing.
bool IsMapping(const std::vector<std::string_view>& tokens)
{
    if (tokens.size() < 2 || tokens[0].front() == '#' || tokens[0].substr(0, ByteOrderMark.size()) == ByteOrderMark) {
        return false;
    }
    return tokens.size() == 2 || tokens[2].front() == '#';
}

bool IsLegacy(const std::vector<std::string_view>& tokens)
{
    return tokens.size() == 3 && tokens[2] == "#Lumora";
}

bool IsBlank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

std::optional<long long> ParseLineNumber(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// An insertion-ordered map. An erased item leaves a hole that the listing skips, so that erasing
// costs no more than a lookup.
template <typename V>
class Ordered
{
public:
    V* Find(const std::string& key)
    {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : &items_[found->second]->second;
    }
    const V* Find(const std::string& key) const
    {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : &items_[found->second]->second;
    }
    bool Contains(const std::string& key) const { return index_.count(key) > 0; }
    void Set(const std::string& key, V value)
    {
        if (V* existing = Find(key)) {
            *existing = std::move(value);
            return;
        }
        index_.emplace(key, items_.size());
        items_.emplace_back(std::in_place, key, std::move(value));
    }
    void Erase(const std::string& key)
    {
        const auto found = index_.find(key);
        if (found == index_.end()) {
            return;
        }
        items_[found->second].reset();
        index_.erase(found);
    }
    // The items in the order they were set.
    std::vector<std::pair<std::string, V>> Items() const
    {
        std::vector<std::pair<std::string, V>> items;
        items.reserve(index_.size());
        for (const auto& item : items_) {
            if (item) {
                items.push_back(*item);
            }
        }
        return items;
    }
    bool Empty() const { return index_.empty(); }

private:
    std::vector<std::optional<std::pair<std::string, V>>> items_;
    std::map<std::string, std::size_t> index_;
};

using Backup = std::pair<long long, std::string>;
// A name's saved line with its number, in the order the pass met them; a name may have several.
using Backups = std::vector<std::pair<std::string, Backup>>;

// A backup as a pass ends: put back (`Back`) or kept in the backup section.
struct Pending {
    std::string Domain;
    Backup Saved;
    bool Back = false;
};

// Puts the backups marked `Back` into `output` (the lines a pass copied) and answers the others,
// to be kept in the backup section. A backup's number is the place (from 1) that the line's
// successor took among the copied lines when the pass took the line out: the line stood right
// before that one. Several backups of one number (lines that stood one after the other) stood in
// the order given. A number beyond the copied lines, 0 or negative puts the line at the end. The
// kept ones come in their places' order, their numbers moved on by the lines put back before
// them, so that they still name their places. One sort and one walk of the output: n log n.
Backups Restore(std::string& output, std::vector<Pending> backups)
{
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < output.size() && !backups.empty();) {
        const std::size_t feed = output.find('\n', start);
        const std::size_t end = feed == std::string::npos ? output.size() : feed;
        lines.push_back(std::string_view(output).substr(start, end - start));
        start = end + 1;
    }
    const auto place = [&lines](long long number) {
        return number >= 1 && static_cast<unsigned long long>(number) <= lines.size() ? static_cast<std::size_t>(number)
                                                                                      : lines.size() + 1;
    };
    std::stable_sort(backups.begin(), backups.end(), [&place](const Pending& a, const Pending& b) {
        return place(a.Saved.first) < place(b.Saved.first);
    });
    Backups kept;
    std::size_t restoredBefore = 0;
    std::size_t added = 0;
    for (const Pending& item : backups) {
        if (item.Back) {
            ++restoredBefore;
            added += item.Saved.second.size() + 1;
            continue;
        }
        Backup saved = item.Saved;
        if (saved.first >= 1) {
            saved.first += static_cast<long long>(restoredBefore);
        }
        kept.emplace_back(item.Domain, std::move(saved));
    }
    if (restoredBefore == 0) {
        return kept;
    }
    std::string rebuilt;
    rebuilt.reserve(output.size() + added);
    auto next = backups.begin();
    for (std::size_t number = 1; number <= lines.size() + 1; ++number) {
        for (; next != backups.end() && place(next->Saved.first) == number; ++next) {
            if (next->Back) {
                rebuilt += next->Saved.second;
                rebuilt += '\n';
            }
        }
        if (number <= lines.size()) {
            rebuilt += lines[number - 1];
            rebuilt += '\n';
        }
    }
    output = std::move(rebuilt);
    return kept;
}

// The line in the form a pass writes a block entry: "<address> <domain>", one blank between.
bool IsBlockForm(std::string_view line, const std::vector<std::string_view>& tokens)
{
    if (tokens.size() != 2 || line.size() != tokens[0].size() + 1 + tokens[1].size() || line[tokens[0].size()] != ' ' ||
        line.substr(0, tokens[0].size()) != tokens[0]) {
        return false;
    }
    return IsValidAddress(std::string(tokens[0])) && IsValidDomain(tokens[1]);
}

// The domain of a line in the form a pass writes a backup: "#<line number> <mapping line>".
std::optional<std::string> BackupFormDomain(std::string_view line)
{
    if (line.size() < 2 || line[0] != '#') {
        return std::nullopt;
    }
    std::size_t i = 1;
    if (line[i] == '-') {
        ++i;
    }
    const std::size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        ++i;
    }
    if (i == digits || i >= line.size() || line[i] != ' ') {
        return std::nullopt;
    }
    const std::vector<std::string_view> saved = Tokens(line.substr(i + 1));
    if (!IsMapping(saved) || IsLegacy(saved)) {
        return std::nullopt;
    }
    return std::string(saved[1]);
}

// What a pass knows of the lines this program wrote: the block entries (domain to address) and
// the backup lines exactly as written, from the journal or the helper's memory; and the domains
// of those entries and of the entries this pass is given.
struct Record {
    std::set<std::string> Ours;
    std::map<std::string, std::string> Written;
    std::set<std::string> Backups;
};

// A block entry that the record says we wrote: "<address> <domain>", both as recorded.
bool IsWrittenLine(std::string_view line, const std::vector<std::string_view>& tokens, const Record& record)
{
    if (record.Written.empty() || !IsBlockForm(line, tokens)) {
        return false;
    }
    const auto found = record.Written.find(std::string(tokens[1]));
    return found != record.Written.end() && found->second == tokens[0];
}

// A backup line that is ours by the record: written as it stands, or, where a marker of the
// backup section is left, the backup of a domain the record names.
bool IsOurBackupLine(std::string_view line, const Record& record, bool markerLeft)
{
    const std::optional<std::string> domain = BackupFormDomain(line);
    return domain && (record.Backups.count(std::string(line)) > 0 || (markerLeft && record.Ours.count(*domain) > 0));
}

// Whether each section stands whole (its start marker, then its end marker after it), and
// whether any of its markers is there at all.
struct Whole {
    bool Block = false;
    bool Backup = false;
    bool AnyBackupMarker = false;
};

Whole WholeSections(const std::vector<std::string_view>& lines)
{
    std::optional<std::size_t> start;
    std::optional<std::size_t> end;
    std::optional<std::size_t> backupStart;
    std::optional<std::size_t> backupEnd;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> tokens = Tokens(lines[i]);
        std::optional<std::size_t>* first = nullptr;
        switch (MarkerOf(tokens)) {
        case Marker::Start:
            first = &start;
            break;
        case Marker::End:
            first = &end;
            break;
        case Marker::BackupStart:
            first = &backupStart;
            break;
        case Marker::BackupEnd:
            first = &backupEnd;
            break;
        case Marker::None:
            break;
        }
        if (first != nullptr && !*first) {
            *first = i;
        }
    }
    return {start && end && *start < *end, backupStart && backupEnd && *backupStart < *backupEnd,
            backupStart || backupEnd};
}

// One pass. A block or backup section whose start marker stands at a line (from 0) listed in
// `openEnded` never meets its end marker: it holds only the lines right after the marker that
// the record names as ours, and the first other line, with every line after it, is the
// person's. The start markers of sections still open when the text ends go to `unclosed`.
//
// Where a marker of a section is gone (deleted by hand, or a file saved from an older copy), the
// lines we wrote are still ours by the record, wherever they stand: while the block is not whole,
// a line exactly as we wrote one of the recorded entries is a block entry; while the backup
// section is not whole, a backup line as we wrote it, or, with one of its markers left, a
// backup of a recorded domain, is a backup. A line of our form that no record names is the
// person's; lines of our form right after a lone start marker are told in `Unclaimed`.
PassResult HandleOnce(std::string_view text, Mode mode, const Ordered<std::string>& wanted, const Record& record,
                      const std::set<std::size_t>& openEnded, std::vector<std::size_t>& unclosed)
{
    PassResult result;
    const bool hasEntries = !wanted.Empty();
    std::string output;
    std::set<Marker> met;
    std::optional<std::size_t> lastCopiedAt; // where the last copied line begins in `output`
    std::string_view lastCopied;
    std::size_t lastCopiedIndex = 0;
    Ordered<std::string> block;
    Backups oldBackups;
    Backups newBackups;
    long long counter = 0;
    // Where each section's start marker stood, and whether it was ended early: a section whose
    // end never comes stops at the first line the record does not name.
    std::size_t blockStartAt = 0;
    std::size_t backupStartAt = 0;
    bool blockCut = false;
    bool backupCut = false;
    // A section ended early right under its start marker (nothing of ours under it): the lines of
    // its own form after the marker, left as the person's, are told.
    enum class Unclaimed { None, BlockForm, BackupForm } unclaimed = Unclaimed::None;

    const std::vector<std::string_view> lines = Lines(text);
    const Whole whole = WholeSections(lines);
    // Keeps a backup line ("#<n> <saved line>") as an old backup: the saved line is everything
    // after "#<n> ", so that it comes back exactly as it was written, blanks included. Only a
    // mapping line can have been saved: anything else (a marker above all) is dropped, never
    // restored.
    auto keepOldBackup = [&](std::string_view line, const std::vector<std::string_view>& tokens) {
        if (tokens.size() < 3 || tokens[0].front() != '#') {
            return;
        }
        std::string_view number = tokens[0];
        while (!number.empty() && number.front() == '#') {
            number.remove_prefix(1);
        }
        const auto parsed = ParseLineNumber(number);
        if (!parsed) {
            return;
        }
        std::size_t start = static_cast<std::size_t>(tokens[0].data() - line.data()) + tokens[0].size();
        if (start < line.size() && line[start] == ' ') {
            ++start;
        }
        const std::string_view saved = WithoutByteOrderMarks(line.substr(start));
        const std::vector<std::string_view> savedTokens = Tokens(saved);
        if (IsMapping(savedTokens) && !IsLegacy(savedTokens)) {
            oldBackups.emplace_back(std::string(savedTokens[1]), Backup{*parsed, std::string(saved)});
        }
    };
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        ++counter;
        const std::vector<std::string_view> tokens = Tokens(line);
        auto takeOut = [&] { --counter; };
        // Where a marker is gone, the empty line that a pass writes before it stands right
        // before our first line: it goes with that line, as it would with the marker.
        auto dropBlankBeforeOurs = [&] {
            if (lastCopiedAt && IsBlank(lastCopied) && lastCopiedIndex + 1 == index) {
                output.resize(*lastCopiedAt);
                lastCopiedAt.reset();
                --counter;
            }
        };
        auto copy = [&] {
            lastCopiedAt = output.size();
            lastCopied = line;
            lastCopiedIndex = index;
            output.append(line);
            output += '\n';
        };
        bool inBackup = met.count(Marker::BackupStart) > 0 && met.count(Marker::BackupEnd) == 0 && !backupCut;
        if (inBackup && openEnded.count(backupStartAt) > 0 && !IsOurBackupLine(line, record, true)) {
            backupCut = true;
            inBackup = false;
            if (index == backupStartAt + 1) {
                unclaimed = Unclaimed::BackupForm; // nothing of ours under the marker
            }
        }
        const bool insideBlockSoFar = met.count(Marker::Start) > 0 && met.count(Marker::End) == 0 && !blockCut;
        if (!inBackup && insideBlockSoFar && openEnded.count(blockStartAt) > 0 &&
            !IsWrittenLine(line, tokens, record)) {
            blockCut = true;
            if (index == blockStartAt + 1) {
                unclaimed = Unclaimed::BlockForm; // nothing of ours under the marker
            }
        }
        if (unclaimed == Unclaimed::BlockForm && IsBlockForm(line, tokens)) {
            result.Unclaimed.emplace_back(line);
        } else if (unclaimed == Unclaimed::BackupForm && BackupFormDomain(line)) {
            result.Unclaimed.emplace_back(line);
        } else {
            unclaimed = Unclaimed::None;
        }
        const Marker marker = MarkerOf(tokens);
        if (inBackup) {
            if (marker == Marker::BackupEnd) {
                met.insert(marker);
            } else {
                keepOldBackup(line, tokens);
            }
            takeOut();
            continue;
        }
        if (marker != Marker::None) {
            if ((marker == Marker::End && met.count(Marker::Start) == 0) ||
                (marker == Marker::BackupEnd && met.count(Marker::BackupStart) == 0)) {
                takeOut();
                continue;
            }
            if ((marker == Marker::Start || marker == Marker::BackupStart) && lastCopiedAt && IsBlank(lastCopied)) {
                output.resize(*lastCopiedAt);
                lastCopiedAt.reset();
                --counter;
            }
            if (marker == Marker::Start) {
                blockStartAt = index;
            } else if (marker == Marker::BackupStart) {
                backupStartAt = index;
            }
            if (!met.insert(marker).second) {
                result.Code = 5;
                result.Message = "Mark appears multiple [" + std::string(MarkerText(marker)) +
                                 "], try resetting the Hosts file or editing the Hosts file and removing the excess "
                                 "Mark and try again";
                return result;
            }
            takeOut();
            continue;
        }
        if (!whole.Backup && IsOurBackupLine(line, record, whole.AnyBackupMarker)) {
            keepOldBackup(line, tokens); // a backup of ours whose section lost a marker
            dropBlankBeforeOurs();
            takeOut();
            continue;
        }
        if (!IsMapping(tokens)) {
            copy();
            continue;
        }
        if (IsLegacy(tokens)) {
            takeOut();
            continue;
        }
        const std::string address(tokens[0]);
        const std::string domain(tokens[1]);
        const bool managed = wanted.Contains(domain);
        // A line we wrote whose block lost a marker is ours still: a block entry, never a line
        // of the person's to keep aside and put back.
        const bool insideOpenBlock = met.count(Marker::Start) > 0 && met.count(Marker::End) == 0 && !blockCut;
        const bool insideBlock = insideOpenBlock || (!whole.Block && IsWrittenLine(line, tokens, record));
        if (insideBlock && !insideOpenBlock) {
            dropBlankBeforeOurs();
        }
        if (!insideBlock) {
            if (!managed) {
                copy();
                continue;
            }
            if (mode == Mode::Update && !block.Contains(domain)) {
                block.Set(domain, address);
            }
            // Every line of the name is kept aside, each with its own place.
            newBackups.emplace_back(domain, Backup{counter, std::string(line)});
            takeOut();
            continue;
        }
        if (!managed) {
            block.Set(domain, address);
        } else if (mode == Mode::Update) {
            block.Set(domain, *wanted.Find(domain));
        } else {
            block.Erase(domain);
        }
        takeOut();
    }
    if (met.count(Marker::Start) > 0 && met.count(Marker::End) == 0 && !blockCut) {
        unclosed.push_back(blockStartAt);
    }
    if (met.count(Marker::BackupStart) > 0 && met.count(Marker::BackupEnd) == 0 && !backupCut) {
        unclosed.push_back(backupStartAt);
    }
    if (mode == Mode::Update) {
        for (const auto& [domain, address] : wanted.Items()) {
            block.Set(domain, address);
        }
    }
    const bool removeEverything = mode == Mode::Remove && !hasEntries;
    // The backups of names that leave the block go back (with no entries, every one); the others
    // stay, the same line found again outside the section (put back by hand) kept once. The
    // section's backups first, in their order, then this pass's.
    std::multiset<std::pair<std::string, std::string>> foundAgain;
    for (const auto& [domain, backup] : newBackups) {
        foundAgain.emplace(domain, backup.second);
    }
    std::vector<Pending> pending;
    pending.reserve(oldBackups.size() + newBackups.size());
    for (auto& [domain, backup] : oldBackups) {
        const bool back = removeEverything || !block.Contains(domain);
        if (!back) {
            const auto again = foundAgain.find({domain, backup.second});
            if (again != foundAgain.end()) {
                foundAgain.erase(again);
                continue;
            }
        }
        pending.push_back({std::move(domain), std::move(backup), back});
    }
    for (auto& [domain, backup] : newBackups) {
        pending.push_back({std::move(domain), std::move(backup), false});
    }
    const Backups kept = Restore(output, std::move(pending));
    if (!removeEverything) {
        if (!block.Empty()) {
            output += '\n';
            output += BlockStart;
            output += '\n';
            for (const auto& [domain, address] : block.Items()) {
                output += address + " " + domain + "\n";
            }
            output += BlockEnd;
            output += '\n';
        }
        if (!kept.empty()) {
            output += '\n';
            output += BackupStart;
            output += '\n';
            for (const auto& [domain, backup] : kept) {
                result.Backups.push_back("#" + std::to_string(backup.first) + " " + backup.second);
                output += result.Backups.back() + "\n";
            }
            output += BackupEnd;
            output += '\n';
        }
    }
    result.Ok = true;
    result.Text = std::move(output);
    return result;
}

} // namespace

PassResult Handle(std::string_view text, Mode mode, const Entries& entries, const Entries& known,
                  const std::vector<std::string>& knownBackups)
{
    Ordered<std::string> wanted;
    Record record;
    for (const auto& [domain, address] : entries) {
        if (!wanted.Contains(domain)) {
            wanted.Set(domain, address);
        }
        record.Ours.insert(domain);
    }
    for (const auto& [domain, address] : known) {
        record.Ours.insert(domain);
        record.Written.emplace(domain, address);
    }
    record.Backups.insert(knownBackups.begin(), knownBackups.end());
    if (mode == Mode::Update && wanted.Empty()) {
        PassResult result;
        result.Message = "An update needs at least one entry.";
        return result;
    }
    // A section whose end marker never comes is found by a pass that reaches the end of the text
    // inside it; the pass is made again with that section ended early. Each round ends one more
    // section, and a text holds at most one start marker of each kind (a second one fails).
    std::set<std::size_t> openEnded;
    for (;;) {
        std::vector<std::size_t> unclosed;
        PassResult result = HandleOnce(text, mode, wanted, record, openEnded, unclosed);
        const std::size_t before = openEnded.size();
        openEnded.insert(unclosed.begin(), unclosed.end());
        if (!result.Ok || openEnded.size() == before) {
            return result;
        }
    }
}

std::vector<std::string> BackupLines(std::string_view text)
{
    const std::vector<std::string_view> lines = Lines(text);
    if (!WholeSections(lines).Backup) {
        return {};
    }
    std::vector<std::string> backups;
    bool inside = false;
    for (const std::string_view line : lines) {
        const Marker marker = MarkerOf(Tokens(line));
        if (marker == Marker::BackupStart || marker == Marker::BackupEnd) {
            if (marker == Marker::BackupEnd && inside) {
                break;
            }
            inside = marker == Marker::BackupStart;
        } else if (inside && BackupFormDomain(line)) {
            backups.emplace_back(line);
        }
    }
    return backups;
}

std::vector<std::pair<std::string, std::string>> ListMappings(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> list;
    std::map<std::string, std::size_t> index;
    for (const std::string_view line : Lines(text)) {
        if (IsBlank(line)) {
            continue;
        }
        const std::vector<std::string_view> tokens = Tokens(line);
        if (!IsMapping(tokens) || IsLegacy(tokens)) {
            continue;
        }
        const std::string domain(tokens[1]);
        const auto found = index.find(domain);
        if (found == index.end()) {
            index.emplace(domain, list.size());
            list.emplace_back(std::string(tokens[0]), domain);
        } else {
            list[found->second].first = std::string(tokens[0]);
        }
    }
    return list;
}

std::vector<Shadow> FindShadows(std::string_view text, const std::vector<std::string>& domains)
{
    const auto lower = [](std::string_view name) {
        std::string folded(name);
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        return folded;
    };
    // Each name in folded case, with the places in `domains` that it stands for.
    std::map<std::string, std::vector<std::size_t>> wanted;
    for (std::size_t i = 0; i < domains.size(); ++i) {
        wanted[lower(domains[i])].push_back(i);
    }
    std::vector<std::optional<Shadow>> first(domains.size());
    std::size_t number = 0;
    for (const std::string_view line : Lines(text)) {
        if (wanted.empty()) {
            break;
        }
        ++number;
        const std::vector<std::string_view> tokens = Tokens(line);
        const Marker marker = MarkerOf(tokens);
        if (marker == Marker::Start || marker == Marker::BackupStart) {
            break; // the block and what follows it come after every line that could shadow it
        }
        if (tokens.size() < 2 || tokens[0].front() == '#' || !IsValidAddress(std::string(tokens[0]))) {
            continue;
        }
        for (std::size_t name = 1; name < tokens.size() && tokens[name].front() != '#'; ++name) {
            const auto hit = wanted.find(lower(tokens[name]));
            if (hit == wanted.end()) {
                continue;
            }
            for (const std::size_t i : hit->second) {
                first[i] = Shadow{domains[i], number, std::string(line)};
            }
            wanted.erase(hit);
        }
    }
    std::vector<Shadow> shadows;
    for (std::optional<Shadow>& shadow : first) {
        if (shadow) {
            shadows.push_back(std::move(*shadow));
        }
    }
    return shadows;
}

bool ContainsBlock(std::string_view text)
{
    const std::vector<std::string_view> lines = Lines(text);
    return std::any_of(lines.rbegin(), lines.rend(), [](std::string_view line) {
        return std::any_of(std::begin(Markers), std::end(Markers),
                           [line](std::string_view marker) { return line.substr(0, marker.size()) == marker; });
    });
}

bool IsValidAddress(const std::string& address)
{
    unsigned char buffer[16];
    return !address.empty() && address.size() < 64 &&
           (::inet_pton(AF_INET, address.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, address.c_str(), buffer) == 1);
}

bool IsValidDomain(std::string_view domain)
{
    if (domain.empty() || domain.size() > 253 || domain.front() == '.' || domain.front() == '-') {
        return false;
    }
    return std::all_of(domain.begin(), domain.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

} // namespace Veyra::Zentrix::Client::HostsFile
