// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include "common/base/system/Ascii.h"

#include <algorithm>
#include <array>

namespace Veyra::Zentrix::Accelerator {
namespace {

using Veyra::Common::Ascii::ToLower;

constexpr std::size_t None = std::string_view::npos;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool IsAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// `text` at `at` starts with `word`, ASCII letters in any case.
bool StartsWithAt(std::string_view text, std::size_t at, std::string_view word)
{
    return at <= text.size() && text.size() - at >= word.size() &&
           Veyra::Common::Ascii::EqualsIgnoreCase(text.substr(at, word.size()), word);
}

// A tag as the tokenizer reads it from its "<": its lower-case name and where it ends (just
// after its ">"), or not complete when the document ends inside it.
struct Tag {
    std::string Name;
    std::size_t End = None;
    bool Complete() const { return End != None; }
};

// Reads the start or end tag whose "<" is at `at` ("<" then a letter, or "</" then a letter).
// Attribute values are read as the tokenizer reads them: a ">" inside quotes ends nothing.
Tag ReadTag(std::string_view s, std::size_t at)
{
    Tag tag;
    std::size_t i = at + (s[at + 1] == '/' ? 2 : 1);
    while (i < s.size() && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>') {
        tag.Name += ToLower(s[i++]);
    }
    while (i < s.size()) {
        // Before an attribute's name ("/" not followed by ">" counts as a blank).
        if (IsSpace(s[i]) || s[i] == '/') {
            ++i;
            continue;
        }
        if (s[i] == '>') {
            tag.End = i + 1;
            return tag;
        }
        // The name: its first character may be "=", then up to a blank, "/", ">" or "=".
        ++i;
        while (i < s.size() && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') {
            ++i;
        }
        while (i < s.size() && IsSpace(s[i])) {
            ++i;
        }
        if (i >= s.size() || s[i] != '=') {
            continue; // no value
        }
        ++i;
        while (i < s.size() && IsSpace(s[i])) {
            ++i;
        }
        if (i >= s.size()) {
            break;
        }
        if (s[i] == '"' || s[i] == '\'') {
            const std::size_t close = s.find(s[i], i + 1);
            if (close == None) {
                break;
            }
            i = close + 1;
        } else {
            while (i < s.size() && !IsSpace(s[i]) && s[i] != '>') {
                ++i;
            }
        }
    }
    return tag;
}

// "</name" followed by a blank, "/" or ">" at `at`: the end tag that closes raw text.
bool IsEndTagOf(std::string_view s, std::size_t at, std::string_view name)
{
    if (at + 2 + name.size() >= s.size() || s[at] != '<' || s[at + 1] != '/' || !StartsWithAt(s, at + 2, name)) {
        return false;
    }
    const char next = s[at + 2 + name.size()];
    return IsSpace(next) || next == '/' || next == '>';
}

// "<script" followed by a blank, "/" or ">" at `at` (inside a script's escaped text).
bool IsScriptWordAt(std::string_view s, std::size_t at, std::size_t nameAt)
{
    if (nameAt + 6 >= s.size() || !StartsWithAt(s, nameAt, "script") || s[at] != '<') {
        return false;
    }
    const char next = s[nameAt + 6];
    return IsSpace(next) || next == '/' || next == '>';
}

// Where the text of a title, style, noscript or noframes element starting at `from` ends: the
// "<" of its end tag, or none when the document ends first.
std::size_t RawTextEnd(std::string_view s, std::size_t from, std::string_view name)
{
    for (std::size_t i = s.find('<', from); i != None; i = s.find('<', i + 1)) {
        if (IsEndTagOf(s, i, name)) {
            return i;
        }
    }
    return None;
}

// Where a script's text starting at `from` ends, as the tokenizer reads script data: "<!--"
// escapes it, and inside the escape a "<script" makes "</script>" end only that inner word
// until "-->" (which is why a page's own "<!--<script>" keeps its element open).
std::size_t ScriptTextEnd(std::string_view s, std::size_t from)
{
    enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
    int dashes = 0; // "-" just before, inside an escape
    std::size_t i = from;
    while (i < s.size()) {
        const char c = s[i];
        if (state == State::Data) {
            if (c == '<') {
                if (IsEndTagOf(s, i, "script")) {
                    return i;
                }
                if (s.compare(i, 4, "<!--") == 0) {
                    state = State::Escaped;
                    dashes = 2;
                    i += 4;
                    continue;
                }
            }
            ++i;
            continue;
        }
        if (c == '-') {
            ++dashes;
            ++i;
            continue;
        }
        if (c == '>' && dashes >= 2) {
            state = State::Data;
            dashes = 0;
            ++i;
            continue;
        }
        dashes = 0;
        if (c == '<' && state == State::Escaped) {
            if (IsEndTagOf(s, i, "script")) {
                return i;
            }
            if (IsScriptWordAt(s, i, i + 1)) {
                state = State::DoubleEscaped;
                i += 7;
                continue;
            }
        } else if (c == '<' && state == State::DoubleEscaped && i + 1 < s.size() && s[i + 1] == '/' &&
                   IsScriptWordAt(s, i, i + 2)) {
            state = State::Escaped;
            i += 8;
            continue;
        }
        ++i;
    }
    return None;
}

// Where the markup that starts at `at` with "<!" or "<?" ends (just after it), or none when the
// document ends inside it: a comment, a doctype or a bogus comment up to the next ">".
std::size_t MarkupDeclarationEnd(std::string_view s, std::size_t at)
{
    if (s.compare(at, 4, "<!--") == 0) {
        const std::size_t body = at + 4;
        if (body < s.size() && s[body] == '>') {
            return body + 1; // "<!-->"
        }
        if (s.compare(body, 2, "->") == 0) {
            return body + 2; // "<!--->"
        }
        const std::size_t plain = s.find("-->", body);
        const std::size_t bang = s.find("--!>", body);
        const std::size_t end = std::min(plain == None ? None : plain + 3, bang == None ? None : bang + 4);
        return end;
    }
    const std::size_t close = s.find('>', at + 2);
    return close == None ? None : close + 1;
}

// Elements that may stand in a head; any other start tag ends it.
bool BelongsInHead(std::string_view name)
{
    static constexpr std::array<std::string_view, 13> Names = {"html",     "head",     "base",    "basefont", "bgsound",
                                                               "link",     "meta",     "title",   "style",    "script",
                                                               "noscript", "noframes", "template"};
    return std::find(Names.begin(), Names.end(), name) != Names.end();
}

} // namespace

std::size_t FindHeadEnd(std::string_view s)
{
    std::size_t i = s.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    int templates = 0;
    std::size_t outerTemplate = 0;
    // Where the markup goes when the document ends inside the construct that starts at `at`:
    // before it, or before the template it is in.
    const auto unterminated = [&](std::size_t at) { return templates > 0 ? outerTemplate : at; };
    while (i < s.size()) {
        if (s[i] != '<') {
            const std::size_t next = std::min(s.find('<', i), s.size());
            if (templates == 0) {
                // Blanks stay in the head; any other text starts the body.
                for (std::size_t k = i; k < next; ++k) {
                    if (!IsSpace(s[k])) {
                        return k;
                    }
                }
            }
            i = next;
            continue;
        }
        const char after = i + 1 < s.size() ? s[i + 1] : '\0';
        if (after == '!' || after == '?') {
            const std::size_t end = MarkupDeclarationEnd(s, i);
            if (end == None) {
                return unterminated(i);
            }
            i = end;
            continue;
        }
        if (after == '/') {
            const char first = i + 2 < s.size() ? s[i + 2] : '\0';
            if (first == '>') {
                i += 3; // "</>" is nothing
                continue;
            }
            if (!IsAlpha(first)) {
                if (i + 2 >= s.size()) {
                    return templates > 0 ? outerTemplate : i; // "</" as text at the end
                }
                const std::size_t end = MarkupDeclarationEnd(s, i);
                if (end == None) {
                    return unterminated(i);
                }
                i = end;
                continue;
            }
            const Tag tag = ReadTag(s, i);
            if (!tag.Complete()) {
                return unterminated(i);
            }
            if (templates > 0) {
                templates -= tag.Name == "template" ? 1 : 0;
            } else if (tag.Name == "head" || tag.Name == "body" || tag.Name == "html" || tag.Name == "br") {
                return i;
            }
            i = tag.End;
            continue;
        }
        if (!IsAlpha(after)) {
            if (templates == 0) {
                return i; // a "<" of text
            }
            ++i;
            continue;
        }
        const Tag tag = ReadTag(s, i);
        if (!tag.Complete()) {
            return unterminated(i);
        }
        if (templates == 0 && !BelongsInHead(tag.Name)) {
            return i;
        }
        std::size_t end = tag.End;
        if (tag.Name == "template") {
            if (templates++ == 0) {
                outerTemplate = i;
            }
        } else if (tag.Name == "script") {
            end = ScriptTextEnd(s, end);
        } else if (tag.Name == "title" || tag.Name == "style" || tag.Name == "noscript" || tag.Name == "noframes" ||
                   tag.Name == "textarea" || tag.Name == "xmp" || tag.Name == "iframe" || tag.Name == "noembed") {
            end = RawTextEnd(s, end, tag.Name);
        } else if (tag.Name == "plaintext") {
            end = None;
        }
        if (end == None) {
            return unterminated(i);
        }
        i = end;
    }
    return templates > 0 ? outerTemplate : s.size();
}

bool InsertIntoHtml(std::string& html, std::string_view markup)
{
    // A document in UTF-16 would read our ASCII markup as other characters.
    if (html.starts_with("\xFF\xFE") || html.starts_with("\xFE\xFF")) {
        return false;
    }
    html.insert(FindHeadEnd(html), markup);
    return true;
}

bool IsHtmlContentType(std::string_view contentType)
{
    const std::size_t semicolon = contentType.find(';');
    std::string_view type = contentType.substr(0, semicolon);
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) {
        type.remove_suffix(1);
    }
    while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) {
        type.remove_prefix(1);
    }
    return Veyra::Common::Ascii::EqualsIgnoreCase(type, "text/html");
}

} // namespace Veyra::Zentrix::Accelerator
