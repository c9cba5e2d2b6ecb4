// SPDX-License-Identifier: GPL-3.0-or-later
// KeyValues text reader and writer.
#include "common/base/keyvalues/KeyValues.h"

#include "common/base/system/Ascii.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Veyra::Common::KeyValues {

namespace {

// Byte classes for the scanner: whitespace, and the bytes that end an unquoted token.
enum : unsigned char { kSpace = 1, kEndsUnquoted = 2 };

constexpr std::array<unsigned char, 256> MakeByteClasses() noexcept
{
    std::array<unsigned char, 256> classes{};
    for (const unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'}) {
        classes[c] = kSpace | kEndsUnquoted;
    }
    for (const unsigned char c : {'"', '{', '}'}) {
        classes[c] = kEndsUnquoted;
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kByteClasses = MakeByteClasses();

bool IsSpace(char c) noexcept
{
    return (kByteClasses[static_cast<unsigned char>(c)] & kSpace) != 0;
}

// Past the whitespace at `pos`. Tokens of Steam's files are separated by short runs of tabs and
// line ends: sixteen bytes are looked at in one step where the processor allows it.
[[gnu::always_inline]] inline std::size_t SkipSpaceFrom(std::string_view input, std::size_t pos) noexcept
{
    if (pos < input.size() && !IsSpace(input[pos])) {
        return pos; // nothing to skip, as before most tokens
    }
#if defined(__SSE2__)
    const char* const base = input.data();
    while (pos + 16 <= input.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos));
        // ' ', or '\t' '\n' '\v' '\f' '\r' (9 to 13)
        const __m128i blank = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
        const __m128i fromTab = _mm_sub_epi8(bytes, _mm_set1_epi8('\t'));
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(fromTab, _mm_set1_epi8(4)), fromTab);
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(blank, control))) & 0xFFFFu;
        if (other != 0) {
            return pos + static_cast<std::size_t>(__builtin_ctz(other));
        }
        pos += 16;
    }
#endif
    while (pos < input.size() && IsSpace(input[pos])) {
        ++pos;
    }
    return pos;
}

// The first '"' or backslash at or after `pos`, or the input's size.
[[gnu::always_inline]] inline std::size_t FindQuoteOrBackslash(std::string_view input, std::size_t pos) noexcept
{
    const char* const base = input.data();
#if defined(__SSE2__)
    while (pos + 16 <= input.size()) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + pos));
        const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')))));
        if (found != 0) {
            return pos + static_cast<std::size_t>(__builtin_ctz(found));
        }
        pos += 16;
    }
#endif
    while (pos < input.size() && base[pos] != '"' && base[pos] != '\\') {
        ++pos;
    }
    return pos;
}

bool EndsUnquoted(char c) noexcept
{
    return (kByteClasses[static_cast<unsigned char>(c)] & kEndsUnquoted) != 0;
}

bool IsValidCondition(std::string_view condition) noexcept
{
    if (condition.empty()) {
        return true;
    }
    if (condition.size() < 2 || condition.front() != '[' || condition.back() != ']') {
        return false;
    }
    const std::string_view inner = condition.substr(1, condition.size() - 2);
    return inner.find_first_of("]\"{}\r\n") == std::string_view::npos;
}

const std::vector<KeyValue>& EmptyChildren() noexcept
{
    static const std::vector<KeyValue> empty;
    return empty;
}

const std::string& EmptyText() noexcept
{
    static const std::string empty;
    return empty;
}

enum class TokenKind { End, Text, Open, Close, Condition, Error };

// A token's text is a view into the input, or into `unescaped` when the quoted text held escapes
// (or into a static message for an error). Views stay valid until the next token is read.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view text;
    std::size_t offset = 0;
    std::size_t end = 0; // one past the token's last byte
};

class Lexer
{
public:
    Lexer(std::string_view input, bool escapes, std::vector<std::pair<std::size_t, std::size_t>>* comments)
        : input_(input), escapes_(escapes), comments_(comments)
    {
        if (input_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
        }
    }

    // The next token. Its text may point into this lexer's scratch buffer, which the following
    // Next overwrites; callers copy what they keep before asking again.
    void Next(Token& token)
    {
        SkipSpaceAndComments();
        token.offset = pos_;
        token.text = {};
        if (pos_ >= input_.size()) {
            token.kind = TokenKind::End;
            token.end = pos_;
            return;
        }
        const char c = input_[pos_];
        if (c == '{') {
            ++pos_;
            token.kind = TokenKind::Open;
        } else if (c == '}') {
            ++pos_;
            token.kind = TokenKind::Close;
        } else if (c == '"') {
            ReadQuoted(token);
        } else if (c == '[') {
            ReadCondition(token);
        } else {
            ReadUnquoted(token);
        }
        token.end = pos_;
    }

