// SPDX-License-Identifier: GPL-3.0-or-later
// Valve's KeyValues text form (".vdf", ".acf"): a tree of named entries, each holding a text or a
// list of child entries, with a reader that survives any input and a writer whose output the
// reader reads back to the same tree.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Veyra::Common::KeyValues {

// How child names are compared. Steam's own lookups ignore ASCII letter case; some callers need
// exact names.
enum class KeyCompare { IgnoreCase, Exact };

// ASCII case-insensitive equality (bytes >= 0x80 compare exactly), as Steam compares key names.
bool KeyEquals(std::string_view a, std::string_view b, KeyCompare compare = KeyCompare::IgnoreCase) noexcept;

// One entry: a name (UTF-8, any bytes) and either a text value or a list of child entries in
// document order. Duplicate names are kept. A default-constructed entry is an unnamed empty
// object, which is also the form of a whole document: its children are the top-level entries.
// Condition: the platform conditional of the entry (for example "[$WIN32]"), kept verbatim and
// never evaluated; empty when there is none.
// Not thread-safe; a const tree may be read from several threads.
class KeyValue
{
public:
    KeyValue() = default;
    KeyValue(const KeyValue& other);
    KeyValue& operator=(const KeyValue& other);
    KeyValue(KeyValue&&) noexcept = default;
    KeyValue& operator=(KeyValue&&) noexcept = default;
    ~KeyValue() = default;
    static KeyValue Object(std::string key);
    static KeyValue Text(std::string key, std::string value);

    const std::string& Key() const noexcept { return key_; }
    void SetKey(std::string key) { key_ = std::move(key); }

    bool IsObject() const noexcept { return std::holds_alternative<std::vector<KeyValue>>(data_); }
    // The text of a text entry; empty for an object.
    const std::string& Value() const noexcept;
    // Makes this a text entry (its children, if any, are dropped).
    void SetValue(std::string value) { data_ = std::move(value); }

    // The children of an object; empty for a text entry.
    const std::vector<KeyValue>& Children() const noexcept;
    // The children for changing them; a text entry becomes an empty object first.
    std::vector<KeyValue>& MutableChildren();

    const std::string& Condition() const noexcept;
    // Accepts "" or a text that starts with '[', ends with ']' and holds no other ']', no quote,
    // brace or line break; returns false (and changes nothing) otherwise, so that the writer's
    // output always reads back.
    bool SetCondition(std::string condition);

    // The first child with the name, or null.
    const KeyValue* Find(std::string_view key, KeyCompare compare = KeyCompare::IgnoreCase) const noexcept;
    KeyValue* Find(std::string_view key, KeyCompare compare = KeyCompare::IgnoreCase) noexcept;
    // The text of the first child with the name when that child is a text entry.
    std::optional<std::string_view> FindText(std::string_view key,
                                             KeyCompare compare = KeyCompare::IgnoreCase) const noexcept;

    // Appends a child (this becomes an object first) and returns it.
    KeyValue& Add(KeyValue child);
    // Removes every child with the entry's name, then appends the entry: the way Steam's files
    // are updated. Returns the appended child.
    KeyValue& Set(KeyValue child, KeyCompare compare = KeyCompare::IgnoreCase);
    // Removes every child with the name; returns how many were removed.
    std::size_t Remove(std::string_view key, KeyCompare compare = KeyCompare::IgnoreCase);

    // Deep equality of names, values, conditions and child order.
    friend bool operator==(const KeyValue& a, const KeyValue& b);

private:
    // The reader, which builds entries in place.
    friend class ParsedTreeBuilder;

    std::string key_;
    std::variant<std::vector<KeyValue>, std::string> data_;
    // Null when the entry has no conditional, as nearly every entry of Steam's files: a document
    // holds many entries, and a pointer is a quarter of an empty string's size.
    std::unique_ptr<std::string> condition_;
};

struct ParseOptions {
    // Backslash escapes in quoted texts: \n \t \r \\ \" (any other backslash stays as written).
    // Off: a backslash is an ordinary character and a quote always ends the text.
    bool escapes = true;
    // Most levels of nested objects; a deeper document is refused.
    std::size_t maxDepth = 100;
};

struct ParseError {
    std::string message;
    std::size_t line = 0; // 1-based
    std::size_t column = 0; // 1-based, in bytes
};

// The document (an unnamed object holding the top-level entries), or the first error.
struct ParseResult {
    std::optional<KeyValue> document;
    ParseError error;

    explicit operator bool() const noexcept { return document.has_value(); }
};

// Reads KeyValues text (UTF-8, an optional byte-order mark): quoted and unquoted tokens,
// "key" "value" and "key" { ... } entries, // comments, conditionals after a key or a value
// (kept on the entry). "#include"/"#base" lines are read as ordinary entries and never followed.
// Runs in time linear in the input, without recursion; any input gives a document or an error.
ParseResult Parse(std::string_view text, const ParseOptions& options = {});

// Where one entry stands in the text it was read from: byte offsets into that text (a byte-order
// mark included), ends exclusive.
struct EntrySource {
    std::size_t begin = 0; // the key's first byte (its opening quote when quoted)
    std::size_t end = 0; // past the value token, the closing brace or a conditional after either
    std::size_t valueBegin = 0; // a text entry: the value token's first byte; an object: its '{'
    std::size_t valueEnd = 0; // a text entry: past the value token; an object: its '}'
};

// The places of what a text holds, for changing it in place (TextEditor).
struct SourceMap {
    // One per entry of the document, in document order (an object before its children).
    std::vector<EntrySource> entries;
    // Each "//" comment, from its first slash up to its line end (LF or CR LF, not included) or
    // the end of the text.
    std::vector<std::pair<std::size_t, std::size_t>> comments;
};

// Parse, also filling `source` (left empty on failure).
ParseResult Parse(std::string_view text, const ParseOptions& options, SourceMap& source);

// Writes the children of `document` as top-level entries: every key and value quoted, with
// backslash, quote, line feed, tab and carriage return escaped, objects in braces indented by tabs,
// line feed line ends. Parse (with escapes) of the result gives back the same tree. Recursion
// follows the depth of the tree.
std::string Write(const KeyValue& document);

struct WriteLayout {
    // Begins each line of the entry; nested levels add one tab each.
    std::string_view indent{};
    std::string_view lineEnd = "\n";
    // Off: texts go between quotes as they are, for text read without escapes; the caller makes
    // sure they hold no quote.
    bool escapes = true;
};

// A text as a quoted token of Write's form: between double quotes, with backslash, quote, line
// feed, tab and carriage return escaped; with `escapes` off, as it is (it must hold no quote).
std::string Quote(std::string_view text, bool escapes = true);

// One entry laid out as Write lays out a top-level entry, with the given indentation and line end.
std::string WriteEntry(const KeyValue& entry, const WriteLayout& layout = {});

// One entry on one line: "key" "value", "key" { "a" "b" }, tokens separated by single spaces.
std::string WriteEntryInline(const KeyValue& entry, bool escapes = true);

} // namespace Veyra::Common::KeyValues
