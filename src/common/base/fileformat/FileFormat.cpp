// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/fileformat/FileFormat.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace Veyra::Common {

namespace {

using Sequence = std::vector<std::optional<std::uint8_t>>;

// Images are recognised by comparing the first bytes of a buffer or stream with one static table
// of signatures, in row order, and the first match wins. Stream calls read just enough bytes for
// the longest signature, put the position back and then use the same comparison as buffers. The
// lookups by format index that table directly with the enum value less 2, so rows and enum values
// must stay in the same order without gaps. Signatures are built by small helpers in which an
// empty position stands for any byte.
Sequence Bytes(std::initializer_list<int> bytes)
{
    Sequence s;
    for (int b : bytes) {
        if (b < 0) {
            s.emplace_back(std::nullopt);
        } else {
            s.emplace_back(static_cast<std::uint8_t>(b));
        }
    }
    return s;
}

Sequence Ascii(std::string_view text, std::size_t wildcardsBefore = 0)
{
    // The wildcards come first: Ascii("ftypmif1", 4) has 12 positions, of which the first 4 match
    // anything. In HEIF files those bytes hold the size of the leading box, which varies.
    Sequence s(wildcardsBefore, std::nullopt);
    for (char c : text) {
        s.emplace_back(static_cast<std::uint8_t>(c));
    }
    return s;
}

Sequence RiffWebp()
{
    Sequence s = Ascii("RIFF");
    // The four bytes between "RIFF" and "WEBP" are the container's size field and differ from file
    // to file, which makes a sequence of 4 + 4 + 4 = 12 positions.
    s.insert(s.end(), 4, std::nullopt);
    const Sequence webp = Ascii("WEBP");
    s.insert(s.end(), webp.begin(), webp.end());
    return s;
}

// The two views point at string literals, so views handed out from a row stay valid for the whole
// run of the program.
struct FormatRow {
    ImageFormat format;
    std::string_view extension;
    std::string_view mime;
    FileFormat::MagicNumber magic;
};

const std::vector<FormatRow>& Table()
{
    // Built once, at the first call, and constant afterwards. A new format needs its row at the
    // place its enum value gives, and the range check in Row widened with it.
    static const std::vector<FormatRow> table = {
        {ImageFormat::BMP, ".bmp", "image/bmp", {{Bytes({0x42, 0x4D})}}},
        {ImageFormat::GIF, ".gif", "image/gif", {{Ascii("GIF87a"), Ascii("GIF89a")}}},
        {ImageFormat::ICO, ".ico", "image/x-icon", {{Bytes({0x00, 0x00, 0x01, 0x00})}}},
        {ImageFormat::JPEG, ".jpg", "image/jpeg", {{Bytes({0xFF, 0xD8, 0xFF})}}},
        {ImageFormat::PNG, ".png", "image/png", {{Bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A})}}},
        {ImageFormat::WEBP, ".webp", "image/webp", {{RiffWebp()}}},
        {ImageFormat::HEIF, ".heif", "image/heif", {{Ascii("ftypmif1", 4)}}},
        {ImageFormat::HEIFSequence, ".heif", "image/heif-sequence", {{Ascii("ftypmsf1", 4)}}},
        {ImageFormat::HEIC, ".heic", "image/heic", {{Ascii("ftypheic", 4), Ascii("ftypheix", 4)}}},
        {ImageFormat::HEICSequence, ".heic", "image/heic-sequence", {{Ascii("ftyphevc", 4), Ascii("ftyphevx", 4)}}},
    };
    return table;
}

const FormatRow& Row(ImageFormat format)
{
    const auto value = static_cast<int>(format);
    // An enum can hold a number it does not name, so the range is checked before indexing. JPEG is
    // 5 and takes row 3; 1 and 12 throw.
    if (value < 2 || value > 11) {
        throw std::out_of_range("imageFormat: " + std::to_string(value));
    }
    return Table()[static_cast<std::size_t>(value - 2)];
}

std::size_t LongestMagicNumber()
{
    std::size_t longest = 0;
    for (const FormatRow& row : Table()) {
        longest = std::max(longest, row.magic.GetLength());
    }
    return longest;
}

} // namespace

std::size_t FileFormat::MagicNumber::GetLength() const noexcept
{
    std::size_t longest = 0;
    for (const auto& sequence : Alternatives) {
        longest = std::max(longest, sequence.size());
    }
    return longest;
}

