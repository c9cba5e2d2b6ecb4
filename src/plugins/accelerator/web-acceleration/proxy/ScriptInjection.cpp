// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/proxy/ScriptInjection.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/Utf16.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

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

// One attribute of a tag: its lower-case name and where its value lies (its quotes left out;
// Quote is the quote character, 0 for an unquoted value or none).
struct Attribute {
    std::string Name;
    std::size_t ValueBegin = 0;
    std::size_t ValueEnd = 0;
    char Quote = 0;
};

// A tag as the tokenizer reads it from its "<": its lower-case name and where it ends (just
// after its ">"), or not complete when the document ends inside it; with its attributes when
// asked for.
struct Tag {
    std::string Name;
    std::size_t End = None;
    std::vector<Attribute> Attributes;
    bool Complete() const { return End != None; }
    // The value of the first attribute of that name, or none.
    const Attribute* Find(std::string_view name) const
    {
        const auto found = std::find_if(Attributes.begin(), Attributes.end(),
                                        [&](const Attribute& attribute) { return attribute.Name == name; });
        return found == Attributes.end() ? nullptr : &*found;
    }
};

// Reads the start or end tag whose "<" is at `at` ("<" then a letter, or "</" then a letter).
// Attribute values are read as the tokenizer reads them: a ">" inside quotes ends nothing. With
// `attributes`, the first "http-equiv" and "content" are kept (the only ones looked up), so a tag
// of a million attributes costs no list of them.
Tag ReadTag(std::string_view s, std::size_t at, bool attributes = false)
{
    Tag tag;
    const auto keep = [&](Attribute&& attribute) {
        if (attributes && (attribute.Name == "http-equiv" || attribute.Name == "content") &&
            !tag.Find(attribute.Name)) {
            tag.Attributes.push_back(std::move(attribute));
        }
    };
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
        Attribute attribute;
        attribute.Name += ToLower(s[i++]);
        while (i < s.size() && !IsSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') {
            attribute.Name += ToLower(s[i++]);
        }
        while (i < s.size() && IsSpace(s[i])) {
            ++i;
        }
        attribute.ValueBegin = attribute.ValueEnd = i;
        if (i >= s.size() || s[i] != '=') {
            keep(std::move(attribute)); // no value
            continue;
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
            attribute.Quote = s[i];
            attribute.ValueBegin = i + 1;
            attribute.ValueEnd = close;
            i = close + 1;
        } else {
            attribute.ValueBegin = i;
            while (i < s.size() && !IsSpace(s[i]) && s[i] != '>') {
                ++i;
            }
            attribute.ValueEnd = i;
        }
        keep(std::move(attribute));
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
        // The first "-->" or "--!>": each "--" is looked at once, the search going on past it.
        for (std::size_t dashes = s.find("--", body); dashes != None; dashes = s.find("--", dashes + 1)) {
            if (s.compare(dashes + 2, 1, ">") == 0) {
                return dashes + 3;
            }
            if (s.compare(dashes + 2, 2, "!>") == 0) {
                return dashes + 4;
            }
        }
        return None;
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

// The value of an attribute with its character references resolved, for the references that
// give ASCII ("&quot;", "&#39;", "&#x26;" and the like); none when it holds another one, which
// would need the page's charset to write back.
std::optional<std::string> AttributeText(std::string_view raw)
{
    std::string text;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            text += raw[i];
            continue;
        }
        // A reference read here ends within ten bytes of its "&" ("&#x00007f;"): no further look.
        const std::size_t end = raw.substr(0, std::min(raw.size(), i + 11)).find(';', i);
        if (end == None) {
            return std::nullopt;
        }
        const std::string name = Veyra::Common::Ascii::ToLower(raw.substr(i + 1, end - i - 1));
        static constexpr std::pair<std::string_view, char> Named[] = {
            {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"lt", '<'}, {"gt", '>'}};
        const auto named =
            std::find_if(std::begin(Named), std::end(Named), [&](const auto& entry) { return entry.first == name; });
        unsigned long code = 0;
        if (named != std::end(Named)) {
            code = static_cast<unsigned char>(named->second);
        } else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdef" : "0123456789") != None) {
                return std::nullopt;
            }
            code = std::stoul(digits, nullptr, hex ? 16 : 10);
        }
        if (code == 0 || code >= 0x80) {
            return std::nullopt;
        }
        text += static_cast<char>(code);
        i = end;
    }
    return text;
}

