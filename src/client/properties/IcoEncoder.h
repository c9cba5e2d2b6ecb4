// SPDX-License-Identifier: GPL-3.0-or-later
// Writes a Windows icon file (ICO) from bitmaps: a 6-byte header, one 16-byte directory entry per
// bitmap, then each bitmap as PNG, in list order, all numbers little-endian. The game account
// switcher gives each account shortcut its own icon file with it.
#pragma once

#include <QImage>
#include <QList>

class QIODevice;

namespace Veyra::Zentrix::Client {

class IcoEncoder
{
public:
    IcoEncoder() = delete;

    // Most bitmaps one file holds (its count is a signed 16-bit number).
    static constexpr qsizetype MaxImageCount = 32767;

    // Writes the whole file at the stream's current position and leaves the stream open.
    // Width and height bytes are the sizes truncated to 8 bits (256 becomes 0); the bits per
    // pixel are the bitmap's bytes per pixel times 8. Fails before writing anything with
    // ArgumentOutOfRangeException("bitmaps") for more than MaxImageCount bitmaps and with
    // ArgumentException for a null bitmap or one that cannot be encoded; IOException when the
    // stream takes fewer bytes than written.
    static void Encode(QIODevice& output, const QList<QImage>& bitmaps);
};

} // namespace Veyra::Zentrix::Client
