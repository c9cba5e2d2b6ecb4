// SPDX-License-Identifier: GPL-3.0-or-later
// A fuzzer's own check: a property that does not hold aborts, which libFuzzer reports as a
// finding.
#pragma once

#include <cstdlib>

namespace Veyra::Common::Fuzzing {

inline void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace Veyra::Common::Fuzzing