// `text` as a double-quoted attribute value, quotes included.
std::string QuotedAttribute(std::string_view text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '&') {
            out += "&amp;";
        } else if (c == '"') {
            out += "&quot;";
        } else {
            out += c;
        }
    }
    return out += '"';
}

// The head's end, and the value of each <meta http-equiv="Content-Security-Policy"> before it
// when `policies` is given (a meta element counts only in the head, and not in a template).
std::size_t ScanHead(std::string_view s, std::vector<Attribute>* policies)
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
        const Tag tag = ReadTag(s, i, policies != nullptr);
        if (!tag.Complete()) {
            return unterminated(i);
        }
        if (templates == 0 && !BelongsInHead(tag.Name)) {
            return i;
        }
        if (policies && templates == 0 && tag.Name == "meta") {
            const Attribute* equiv = tag.Find("http-equiv");
            const Attribute* content = tag.Find("content");
            // One past the most that are amended tells that there are too many.
            if (equiv && content && policies->size() <= MaxMetaPolicies &&
                Veyra::Common::Ascii::EqualsIgnoreCase(s.substr(equiv->ValueBegin, equiv->ValueEnd - equiv->ValueBegin),
                                                       "content-security-policy")) {
                policies->push_back(*content);
            }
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

// `markup` with `nonce` on each of its script elements.
std::string WithNonce(std::string_view markup, std::string_view nonce)
{
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = markup.find('<'); i != None; i = markup.find('<', i + 1)) {
        if (!StartsWithAt(markup, i, "<script") || i + 7 >= markup.size() ||
            !(IsSpace(markup[i + 7]) || markup[i + 7] == '>' || markup[i + 7] == '/')) {
            continue;
        }
        out.append(markup.substr(copied, i + 7 - copied)).append(" nonce=\"").append(nonce).append("\"");
        copied = i + 7;
        const Tag tag = ReadTag(markup, i);
        const std::size_t end = tag.Complete() ? ScriptTextEnd(markup, tag.End) : None;
        if (end == None) {
            break;
        }
        i = end;
    }
    return out.append(markup.substr(copied));
}

// Splits `text` at `separator`, keeping every part (empty ones too).
std::vector<std::string_view> Parts(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != None; at = text.find(separator, start)) {
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    parts.push_back(text.substr(start));
    return parts;
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> Words(std::string_view text)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !IsSpace(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

// One policy: the directives of script elements amended, the others as they were.
std::string AllowNonceInOnePolicy(std::string_view policy, std::string_view nonce, PolicyNotes& notes)
{
    std::vector<std::string_view> directives = Parts(policy, ';');
    // The first directive of each name counts; a later one of the same name is ignored. Only a
    // directive's name is read to find it.
    const auto first = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < directives.size(); ++i) {
            const std::string_view directive = directives[i];
            std::size_t begin = 0;
            while (begin < directive.size() && IsSpace(directive[begin])) {
                ++begin;
            }
            std::size_t end = begin;
            while (end < directive.size() && !IsSpace(directive[end]) && end - begin <= name.size()) {
                ++end;
            }
            const bool whole = end == directive.size() || IsSpace(directive[end]);
            if (whole && end > begin &&
                Veyra::Common::Ascii::EqualsIgnoreCase(directive.substr(begin, end - begin), name)) {
                return i;
            }
        }
        return std::nullopt;
    };
    std::vector<std::size_t> targets;
    const std::optional<std::size_t> elements = first("script-src-elem");
    const std::optional<std::size_t> scripts = first("script-src");
    if (elements) {
        targets.push_back(*elements);
    }
    if (scripts) {
        targets.push_back(*scripts);
    }
    if (targets.empty()) {
        if (const std::optional<std::size_t> fallback = first("default-src")) {
            targets.push_back(*fallback);
        }
    }
    // The few directives rewritten, by their place.
    std::vector<std::pair<std::size_t, std::string>> rewritten;
    bool changed = false;
    for (const std::size_t index : targets) {
        const std::vector<std::string_view> words = Words(directives[index]);
        const auto has = [&](std::string_view prefix, bool whole) {
            return std::any_of(words.begin() + 1, words.end(), [&](std::string_view word) {
                return whole ? Veyra::Common::Ascii::EqualsIgnoreCase(word, prefix) : StartsWithAt(word, 0, prefix);
            });
        };
        const bool keyed = has("'nonce-", false) || has("'sha256-", false) || has("'sha384-", false) ||
                           has("'sha512-", false) || has("'strict-dynamic'", true);
        if (has("'unsafe-inline'", true) && !keyed) {
            continue; // inline scripts run already; a nonce would stop them
        }
        const std::string_view original = directives[index];
        std::string directive(original.substr(0, original.find(words[0])));
        directive += words[0];
        const bool none = words.size() == 1 || (words.size() == 2 && has("'none'", true));
        if (none) {
            notes.NoneReplaced = true;
        } else {
            for (std::size_t w = 1; w < words.size(); ++w) {
                directive += ' ';
                directive += words[w];
            }
        }
        directive += " 'nonce-" + std::string(nonce) + "'";
        rewritten.emplace_back(index, std::move(directive));
        changed = true;
    }
    if (changed) {
        ++notes.Amended;
    }
    // The Trusted Types policies the page may make: ours beside its own.
    if (const std::optional<std::size_t> types = first("trusted-types")) {
        const std::vector<std::string_view> words = Words(directives[*types]);
        const bool allowed = std::any_of(words.begin() + 1, words.end(), [](std::string_view word) {
            return word == "*" || word == ScriptTrustedTypesPolicy;
        });
        if (!allowed) {
            const std::string_view original = directives[*types];
            std::string directive(original.substr(0, original.find(words[0])));
            directive += words[0];
            for (std::size_t w = 1; w < words.size(); ++w) {
                // 'none' alone allows no policy; beside a name it counts for nothing.
                if (!Veyra::Common::Ascii::EqualsIgnoreCase(words[w], "'none'")) {
                    directive += ' ';
                    directive += words[w];
                }
            }
            directive += ' ';
            directive += ScriptTrustedTypesPolicy;
            rewritten.emplace_back(*types, std::move(directive));
            ++notes.TrustedTypes;
            changed = true;
        }
    }
    if (!changed) {
        return std::string(policy);
    }
    std::string out;
    for (std::size_t i = 0; i < directives.size(); ++i) {
        const auto written =
            std::find_if(rewritten.begin(), rewritten.end(), [&](const auto& entry) { return entry.first == i; });
        if (i > 0) {
            out += ';';
        }
        if (written == rewritten.end()) {
            out += directives[i];
        } else {
            out += written->second;
        }
    }
    return out;
}

} // namespace

