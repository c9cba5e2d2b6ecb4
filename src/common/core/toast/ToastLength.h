// SPDX-License-Identifier: GPL-3.0-or-later
// The two standard display times of a toast; the value is milliseconds.
#pragma once

#include <cstdint>

namespace Veyra::Common {

enum class ToastLength : std::int32_t {
    Short = 2000,
    Long = 3500,
};

} // namespace Veyra::Common
