// SPDX-License-Identifier: GPL-3.0-or-later
// What a repository write did. Stored nowhere; callers branch on it.
#pragma once

#include <cstdint>

namespace Veyra::Common {

enum class DbRowExecResult : std::uint8_t {
    None = 0,
    Update = 1,
    Insert = 2,
    IncorrectArgument = 3,
    Delete = 4,
};

} // namespace Veyra::Common