std::size_t FindHeadEnd(std::string_view s)
{
    return ScanHead(s, nullptr);
}

std::string NewScriptNonce()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return {};
    }
    static constexpr char Digits[] = "0123456789abcdef";
    std::string nonce;
    for (const unsigned char byte : bytes) {
        nonce += Digits[byte >> 4];
        nonce += Digits[byte & 15];
    }
    return nonce;
}

std::string AllowNonceInPolicy(std::string_view policy, std::string_view nonce, bool list, PolicyNotes& notes)
{
    if (!list) {
        return AllowNonceInOnePolicy(policy, nonce, notes);
    }
    std::string out;
    bool firstPolicy = true;
    for (const std::string_view one : Parts(policy, ',')) {
        out += (firstPolicy ? "" : ",") + AllowNonceInOnePolicy(one, nonce, notes);
        firstPolicy = false;
    }
    return out;
}

namespace {

// InsertIntoHtml for a page whose encoding keeps ASCII as it is.
Insertion InsertIntoAsciiHtml(std::string& html, std::string_view markup, std::string_view nonce, PolicyNotes* notes)
{
    if (nonce.empty()) {
        html.insert(FindHeadEnd(html), markup);
        return Insertion::Done;
    }
    std::vector<Attribute> policies;
    const std::size_t at = ScanHead(html, &policies);
    if (policies.size() > MaxMetaPolicies) {
        return Insertion::TooManyPolicies;
    }
    // The page is written out once: up to each amended policy, the policy, and on; the markup
    // where the head ends, after every policy.
    PolicyNotes seen;
    std::string out;
    std::size_t copied = 0;
    bool rewritten = false;
    for (const Attribute& policy : policies) {
        const std::string_view raw =
            std::string_view(html).substr(policy.ValueBegin, policy.ValueEnd - policy.ValueBegin);
        // A policy is a few hundred bytes; one beyond any a site sends is not read.
        const std::optional<std::string> text =
            raw.size() <= MaxMetaPolicyBytes ? AttributeText(raw) : std::optional<std::string>();
        if (!text) {
            ++seen.Unreadable;
            continue;
        }
        const std::string amended = AllowNonceInPolicy(*text, nonce, false, seen);
        if (amended == *text) {
            continue;
        }
        if (!rewritten) {
            out.reserve(html.size() + html.size() / 4 + markup.size());
            rewritten = true;
        }
        const std::size_t begin = policy.ValueBegin - (policy.Quote ? 1 : 0);
        out.append(html, copied, begin - copied).append(QuotedAttribute(amended));
        copied = policy.ValueEnd + (policy.Quote ? 1 : 0);
    }
    if (notes) {
        notes->Amended += seen.Amended;
        notes->NoneReplaced = notes->NoneReplaced || seen.NoneReplaced;
        notes->Unreadable += seen.Unreadable;
        notes->TrustedTypes += seen.TrustedTypes;
    }
    // The nonce where a policy (this page's, or its headers' before) asks for one.
    const bool needed = seen.Amended > 0 || (notes && notes->Amended > 0);
    const std::string placed = needed ? WithNonce(markup, nonce) : std::string(markup);
    if (!rewritten) {
        html.insert(at, placed);
        return Insertion::Done;
    }
    out.append(html, copied, at - copied).append(placed).append(html, at);
    html = std::move(out);
    return Insertion::Done;
}

// The UTF-16 code units of `bytes` in that byte order.
std::u16string Utf16Units(std::string_view bytes, bool bigEndian)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return units;
}

