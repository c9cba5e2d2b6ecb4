// SPDX-License-Identifier: GPL-3.0-or-later
// Image files recognised by their first bytes, not by their names: the table of formats
// (magic number, extension, MIME type) and the matcher of magic numbers with wildcard positions
// and alternatives. Pure functions over bytes; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace Veyra::Common {

// In detection order.
enum class ImageFormat : std::uint8_t {
    BMP = 2,
    GIF = 3,
    ICO = 4,
    JPEG = 5,
    PNG = 6,
    WEBP = 7,
    HEIF = 8,
    HEIFSequence = 9,
    HEIC = 10,
    HEICSequence = 11,
};

class FileFormat
{
public:
    // Alternatives of byte sequences; an empty optional is a position that matches any byte.
    struct MagicNumber {
        std::vector<std::vector<std::optional<std::uint8_t>>> Alternatives;

        // The longest alternative.
        std::size_t GetLength() const noexcept;
        // True when an alternative matches the start of the header (a shorter header never
        // matches; bytes beyond the sequence are ignored).
        bool Match(std::span<const std::byte> header) const noexcept;
        // Reads the header of GetLength() bytes from offset 0 and restores the position.
        bool Match(std::istream& stream) const;
    };

    struct AnalyzeFileTypeResult {
        std::string_view Extension;
        bool IsImage = false;
        std::optional<ImageFormat> Format;
    };

    static std::optional<ImageFormat> IsImage(std::span<const std::byte> buffer) noexcept;
    // Reads up to the longest magic number from offset 0; the position is restored. A stream
    // that cannot seek fails (std::ios_base::failure).
    static std::optional<ImageFormat> IsImage(std::istream& stream);
    static AnalyzeFileTypeResult Analyze(std::span<const std::byte> buffer) noexcept;

    // Every format, in detection order.
    static const std::vector<ImageFormat>& AllFormats();
    // What the web service accepts for image uploads, and their MIME types.
    static const std::vector<ImageFormat>& UploadFormats();
    static const std::vector<std::string_view>& UploadMimeTypes();
    static const std::vector<ImageFormat>& HeifFamily();

    // The leading bytes of a stream, min(length, the stream's size) of them, read from offset 0.
    static std::vector<std::byte> ReadHeaderBuffer(std::istream& stream, std::size_t length, bool restorePosition);
};

struct ImageFormatEnumExtensions {
    // std::out_of_range naming "imageFormat" for a value outside the table.
    static std::string_view GetExtension(ImageFormat format);
    static std::string_view GetMIME(ImageFormat format);
    static const FileFormat::MagicNumber& GetMagicNumber(ImageFormat format);
};

} // namespace Veyra::Common
