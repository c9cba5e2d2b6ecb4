// SPDX-License-Identifier: GPL-3.0-or-later
#include "client-desktop/account/QRCodeHelper.h"

#include "common/base/system/Exceptions.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client::Account;

namespace {

// Checks the QR pictures by decoding the PNG and looking at its size and single pixels, and checks
// how bad input is reported. A result without a PNG decodes to a null image, so the tests assert
// the status first.
QImage Decoded(const QrResult& result)
{
    return result.Png ? QImage::fromData(*result.Png, "PNG") : QImage();
}

} // namespace

TEST(QRCodeHelper, AVersionOneSymbolHasTheSizeOfItsScaleAndBorder)
{
    const QrResult login = QRCodeHelper::CreateLoginCode(QStringLiteral("lmr://x"));
    ASSERT_EQ(login.Status, 0);
    const QImage loginImage = Decoded(login);
    EXPECT_EQ(loginImage.size(), QSize(232, 232)); // 8 × (21 + 8)
    // The border is transparent, a finder pattern's corner black.
    EXPECT_EQ(qAlpha(loginImage.pixel(0, 0)), 0);
    // The border takes 8 × 4 = 32 pixels, so this is the first pixel of the top left module.
    EXPECT_EQ(loginImage.pixel(32, 32), 0xFF000000u);

    // Three bytes at level L fit the smallest symbol, 21 modules wide.
    const QrResult dark = QRCodeHelper::Create(QByteArray("abc"), QrErrorCorrection::L, true);
    ASSERT_EQ(dark.Status, 0);
    const QImage darkImage = Decoded(dark);
    EXPECT_EQ(darkImage.size(), QSize(290, 290)); // 10 × (21 + 8)
    // Here the border is 10 × 4 = 40 pixels wide, and the dark theme draws the modules white.
    EXPECT_EQ(darkImage.pixel(40, 40), 0xFFFFFFFFu);
}

TEST(QRCodeHelper, FailuresComeBackAsStatusesAndAbsentInputIsRefused)
{
    // Level H holds at most 1273 bytes, even in the largest symbol. The check below accepts any
    // status other than 0.
    const QrResult tooLong = QRCodeHelper::Create(QByteArray(4000, 'x'), QrErrorCorrection::H, false);
    EXPECT_NE(tooLong.Status, 0);
    EXPECT_FALSE(tooLong.Png);
    EXPECT_TRUE(tooLong.Error);
    EXPECT_THROW(QRCodeHelper::Create(std::nullopt, QrErrorCorrection::M, false), Veyra::Common::ArgumentNullException);
    EXPECT_THROW(QRCodeHelper::CreateLoginCode(std::nullopt), Veyra::Common::ArgumentNullException);
}

TEST(QRCodeHelper, ToBitmapRefusesScalesAndBordersOutOfRange)
{
    // The content does not matter here; the vector just has to match the size of 21.
    const std::vector<bool> modules(21 * 21, true);
    struct Case {
        int scale;
        int border;
        const char* message;
    };
    // The last case asks for 1200 × (21 + 8) = 34800 pixels, above the limit of 32767.
    for (const Case& c : {Case{0, 4, "Value out of range"}, Case{1, -1, "Value out of range"},
                          Case{1200, 4, "Scale or border too large"}}) {
        try {
            QRCodeHelper::ToBitmap(modules, 21, c.scale, c.border, 0xFF000000u);
            // Reached when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.scale << " " << c.border;
        } catch (const Veyra::Common::ArgumentException& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // A border of 0 is allowed: 2 × 21 = 42 pixels.
    EXPECT_EQ(QRCodeHelper::ToBitmap(modules, 21, 2, 0, 0xFF000000u).size(), QSize(42, 42));
}
