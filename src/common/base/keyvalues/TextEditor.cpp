// SPDX-License-Identifier: GPL-3.0-or-later
// In-place edits of KeyValues text as splices into the text as read.
#include "common/base/keyvalues/TextEditor.h"

#include <algorithm>
#include <utility>

namespace Veyra::Common::KeyValues {

namespace {

// A line end is not a blank here: the scans in IndentBefore and Remove rely on stopping at '\n'
// and would run into neighbouring lines otherwise.
bool IsBlank(char c) noexcept
{
    return c == ' ' || c == '\t';
}

// A byte that cannot continue an unquoted token, so that two tokens around it stay two.
bool IsDelimiter(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '"' || c == '{' ||
           c == '}';
}

// Levels of objects in the entry: 0 for a text, 1 for an object of texts.
std::size_t ObjectDepth(const KeyValue& entry)
{
    if (!entry.IsObject()) {
        return 0;
    }
    std::size_t deepest = 0;
    for (const KeyValue& child : entry.Children()) {
        deepest = std::max(deepest, ObjectDepth(child));
    }
    // An empty object gives 1, since its deepest stays 0; an object holding an object of texts
    // gives 2.
    return deepest + 1;
}

bool HasQuote(const KeyValue& entry)
{
    if (entry.Key().find('"') != std::string::npos || entry.Value().find('"') != std::string::npos) {
        return true;
    }
    return std::any_of(entry.Children().begin(), entry.Children().end(), HasQuote);
}

} // namespace

TextEditor::OpenResult TextEditor::Open(std::string text, const ParseOptions& options)
{
    OpenResult result;
    SourceMap source;
    ParseResult parsed = Parse(text, options, source);
    if (!parsed) {
        result.error = std::move(parsed.error);
        return result;
    }
    TextEditor editor;
    editor.options_ = options;
    // The tree must be in its final place before the walk below, which uses the addresses of its
    // entries as keys.
    editor.document_ = std::make_unique<KeyValue>(std::move(*parsed.document));
    // The source entries are in document order: walk the tree the same way to pair them up.
    std::size_t next = 0;
    // An explicit stack instead of recursion: each pair holds an object and the index of its next
    // child.
    std::vector<std::pair<const KeyValue*, std::size_t>> pending{{editor.document_.get(), 0}};
    while (!pending.empty()) {
        // These references die when emplace_back grows the stack, so index is advanced first;
        // child refers into the tree and outlives the growth.
        auto& [object, index] = pending.back();
        if (index == object->Children().size()) {
            pending.pop_back();
            continue;
        }
        const KeyValue& child = object->Children()[index++];
        // The stack size is the entry's level: with only the document on it, its children get 1,
        // and their children get 2.
        editor.sources_.emplace(&child, Placed{source.entries[next++], pending.size()});
        if (child.IsObject()) {
            pending.emplace_back(&child, 0);
        }
    }
    editor.bodyBegin_ = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::size_t firstLineFeed = text.find('\n');
    editor.lineEnd_ =
        firstLineFeed != std::string::npos && firstLineFeed > 0 && text[firstLineFeed - 1] == '\r' ? "\r\n" : "\n";
    editor.text_ = std::move(text);
    result.editor = std::move(editor);
    return result;
}

// Looks up by address, so an equal copy of an entry is not found. Document() itself is not in the
// map either, which is why Append tests for it separately.
const TextEditor::Placed* TextEditor::PlaceOf(const KeyValue& entry) const
{
    const auto it = sources_.find(&entry);
    return it == sources_.end() ? nullptr : &it->second;
}

// Without escapes a quote inside a quoted text would end that text early, so one anywhere in the
// entry or below it rules the entry out.
bool TextEditor::CanWrite(const KeyValue& entry) const
{
    return options_.escapes || !HasQuote(entry);
}

// For a brace on the line "\t\t}" this gives the two tabs; for the one in "{ }" it gives nothing.
// At a line's very start the view is empty, which still counts as found.
std::optional<std::string_view> TextEditor::IndentBefore(std::size_t offset) const
{
    std::size_t start = offset;
    // Stopping at bodyBegin_ lets an entry right behind a byte-order mark count as beginning its
    // line.
    while (start > bodyBegin_ && IsBlank(text_[start - 1])) {
        --start;
    }
    if (start > bodyBegin_ && text_[start - 1] != '\n') {
        return std::nullopt;
    }
    return std::string_view(text_).substr(start, offset - start);
}

// Ranges are half-open, so splices that merely touch are compatible: [2, 5) goes with [5, 8) and
// with an insertion at 2 or 5, but not at 3. Insertions at one place also pass, so an object can
// take several appended children.
bool TextEditor::Conflicts(const Splice& splice) const
{
    return std::any_of(splices_.begin(), splices_.end(), [&](const Splice& other) {
        const bool overlap = splice.begin < other.end && other.begin < splice.end;
        const bool insideOther = splice.begin == splice.end && other.begin < splice.begin && splice.begin < other.end;
        const bool otherInside = other.begin == other.end && splice.begin < other.begin && other.begin < splice.end;
        return overlap || insideOther || otherInside;
    });
}

// Splices enter the list only through here, which keeps them free of overlap; Text depends on
// that.
bool TextEditor::AddSplice(Splice splice)
{
    if (Conflicts(splice)) {
        return false;
    }
    splices_.push_back(std::move(splice));
    return true;
}

bool TextEditor::SetValue(const KeyValue& entry, std::string_view value)
{
    const Placed* placed = PlaceOf(entry);
    if (placed == nullptr || entry.IsObject() || (!options_.escapes && value.find('"') != std::string_view::npos)) {
        return false;
    }
    Splice splice{placed->source.valueBegin, placed->source.valueEnd, Quote(value, options_.escapes)};
    // The comparison is with the value as read, not with an earlier edit: after setting "2" over
    // "1", setting "1" again is refused.
    if (value == entry.Value()) {
        // Nothing to write, but refused all the same where an earlier edit took the bytes.
        return !Conflicts(splice);
    }
    return AddSplice(std::move(splice));
}

bool TextEditor::Append(const KeyValue& parent, const KeyValue& child)
{
    const bool topLevel = &parent == document_.get();
    const Placed* placed = topLevel ? nullptr : PlaceOf(parent);
    if ((!topLevel && (placed == nullptr || !parent.IsObject())) || !CanWrite(child)) {
        return false;
    }
    const std::size_t parentDepth = topLevel ? 0 : placed->depth;
    // With a limit of 100, an object of texts may go into a parent at level 99 but not 100; a text
    // adds no level.
    if (parentDepth + ObjectDepth(child) > options_.maxDepth) {
        return false; // the reader would refuse the result
    }
    WriteLayout layout;
    layout.lineEnd = lineEnd_;
    layout.escapes = options_.escapes;
    if (topLevel) {
        std::string text;
        const bool endsOpenLine = text_.size() > bodyBegin_ && text_.back() != '\n';
        // Only the first append closes the open last line; a second one would otherwise leave an
        // empty line between the entries.
        const bool appendedBefore =
            std::any_of(splices_.begin(), splices_.end(), [&](const Splice& s) { return s.begin == text_.size(); });
        if (endsOpenLine && !appendedBefore) {
            text += lineEnd_; // also ends a comment on the last line
        }
        text += WriteEntry(child, layout);
        return AddSplice({text_.size(), text_.size(), std::move(text)});
    }
    // For an object, valueEnd is the offset of its closing brace. The opening brace comes earlier,
    // so close - 1 is a valid index.
    const std::size_t close = placed->source.valueEnd;
    const std::optional<std::string_view> braceIndent = IndentBefore(close);
    if (!braceIndent) {
        // In {k v} the new entry would run into v, so a space goes first; in { } the blank already
        // there is enough.
        std::string text = IsDelimiter(text_[close - 1]) ? std::string() : std::string(" ");
        text += WriteEntryInline(child, options_.escapes);
        text += ' ';
        return AddSplice({close, close, std::move(text)});
    }
    std::string indent;
    // Children are those read from the text, so each has a place. A last child that shares its
    // line with other tokens gives no indent, and the brace's is used.
    const std::optional<std::string_view> lastIndent =
        parent.Children().empty() ? std::nullopt : IndentBefore(PlaceOf(parent.Children().back())->source.begin);
    if (lastIndent) {
        indent = *lastIndent;
    } else {
        indent = std::string(*braceIndent) + '\t';
    }
    layout.indent = indent;
    // Inserting at the line's start rather than at the brace leaves the brace its own indentation.
    const std::size_t lineStart = close - braceIndent->size();
    return AddSplice({lineStart, lineStart, WriteEntry(child, layout)});
}

bool TextEditor::Remove(const KeyValue& entry)
{
    const Placed* placed = PlaceOf(entry);
    if (placed == nullptr) {
        return false;
    }
    const EntrySource& source = placed->source;
    std::size_t after = source.end;
    // Skipping '\r' lets a CR LF line end count as an empty rest of line. A comment stops the
    // scan, so its line stays.
    while (after < text_.size() && (IsBlank(text_[after]) || text_[after] == '\r')) {
        ++after;
    }
    const std::optional<std::string_view> indent = IndentBefore(source.begin);
    if (indent && (after == text_.size() || text_[after] == '\n')) {
        // Alone on its lines: the lines go.
        const std::size_t begin = source.begin - indent->size();
        const std::size_t end = after == text_.size() ? after : after + 1;
        return AddSplice({begin, end, BecomesMark(begin, end) ? lineEnd_ : std::string()});
    }
    std::size_t end = source.end;
    // Unlike the scan above, this stops at '\r', so the line end is kept whole.
    while (end < text_.size() && IsBlank(text_[end])) {
        ++end;
    }
    // Keep the tokens on either side apart.
    const bool joins =
        source.begin > 0 && !IsDelimiter(text_[source.begin - 1]) && end < text_.size() && !IsDelimiter(text_[end]);
    // Removing the middle entry of k v"a" "1"b 2 would turn v and b into one token, hence the
    // space.
    return AddSplice({source.begin, end, joins || BecomesMark(source.begin, end) ? std::string(" ") : std::string()});
}

bool TextEditor::BecomesMark(std::size_t begin, std::size_t end) const
{
    // A token that begins with the mark's bytes would lose them to the reader at the very start.
    return begin == 0 && text_.compare(end, 3, "\xEF\xBB\xBF") == 0;
}

// text_ itself is never altered by edits, so the offsets of all splices stay valid and further
// edits can follow this call.
std::string TextEditor::Text() const
{
    if (splices_.empty()) {
        return text_;
    }
    std::vector<const Splice*> ordered;
    ordered.reserve(splices_.size());
    for (const Splice& splice : splices_) {
        ordered.push_back(&splice);
    }
    // By position; at one position an insertion before the bytes replaced there, and insertions
    // in the order made.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Splice* a, const Splice* b) {
        if (a->begin != b->begin) {
            return a->begin < b->begin;
        }
        // Were the replacement put first, copied would already be past the insertion's begin and
        // the subtraction below would wrap around.
        return (a->begin == a->end) && (b->begin != b->end);
    });
    std::string out;
    std::size_t copied = 0;
    for (const Splice* splice : ordered) {
        out.append(text_, copied, splice->begin - copied);
        out += splice->text;
        copied = splice->end;
    }
    out.append(text_, copied, std::string::npos);
    return out;
}

} // namespace Veyra::Common::KeyValues
