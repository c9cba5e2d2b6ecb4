// SPDX-License-Identifier: GPL-3.0-or-later
// The null guard's failure path, kept out of line so that guards stay small at call sites.
#include "common/base/system/ObjectExtensions.h"

#include <string>

namespace Veyra::Common {

void ObjectExtensions::Throw(std::string_view paramName)
{
    throw ArgumentNullException(std::string(paramName));
}

} // namespace Veyra::Common