    // Whether the next token starts a conditional (it may still be an unterminated one), without
    // consuming it. Whitespace is passed for
    // good; comments are recorded only by the Next that consumes what follows them.
    bool NextIsCondition()
    {
        SkipSpace();
        if (pos_ < input_.size() && input_[pos_] == '/') {
            const std::size_t saved = pos_;
            auto* const comments = std::exchange(comments_, nullptr);
            SkipSpaceAndComments();
            comments_ = comments;
            const bool condition = pos_ < input_.size() && input_[pos_] == '[';
            pos_ = saved;
            return condition;
        }
        return pos_ < input_.size() && input_[pos_] == '[';
    }

    ParseError ErrorAt(std::size_t offset, std::string message) const
    {
        ParseError error;
        error.message = std::move(message);
        error.line = 1;
        std::size_t lineStart = 0;
        const std::size_t end = std::min(offset, input_.size());
        for (std::size_t i = 0; i < end; ++i) {
            if (input_[i] == '\n') {
                ++error.line;
                lineStart = i + 1;
            }
        }
        error.column = end - lineStart + 1;
        return error;
    }

private:
    void SkipSpace() noexcept { pos_ = SkipSpaceFrom(input_, pos_); }

    void SkipSpaceAndComments()
    {
        for (;;) {
            SkipSpace();
            if (pos_ + 1 >= input_.size() || input_[pos_] != '/' || input_[pos_ + 1] != '/') {
                return;
            }
            const std::size_t eol = input_.find('\n', pos_);
            std::size_t end = eol == std::string_view::npos ? input_.size() : eol;
            if (eol != std::string_view::npos && end > pos_ && input_[end - 1] == '\r') {
                --end; // a CR LF line end
            }
            if (comments_ != nullptr) {
                comments_->emplace_back(pos_, end);
            }
            pos_ = eol == std::string_view::npos ? input_.size() : eol + 1;
        }
    }

    void ReadQuoted(Token& token)
    {
        const std::size_t start = ++pos_; // past the opening quote
        const char* const base = input_.data();
        const std::size_t size = input_.size();
        std::size_t close = size;
        if (escapes_) {
            close = FindQuoteOrBackslash(input_, start);
            if (close < size && base[close] == '\\') {
                ReadEscaped(token, start);
                return;
            }
        } else if (const void* quote = std::memchr(base + start, '"', size - start)) {
            close = static_cast<std::size_t>(static_cast<const char*>(quote) - base);
        }
        if (close == size) {
            pos_ = size;
            token.kind = TokenKind::Error;
            token.text = "unterminated quoted text";
            return;
        }
        pos_ = close + 1;
        token.kind = TokenKind::Text;
        token.text = input_.substr(start, close - start);
    }

    // A quoted text that holds a backslash: copied into the scratch buffer with its escapes
    // resolved. An escaped quote does not end the text.
    void ReadEscaped(Token& token, std::size_t start)
    {
        unescaped_.clear();
        pos_ = start;
        while (pos_ < input_.size()) {
            // Copy the run up to the next quote or backslash in one go.
            const std::size_t stop = FindQuoteOrBackslash(input_, pos_);
            unescaped_.append(input_.data() + pos_, stop - pos_);
            pos_ = stop;
            if (pos_ >= input_.size()) {
                break;
            }
            const char c = input_[pos_];
            if (c == '"') {
                ++pos_;
                token.kind = TokenKind::Text;
                token.text = unescaped_;
                return;
            }
            if (pos_ + 1 >= input_.size()) {
                unescaped_ += c; // a backslash as the last byte of the input
                ++pos_;
                break;
            }
            const char e = input_[pos_ + 1];
            switch (e) {
            case 'n':
                unescaped_ += '\n';
                break;
            case 't':
                unescaped_ += '\t';
                break;
            case 'r':
                unescaped_ += '\r';
                break;
            case '\\':
                unescaped_ += '\\';
                break;
            case '"':
                unescaped_ += '"';
                break;
            default:
                // Not an escape: keep both characters, as a path like "C:\Games" reads.
                unescaped_ += '\\';
                unescaped_ += e;
                break;
            }
            pos_ += 2;
        }
        token.kind = TokenKind::Error;
        token.text = "unterminated quoted text";
    }

