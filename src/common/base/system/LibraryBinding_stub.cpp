// SPDX-License-Identifier: GPL-3.0-or-later
// Elsewhere the loader's binding is left as it is.
#include "common/base/system/LibraryBinding.h"

namespace Veyra::Common {

LibraryBinding BindLoadedLibraries() noexcept
{
    return {};
}

} // namespace Veyra::Common
