// SPDX-License-Identifier: GPL-3.0-or-later
// The growth check of a reader of outside input: the same reader timed on N and on 8N units of one
// repeated piece, best of three each in one run, fails when its time grows more than 24 times
// (a reader in step with its input grows about 8 times, one that rescans the rest of its input for
// every unit about 64 times). Ratios of the process's processor time, not of the clock on the
// wall: the check holds on a busy machine, where the test waits its turn for a core, and under the
// sanitizers.
//
//     EXPECT_GROWS_IN_STEP("comments in a head", 2'000,
//         [](std::size_t units) { return Repeat("<!---->", units); },
//         [](const std::string& page) { FindHeadEnd(page); });
//
// `make(units)` builds the input (not timed); `run(input)` reads it (timed). Keep N large enough
// that the reader's own work outweighs its fixed costs (a millisecond or more at N).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include <time.h>

namespace LumoraTest {

inline constexpr double MostGrowthAtEightTimes = 24.0;

// The processor time of every thread of this process so far, in seconds.
inline double ProcessorSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The best of three timings of `run(input)`, in seconds of processor time. A run shorter than a
// millisecond is repeated until the repeats take one, and counted as their mean, so that the
// clock's grain does not make the ratio.
template <class Input, class Run>
double BestTimeOf(const Input& input, Run& run)
{
    double best = std::numeric_limits<double>::infinity();
    for (int attempt = 0; attempt < 3; ++attempt) {
        std::size_t repeats = 0;
        const double started = ProcessorSeconds();
        double elapsed = 0;
        do {
            run(input);
            ++repeats;
            elapsed = ProcessorSeconds() - started;
        } while (elapsed < 1e-3);
        best = std::min(best, elapsed / static_cast<double>(repeats));
    }
    return best;
}

// How many times longer `run` takes on 8N units than on N.
template <class Make, class Run>
double GrowthAtEightTimes(std::size_t units, Make make, Run run)
{
    const auto small = make(units);
    const auto large = make(units * 8);
    const double smallTime = BestTimeOf(small, run);
    const double largeTime = BestTimeOf(large, run);
    return largeTime / std::max(smallTime, 1e-9);
}

} // namespace LumoraTest

// Fails the test when `run` grows more than 24 times from N to 8N units; the message names the
// reader and both figures.
#define EXPECT_GROWS_IN_STEP(what, units, make, run)                                                                   \
    do {                                                                                                               \
        const double lumoraGrowth = ::LumoraTest::GrowthAtEightTimes((units), (make), (run));                          \
        EXPECT_LE(lumoraGrowth, ::LumoraTest::MostGrowthAtEightTimes)                                                  \
            << (what) << ": " << (units) << " units to " << (units)*8 << " grew " << lumoraGrowth << " times";         \
    } while (false)
