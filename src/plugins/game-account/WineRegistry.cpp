// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-account/WineRegistry.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/File.h"
#include "common/base/system/Utf16.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace Veyra::Zentrix::Plugins::GameAccount {

namespace {

namespace Utf16 = Veyra::Common::Utf16;
using Veyra::Common::Ascii::EqualsIgnoreCase;

constexpr std::string_view Header = "WINE REGISTRY Version 2";
constexpr std::size_t MaxRegistryFile = std::size_t{256} << 20;

[[noreturn]] void Malformed(std::size_t line, const std::string& what)
{
    throw std::runtime_error("Malformed registry file at line " + std::to_string(line + 1) + ": " + what);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Reads an escaped string up to `end` (not included) starting at `at`; `at` is left on `end`.
// False when `end` never comes.
bool ReadEscaped(std::string_view text, std::size_t& at, char end, std::string& out)
{
    std::u16string units;
    while (at < text.size() && text[at] != end) {
        char c = text[at++];
        if (c != '\\') {
            // Plain bytes are taken as UTF-8 (Wine itself writes only ASCII).
            const auto start = at - 1;
            std::size_t stop = at;
            while (stop < text.size() && text[stop] != end && text[stop] != '\\') {
                ++stop;
            }
            units += Utf16::FromUtf8(text.substr(start, stop - start));
            at = stop;
            continue;
        }
        if (at >= text.size()) {
            return false;
        }
        c = text[at++];
        switch (c) {
        case 'a':
            units.push_back('\a');
            break;
        case 'b':
            units.push_back('\b');
            break;
        case 'e':
            units.push_back(0x1B);
            break;
        case 'f':
            units.push_back('\f');
            break;
        case 'n':
            units.push_back('\n');
            break;
        case 'r':
            units.push_back('\r');
            break;
        case 't':
            units.push_back('\t');
            break;
        case 'v':
            units.push_back('\v');
            break;
        case 'x': {
            std::uint32_t value = 0;
            int digits = 0;
            while (digits < 4 && at < text.size() && HexDigit(text[at]) >= 0) {
                value = value * 16 + static_cast<std::uint32_t>(HexDigit(text[at++]));
                ++digits;
            }
            units.push_back(digits == 0 ? u'x' : static_cast<char16_t>(value));
            break;
        }
        default:
            if (c >= '0' && c <= '7') {
                std::uint32_t value = static_cast<std::uint32_t>(c - '0');
                for (int digits = 1; digits < 3 && at < text.size() && text[at] >= '0' && text[at] <= '7'; ++digits) {
                    value = value * 8 + static_cast<std::uint32_t>(text[at++] - '0');
                }
                units.push_back(static_cast<char16_t>(value));
            } else {
                units.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
            }
        }
    }
    if (at >= text.size()) {
        return false;
    }
    out = Utf16::ToUtf8(units);
    return true;
}

std::string Escape(std::string_view text)
{
    std::string out;
    char buffer[8];
    for (const char16_t unit : Utf16::FromUtf8(text)) {
        if (unit == '\\' || unit == '"') {
            out.push_back('\\');
            out.push_back(static_cast<char>(unit));
        } else if (unit == '\n') {
            out += "\\n";
        } else if (unit >= 0x20 && unit < 0x7F) {
            out.push_back(static_cast<char>(unit));
        } else {
            std::snprintf(buffer, sizeof buffer, "\\x%04x", static_cast<unsigned>(unit));
            out += buffer;
        }
    }
    return out;
}

std::string NormalKey(std::string_view key)
{
    std::string out(key);
    while (!out.empty() && out.back() == '\\') {
        out.pop_back();
    }
    while (!out.empty() && out.front() == '\\') {
        out.erase(0, 1);
    }
    return out;
}

// The unescaped key name of a section line; none when the line is not a section.
std::optional<std::string> SectionName(const std::string& line, std::size_t index)
{
    if (line.empty() || line[0] != '[') {
        return std::nullopt;
    }
    std::size_t at = 1;
    std::string name;
    if (!ReadEscaped(line, at, ']', name)) {
        Malformed(index, "a key line without ']'");
    }
    return NormalKey(name);
}

// The value name of a value line ("" for "@"); none for other lines. `dataAt` is set to the
// first character after '='.
std::optional<std::string> ValueName(const std::string& line, std::size_t index, std::size_t& dataAt)
{
    if (line.rfind("@=", 0) == 0) {
        dataAt = 2;
        return std::string();
    }
    if (line.empty() || line[0] != '"') {
        return std::nullopt;
    }
    std::size_t at = 1;
    std::string name;
    if (!ReadEscaped(line, at, '"', name) || line.compare(at, 2, "\"=") != 0) {
        Malformed(index, "a value line without '=' after its name");
    }
    dataAt = at + 2;
    return name;
}

bool Continues(const std::string& line)
{
    return !line.empty() && line.back() == '\\';
}

std::vector<std::uint8_t> ParseHexBytes(std::string_view data, std::size_t index)
{
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (const char c : data) {
        if (c == ',' || c == ' ' || c == '\t' || c == '\\' || c == '\n' || c == '\r') {
            if (high >= 0) {
                bytes.push_back(static_cast<std::uint8_t>(high));
                high = -1;
            }
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0) {
            Malformed(index, "a hexadecimal value with the character '" + std::string(1, c) + "'");
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
            // Two digits make a byte; a third one before a separator is malformed.
        }
    }
    if (high >= 0) {
        bytes.push_back(static_cast<std::uint8_t>(high));
    }
    return bytes;
}

WineRegistryValue ParseData(std::string_view data, std::size_t index)
{
    WineRegistryValue value;
    auto quoted = [&](std::string_view rest, WineRegistryValue::Kind kind) {
        if (rest.empty() || rest[0] != '"') {
            Malformed(index, "a text value without its quotation mark");
        }
        std::size_t at = 1;
        if (!ReadEscaped(rest, at, '"', value.Text)) {
            Malformed(index, "an unterminated text value");
        }
        value.Type = kind;
    };
    if (!data.empty() && data[0] == '"') {
        quoted(data, WineRegistryValue::Kind::String);
    } else if (data.rfind("str(2):", 0) == 0) {
        quoted(data.substr(7), WineRegistryValue::Kind::ExpandString);
    } else if (data.rfind("str(", 0) == 0) {
        const auto colon = data.find("):");
        if (colon == std::string_view::npos) {
            Malformed(index, "a typed text value without '):'");
        }
        quoted(data.substr(colon + 2), WineRegistryValue::Kind::Other);
    } else if (data.rfind("dword:", 0) == 0) {
        const auto digits = data.substr(6);
        if (digits.empty() || digits.size() > 8) {
            Malformed(index, "a dword value without eight hexadecimal digits");
        }
        std::uint32_t number = 0;
        for (const char c : digits) {
            if (HexDigit(c) < 0) {
                Malformed(index, "a dword value with the character '" + std::string(1, c) + "'");
            }
            number = number * 16 + static_cast<std::uint32_t>(HexDigit(c));
        }
        value.Type = WineRegistryValue::Kind::DWord;
        value.Number = number;
    } else if (data.rfind("hex:", 0) == 0) {
        value.Type = WineRegistryValue::Kind::Binary;
        value.Bytes = ParseHexBytes(data.substr(4), index);
    } else if (data.rfind("hex(", 0) == 0) {
        const auto colon = data.find("):");
        if (colon == std::string_view::npos) {
            Malformed(index, "a typed hexadecimal value without '):'");
        }
        value.Type = WineRegistryValue::Kind::Other;
        value.Bytes = ParseHexBytes(data.substr(colon + 2), index);
    } else {
        Malformed(index, "a value of unknown form");
    }
    return value;
}

std::string HexData(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string data = "hex:";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            data.push_back(',');
        }
        data.push_back(Digits[bytes[i] >> 4]);
        data.push_back(Digits[bytes[i] & 15]);
    }
    return data;
}

} // namespace

