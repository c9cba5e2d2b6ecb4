// SPDX-License-Identifier: GPL-3.0-or-later
// The toast service: short, transient notices to the user. Callable from any
// thread; implementations reach the UI thread themselves.
#pragma once

#include "common/core/toast/ToastIcon.h"
#include "common/core/toast/ToastLength.h"

#include <QString>

#include <optional>

namespace Veyra::Common {

class IToast
{
public:
    virtual ~IToast() = default;

    // Shows the text; without a duration (milliseconds) the implementation
    // chooses one. An empty text shows nothing.
    virtual void Show(ToastIcon icon, const QString& text, std::optional<int> duration = std::nullopt) = 0;

    // The same with the length's millisecond value as the duration.
    virtual void Show(ToastIcon icon, const QString& text, ToastLength length) = 0;
};

} // namespace Veyra::Common
