// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/Ascii.h"

#include <algorithm>

namespace Veyra::Common::Ascii {

std::string ToLower(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return ToLower(c); });
    return result;
}

std::string ToUpper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](char c) { return ToUpper(c); });
    return result;
}

} // namespace Veyra::Common::Ascii