bool FileFormat::MagicNumber::Match(std::span<const std::byte> header) const noexcept
{
    for (const auto& sequence : Alternatives) {
        // A header too short for this alternative may still be long enough for another, so the
        // search goes on.
        if (header.size() < sequence.size()) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < sequence.size() && same; ++i) {
            // An empty position accepts any byte; the loop stops at the first byte that differs.
            same = !sequence[i] || static_cast<std::uint8_t>(header[i]) == *sequence[i];
        }
        if (same) {
            return true;
        }
    }
    return false;
}

bool FileFormat::MagicNumber::Match(std::istream& stream) const
{
    const std::vector<std::byte> header = ReadHeaderBuffer(stream, GetLength(), true);
    return Match(header);
}

std::vector<std::byte> FileFormat::ReadHeaderBuffer(std::istream& stream, std::size_t length, bool restorePosition)
{
    const auto previous = stream.exceptions();
    // Reaching the end of a short stream is normal here, so only a real read error may throw,
    // whatever the caller had set.
    stream.exceptions(std::ios::badbit);
    // An end or fail flag left by earlier reading would make tellg answer -1 for a stream that can
    // seek.
    stream.clear();
    const std::streampos position = stream.tellg();
    if (position == std::streampos(-1)) {
        stream.exceptions(previous);
        throw std::ios_base::failure("the stream cannot seek");
    }
    stream.seekg(0);
    std::vector<std::byte> header(length);
    stream.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(length));
    // Only the bytes really read are kept: asking for 12 from a stream of 3 gives a header of 3.
    header.resize(static_cast<std::size_t>(stream.gcount()));
    // A short read sets the fail flag. It must be cleared before seekg, which would otherwise not
    // move, and before the caller's exception mask returns, which could otherwise throw at once.
    stream.clear();
    if (restorePosition) {
        stream.seekg(position);
    }
    stream.exceptions(previous);
    return header;
}

std::optional<ImageFormat> FileFormat::IsImage(std::span<const std::byte> buffer) noexcept
{
    for (const FormatRow& row : Table()) {
        if (row.magic.Match(buffer)) {
            return row.format;
        }
    }
    return std::nullopt;
}

std::optional<ImageFormat> FileFormat::IsImage(std::istream& stream)
{
    const std::vector<std::byte> header = ReadHeaderBuffer(stream, LongestMagicNumber(), true);
    return IsImage(header);
}

FileFormat::AnalyzeFileTypeResult FileFormat::Analyze(std::span<const std::byte> buffer) noexcept
{
    AnalyzeFileTypeResult result;
    if (const auto format = IsImage(buffer)) {
        result.Format = format;
        result.IsImage = true;
        // The format came from the table, so Row cannot throw here. Without a match the result
        // keeps its defaults: no format and an empty extension.
        result.Extension = Row(*format).extension;
    }
    return result;
}

const std::vector<ImageFormat>& FileFormat::AllFormats()
{
    static const std::vector<ImageFormat> formats = [] {
        std::vector<ImageFormat> all;
        for (const FormatRow& row : Table()) {
            all.push_back(row.format);
        }
        return all;
    }();
    return formats;
}

const std::vector<ImageFormat>& FileFormat::UploadFormats()
{
    // Kept by hand in step with the MIME types below; a format added to one list needs its type in
    // the other.
    static const std::vector<ImageFormat> formats = {ImageFormat::JPEG, ImageFormat::PNG};
    return formats;
}

const std::vector<std::string_view>& FileFormat::UploadMimeTypes()
{
    static const std::vector<std::string_view> types = {"image/jpeg", "image/png"};
    return types;
}

const std::vector<ImageFormat>& FileFormat::HeifFamily()
{
    static const std::vector<ImageFormat> formats = {ImageFormat::HEIF, ImageFormat::HEIFSequence, ImageFormat::HEIC,
                                                     ImageFormat::HEICSequence};
    return formats;
}

std::string_view ImageFormatEnumExtensions::GetExtension(ImageFormat format)
{
    return Row(format).extension;
}

std::string_view ImageFormatEnumExtensions::GetMIME(ImageFormat format)
{
    return Row(format).mime;
}

const FileFormat::MagicNumber& ImageFormatEnumExtensions::GetMagicNumber(ImageFormat format)
{
    return Row(format).magic;
}

} // namespace Veyra::Common
