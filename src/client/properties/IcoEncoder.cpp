// SPDX-License-Identifier: GPL-3.0-or-later
// The ICO writer.
#include "client/properties/IcoEncoder.h"

#include "common/base/system/Exceptions.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace Veyra::Zentrix::Client {

namespace {

void AppendLe16(QByteArray& out, std::uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void AppendLe32(QByteArray& out, std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

QByteArray EncodePng(const QImage& bitmap)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless at any setting; Qt's quality value only chooses the compression effort, so
    // the encoder's default is kept.
    if (!bitmap.save(&buffer, "PNG")) {
        throw Veyra::Common::ArgumentException("The bitmap cannot be encoded as PNG.", "bitmaps");
    }
    return png;
}

} // namespace

void IcoEncoder::Encode(QIODevice& output, const QList<QImage>& bitmaps)
{
    if (bitmaps.size() > MaxImageCount) {
        throw Veyra::Common::ArgumentOutOfRangeException("bitmaps", "An icon file holds at most 32767 images.");
    }
    const auto count = static_cast<std::uint32_t>(bitmaps.size());

    // The PNG blocks live only for this call, also when writing fails.
    std::vector<QByteArray> images;
    images.reserve(count);
    for (const QImage& bitmap : bitmaps) {
        if (bitmap.isNull()) {
            throw Veyra::Common::ArgumentException("A bitmap is empty.", "bitmaps");
        }
        images.push_back(EncodePng(bitmap));
    }

    QByteArray head;
    head.reserve(static_cast<qsizetype>(6 + 16 * count));
    AppendLe16(head, 0);
    AppendLe16(head, 1);
    AppendLe16(head, static_cast<std::uint16_t>(count));
    std::uint32_t offset = 6 + 16 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const QImage& bitmap = bitmaps[static_cast<qsizetype>(i)];
        const auto size = static_cast<std::uint32_t>(images[i].size());
        head.append(static_cast<char>(static_cast<std::uint8_t>(bitmap.width())));
        head.append(static_cast<char>(static_cast<std::uint8_t>(bitmap.height())));
        head.append('\0'); // colour count
        head.append('\0'); // reserved
        AppendLe16(head, 0); // colour planes
        AppendLe16(head, static_cast<std::uint16_t>((bitmap.depth() + 7) / 8 * 8));
        AppendLe32(head, size);
        AppendLe32(head, offset);
        offset += size;
    }

    auto write = [&output](const QByteArray& bytes) {
        if (output.write(bytes) != bytes.size()) {
            throw Veyra::Common::IOException("The icon could not be written: " + output.errorString().toStdString());
        }
    };
    write(head);
    for (const QByteArray& image : images) {
        write(image);
    }
}

} // namespace Veyra::Zentrix::Client
