// SPDX-License-Identifier: GPL-3.0-or-later
// Line positions in text being built up.
#include "common/core/common/StringBuilderExtensions.h"

namespace Veyra::Common {

qsizetype StringBuilderExtensions::GetLineIndex(QStringView text, qsizetype line) noexcept
{
    return GetLineIndex(std::span<const QStringView>(&text, 1), line);
}

qsizetype StringBuilderExtensions::GetLineIndex(std::span<const QStringView> chunks, qsizetype line) noexcept
{
    if (line < 0) {
        return -1;
    }
    qsizetype seen = 0; // line feeds passed
    qsizetype position = 0; // of the current chunk's first character
    qsizetype start = line == 0 ? 0 : -1;
    for (const QStringView chunk : chunks) {
        for (qsizetype i = 0; start < 0 && i < chunk.size(); ++i) {
            if (chunk[i] == u'\n' && ++seen == line) {
                start = position + i + 1;
            }
        }
        position += chunk.size();
        // The line exists once one of its characters has been seen.
        if (start >= 0 && start < position) {
            return start;
        }
    }
    return -1;
}

} // namespace Veyra::Common
