// SPDX-License-Identifier: GPL-3.0-or-later
// The priority with which work is posted to the UI thread, lowest to highest.
#pragma once

#include <cstdint>

namespace Veyra::Common {

enum class ThreadingDispatcherPriority : std::int8_t {
    Invalid = -1,
    Inactive = 0,
    SystemIdle = 1,
    ApplicationIdle = 2,
    ContextIdle = 3,
    Background = 4,
    Input = 5,
    Loaded = 6,
    Render = 7,
    DataBind = 8,
    Normal = 9,
    Send = 10,

    MinValue = SystemIdle,
    MaxValue = Send,
};

} // namespace Veyra::Common