    void ReadCondition(Token& token)
    {
        const std::size_t start = pos_;
        while (pos_ < input_.size()) {
            const char c = input_[pos_];
            if (c == ']') {
                ++pos_;
                token.kind = TokenKind::Condition;
                token.text = input_.substr(start, pos_ - start);
                return;
            }
            if (c == '"' || c == '{' || c == '}' || c == '\r' || c == '\n') {
                break;
            }
            ++pos_;
        }
        token.kind = TokenKind::Error;
        token.text = "unterminated conditional";
    }

    void ReadUnquoted(Token& token)
    {
        const std::size_t start = pos_;
        while (pos_ < input_.size() && !EndsUnquoted(input_[pos_])) {
            ++pos_;
        }
        token.kind = TokenKind::Text;
        token.text = input_.substr(start, pos_ - start);
    }

    std::string_view input_;
    bool escapes_;
    std::vector<std::pair<std::size_t, std::size_t>>* comments_;
    std::size_t pos_ = 0;
    std::string unescaped_;
};

void AppendQuoted(std::string_view text, bool escapes, std::string& out)
{
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    if (!escapes) {
        out += text;
        out += '"';
        return;
    }
    for (const char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
            break;
        }
    }
    out += '"';
}

void WriteOne(const KeyValue& entry, std::string& indent, const WriteLayout& layout, std::string& out)
{
    out += indent;
    AppendQuoted(entry.Key(), layout.escapes, out);
    if (entry.IsObject()) {
        if (!entry.Condition().empty()) {
            out += '\t';
            out += entry.Condition();
        }
        out += layout.lineEnd;
        out += indent;
        out += '{';
        out += layout.lineEnd;
        indent += '\t';
        for (const KeyValue& child : entry.Children()) {
            WriteOne(child, indent, layout, out);
        }
        indent.pop_back();
        out += indent;
        out += '}';
        out += layout.lineEnd;
    } else {
        out += "\t\t";
        AppendQuoted(entry.Value(), layout.escapes, out);
        if (!entry.Condition().empty()) {
            out += "\t\t";
            out += entry.Condition();
        }
        out += layout.lineEnd;
    }
}

void WriteInline(const KeyValue& entry, bool escapes, std::string& out)
{
    AppendQuoted(entry.Key(), escapes, out);
    if (entry.IsObject()) {
        if (!entry.Condition().empty()) {
            out += ' ';
            out += entry.Condition();
        }
        out += " {";
        for (const KeyValue& child : entry.Children()) {
            out += ' ';
            WriteInline(child, escapes, out);
        }
        out += " }";
    } else {
        out += ' ';
        AppendQuoted(entry.Value(), escapes, out);
        if (!entry.Condition().empty()) {
            out += ' ';
            out += entry.Condition();
        }
    }
}

} // namespace

bool KeyEquals(std::string_view a, std::string_view b, KeyCompare compare) noexcept
{
    return compare == KeyCompare::Exact ? a == b : Ascii::EqualsIgnoreCase(a, b);
}

KeyValue KeyValue::Object(std::string key)
{
    KeyValue entry;
    entry.key_ = std::move(key);
    return entry;
}

KeyValue KeyValue::Text(std::string key, std::string value)
{
    KeyValue entry;
    entry.key_ = std::move(key);
    entry.data_ = std::move(value);
    return entry;
}

const std::string& KeyValue::Value() const noexcept
{
    const auto* text = std::get_if<std::string>(&data_);
    return text ? *text : EmptyText();
}

const std::vector<KeyValue>& KeyValue::Children() const noexcept
{
    const auto* children = std::get_if<std::vector<KeyValue>>(&data_);
    return children ? *children : EmptyChildren();
}

std::vector<KeyValue>& KeyValue::MutableChildren()
{
    if (!IsObject()) {
        data_ = std::vector<KeyValue>{};
    }
    return std::get<std::vector<KeyValue>>(data_);
}

KeyValue::KeyValue(const KeyValue& other)
    : key_(other.key_), data_(other.data_),
      condition_(other.condition_ ? std::make_unique<std::string>(*other.condition_) : nullptr)
{
}

KeyValue& KeyValue::operator=(const KeyValue& other)
{
    if (this != &other) {
        KeyValue copy(other); // `other` may be a child of this entry
        *this = std::move(copy);
    }
    return *this;
}

bool operator==(const KeyValue& a, const KeyValue& b)
{
    return a.key_ == b.key_ && a.data_ == b.data_ && a.Condition() == b.Condition();
}

