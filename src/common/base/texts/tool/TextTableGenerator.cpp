// SPDX-License-Identifier: GPL-3.0-or-later
// Build tool: turns a family's committed text files into a C++ table (TextFamily) and an
// accessor list, and fails the build on a damaged table.
//
//   lumora_textgen --family <name> --namespace <ns> --function <fn> --keys <file>
//                  --neutral <file> [--table <culture>=<file>]... --cpp <out> --inc <out>
//
// Key file: UTF-8 lines, "[accessor]" and "[runtime]" open sections, every other non-empty line
// not starting with '#' is one key. Accessor keys must be identifiers; each gets a line
// LUMORA_TEXT(<key>, <id>) in the accessor list. Run-time keys are looked up by key only.
//
// Table file: UTF-8 lines "<key><TAB><text>", '#' comments and empty lines ignored. In a text
// "\n", "\r", "\t" and "\\" stand for LF, CR, TAB and a backslash; no other escape exists.
//
// Count forms: a key "<key>_One" whose "<key>" is listed too is the text of <key> for exactly one
// thing ("{0} card left" beside "{0} cards left"). A table that holds it must hold <key> as well,
// with the same placeholders; the neutral table may leave it out (its language words every count
// alike), and then reads <key>'s text.
//
// Checks: valid UTF-8, no duplicate key in a file, the neutral table holds every listed key with
// a non-empty text (count forms aside) and no unlisted key, a translated table holds only listed
// keys, every text is a well-formed composite format, a translation has the placeholders of its
// neutral text, and a count form has its key in the same table with the same placeholders.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

int g_errors = 0;

void Fail(const std::string& where, const std::string& message)
{
    std::fprintf(stderr, "%s: error: %s\n", where.c_str(), message.c_str());
    ++g_errors;
}

bool ValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (std::size_t k = 1; k <= n; ++k) {
            if (i + k >= s.size()) {
                return false;
            }
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (d & 0x3F);
        }
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += n + 1;
    }
    return true;
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Fail(path, "cannot be read");
        return {};
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    std::string data = buffer.str();
    if (data.rfind("\xEF\xBB\xBF", 0) == 0) {
        data.erase(0, 3);
    }
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string::npos) {
            end = data.size();
        }
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

bool IsIdentifier(std::string_view key)
{
    if (key.empty() || (key[0] >= '0' && key[0] <= '9')) {
        return false;
    }
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// The placeholders of a composite format ("0", "1:N0", "0,-8"), or false when it is malformed.
bool Placeholders(std::string_view text, std::multiset<std::string>& out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                ++i;
                continue;
            }
            return false;
        }
        if (c != '{') {
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            ++i;
            continue;
        }
        const std::size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos) {
            return false;
        }
        const std::string_view item = text.substr(i + 1, close - i - 1);
        std::size_t digits = 0;
        while (digits < item.size() && item[digits] >= '0' && item[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits > 3 || item.find('{') != std::string_view::npos) {
            return false;
        }
        if (digits < item.size() && item[digits] != ',' && item[digits] != ':') {
            return false;
        }
        out.insert(std::string(item));
        i = close;
    }
    return true;
}

std::set<std::string> Distinct(const std::multiset<std::string>& all)
{
    return {all.begin(), all.end()};
}

struct Entry {
    std::string text;
    int line = 0;
};

std::map<std::string, Entry> ReadTable(const std::string& path)
{
    std::map<std::string, Entry> table;
    const std::vector<std::string> lines = ReadLines(path);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        const std::string where = path + ":" + std::to_string(n + 1);
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (!ValidUtf8(line)) {
            Fail(where, "not valid UTF-8");
            continue;
        }
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0) {
            Fail(where, "expected <key><TAB><text>");
            continue;
        }
        const std::string key = line.substr(0, tab);
        std::string text;
        bool ok = true;
        for (std::size_t i = tab + 1; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\t') {
                Fail(where, "a TAB inside a text must be written \\t");
                ok = false;
                break;
            }
            if (c != '\\') {
                text.push_back(c);
                continue;
            }
            if (i + 1 >= line.size()) {
                Fail(where, "a text ends in a lone backslash");
                ok = false;
                break;
            }
            const char e = line[++i];
            if (e == 'n') {
                text.push_back('\n');
            } else if (e == 'r') {
                text.push_back('\r');
            } else if (e == 't') {
                text.push_back('\t');
            } else if (e == '\\') {
                text.push_back('\\');
            } else {
                Fail(where, std::string("unknown escape \\") + e);
                ok = false;
                break;
            }
        }
        if (!ok) {
            continue;
        }
        if (text.empty()) {
            Fail(where, "empty text for " + key + " (leave the line out to fall back)");
            continue;
        }
        std::multiset<std::string> ph;
        if (!Placeholders(text, ph)) {
            Fail(where, "malformed composite format in " + key);
            continue;
        }
        if (!table.emplace(key, Entry{std::move(text), static_cast<int>(n + 1)}).second) {
            Fail(where, "duplicate key " + key);
        }
    }
    return table;
}

