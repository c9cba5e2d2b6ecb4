// SPDX-License-Identifier: GPL-3.0-or-later
// Base64Extensions: encoder and the strict and white-space-tolerant decoders.
#include "common/base/system/Base64Extensions.h"

#include "common/base/system/Exceptions.h"

namespace Veyra::Common {

namespace {

constexpr char Standard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char UrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t LineLength = 76;

[[noreturn]] void ThrowInvalidBase64()
{
    throw FormatException("The input is not a valid Base-64 string as it contains a non-base 64 "
                          "character, more than two padding characters, or an illegal character "
                          "among the padding characters.");
}

void CheckOptions(Base64FormattingOptions options)
{
    if (options != Base64FormattingOptions::None && options != Base64FormattingOptions::InsertLineBreaks)
        throw ArgumentOutOfRangeException("options");
}

std::string Encode(const std::uint8_t* data, std::size_t size, const char* alphabet, bool pad)
{
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    if (const std::size_t rest = size - i; rest != 0) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (rest == 2)
            v |= std::uint32_t{data[i + 1]} << 8;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        if (rest == 2)
            out += alphabet[(v >> 6) & 63];
        if (pad)
            out.append(rest == 2 ? 1 : 2, '=');
    }
    return out;
}

int StandardValue(char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

bool IsBase64WhiteSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string InsertLineBreaks(const std::string& text)
{
    if (text.size() <= LineLength)
        return text;
    std::string out;
    out.reserve(text.size() + text.size() / LineLength * 2);
    for (std::size_t i = 0; i < text.size(); i += LineLength) {
        if (i != 0)
            out += "\r\n";
        out.append(text, i, LineLength);
    }
    return out;
}

} // namespace

std::string Base64Extensions::Base64Encode(std::span<const std::uint8_t> bytes, Base64FormattingOptions options)
{
    CheckOptions(options);
    std::string text = Encode(bytes.data(), bytes.size(), Standard, true);
    if (options == Base64FormattingOptions::InsertLineBreaks)
        return InsertLineBreaks(text);
    return text;
}

std::string Base64Extensions::Base64Encode(std::span<const std::byte> bytes, Base64FormattingOptions options)
{
    return Base64Encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), options);
}

std::string Base64Extensions::Base64UrlEncode(std::span<const std::uint8_t> bytes)
{
    return Encode(bytes.data(), bytes.size(), UrlSafe, false);
}

std::vector<std::byte> Base64Extensions::Base64DecodeToByteArray(std::string_view text, Base64FormattingOptions options)
{
    CheckOptions(options);
    const bool skipWhiteSpace = options == Base64FormattingOptions::InsertLineBreaks;

    // Significant characters and trailing padding.
    std::size_t significant = 0;
    std::size_t padding = 0;
    for (const char c : text) {
        if (skipWhiteSpace && IsBase64WhiteSpace(c))
            continue;
        if (c == '=') {
            ++padding;
        } else {
            if (padding != 0 || StandardValue(c) < 0)
                ThrowInvalidBase64(); // a data character after padding, or not Base64 at all
            ++significant;
        }
    }
    if ((significant + padding) % 4 != 0 || padding > 2)
        ThrowInvalidBase64();
    // "==" must follow two data characters of a group, "=" three.
    if (padding != 0 && significant % 4 != 4 - padding)
        ThrowInvalidBase64();

    std::vector<std::byte> out;
    out.reserve(significant * 3 / 4);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (const char c : text) {
        const int value = StandardValue(c);
        if (value < 0)
            continue; // white space (when allowed) or padding
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::byte>((accumulator >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace Veyra::Common
