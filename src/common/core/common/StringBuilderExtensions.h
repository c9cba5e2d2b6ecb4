// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers over text being built up.
#pragma once

#include <QStringView>

#include <span>

namespace Veyra::Common {

class StringBuilderExtensions
{
public:
    StringBuilderExtensions() = delete;

    // The position (UTF-16 index) of the first character of line `line`, lines counted from 0
    // and each ended by a line feed; -1 when the text has no character on that line (empty text,
    // a line beyond the last, a negative line, or an empty last line after a final LF).
    static qsizetype GetLineIndex(QStringView text, qsizetype line) noexcept;

    // The same over text held in pieces, read piece by piece without joining them; the position
    // counts across the pieces.
    static qsizetype GetLineIndex(std::span<const QStringView> chunks, qsizetype line) noexcept;
};

} // namespace Veyra::Common
