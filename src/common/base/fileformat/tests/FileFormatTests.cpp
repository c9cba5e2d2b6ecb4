// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/fileformat/FileFormat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace Veyra::Common;

namespace {

// The tests feed short handmade headers to the stream form of the detection and compare the format
// found, then check the stream position and the table lookups. Text builds a header from byte
// values plus a readable tail, which lets it hold zero bytes that would end a plain string literal
// early.
std::string Text(std::initializer_list<int> bytes, std::string_view tail = {})
{
    std::string s;
    for (int b : bytes) {
        s.push_back(static_cast<char>(b));
    }
    s.append(tail);
    return s;
}

std::optional<ImageFormat> Detect(const std::string& bytes)
{
    std::istringstream stream(bytes);
    return FileFormat::IsImage(stream);
}

} // namespace

TEST(FileFormatTests, SignaturesAndNearMisses)
{
    // Each near miss differs from a signature in one way: JPEG and WEBP cut one byte short, a
    // wrong GIF version, an unlisted brand after "ftyp". The WEBP size bytes 1 to 4 show that
    // those positions match anything.
    const std::pair<std::string, std::optional<ImageFormat>> cases[] = {
        {Text({0xFF, 0xD8, 0xFF}), ImageFormat::JPEG},
        {Text({0xFF, 0xD8}), std::nullopt},
        {Text({'R', 'I', 'F', 'F', 0, 0, 0, 0}, "WEB"), std::nullopt},
        {Text({'R', 'I', 'F', 'F', 1, 2, 3, 4}, "WEBP"), ImageFormat::WEBP},
        {"GIF89a....", ImageFormat::GIF},
        {"GIF88a....", std::nullopt},
        {Text({0, 0, 0, 0x18}, "ftypheix...."), ImageFormat::HEIC},
        {Text({0, 0, 0, 0x18}, "ftypmif1...."), ImageFormat::HEIF},
        {Text({0, 0, 0, 0x18}, "ftypavif...."), std::nullopt},
        {Text({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), ImageFormat::PNG},
        {"BM", ImageFormat::BMP},
        {"<html><body>error</body></html>", std::nullopt},
    };
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(Detect(bytes), expected) << bytes;
    }
}

TEST(FileFormatTests, StreamIsReadFromTheStartAndLeftWhereItWas)
{
    std::string bytes = Text({0xFF, 0xD8, 0xFF});
    // The padding makes offset 100 a real position, away from both the start and the end.
    bytes.resize(200, 'x');
    std::istringstream stream(bytes);
    stream.seekg(100);
    EXPECT_EQ(FileFormat::IsImage(stream), ImageFormat::JPEG);
    EXPECT_EQ(stream.tellg(), std::streampos(100));
}

TEST(FileFormatTests, TableLookups)
{
    EXPECT_EQ(ImageFormatEnumExtensions::GetExtension(ImageFormat::JPEG), ".jpg");
    EXPECT_EQ(ImageFormatEnumExtensions::GetMIME(ImageFormat::HEICSequence), "image/heic-sequence");
    EXPECT_EQ(ImageFormatEnumExtensions::GetMagicNumber(ImageFormat::WEBP).GetLength(), 12u);
    // 12 and 1 lie just outside the valid values 2 to 11, one on each side.
    EXPECT_THROW(ImageFormatEnumExtensions::GetMIME(static_cast<ImageFormat>(12)), std::out_of_range);
    EXPECT_THROW(ImageFormatEnumExtensions::GetExtension(static_cast<ImageFormat>(1)), std::out_of_range);
    EXPECT_EQ(FileFormat::AllFormats().size(), 10u);
    EXPECT_EQ(FileFormat::UploadMimeTypes(), (std::vector<std::string_view>{"image/jpeg", "image/png"}));
}
