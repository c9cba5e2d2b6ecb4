// SPDX-License-Identifier: GPL-3.0-or-later
// Guid: text forms, parsing and random generation.
#include "common/base/system/Guid.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/Exceptions.h"
#include "common/base/system/RandomText.h"

#include <cstring>

namespace Veyra::Common {

namespace {

// Converts 16 stored bytes to and from the text forms of a GUID, creates random ones and orders
// them. Formatting, parsing and comparison share one index table that maps text position to
// storage position, so they agree on the mixed byte order. The throwing parsers are thin layers
// over the non-throwing ones, which reset the result before or upon failure.
constexpr char HexDigits[] = "0123456789abcdef";

// Text order of the 16 bytes: the first three groups are stored little-endian.
constexpr int TextOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

// Returns -1 for anything that is no hex digit, which ParseDigits tests for before combining two
// digits.
int HexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool IsWhiteSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// 32 hex digits, optionally with hyphens after digits 8, 12, 16 and 20.
bool ParseDigits(std::string_view text, bool hyphens, Guid::Bytes16& bytes) noexcept
{
    // The exact length makes every later index valid: 32 digits plus 4 hyphens is 36, so text[pos
    // + 1] never runs past the end.
    const std::size_t expected = hyphens ? 36 : 32;
    if (text.size() != expected)
        return false;
    std::size_t pos = 0;
    for (int i = 0; i < 16; ++i) {
        // i counts bytes, not digits, so a hyphen before bytes 4, 6, 8 and 10 stands after digits
        // 8, 12, 16 and 20.
        if (hyphens && (i == 4 || i == 6 || i == 8 || i == 10)) {
            if (text[pos] != '-')
                return false;
            ++pos;
        }
        const int high = HexValue(text[pos]);
        const int low = HexValue(text[pos + 1]);
        if (high < 0 || low < 0)
            return false;
        // "af" gives 10 * 16 + 15 = 175. Bytes already stored stay in the output when a later
        // digit is bad, so callers must use it only on success.
        bytes[static_cast<std::size_t>(TextOrder[i])] = static_cast<std::uint8_t>(high * 16 + low);
        pos += 2;
    }
    return true;
}

char NormalFormat(char format) noexcept
{
    return Ascii::ToUpper(format);
}

} // namespace

// The bytes are taken in storage order, not text order: 33 22 11 00 at the start reads as
// "00112233" in text.
Guid::Guid(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() != 16)
        throw ArgumentException("Byte array for Guid must be exactly 16 bytes long.", "b");
    std::memcpy(bytes_.data(), bytes.data(), 16);
}

Guid::Guid(std::span<const std::byte> bytes)
{
    if (bytes.size() != 16)
        throw ArgumentException("Byte array for Guid must be exactly 16 bytes long.", "b");
    std::memcpy(bytes_.data(), bytes.data(), 16);
}

// Splits the first three groups low byte first, whatever the byte order of the machine: a =
// 0x00112233 is stored as 33 22 11 00. The last eight bytes keep their order.
Guid::Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint8_t d, std::uint8_t e, std::uint8_t f,
           std::uint8_t g, std::uint8_t h, std::uint8_t i, std::uint8_t j, std::uint8_t k) noexcept
    : bytes_{static_cast<std::uint8_t>(a),
             static_cast<std::uint8_t>(a >> 8),
             static_cast<std::uint8_t>(a >> 16),
             static_cast<std::uint8_t>(a >> 24),
             static_cast<std::uint8_t>(b),
             static_cast<std::uint8_t>(b >> 8),
             static_cast<std::uint8_t>(c),
             static_cast<std::uint8_t>(c >> 8),
             d,
             e,
             f,
             g,
             h,
             i,
             j,
             k}
{
}

Guid Guid::NewGuid()
{
    Bytes16 bytes{};
    RandomText::GetBytes(std::span<std::uint8_t>(bytes));
    // Version 4 in the high nibble of the third group (byte 7, little-endian), RFC 4122 variant.
    bytes[7] = static_cast<std::uint8_t>((bytes[7] & 0x0F) | 0x40);
    // Keeps the low six bits and sets the top two to binary 10, so 0xFF becomes 0xBF and the
    // fourth group starts with 8, 9, a or b. With the version nibble this leaves 122 random bits.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Guid(bytes);
}

