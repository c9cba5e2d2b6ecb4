// SPDX-License-Identifier: GPL-3.0-or-later
// Changes KeyValues text in place, for files that other programs and people also keep (Steam's
// registry.vdf): only the bytes of what changes are touched, so comments, blank lines, spacing,
// quoting, the line-end style and a byte-order mark all stay as they were.
#pragma once

#include "common/base/keyvalues/KeyValues.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Veyra::Common::KeyValues {

// The text as read, its tree, and the edits asked for so far; Text() applies them. Entries are
// named by references into Document(), which does not change while edits are made (it is the tree
// as read). Each edit answers false, and changes nothing, when the entry is not one of Document()'s
// or when it would touch bytes that an earlier edit already changes (the same entry set twice, an
// entry inside a removed one, an entry added into a removed object).
//
// Layout of what is added: lines end as the text's first line does (CR LF or LF; LF for a text
// without a line end); an entry added to an object whose closing brace begins its line goes on
// its own lines just above that brace, indented like the object's last child (or one tab deeper
// than the brace), in Write's layout; into an object closed on a line with other tokens it goes on
// that line, in WriteEntryInline's form; at the top level it goes at the end of the text.
// Texts are quoted as Write quotes them, or, for a text read without escapes, as they are (a text
// holding a quote is then refused).
//
// Guaranteed: Parse of Text() with the same options gives Document() with the edits made (values
// set in place, children appended at the end, entries removed); every comment of the text is kept
// with its bytes, but those inside a removed entry; with no edit, Text() is the text itself.
// Not thread-safe; a const editor may be read from several threads.
class TextEditor
{
public:
    struct OpenResult;

    // Reads `text`; the editor, or the reader's first error.
    static OpenResult Open(std::string text, const ParseOptions& options = {});

    const KeyValue& Document() const noexcept { return *document_; }

    // Gives a text entry the value; its value token is rewritten only when the value differs from
    // the one read (so an equal value leaves the bytes, and the quoting, as they are).
    bool SetValue(const KeyValue& entry, std::string_view value);
    // Adds `child` as the last child of `parent` (an object of Document(), or Document() itself for
    // the top level).
    bool Append(const KeyValue& parent, const KeyValue& child);
    // Removes the entry; a line left holding nothing but blanks is removed with it.
    bool Remove(const KeyValue& entry);

    // Whether any edit changes the text.
    bool Changed() const noexcept { return !splices_.empty(); }
    // The text with the edits made.
    std::string Text() const;

private:
    // Replace text_[begin, end) with `text`; begin == end inserts.
    struct Splice {
        std::size_t begin;
        std::size_t end;
        std::string text;
    };

    // An entry's place and its level: 1 for a top-level entry.
    struct Placed {
        EntrySource source;
        std::size_t depth;
    };

    TextEditor() = default;

    const Placed* PlaceOf(const KeyValue& entry) const;
    // Whether the splice would touch bytes that an earlier one changes.
    bool Conflicts(const Splice& splice) const;
    bool AddSplice(Splice splice);
    bool CanWrite(const KeyValue& entry) const;
    // The blanks between the start of the line holding `offset` and `offset`, or nothing when
    // anything else stands there.
    std::optional<std::string_view> IndentBefore(std::size_t offset) const;
    // Whether removing text_[begin, end) would put bytes that read as a byte-order mark first.
    bool BecomesMark(std::size_t begin, std::size_t end) const;

    std::string text_;
    ParseOptions options_;
    // Owned apart so that references into it survive moving the editor.
    std::unique_ptr<KeyValue> document_;
    std::unordered_map<const KeyValue*, Placed> sources_;
    std::size_t bodyBegin_ = 0; // past a byte-order mark
    std::string lineEnd_;
    std::vector<Splice> splices_; // in the order made
};

struct TextEditor::OpenResult {
    std::optional<TextEditor> editor;
    ParseError error;

    explicit operator bool() const noexcept { return editor.has_value(); }
};

} // namespace Veyra::Common::KeyValues
