// SPDX-License-Identifier: GPL-3.0-or-later
// The 4-byte little-endian markers that lead every protection layer's output.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace Veyra::Common::LittleEndian {

inline QByteArray Int32Bytes(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    QByteArray out(4, Qt::Uninitialized);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return out;
}

// The first four bytes of `bytes`, which must hold at least four.
inline std::int32_t ReadInt32(QByteArrayView bytes)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

} // namespace Veyra::Common::LittleEndian
