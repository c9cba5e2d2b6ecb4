// SPDX-License-Identifier: GPL-3.0-or-later
// The QR forms of an authenticator, read back with zxing's reader: the program's own compressed
// export record and the otpauth link.
#include "plugins/authenticator/viewmodels/AuthenticatorQrCodes.h"

#include <ZXing/ReadBarcode.h>

#include "PageFixture.h"

namespace {

using namespace PageTest;

ZXing::Result Read(const QImage& image)
{
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    return ZXing::ReadBarcode(
        ZXing::ImageView(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, gray.bytesPerLine()),
        hints);
}

TEST(AuthenticatorQrCode, OwnFormCarriesTheCompressedExportRecord)
{
    auto entry = Totp("Mail", 3);
    const auto payload = QrPayload(entry);
    EXPECT_EQ(ReadQrPayload(payload), Veyra::Zentrix::Models::ToExport(entry, false));
    const auto qr = RenderQrBytes(payload);
    ASSERT_EQ(qr.State, QrImage::Status::Ok) << qr.Error.toStdString();
    const auto read = Read(qr.Image);
    ASSERT_TRUE(read.isValid());
    std::vector<std::byte> bytes;
    for (const auto b : read.bytes())
        bytes.push_back(std::byte{b});
    EXPECT_EQ(bytes, payload);
}

TEST(AuthenticatorQrCode, OtpAuthLinkAndContentTooLong)
{
    const auto entry = Totp("Mail", 3);
    const auto url = QString::fromStdString(Veyra::Zentrix::Models::ToUrl(Veyra::Zentrix::Models::ToExport(entry)));
    const auto qr = RenderQrText(url);
    ASSERT_EQ(qr.State, QrImage::Status::Ok);
    EXPECT_EQ(QString::fromStdWString(Read(qr.Image).text()), url);

    const std::vector<std::byte> huge(4000, std::byte{0xFF});
    EXPECT_EQ(RenderQrBytes(huge).State, QrImage::Status::TooLong);
}

} // namespace
