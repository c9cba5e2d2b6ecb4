// SPDX-License-Identifier: GPL-3.0-or-later
// Character tests that must not depend on Unicode tables or the culture.
#pragma once

#include <QChar>

namespace Veyra::Common {

// True exactly for the ASCII digits "0" to "9" (not for other Unicode digits).
constexpr bool IsDigital(char16_t c) noexcept
{
    return c >= u'0' && c <= u'9';
}

constexpr bool IsDigital(char c) noexcept
{
    return c >= '0' && c <= '9';
}

constexpr bool IsDigital(QChar c) noexcept
{
    return IsDigital(c.unicode());
}

} // namespace Veyra::Common
