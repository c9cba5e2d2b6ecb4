// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 <-> UTF-16 conversion with replacement of ill-formed input.
#include "common/base/system/Utf16.h"

namespace Veyra::Common::Utf16 {

namespace {

// One step of the decoder; `valid` tells a real U+FFFD in the input from a replacement.
char32_t Decode(std::string_view s, std::size_t& pos, bool& valid) noexcept
{
    // Plain char may be signed, and the range tests below need values 0 to 255.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    valid = true;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int need = 0;
    // The allowed range of the next continuation byte. Some lead bytes narrow it for the second
    // byte: E0 and F0 to shut out overlong forms, ED to shut out surrogates, F4 to shut out values
    // above U+10FFFF.
    unsigned char lower = 0x80, upper = 0xBF;
    char32_t cp = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0)
            lower = 0xA0;
        else if (b0 == 0xED)
            upper = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0)
            lower = 0x90;
        else if (b0 == 0xF4)
            upper = 0x8F;
    } else {
        // A stray continuation byte or an impossible lead byte is consumed alone, so the callers'
        // loops still move forward.
        ++pos;
        valid = false;
        return ReplacementCharacter;
    }
    ++pos;
    for (int i = 0; i < need; ++i) {
        if (pos >= s.size()) {
            valid = false;
            return ReplacementCharacter;
        }
        const auto b = static_cast<unsigned char>(s[pos]);
        // The offending byte is not consumed, because it may start the next character: E2 82 41
        // gives one U+FFFD and then 'A'.
        if (b < lower || b > upper) {
            valid = false;
            return ReplacementCharacter;
        }
        // The narrowed range applies to the second byte only; later ones may be anything from 80
        // to BF.
        lower = 0x80;
        upper = 0xBF;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
        ++pos;
    }
    return cp;
}

} // namespace

char32_t DecodeUtf8(std::string_view utf8, std::size_t& position) noexcept
{
    bool valid = true;
    return Decode(utf8, position, valid);
}

void AppendUtf8(std::string& out, char32_t cp)
{
    // The replacement is made before the length is chosen, so U+FFFD takes the three-byte branch.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = ReplacementCharacter;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::u16string FromUtf8(std::string_view utf8)
{
    std::u16string out;
    // Enough for any input: no sequence yields more code units than it has bytes, and four bytes
    // yield two.
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t cp = DecodeUtf8(utf8, pos);
        if (cp >= 0x10000) {
            // The 20 bits left after the subtraction are split in half: U+1F600 leaves 0xF600,
            // which gives D83D and DE00.
            const char32_t v = cp - 0x10000;
            out += static_cast<char16_t>(0xD800 + (v >> 10));
            out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16)
{
    std::string out;
    // Only a starting size, as one code unit can need three bytes.
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            const char32_t cp =
                0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            AppendUtf8(out, cp);
            // Skips the low surrogate already used, which would otherwise be appended as U+FFFD.
            ++i;
        } else {
            AppendUtf8(out, u); // a lone surrogate becomes U+FFFD
        }
    }
    return out;
}

// Uses the same decoder as FromUtf8, so an ill-formed subpart counts as one unit in both.
std::size_t LengthOfUtf8(std::string_view utf8) noexcept
{
    std::size_t length = 0;
    std::size_t pos = 0;
    while (pos < utf8.size())
        length += DecodeUtf8(utf8, pos) >= 0x10000 ? 2 : 1;
    return length;
}

bool IsValidUtf8(std::string_view utf8) noexcept
{
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Plain ASCII runs are the common case.
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // Decode is called directly because its flag is needed: the bytes EF BF BD are a valid
        // U+FFFD, which the returned code point alone can't tell from a replacement.
        bool valid = true;
        Decode(utf8, pos, valid);
        if (!valid)
            return false;
    }
    return true;
}

bool IsValidUtf16(std::u16string_view utf16) noexcept
{
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t u = utf16[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            // A low surrogate seen here has no partner, since the branch above steps over the
            // paired ones.
            return false;
        }
    }
    return true;
}

std::string ReplaceInvalidUtf8(std::string_view utf8)
{
    if (IsValidUtf8(utf8))
        return std::string(utf8);
    std::string out;
    // A replacement takes three bytes and may stand for a single bad one, so the result can
    // outgrow the input; the extra 8 bytes cover four such cases before the string must grow.
    out.reserve(utf8.size() + 8);
    std::size_t pos = 0;
    while (pos < utf8.size())
        AppendUtf8(out, DecodeUtf8(utf8, pos));
    return out;
}

} // namespace Veyra::Common::Utf16
