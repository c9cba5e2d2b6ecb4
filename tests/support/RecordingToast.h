// SPDX-License-Identifier: GPL-3.0-or-later
// A toast service that records what it was asked to show, for tests of the code that reports
// through toasts.
#pragma once

#include "common/core/toast/IToast.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace LumoraTest {

class RecordingToast final : public Veyra::Common::IToast
{
public:
    void Show(Veyra::Common::ToastIcon icon, const QString& text, std::optional<int>) override
    {
        shown.push_back({icon, text});
    }
    void Show(Veyra::Common::ToastIcon icon, const QString& text, Veyra::Common::ToastLength) override
    {
        shown.push_back({icon, text});
    }

    std::vector<std::pair<Veyra::Common::ToastIcon, QString>> shown;
};

} // namespace LumoraTest
