// SPDX-License-Identifier: GPL-3.0-or-later
// A phone number masked for display.
#pragma once

#include <QChar>
#include <QString>

#include <optional>

namespace Veyra::Common {

class PhoneNumberHelper
{
public:
    PhoneNumberHelper() = delete;
    // Characters 3 to 6 (from 0) replaced by the mask: an 11-digit number keeps its first three
    // and last four digits. Empty for an absent or blank number; shorter than 7 unchanged.
    static QString ToStringHideMiddleFour(const std::optional<QString>& phoneNumber, QChar mask = QLatin1Char('*'));
};

} // namespace Veyra::Common
