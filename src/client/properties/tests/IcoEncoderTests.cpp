// SPDX-License-Identifier: GPL-3.0-or-later
// The ICO layout written by IcoEncoder, and the embedded logo images.
#include "client/properties/IcoEncoder.h"
#include "client/properties/Resources.h"

#include "common/base/system/Exceptions.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using Veyra::Zentrix::Client::IcoEncoder;

std::uint16_t Le16(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<std::uint16_t>(bytes.constData() + at);
}

std::uint32_t Le32(const QByteArray& bytes, qsizetype at)
{
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + at);
}

QImage Filled(int size, QImage::Format format)
{
    QImage image(size, size, format);
    image.fill(Qt::darkCyan);
    return image;
}

QByteArray EncodeToBytes(const QList<QImage>& bitmaps)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly));
    IcoEncoder::Encode(buffer, bitmaps);
    return bytes;
}

TEST(IcoEncoderTest, DirectoryAndImagesOfThreeBitmaps)
{
    const QList<QImage> bitmaps = {Filled(16, QImage::Format_ARGB32), Filled(32, QImage::Format_ARGB32),
                                   Filled(256, QImage::Format_ARGB32)};
    const QByteArray file = EncodeToBytes(bitmaps);

    ASSERT_GE(file.size(), 54);
    EXPECT_EQ(Le16(file, 0), 0);
    EXPECT_EQ(Le16(file, 2), 1);
    EXPECT_EQ(Le16(file, 4), 3);

    std::uint32_t expectedOffset = 54;
    for (int i = 0; i < 3; ++i) {
        const qsizetype entry = 6 + 16 * i;
        const int size = bitmaps[i].width();
        EXPECT_EQ(static_cast<std::uint8_t>(file[entry]), static_cast<std::uint8_t>(size)) << i;
        EXPECT_EQ(static_cast<std::uint8_t>(file[entry + 1]), static_cast<std::uint8_t>(size)) << i;
        EXPECT_EQ(file[entry + 2], '\0');
        EXPECT_EQ(file[entry + 3], '\0');
        EXPECT_EQ(Le16(file, entry + 4), 0);
        EXPECT_EQ(Le16(file, entry + 6), 32);
        const std::uint32_t length = Le32(file, entry + 8);
        const std::uint32_t offset = Le32(file, entry + 12);
        EXPECT_EQ(offset, expectedOffset) << i;
        ASSERT_LE(offset + length, static_cast<std::uint32_t>(file.size()));
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(file.mid(offset, length), "PNG")) << i;
        EXPECT_EQ(decoded.size(), bitmaps[i].size());
        EXPECT_EQ(decoded.pixelColor(3, 3), QColor(Qt::darkCyan));
        expectedOffset = offset + length;
    }
    EXPECT_EQ(expectedOffset, static_cast<std::uint32_t>(file.size()));
    EXPECT_EQ(file[6 + 32], '\0'); // 256 pixels wide
    EXPECT_EQ(file[6 + 33], '\0');
}

TEST(IcoEncoderTest, BitsPerPixelFollowTheColourType)
{
    const QByteArray file = EncodeToBytes(
        {Filled(8, QImage::Format_RGB888), Filled(8, QImage::Format_Grayscale8), Filled(8, QImage::Format_RGBA8888)});
    EXPECT_EQ(Le16(file, 6 + 6), 24);
    EXPECT_EQ(Le16(file, 22 + 6), 8);
    EXPECT_EQ(Le16(file, 38 + 6), 32);
}

TEST(IcoEncoderTest, EmptyListGivesTheHeaderOnly)
{
    EXPECT_EQ(EncodeToBytes({}), QByteArray("\0\0\1\0\0\0", 6));
}

TEST(IcoEncoderTest, WritesAtTheCurrentPositionAndLeavesTheStreamOpen)
{
    QByteArray bytes("prefix");
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    ASSERT_TRUE(buffer.seek(bytes.size()));
    IcoEncoder::Encode(buffer, {Filled(4, QImage::Format_ARGB32)});
    EXPECT_TRUE(buffer.isOpen());
    EXPECT_TRUE(bytes.startsWith("prefix"));
    EXPECT_EQ(Le16(bytes, 6 + 4), 1);
    EXPECT_EQ(Le32(bytes, 6 + 6 + 12), 22U); // offsets count from the icon's own start
}

TEST(IcoEncoderTest, RejectedInputWritesNothing)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    EXPECT_THROW(IcoEncoder::Encode(buffer, QList<QImage>(32768)), Veyra::Common::ArgumentOutOfRangeException);
    EXPECT_THROW(IcoEncoder::Encode(buffer, {Filled(4, QImage::Format_ARGB32), QImage()}),
                 Veyra::Common::ArgumentException);
    EXPECT_TRUE(bytes.isEmpty());

    QBuffer readOnly;
    ASSERT_TRUE(readOnly.open(QIODevice::ReadOnly));
    EXPECT_THROW(IcoEncoder::Encode(readOnly, {}), Veyra::Common::IOException);
}

TEST(ResourcesTest, LogosArePngsOfTheirSize)
{
    using Veyra::Zentrix::Properties::Resources;
    for (const int size : Resources::AppLogoSizes) {
        const auto bytes = Resources::GetObject(QStringLiteral("AppLogo_") + QString::number(size));
        ASSERT_TRUE(bytes.has_value()) << size;
        QImage logo;
        ASSERT_TRUE(logo.loadFromData(*bytes, "PNG")) << size;
        EXPECT_EQ(logo.size(), QSize(size, size));
    }
    EXPECT_EQ(Resources::AppLogo_512(), Resources::GetObject(QStringLiteral("AppLogo_512")));
    EXPECT_TRUE(Resources::GetObject(QStringLiteral("open_source_library")).has_value());
    EXPECT_EQ(Resources::GetObject(QStringLiteral("AppLogo_1000")), std::nullopt);
    EXPECT_EQ(Resources::GetObject(QStringLiteral("../AppLogo_16")), std::nullopt);
}

} // namespace
