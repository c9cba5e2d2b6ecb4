// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the KeyValues text reader, writer and in-place editor: any input parses or fails
// cleanly; whatever parses must read back to the same tree after being written; and edits made in
// place must read back as the same edits made to the tree, with every comment (but those inside a
// removed entry), the byte-order mark and the line-end style of the input kept.
#include "common/base/keyvalues/KeyValues.h"
#include "common/base/keyvalues/TextEditor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace Veyra::Common::KeyValues;

namespace {

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

std::size_t ObjectDepth(const KeyValue& entry)
{
    std::size_t deepest = 0;
    for (const KeyValue& child : entry.Children()) {
        deepest = std::max(deepest, child.IsObject() ? ObjectDepth(child) : 0);
    }
    return entry.IsObject() ? deepest + 1 : 0;
}

struct EditWalk {
    TextEditor& editor;
    const ParseOptions& options;
    const SourceMap& source;
    unsigned seed;
    std::size_t counter = 0;
    std::size_t entry = 0; // index into source.entries: document order
    std::vector<EntrySource> removed;

    std::string NewValue(std::size_t n) const
    {
        // Texts that need quoting, escaping, or look like comments and braces.
        static const char* const shapes[] = {"plain", "two words", "a//b", "{x}", "back\\slash", "\"q\"", "tab\tnl\n"};
        std::string value = shapes[(n + seed) % (options.escapes ? 7 : 5)];
        value += std::to_string(n);
        return value;
    }

    KeyValue NewChild(std::size_t n) const
    {
        if (n % 2 == 0) {
            return KeyValue::Text("added" + std::to_string(n), NewValue(n));
        }
        KeyValue object = KeyValue::Object("block" + std::to_string(n));
        object.SetCondition("[$LINUX]");
        object.Add(KeyValue::Text("inner", NewValue(n + 1)));
        return object;
    }

    // Edits the children of `object` (an object of the editor's document, at object level
    // `depth`) and builds in `expected` what they must read back as.
    void Walk(const KeyValue& object, KeyValue& expected, std::size_t depth)
    {
        for (const KeyValue& child : object.Children()) {
            const std::size_t n = counter++;
            const EntrySource& place = source.entries[entry++];
            if (child.IsObject()) {
                KeyValue copy = KeyValue::Object(child.Key());
                copy.SetCondition(child.Condition());
                copy.MutableChildren();
                Walk(child, copy, depth + 1);
                expected.Add(std::move(copy));
                continue;
            }
            switch ((n + seed) % 4) {
            case 0: {
                const std::string value = NewValue(n);
                Check(editor.SetValue(child, value));
                KeyValue changed = child;
                changed.SetValue(value);
                expected.Add(std::move(changed));
                break;
            }
            case 1:
                Check(editor.Remove(child));
                removed.push_back(place);
                break;
            default:
                expected.Add(child);
                break;
            }
        }
        const std::size_t n = counter++;
        if ((n + seed) % 3 == 0) {
            const KeyValue added = NewChild(n);
            const bool fits = depth + ObjectDepth(added) <= options.maxDepth;
            Check(editor.Append(object, added) == fits);
            if (fits) {
                expected.Add(added);
            }
        }
    }
};

// The comments of the text, but those inside the given entries, without trailing CRs.
std::vector<std::string_view> Comments(std::string_view text, const SourceMap& source,
                                       const std::vector<EntrySource>& without = {})
{
    std::vector<std::string_view> comments;
    for (const auto& comment : source.comments) {
        const bool inside = std::any_of(without.begin(), without.end(), [&](const EntrySource& entry) {
            return entry.begin <= comment.first && comment.second <= entry.end;
        });
        if (!inside) {
            std::string_view bytes = text.substr(comment.first, comment.second - comment.first);
            // A comment that ended the text may end in CR; once a line end follows, that CR can
            // read as part of a CR LF line end.
            while (!bytes.empty() && bytes.back() == '\r') {
                bytes.remove_suffix(1);
            }
            comments.push_back(bytes);
        }
    }
    return comments;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 64 * 1024) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    ParseOptions options;
    // The first byte picks the escape mode so both reader modes are covered.
    options.escapes = size == 0 || (data[0] & 1) == 0;
    const ParseResult first = Parse(input, options);
    if (!first) {
        return 0;
    }
    const std::string written = Write(*first.document);
    const ParseResult second = Parse(written); // the writer always escapes
    Check(second && *second.document == *first.document);
    Check(Write(*second.document) == written);

    // In place: no edit gives the input back; edits read back as made, the rest untouched.
    SourceMap before;
    Check(Parse(input, options, before) && before.entries.size() >= first.document->Children().size());
    TextEditor::OpenResult opened = TextEditor::Open(std::string(input), options);
    Check(opened && opened.editor->Document() == *first.document);
    TextEditor& editor = *opened.editor;
    Check(editor.Text() == input);
    EditWalk walk{editor, options, before, size == 0 ? 0u : data[size - 1], 0, 0, {}};
    KeyValue expected;
    expected.MutableChildren();
    walk.Walk(editor.Document(), expected, 0);
    const std::string edited = editor.Text();
    SourceMap after;
    const ParseResult reread = Parse(edited, options, after);
    Check(reread && *reread.document == expected);
    Check(Comments(input, before, walk.removed) == Comments(edited, after));
    const bool bom = input.substr(0, 3) == "\xEF\xBB\xBF";
    Check(bom == (std::string_view(edited).substr(0, 3) == "\xEF\xBB\xBF"));
    if (input.find('\r') == std::string_view::npos) {
        Check(edited.find('\r') == std::string::npos);
    }
    return 0;
}