void AppendUtf16Bytes(std::string& out, std::u16string_view units, bool bigEndian)
{
    out.reserve(out.size() + 2 * units.size());
    for (const char16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
}

} // namespace

PageEncoding PageEncodingOf(std::string_view html, std::string_view contentType)
{
    if (html.starts_with("\xEF\xBB\xBF")) {
        return PageEncoding::AsciiCompatible;
    }
    if (html.starts_with("\xFF\xFE")) {
        return PageEncoding::Utf16LE;
    }
    if (html.starts_with("\xFE\xFF")) {
        return PageEncoding::Utf16BE;
    }
    // The charset parameter, as the encoding's labels name it.
    for (std::string_view parameter : Parts(contentType, ';')) {
        const std::size_t equals = parameter.find('=');
        if (equals == None) {
            continue;
        }
        std::string name = ToLower(Trimmed(parameter.substr(0, equals)));
        if (name != "charset") {
            continue;
        }
        std::string_view value = Trimmed(parameter.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = Trimmed(value.substr(1, value.size() - 2));
        }
        const std::string label = ToLower(value);
        static constexpr std::array<std::string_view, 7> Little = {
            "utf-16", "utf-16le", "unicode", "unicodefeff", "ucs-2", "iso-10646-ucs-2", "csunicode"};
        if (std::find(Little.begin(), Little.end(), label) != Little.end()) {
            return PageEncoding::Utf16LE;
        }
        if (label == "utf-16be" || label == "unicodefffe") {
            return PageEncoding::Utf16BE;
        }
        return PageEncoding::AsciiCompatible;
    }
    return PageEncoding::AsciiCompatible;
}

Insertion InsertIntoHtml(std::string& html, std::string_view markup, std::string_view nonce, PolicyNotes* notes,
                         std::string_view contentType)
{
    const PageEncoding encoding = PageEncodingOf(html, contentType);
    if (encoding == PageEncoding::AsciiCompatible) {
        return InsertIntoAsciiHtml(html, markup, nonce, notes);
    }
    // UTF-16: the page is read as text, given the markup there, and written back in its own byte
    // order (with its byte-order mark when it came with one). Only a whole text comes back as it
    // was, so any other is left untouched.
    const bool bigEndian = encoding == PageEncoding::Utf16BE;
    const bool mark = html.starts_with(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    const std::string_view bytes = std::string_view(html).substr(mark ? 2 : 0);
    if (bytes.size() % 2 != 0) {
        return Insertion::NotWholeUtf16;
    }
    const std::u16string units = Utf16Units(bytes, bigEndian);
    if (!Veyra::Common::Utf16::IsValidUtf16(units)) {
        return Insertion::NotWholeUtf16;
    }
    std::string text = Veyra::Common::Utf16::ToUtf8(units);
    const Insertion done = InsertIntoAsciiHtml(text, markup, nonce, notes);
    if (done != Insertion::Done) {
        return done;
    }
    std::string out = mark ? html.substr(0, 2) : std::string();
    AppendUtf16Bytes(out, Veyra::Common::Utf16::FromUtf8(text), bigEndian);
    html = std::move(out);
    return Insertion::Done;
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