WineRegistryFile WineRegistryFile::Parse(std::string_view text)
{
    if (text.rfind(Header, 0) != 0) {
        throw std::runtime_error("Not a Wine registry file (no \"WINE REGISTRY Version 2\" header)");
    }
    WineRegistryFile file;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        // Wine ends its lines with "\n" alone; any other byte is kept as it is.
        file.lines_.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Check every key line and value line now, so that a damaged file is refused before anything
    // is written over it.
    bool inSection = false;
    for (std::size_t i = 0; i < file.lines_.size(); ++i) {
        const auto& line = file.lines_[i];
        if (SectionName(line, i)) {
            inSection = true;
            continue;
        }
        std::size_t dataAt = 0;
        if (ValueName(line, i, dataAt)) {
            if (!inSection) {
                Malformed(i, "a value outside a key");
            }
            std::string data = line.substr(dataAt);
            while (Continues(file.lines_[i]) && i + 1 < file.lines_.size()) {
                data += file.lines_[++i];
            }
            ParseData(data, i);
        }
    }
    return file;
}

std::optional<std::size_t> WineRegistryFile::FindSection(std::string_view key) const
{
    const auto wanted = NormalKey(key);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = SectionName(lines_[i], i); name && EqualsIgnoreCase(*name, wanted)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<WineRegistryFile::Entry> WineRegistryFile::FindValue(std::size_t section, std::string_view name) const
{
    for (std::size_t i = section + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i], i)) {
            break;
        }
        std::size_t dataAt = 0;
        const auto valueName = ValueName(lines_[i], i, dataAt);
        Entry entry{i, 1};
        while (Continues(lines_[entry.First + entry.Count - 1]) && entry.First + entry.Count < lines_.size()) {
            ++entry.Count;
        }
        if (valueName && EqualsIgnoreCase(*valueName, name)) {
            return entry;
        }
        i = entry.First + entry.Count - 1;
    }
    return std::nullopt;
}

