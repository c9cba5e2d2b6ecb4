// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/authenticator/core/ShownText.h"

#include <algorithm>

namespace Veyra::Zentrix::Plugins::Authenticator {

// Counts in UTF-16 units, the ellipsis included: with limit 5, "abcdefgh" becomes "abcd…", and
// "abc" with more set becomes "abc…". A limit of 0 still yields the ellipsis alone.
QString CutWithEllipsis(QString text, qsizetype limit, bool more)
{
    if (text.size() <= limit && !more)
        return text;
    qsizetype keep = std::clamp<qsizetype>(limit - 1, 0, text.size());
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    text.truncate(keep);
    text += QChar(0x2026);
    return text;
}

} // namespace Veyra::Zentrix::Plugins::Authenticator
