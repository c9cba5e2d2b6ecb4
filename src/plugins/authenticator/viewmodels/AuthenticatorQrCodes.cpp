// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/viewmodels/AuthenticatorQrCodes.h"

#include "common/base/serialization/ByteCompression.h"
#include "common/base/serialization/MessagePackSerializer.h"

#include <QBuffer>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <stdexcept>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Packs one authenticator entry into a compressed binary payload, reads such a payload back, and
// draws bytes or text as QR images. RenderQrBytes and RenderQrText differ in how they widen their
// input and in the character set they name; both then go through Render, which reports a standard
// exception in the returned State and Error instead of letting it out. PngDataUrl is the last
// step, turning a finished image into text a view can load.
std::vector<std::byte> QrPayload(const Veyra::Zentrix::Models::AuthenticatorDTO& entry)
{
    auto bytes = Veyra::Common::MessagePackSerializer::Serialize(Veyra::Zentrix::Models::ToExport(entry, false));
    auto payload = Veyra::Common::ByteArrayExtensions::CompressByteArrayByBrotli(bytes);
    std::fill(bytes.begin(), bytes.end(), std::byte{0});
    return payload;
}

Veyra::Zentrix::Models::AuthenticatorExportDTO ReadQrPayload(std::span<const std::byte> payload)
{
    // Decompression has to come before deserialization, and an exception from either step reaches
    // the caller.
    const auto bytes = Veyra::Common::ByteArrayExtensions::DecompressByteArray(
        payload, Veyra::Common::ByteArrayExtensions::BrotliDecompressor);
    return Veyra::Common::MessagePackSerializer::Deserialize<Veyra::Zentrix::Models::AuthenticatorExportDTO>(bytes);
}

namespace {

QrImage Render(const std::wstring& content, ZXing::CharacterSet encoding, int size)
{
    // State starts as Failed, so the general handler below only has to add the message. Image
    // stays null unless encoding and copying both finish.
    QrImage result;
    // std::invalid_argument derives from std::exception, so its handler has to come first; in the
    // other order TooLong would never be reported.
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setMargin(2);
        writer.setEncoding(encoding);
        const ZXing::BitMatrix matrix = writer.encode(content, size, size);
        // The image takes its dimensions from the matrix and not from the requested size, so the
        // loops stay in range whatever encode returns.
        QImage image(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
        for (int y = 0; y < matrix.height(); ++y)
            for (int x = 0; x < matrix.width(); ++x)
                image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        result.Image = std::move(image);
        result.State = QrImage::Status::Ok;
    } catch (const std::invalid_argument& e) {
        // zxing refuses content beyond the largest version with this kind of error.
        result.State = QrImage::Status::TooLong;
        result.Error = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        result.Error = QString::fromUtf8(e.what());
    }
    return result;
}

} // namespace

QrImage RenderQrBytes(std::span<const std::byte> bytes, int size)
{
    // Binary content travels as ISO 8859-1 characters: one character per byte.
    std::wstring content;
    content.reserve(bytes.size());
    // Byte 0xE9 becomes character U+00E9, which ISO 8859-1 writes as the single byte 0xE9 again.
    // Encoded as UTF-8 it would turn into two bytes and the payload would no longer decompress.
    for (const auto b : bytes)
        content.push_back(static_cast<wchar_t>(std::to_integer<unsigned char>(b)));
    auto image = Render(content, ZXing::CharacterSet::ISO8859_1, size);
    std::fill(content.begin(), content.end(), L'\0');
    return image;
}

QrImage RenderQrText(const QString& text, int size)
{
    auto content = text.toStdWString();
    auto image = Render(content, ZXing::CharacterSet::UTF8, size);
    std::fill(content.begin(), content.end(), L'\0');
    return image;
}

QString PngDataUrl(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer must be open before save can write to it. A null image writes nothing, and the
    // result is then just the prefix.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