std::optional<WineRegistryValue> WineRegistryFile::Get(std::string_view key, std::string_view name) const
{
    const auto section = FindSection(key);
    if (!section) {
        return std::nullopt;
    }
    const auto entry = FindValue(*section, name);
    if (!entry) {
        return std::nullopt;
    }
    std::size_t dataAt = 0;
    ValueName(lines_[entry->First], entry->First, dataAt);
    std::string data = lines_[entry->First].substr(dataAt);
    for (std::size_t k = 1; k < entry->Count; ++k) {
        data += lines_[entry->First + k];
    }
    return ParseData(data, entry->First);
}

void WineRegistryFile::SetLine(std::string_view key, std::string_view name, const std::string& data)
{
    const std::string line = (name.empty() ? std::string("@") : "\"" + Escape(name) + "\"") + "=" + data;
    auto section = FindSection(key);
    if (!section) {
        if (!lines_.empty() && lines_.back().empty()) {
            lines_.pop_back();
        }
        lines_.emplace_back();
        lines_.push_back("[" + Escape(NormalKey(key)) + "]");
        lines_.push_back(line);
        lines_.emplace_back();
        return;
    }
    if (const auto entry = FindValue(*section, name)) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(entry->First),
                     lines_.begin() + static_cast<std::ptrdiff_t>(entry->First + entry->Count));
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(entry->First), line);
        return;
    }
    // After the section's last value or option line.
    std::size_t at = *section + 1;
    for (std::size_t i = at; i < lines_.size() && !SectionName(lines_[i], i); ++i) {
        if (!lines_[i].empty()) {
            at = i + 1;
        }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
}

void WineRegistryFile::SetString(std::string_view key, std::string_view name, std::string_view value)
{
    SetLine(key, name, "\"" + Escape(value) + "\"");
}

void WineRegistryFile::SetBinary(std::string_view key, std::string_view name, const std::vector<std::uint8_t>& bytes)
{
    SetLine(key, name, HexData(bytes));
}

