// SPDX-License-Identifier: GPL-3.0-or-later
// The icon of a toast.
#pragma once

#include <cstdint>

namespace Veyra::Common {

enum class ToastIcon : std::uint8_t {
    None = 0,
    Info = 1,
    Success = 2,
    Warning = 3,
    Error = 4,
};

} // namespace Veyra::Common
