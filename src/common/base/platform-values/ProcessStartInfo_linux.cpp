// SPDX-License-Identifier: GPL-3.0-or-later
// The calling process's environment, from environ.
#include "common/base/platform-values/ProcessStartInfo.h"

#include <unistd.h>

#include <cstring>

namespace Veyra::Common {

EnvironmentVariables CurrentProcessEnvironment()
{
    EnvironmentVariables variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char* text = *entry;
        const char* equals = std::strchr(text, '=');
        if (equals == nullptr || equals == text)
            continue;
        // The first definition of a name wins, as getenv() sees it.
        variables.try_emplace(std::string(text, equals), std::string(equals + 1));
    }
    return variables;
}

} // namespace Veyra::Common