bool WineRegistryFile::Remove(std::string_view key, std::string_view name)
{
    const auto section = FindSection(key);
    const auto entry = section ? FindValue(*section, name) : std::nullopt;
    if (!entry) {
        return false;
    }
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(entry->First),
                 lines_.begin() + static_cast<std::ptrdiff_t>(entry->First + entry->Count));
    return true;
}

std::string WineRegistryFile::Serialize() const
{
    // Every line ends with its line break, as Wine writes the file; so a parsed file gives back
    // its own text (a missing last line break is added).
    std::string text;
    for (const auto& line : lines_) {
        text += line;
        text.push_back('\n');
    }
    return text;
}

std::optional<RegistryReference> ResolveRegistryReference(const PrefixRoot& prefix, std::string_view reference)
{
    const auto slash = reference.find('\\');
    const auto colon = reference.rfind(':');
    if (slash == std::string_view::npos || colon == std::string_view::npos || colon < slash) {
        return std::nullopt;
    }
    const auto hive = reference.substr(0, slash);
    RegistryReference resolved;
    if (EqualsIgnoreCase(hive, "HKCU") || EqualsIgnoreCase(hive, "HKEY_CURRENT_USER")) {
        resolved.File = prefix.UserRegistryFile();
    } else if (EqualsIgnoreCase(hive, "HKLM") || EqualsIgnoreCase(hive, "HKEY_LOCAL_MACHINE")) {
        resolved.File = prefix.SystemRegistryFile();
    } else {
        return std::nullopt;
    }
    resolved.Key = NormalKey(reference.substr(slash + 1, colon - slash - 1));
    resolved.Name = std::string(reference.substr(colon + 1));
    if (resolved.Key.empty()) {
        return std::nullopt;
    }
    return resolved;
}

namespace {

std::optional<WineRegistryFile> LoadRegistry(const std::string& path)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = MaxRegistryFile;
    auto bytes = Veyra::Common::ReadRegularFile(path, options);
    if (!bytes) {
        if (bytes.Error().Errno == ENOENT) {
            return std::nullopt;
        }
        throw std::runtime_error(bytes.Error().Message);
    }
    try {
        return WineRegistryFile::Parse(bytes.Value());
    } catch (const std::exception& error) {
        throw std::runtime_error("'" + path + "': " + error.what());
    }
}

void StoreRegistry(const std::string& path, const WineRegistryFile& file)
{
    Veyra::Common::AtomicReplaceOptions replace;
    struct stat info {
    };
    if (::stat(path.c_str(), &info) == 0) {
        replace.Mode = info.st_mode & 07777;
    }
    if (auto written = Veyra::Common::ReplaceFileAtomically(path, file.Serialize(), replace); !written) {
        throw std::runtime_error(written.Error().Message);
    }
}

WineRegistryFile LoadForWriting(const RegistryReference& reference)
{
    auto file = LoadRegistry(reference.File);
    if (!file) {
        // A prefix without its registry file has never been started; a file made here would
        // stand in for Wine's own.
        throw std::runtime_error("The prefix has no registry file '" + reference.File +
                                 "'; start the launcher once in the prefix first");
    }
    return std::move(*file);
}

} // namespace

std::optional<WineRegistryValue> ReadPrefixValue(const RegistryReference& reference)
{
    const auto file = LoadRegistry(reference.File);
    return file ? file->Get(reference.Key, reference.Name) : std::nullopt;
}

void WritePrefixValue(const RegistryReference& reference, const std::optional<std::string>& text)
{
    auto file = LoadForWriting(reference);
    if (text) {
        file.SetString(reference.Key, reference.Name, *text);
    } else if (!file.Remove(reference.Key, reference.Name)) {
        return;
    }
    StoreRegistry(reference.File, file);
}

void WritePrefixBinary(const RegistryReference& reference, const std::vector<std::uint8_t>& bytes)
{
    auto file = LoadForWriting(reference);
    file.SetBinary(reference.Key, reference.Name, bytes);
    StoreRegistry(reference.File, file);
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
