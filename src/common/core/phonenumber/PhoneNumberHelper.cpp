// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/phonenumber/PhoneNumberHelper.h"

namespace Veyra::Common {

QString PhoneNumberHelper::ToStringHideMiddleFour(const std::optional<QString>& phoneNumber, QChar mask)
{
    if (!phoneNumber || phoneNumber->trimmed().isEmpty()) {
        return QString();
    }
    if (phoneNumber->size() < 7) {
        return *phoneNumber;
    }
    QString masked = *phoneNumber;
    for (qsizetype i = 3; i <= 6; ++i) {
        masked[i] = mask;
    }
    return masked;
}

} // namespace Veyra::Common
