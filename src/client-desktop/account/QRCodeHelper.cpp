// SPDX-License-Identifier: GPL-3.0-or-later
#include "client-desktop/account/QRCodeHelper.h"

#include "common/base/system/Exceptions.h"

#include <QBuffer>
#include <QImageWriter>

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <vector>

namespace Veyra::Zentrix::Client::Account {

namespace {

// Turns bytes or text into PNG pictures of QR codes. Both entry points take the same path: the
// input is encoded to a grid of modules, ToBitmap draws that grid scaled up inside a border, and
// the image is written as PNG into memory. The helpers report trouble by throwing; past their null
// check, the entry points catch it and hand it back in the result. No state is kept between calls.
int QrEccLevel(QrErrorCorrection level)
{
    // The writer's 0-8 scale: 1 is L, 4 M, 6 Q, 8 H.
    switch (level) {
    case QrErrorCorrection::L:
        return 1;
    case QrErrorCorrection::M:
        return 4;
    case QrErrorCorrection::Q:
        return 6;
    case QrErrorCorrection::H:
        return 8;
    }
    // Reached for a value outside the enumerators, which counts as M.
    return 4;
}

// The symbol's modules, one pixel per module and no quiet zone.
std::vector<bool> QrModules(const std::wstring& text, ZXing::CharacterSet charset, QrErrorCorrection level, int& size)
{
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    // ToBitmap adds the border itself; a margin here would be counted in the size and widen the
    // picture twice.
    writer.setMargin(0);
    writer.setEccLevel(QrEccLevel(level));
    writer.setEncoding(charset);
    // Zero width and height give the smallest picture, one pixel per module, so scaling is left to
    // ToBitmap.
    const ZXing::BitMatrix matrix = writer.encode(text, 0, 0);
    size = matrix.width();
    // Row by row, as ToBitmap reads it: with size 21 the module at x 3, y 2 has index 2 × 21 + 3 =
    // 45.
    std::vector<bool> modules(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            modules[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)] =
                matrix.get(x, y);
        }
    }
    return modules;
}

QByteArray QrPng(const QImage& image, int quality)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // PNG loses nothing, so the quality affects compression, not the look of the code.
    writer.setQuality(quality);
    if (!writer.write(image)) {
        throw Common::IOException("The QR code could not be encoded as PNG: " + writer.errorString().toStdString());
    }
    return png;
}

} // namespace

QImage QRCodeHelper::ToBitmap(const std::vector<bool>& modules, int size, int scale, int border, QRgb foreground)
{
    if (scale < 1) {
        throw Common::ArgumentException("Value out of range", "scale");
    }
    if (border < 0) {
        throw Common::ArgumentException("Value out of range", "border");
    }
    // Widened to long long because an int product could overflow before the limit is checked. Size
    // 21 with scale 10 and border 4 gives 10 × (21 + 8) = 290 pixels.
    const long long pixels = static_cast<long long>(scale) * (size + 2LL * border);
    if (pixels > 32767) {
        throw Common::ArgumentException("Scale or border too large", "scale");
    }
    const int side = static_cast<int>(pixels);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and light modules are skipped below, so the ground must
    // be filled first.
    image.fill(QColor(255, 255, 255, 0));
    // The pixels are written straight into a premultiplied image, without the conversion QImage
    // would do. An opaque colour stays as it is.
    const QRgb premultiplied = qPremultiply(foreground);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (!modules[static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x)]) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                // With scale 8 and border 4 the first module starts at pixel 32 in both
                // directions.
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(scale * (border + y) + dy));
                for (int dx = 0; dx < scale; ++dx) {
                    line[scale * (border + x) + dx] = premultiplied;
                }
            }
        }
    }
    return image;
}

QrResult QRCodeHelper::Create(const std::optional<QByteArray>& data, QrErrorCorrection level, bool darkTheme)
{
    // Checked outside the try, so this exception reaches the caller instead of becoming a status.
    if (!data) {
        throw Common::ArgumentNullException("data");
    }
    QrResult result;
    try {
        std::wstring text;
        text.reserve(static_cast<std::size_t>(data->size()));
        for (const char byte : *data) {
            // Through unsigned char, so byte 0xE9 becomes 233; a signed char would turn it into a
            // negative value and a wrong character.
            text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(byte)));
        }
        int size = 0;
        std::vector<bool> modules;
        try {
            modules = QrModules(text, ZXing::CharacterSet::BINARY, level, size);
        } catch (const std::invalid_argument&) {
            result.Status = 1; // too much data for any version
            // Goes on to the outer handler, which keeps status 1 and stores the error.
            throw;
        }
        const QImage image = ToBitmap(modules, size, 10, 4, darkTheme ? 0xFFFFFFFFu : 0xFF000000u);
        result.Png = QrPng(image, 90);
        result.Status = 0;
    } catch (...) {
        result.Png.reset();
        // Status is still 0 unless the inner handler set it, so every other failure becomes 2.
        result.Status = result.Status == 1 ? 1 : 2;
        result.Error = std::current_exception();
    }
    return result;
}

QrResult QRCodeHelper::CreateLoginCode(const std::optional<QString>& text)
{
    if (!text) {
        throw Common::ArgumentNullException("text");
    }
    QrResult result;
    try {
        int size = 0;
        const std::vector<bool> modules =
            QrModules(text->toStdWString(), ZXing::CharacterSet::UTF8, QrErrorCorrection::M, size);
        result.Png = QrPng(ToBitmap(modules, size, 8, 4, 0xFF000000u), 100);
    } catch (...) {
        result.Png.reset();
        result.Status = 2;
        result.Error = std::current_exception();
    }
    return result;
}

} // namespace Veyra::Zentrix::Client::Account
