// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/records/UnicodeText.h"

#include "common/base/system/Ascii.h"

namespace Veyra::Zentrix::Plugins::Accelerator::Text {
namespace {

// Recognises Unicode white space in UTF-8 bytes and builds trimming on it, alongside line
// splitting, shortened text and case-insensitive matching. WhiteSpaceAt decodes one character with
// DecodeAt and tests its code point; TrimStart steps forward with it, and TrimEnd steps back
// through EndsWithWhiteSpace. Trimmed texts and lines are views into the caller's bytes and must
// not outlive them.
bool IsWhiteSpaceCodePoint(char32_t c) noexcept
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the well-formed sequence at pos (1 to 3 bytes suffice for every white-space character).
std::size_t DecodeAt(std::string_view text, std::size_t pos, char32_t& c) noexcept
{
    // The caller must ensure pos is inside the text; WhiteSpaceAt does so.
    const auto b0 = static_cast<unsigned char>(text[pos]);
    if (b0 < 0x80) {
        c = b0;
        return 1;
    }
    auto cont = [&](std::size_t i) {
        return pos + i < text.size() && (static_cast<unsigned char>(text[pos + i]) & 0xC0) == 0x80;
    };
    // Lead bytes C0 and C1 could only begin overlong forms of ASCII, so they are refused. C2 A0
    // decodes to A0, the no-break space.
    if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2 && cont(1)) {
        c = (char32_t(b0 & 0x1F) << 6) | (static_cast<unsigned char>(text[pos + 1]) & 0x3F);
        return 2;
    }
    if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
        c = (char32_t(b0 & 0x0F) << 12) | (char32_t(static_cast<unsigned char>(text[pos + 1]) & 0x3F) << 6) |
            (static_cast<unsigned char>(text[pos + 2]) & 0x3F);
        // A value below 0x800 would be an overlong form. E3 80 80 gives 0x3000 and passes.
        return c >= 0x800 ? 3 : 0;
    }
    return 0;
}

} // namespace

std::size_t WhiteSpaceAt(std::string_view text, std::size_t pos) noexcept
{
    if (pos >= text.size())
        return 0;
    char32_t c = 0;
    const std::size_t n = DecodeAt(text, pos, c);
    return n != 0 && IsWhiteSpaceCodePoint(c) ? n : 0;
}

bool EndsWithWhiteSpace(std::string_view text, std::size_t& length) noexcept
{
    for (std::size_t n = 1; n <= 3 && n <= text.size(); ++n) {
        // The sequence must reach exactly to the end. For E2 80 A8, n of 1 and 2 start on
        // continuation bytes and give 0; n of 3 matches.
        if (WhiteSpaceAt(text, text.size() - n) == n) {
            length = n;
            return true;
        }
    }
    return false;
}

std::string_view TrimStart(std::string_view text) noexcept
{
    std::size_t pos = 0;
    while (std::size_t n = WhiteSpaceAt(text, pos))
        pos += n;
    return text.substr(pos);
}

std::string_view TrimEnd(std::string_view text) noexcept
{
    std::size_t n = 0;
    while (EndsWithWhiteSpace(text, n))
        text.remove_suffix(n);
    return text;
}

std::string_view Trim(std::string_view text) noexcept
{
    return TrimEnd(TrimStart(text));
}

bool IsBlank(std::string_view text) noexcept
{
    return TrimStart(text).empty();
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one break; without this skip it would add an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string ShownStart(std::string_view text, std::size_t maxBytes)
{
    constexpr std::string_view mark = "\xE2\x80\xA6";
    if (text.size() <= maxBytes)
        return std::string(text);
    // Leaves room for the three-byte mark: a bound of 10 keeps at most 7 bytes of text.
    std::size_t end = maxBytes > mark.size() ? maxBytes - mark.size() : 0;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end; // not inside a character
    std::string out(text.substr(0, end));
    out += mark;
    return out;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view part) noexcept
{
    if (part.empty())
        return true;
    if (part.size() > text.size())
        return false;
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
        if (Common::Ascii::EqualsIgnoreCase(text.substr(i, part.size()), part))
            return true;
    }
    return false;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) noexcept
{
    // The size test must come first, or the subtraction would wrap around for a suffix longer than
    // the text.
    return text.size() >= suffix.size() &&
           Common::Ascii::EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator::Text
