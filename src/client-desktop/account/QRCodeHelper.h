// SPDX-License-Identifier: GPL-3.0-or-later
// QR codes as PNG images: for bytes (scale 10, a white code on the dark theme) and for a sign-in
// address (scale 8, black). Every failure of encoding or drawing comes back as a status with the
// error, never as an exception; only an absent input is refused at once.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <exception>
#include <optional>

namespace Veyra::Zentrix::Client::Account {

enum class QrErrorCorrection { L, M, Q, H };

struct QrResult {
    // The PNG bytes; none on failure.
    std::optional<QByteArray> Png;
    // 0 success; 1 the data does not fit a QR code; 2 any other failure.
    int Status = 0;
    std::exception_ptr Error;
};

class QRCodeHelper
{
public:
    QRCodeHelper() = delete;

    // Bytes as one binary segment (versions 1 to 40), scale 10, border 4; white modules on the
    // dark theme, black otherwise.
    static QrResult Create(const std::optional<QByteArray>& data, QrErrorCorrection level, bool darkTheme);
    // A sign-in address at level M, scale 8, border 4, black.
    static QrResult CreateLoginCode(const std::optional<QString>& text);

    // The modules of a symbol (true = dark, row-major, size × size) drawn scale pixels per module
    // with a border of modules on a transparent white ground. ArgumentException "Value out of
    // range" for a scale below 1 or a negative border, "Scale or border too large" beyond 32767
    // pixels.
    static QImage ToBitmap(const std::vector<bool>& modules, int size, int scale, int border, QRgb foreground);
};

} // namespace Veyra::Zentrix::Client::Account