const std::string& KeyValue::Condition() const noexcept
{
    return condition_ ? *condition_ : EmptyText();
}

bool KeyValue::SetCondition(std::string condition)
{
    if (!IsValidCondition(condition)) {
        return false;
    }
    if (condition.empty()) {
        condition_.reset();
    } else {
        condition_ = std::make_unique<std::string>(std::move(condition));
    }
    return true;
}

const KeyValue* KeyValue::Find(std::string_view key, KeyCompare compare) const noexcept
{
    for (const KeyValue& child : Children()) {
        if (KeyEquals(child.key_, key, compare)) {
            return &child;
        }
    }
    return nullptr;
}

KeyValue* KeyValue::Find(std::string_view key, KeyCompare compare) noexcept
{
    return const_cast<KeyValue*>(std::as_const(*this).Find(key, compare));
}

std::optional<std::string_view> KeyValue::FindText(std::string_view key, KeyCompare compare) const noexcept
{
    const KeyValue* child = Find(key, compare);
    if (child == nullptr || child->IsObject()) {
        return std::nullopt;
    }
    return std::string_view(child->Value());
}

KeyValue& KeyValue::Add(KeyValue child)
{
    auto& children = MutableChildren();
    children.push_back(std::move(child));
    return children.back();
}

KeyValue& KeyValue::Set(KeyValue child, KeyCompare compare)
{
    Remove(child.key_, compare);
    return Add(std::move(child));
}

std::size_t KeyValue::Remove(std::string_view key, KeyCompare compare)
{
    auto* children = std::get_if<std::vector<KeyValue>>(&data_);
    if (children == nullptr) {
        return 0;
    }
    const std::string name(key); // `key` may point into a child about to be erased
    return std::erase_if(*children, [&](const KeyValue& c) { return KeyEquals(c.key_, name, compare); });
}

// The reader's access to entries: texts go straight into their members, and a gathered child
// list is moved in whole.
class ParsedTreeBuilder
{
public:
    static KeyValue& Add(std::vector<KeyValue>& siblings, std::string_view key)
    {
        KeyValue& entry = siblings.emplace_back();
        entry.key_.assign(key.data(), key.size());
        return entry;
    }
    static void SetText(KeyValue& entry, std::string_view text) { entry.data_.emplace<std::string>(text); }
    // Moves the children into a list of exactly their number, and empties `children`.
    static void SetChildren(KeyValue& entry, std::vector<KeyValue>& children)
    {
        entry.data_.emplace<std::vector<KeyValue>>(std::make_move_iterator(children.begin()),
                                                   std::make_move_iterator(children.end()));
        children.clear();
    }
};