std::string Guid::ToString(char format) const
{
    const char f = NormalFormat(format);
    // The X form nests its last eight bytes, as in "{0x00112233,0x4455,0x6677,{0x88,0x99,...}}",
    // and so does not fit the common loop below.
    if (f == 'X') {
        std::string text = "{0x";
        auto hex = [&](int index) {
            const std::uint8_t b = bytes_[static_cast<std::size_t>(TextOrder[index])];
            text += HexDigits[b >> 4];
            text += HexDigits[b & 0x0F];
        };
        for (int i = 0; i < 4; ++i)
            hex(i);
        text += ",0x";
        hex(4);
        hex(5);
        text += ",0x";
        hex(6);
        hex(7);
        text += ",{";
        for (int i = 8; i < 16; ++i) {
            text += "0x";
            hex(i);
            if (i != 15)
                text += ',';
        }
        text += "}}";
        return text;
    }
    if (f != 'D' && f != 'N' && f != 'B' && f != 'P')
        throw FormatException("Format string can be only \"D\", \"d\", \"N\", \"n\", \"P\", \"p\", \"B\", \"b\", \"X\" "
                              "or \"x\".");
    std::string text;
    // 38 is the longest of the remaining forms: 32 digits, 4 hyphens and 2 brackets.
    text.reserve(38);
    if (f == 'B')
        text += '{';
    else if (f == 'P')
        text += '(';
    for (int i = 0; i < 16; ++i) {
        if (f != 'N' && (i == 4 || i == 6 || i == 8 || i == 10))
            text += '-';
        const std::uint8_t b = bytes_[static_cast<std::size_t>(TextOrder[i])];
        text += HexDigits[b >> 4];
        text += HexDigits[b & 0x0F];
    }
    if (f == 'B')
        text += '}';
    else if (f == 'P')
        text += ')';
    return text;
}

// Accepts no surrounding white space, unlike TryParse. The result is cleared first, so after a
// failure it holds the default value and not what the caller had there.
bool Guid::TryParseExact(std::string_view text, char format, Guid& result) noexcept
{
    result = Guid();
    Bytes16 bytes{};
    bool ok = false;
    switch (NormalFormat(format)) {
    case 'N':
        ok = ParseDigits(text, false, bytes);
        break;
    case 'D':
        ok = ParseDigits(text, true, bytes);
        break;
    case 'B':
        // The length test must stay first: it guards front, back and substr against short or empty
        // text.
        ok = text.size() == 38 && text.front() == '{' && text.back() == '}' &&
             ParseDigits(text.substr(1, 36), true, bytes);
        break;
    case 'P':
        ok = text.size() == 38 && text.front() == '(' && text.back() == ')' &&
             ParseDigits(text.substr(1, 36), true, bytes);
        break;
    default:
        break;
    }
    if (ok)
        result = Guid(bytes);
    return ok;
}

// Trims white space and lets the remaining length pick the form: 32 for N, 36 for D, 38 for P or B
// depending on the first character. A 38-character text with another first character fails in the
// B check.
bool Guid::TryParse(std::string_view text, Guid& result) noexcept
{
    while (!text.empty() && IsWhiteSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsWhiteSpace(text.back()))
        text.remove_suffix(1);
    switch (text.size()) {
    case 32:
        return TryParseExact(text, 'N', result);
    case 36:
        return TryParseExact(text, 'D', result);
    case 38:
        return TryParseExact(text, text.front() == '(' ? 'P' : 'B', result);
    default:
        result = Guid();
        return false;
    }
}

Guid Guid::Parse(std::string_view text)
{
    Guid result;
    if (!TryParse(text, result))
        throw FormatException("Unrecognized Guid format.");
    return result;
}

Guid Guid::ParseExact(std::string_view text, char format)
{
    const char f = NormalFormat(format);
    if (f != 'D' && f != 'N' && f != 'B' && f != 'P')
        throw FormatException("Format string can be only \"D\", \"d\", \"N\", \"n\", \"P\", \"p\", \"B\", \"b\", \"X\" "
                              "or \"x\".");
    Guid result;
    if (!TryParseExact(text, f, result))
        throw FormatException("Unrecognized Guid format.");
    return result;
}

// Compares in text order, so sorting agrees with sorting the lower-case text. Stored 01 00 00 00
// is "00000001" and 00 01 00 00 is "00000100": the first is smaller here, while a plain comparison
// of storage would say the opposite.
std::strong_ordering operator<=>(const Guid& a, const Guid& b) noexcept
{
    for (const int index : TextOrder) {
        const auto i = static_cast<std::size_t>(index);
        if (a.bytes_[i] != b.bytes_[i])
            return a.bytes_[i] <=> b.bytes_[i];
    }
    return std::strong_ordering::equal;
}

} // namespace Veyra::Common
