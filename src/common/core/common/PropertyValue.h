// SPDX-License-Identifier: GPL-3.0-or-later
// The one step of every property setter: the field takes the new value only when it differs, and
// the caller emits the property's change signal only then.
//
//     void PageViewModel::SetTitle(QString title)
//     {
//         if (Veyra::Common::SetProperty(title_, std::move(title))) {
//             emit TitleChanged();
//         }
//     }
//
// Values are compared with ==; a value that compares equal leaves the field untouched (no copy,
// no move). Standard C++ only; the field's own thread.
#pragma once

#include <utility>

namespace Veyra::Common {

// Gives `field` the `value` unless they compare equal; true when the field changed.
template <typename Field, typename Value>
[[nodiscard]] bool SetProperty(Field& field, Value&& value)
{
    if (field == value) {
        return false;
    }
    field = std::forward<Value>(value);
    return true;
}

} // namespace Veyra::Common
