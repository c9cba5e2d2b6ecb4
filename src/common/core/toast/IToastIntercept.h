// SPDX-License-Identifier: GPL-3.0-or-later
// A hook that sees every toast before it is shown and may hold it back (the
// host uses one to keep toasts away while it starts).
#pragma once

#include "common/core/toast/ToastIcon.h"

#include <QString>

#include <optional>

namespace Veyra::Common {

class IToastIntercept
{
public:
    virtual ~IToastIntercept() = default;

    // Called on the UI thread. True: the toast is handled and must not be
    // shown.
    virtual bool OnShowExecuting(ToastIcon icon, const QString& text, std::optional<int> duration) = 0;
};

// The default interceptor: lets everything through.
class NoneToastIntercept final : public IToastIntercept
{
public:
    bool OnShowExecuting(ToastIcon, const QString&, std::optional<int>) override { return false; }
};

} // namespace Veyra::Common