namespace {

// The reader behind both Parse forms; `source` is null when the places are not wanted.
ParseResult ParseText(std::string_view text, const ParseOptions& options, SourceMap* source)
{
    ParseResult result;
    Lexer lexer(text, options.escapes, source != nullptr ? &source->comments : nullptr);
    KeyValue document;
    // Where the entries of each open object (the document first) go. An object whose previous
    // sibling object at its depth had a few children gets its list sized like that one's at once
    // and its entries are made there (Steam's files repeat the same shape many times); any other
    // gathers its children in a buffer kept for the whole parse, which are moved into an exactly
    // sized list when the object closes, so that a long list is not moved again and again as it
    // grows. Only the innermost object gains entries, so the open entries stay put.
    constexpr std::size_t kDirectChildren = 64;
    std::vector<std::vector<KeyValue>> gathered(1);
    // The open object's own list, when its entries are made there (null: gathered).
    std::vector<std::vector<KeyValue>*> direct(1, nullptr);
    std::vector<std::size_t> shapes(1, 0); // children of the last closed object of each depth
    const auto entriesOf = [&](std::size_t level) -> std::vector<KeyValue>& {
        return direct[level] != nullptr ? *direct[level] : gathered[level];
    };
    std::size_t depth = 0; // open objects but the document
    // With `source`: the index in source->entries of each open object but the document.
    std::vector<std::size_t> openSource;

    auto fail = [&](std::size_t offset, std::string message) {
        result.error = lexer.ErrorAt(offset, std::move(message));
        if (source != nullptr) {
            *source = SourceMap{};
        }
        return result;
    };

    Token token;
    Token next;
    for (;;) {
        lexer.Next(token);
        switch (token.kind) {
        case TokenKind::End:
            if (depth > 0) {
                return fail(token.offset, "missing '}' at end of input");
            }
            ParsedTreeBuilder::SetChildren(document, gathered[0]);
            result.document = std::move(document);
            return result;
        case TokenKind::Error:
            return fail(token.offset, std::string(token.text));
        case TokenKind::Open:
            return fail(token.offset, "'{' without a key");
        case TokenKind::Condition:
            return fail(token.offset, "conditional without a key");
        case TokenKind::Close: {
            if (depth == 0) {
                return fail(token.offset, "'}' without an open '{'");
            }
            KeyValue& closed = entriesOf(depth - 1).back();
            if (direct[depth] == nullptr) {
                ParsedTreeBuilder::SetChildren(closed, gathered[depth]);
            }
            shapes[depth] = closed.Children().size();
            --depth;
            std::size_t end = token.end;
            if (lexer.NextIsCondition()) {
                lexer.Next(next);
                if (next.kind == TokenKind::Error) {
                    return fail(next.offset, std::string(next.text)); // an unterminated conditional
                }
                if (!closed.Condition().empty()) {
                    return fail(next.offset, "second conditional on one entry");
                }
                closed.SetCondition(std::string(next.text));
                end = next.end;
            }
            if (source != nullptr) {
                EntrySource& place = source->entries[openSource.back()];
                openSource.pop_back();
                place.valueEnd = token.offset;
                place.end = end;
            }
            break;
        }
        case TokenKind::Text: {
            EntrySource place;
            place.begin = token.offset;
            // Built in place: the parent is the innermost open object, and a failure drops the
            // whole document anyway.
            KeyValue& entry = ParsedTreeBuilder::Add(entriesOf(depth), token.text);
            lexer.Next(next);
            if (next.kind == TokenKind::Condition) {
                entry.SetCondition(std::string(next.text));
                lexer.Next(next);
            }
            if (next.kind == TokenKind::Open) {
                if (depth >= options.maxDepth) {
                    return fail(next.offset, "objects nested too deeply");
                }
                ++depth;
                if (gathered.size() == depth) {
                    gathered.emplace_back();
                    direct.push_back(nullptr);
                    shapes.push_back(0);
                }
                direct[depth] = nullptr;
                if (shapes[depth] > 0 && shapes[depth] <= kDirectChildren) {
                    direct[depth] = &entry.MutableChildren();
                    direct[depth]->reserve(shapes[depth]);
                }
                if (source != nullptr) {
                    place.valueBegin = next.offset;
                    openSource.push_back(source->entries.size());
                    source->entries.push_back(place);
                }
            } else if (next.kind == TokenKind::Text) {
                ParsedTreeBuilder::SetText(entry, next.text);
                place.valueBegin = next.offset;
                place.valueEnd = next.end;
                place.end = next.end;
                if (lexer.NextIsCondition()) {
                    lexer.Next(next);
                    if (next.kind == TokenKind::Error) {
                        return fail(next.offset, std::string(next.text)); // an unterminated conditional
                    }
                    if (!entry.Condition().empty()) {
                        return fail(next.offset, "second conditional on one entry");
                    }
                    entry.SetCondition(std::string(next.text));
                    place.end = next.end;
                }
                if (source != nullptr) {
                    source->entries.push_back(place);
                }
            } else if (next.kind == TokenKind::Error) {
                return fail(next.offset, std::string(next.text));
            } else {
                std::string key = entry.Key().substr(0, 64);
                return fail(next.offset, "value or '{' expected after key \"" + key + "\"");
            }
            break;
        }
        }
    }
}

} // namespace

ParseResult Parse(std::string_view text, const ParseOptions& options)
{
    return ParseText(text, options, nullptr);
}

ParseResult Parse(std::string_view text, const ParseOptions& options, SourceMap& source)
{
    source = SourceMap{};
    return ParseText(text, options, &source);
}

std::string Write(const KeyValue& document)
{
    std::string out;
    std::string indent;
    for (const KeyValue& entry : document.Children()) {
        WriteOne(entry, indent, WriteLayout{}, out);
    }
    return out;
}

std::string Quote(std::string_view text, bool escapes)
{
    std::string out;
    AppendQuoted(text, escapes, out);
    return out;
}

std::string WriteEntry(const KeyValue& entry, const WriteLayout& layout)
{
    std::string out;
    std::string indent(layout.indent);
    WriteOne(entry, indent, layout, out);
    return out;
}

std::string WriteEntryInline(const KeyValue& entry, bool escapes)
{
    std::string out;
    WriteInline(entry, escapes, out);
    return out;
}

} // namespace Veyra::Common::KeyValues