std::string Literal(std::string_view s)
{
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c >= 0x7F || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out.push_back(ch);
        }
    }
    out.push_back('"');
    return out;
}

void WriteIfChanged(const std::string& path, const std::string& content)
{
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream old;
            old << in.rdbuf();
            if (old.str() == content) {
                return;
            }
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        Fail(path, "cannot be written");
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string family, ns, function, keysPath, neutralPath, cppPath, incPath;
    std::vector<std::pair<std::string, std::string>> tablePaths;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view opt = argv[i];
        const std::string value = argv[i + 1];
        if (opt == "--family") {
            family = value;
        } else if (opt == "--namespace") {
            ns = value;
        } else if (opt == "--function") {
            function = value;
        } else if (opt == "--keys") {
            keysPath = value;
        } else if (opt == "--neutral") {
            neutralPath = value;
        } else if (opt == "--cpp") {
            cppPath = value;
        } else if (opt == "--inc") {
            incPath = value;
        } else if (opt == "--table") {
            const std::size_t eq = value.find('=');
            if (eq == std::string::npos) {
                Fail("lumora_textgen", "--table wants <culture>=<file>");
                return 2;
            }
            tablePaths.emplace_back(value.substr(0, eq), value.substr(eq + 1));
        } else {
            Fail("lumora_textgen", "unknown option " + std::string(opt));
            return 2;
        }
    }
    if (family.empty() || function.empty() || keysPath.empty() || neutralPath.empty() || cppPath.empty() ||
        incPath.empty()) {
        Fail("lumora_textgen", "missing option");
        return 2;
    }

    // The key list.
    std::vector<std::string> keys;
    std::vector<bool> accessor;
    std::map<std::string, std::size_t> ids;
    {
        const std::vector<std::string> lines = ReadLines(keysPath);
        int section = -1;
        for (std::size_t n = 0; n < lines.size(); ++n) {
            const std::string& line = lines[n];
            const std::string where = keysPath + ":" + std::to_string(n + 1);
            if (line.empty() || line[0] == '#') {
                continue;
            }
            if (line == "[accessor]") {
                section = 1;
                continue;
            }
            if (line == "[runtime]") {
                section = 0;
                continue;
            }
            if (section < 0) {
                Fail(where, "a key before the first [accessor] or [runtime] section");
                continue;
            }
            if (!ValidUtf8(line) || line.find('\t') != std::string::npos) {
                Fail(where, "a key must be valid UTF-8 without TAB");
                continue;
            }
            if (section == 1 && !IsIdentifier(line)) {
                Fail(where, "accessor key " + line + " is not an identifier");
                continue;
            }
            if (!ids.emplace(line, keys.size()).second) {
                Fail(where, "duplicate key " + line);
                continue;
            }
            keys.push_back(line);
            accessor.push_back(section == 1);
        }
    }

    // The key each id is the count form of, else the id itself.
    const std::string oneSuffix = "_One";
    std::vector<std::size_t> base(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        base[i] = i;
        const std::string& key = keys[i];
        if (key.size() > oneSuffix.size() &&
            key.compare(key.size() - oneSuffix.size(), oneSuffix.size(), oneSuffix) == 0) {
            if (const auto it = ids.find(key.substr(0, key.size() - oneSuffix.size())); it != ids.end()) {
                base[i] = it->second;
            }
        }
    }
    // A count form's text in a table: it needs its key's text there, with the same placeholders.
    const auto checkForms = [&](const std::map<std::string, Entry>& table, const std::string& path) {
        for (const auto& [key, entry] : table) {
            const auto id = ids.find(key);
            if (id == ids.end() || base[id->second] == id->second) {
                continue;
            }
            const std::string where = path + ":" + std::to_string(entry.line);
            const std::string& baseKey = keys[base[id->second]];
            const auto of = table.find(baseKey);
            if (of == table.end()) {
                Fail(where, "the count form " + key + " without the text of " + baseKey + " in the same table");
                continue;
            }
            std::multiset<std::string> a, b;
            Placeholders(of->second.text, a);
            Placeholders(entry.text, b);
            if (Distinct(a) != Distinct(b)) {
                Fail(where, "the placeholders of the count form " + key + " differ from " + baseKey + "'s");
            }
        }
    };

    std::map<std::string, Entry> neutral = ReadTable(neutralPath);
    checkForms(neutral, neutralPath);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (neutral.count(keys[i])) {
            continue;
        }
        if (base[i] != i) {
            if (const auto of = neutral.find(keys[base[i]]); of != neutral.end()) {
                neutral.emplace(keys[i], Entry{of->second.text, 0});
            }
            continue;
        }
        Fail(neutralPath, "no neutral text for " + keys[i]);
    }
    for (const auto& [key, entry] : neutral) {
        if (!ids.count(key)) {
            Fail(neutralPath + ":" + std::to_string(entry.line), key + " is not in the key list");
        }
    }

    std::vector<std::map<std::string, Entry>> tables;
    for (const auto& [culture, path] : tablePaths) {
        tables.push_back(ReadTable(path));
        for (const auto& [key, entry] : tables.back()) {
            const std::string where = path + ":" + std::to_string(entry.line);
            const auto base = neutral.find(key);
            if (!ids.count(key) || base == neutral.end()) {
                Fail(where, key + " is not in the key list");
                continue;
            }
            std::multiset<std::string> a, b;
            Placeholders(base->second.text, a);
            Placeholders(entry.text, b);
            if (Distinct(a) != Distinct(b)) {
                Fail(where, "the placeholders of " + key + " differ from its neutral text");
            }
        }
        checkForms(tables.back(), path);
    }
    if (g_errors) {
        return 1;
    }

    std::vector<std::uint32_t> sorted(keys.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        sorted[i] = static_cast<std::uint32_t>(i);
    }
    std::sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });

    std::string cpp;
    cpp += "// Generated by lumora_textgen from the text files of " + family + "; do not edit.\n";
    cpp += "#include \"common/base/texts/TextFamily.h\"\n\nnamespace {\n\n";
    cpp += "constexpr std::string_view kKeys[] = {\n";
    for (const std::string& key : keys) {
        cpp += "    " + Literal(key) + ",\n";
    }
    cpp += "};\n\nconstexpr std::uint32_t kSorted[] = {\n";
    for (const std::uint32_t id : sorted) {
        cpp += "    " + std::to_string(id) + ",\n";
    }
    cpp += "};\n\nconstexpr std::uint32_t kBase[] = {\n";
    for (const std::size_t id : base) {
        cpp += "    " + std::to_string(id) + ",\n";
    }
    cpp += "};\n\nconst char* const kNeutral[] = {\n";
    for (const std::string& key : keys) {
        cpp += "    " + Literal(neutral.at(key).text) + ",\n";
    }
    cpp += "};\n\n";
    for (std::size_t t = 0; t < tables.size(); ++t) {
        cpp += "const char* const kTable" + std::to_string(t) + "[] = {\n";
        for (const std::string& key : keys) {
            const auto it = tables[t].find(key);
            cpp += "    " + (it == tables[t].end() ? std::string("nullptr") : Literal(it->second.text)) + ",\n";
        }
        cpp += "};\n\n";
    }
    cpp += "const Veyra::Common::Texts::TextTable kTables[] = {\n";
    for (std::size_t t = 0; t < tables.size(); ++t) {
        cpp += "    {" + Literal(tablePaths[t].first) + ", kTable" + std::to_string(t) + "},\n";
    }
    if (tables.empty()) {
        cpp += "    {\"\", kNeutral},\n";
    }
    cpp += "};\n\n} // namespace\n\n";
    if (!ns.empty()) {
        cpp += "namespace " + ns + " {\n\n";
    }
    cpp += "const Veyra::Common::Texts::TextFamily& " + function + "()\n{\n";
    cpp += "    static const Veyra::Common::Texts::TextFamily family{" + Literal(family) + ", " +
           std::to_string(keys.size()) + ", kKeys, kSorted, kBase, kNeutral, kTables, " +
           std::to_string(tables.size()) + "};\n    return family;\n}\n";
    if (!ns.empty()) {
        cpp += "\n} // namespace " + ns + "\n";
    }

    std::string inc = "// Generated by lumora_textgen: one line per accessor key of " + family + ".\n";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (accessor[i]) {
            inc += "LUMORA_TEXT(" + keys[i] + ", " + std::to_string(i) + ")\n";
        }
    }
    WriteIfChanged(cppPath, cpp);
    WriteIfChanged(incPath, inc);
    return g_errors ? 1 : 0;
}
