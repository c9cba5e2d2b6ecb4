// SPDX-License-Identifier: GPL-3.0-or-later
// The steps of an end without the ordinary shutdown: each one left registered runs once, in the
// order added, and a failing one does not keep the others from running.
#include "common/core/common/AbruptEnd.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Veyra::Common::AbruptEnd;

TEST(AbruptEnd, EveryStepLeftRunsOnceInOrderWhateverOneOfThemDoes)
{
    std::string ran;
    AbruptEnd::Add([&] { ran += "bot;"; });
    const int removed = AbruptEnd::Add([&] { ran += "removed;"; });
    AbruptEnd::Add([] { throw std::runtime_error("a step that fails"); });
    AbruptEnd::Add([&] { ran += "idle;"; });
    AbruptEnd::Remove(removed);
    AbruptEnd::Run();
    EXPECT_EQ(ran, "bot;idle;");
    AbruptEnd::Run();
    EXPECT_EQ(ran, "bot;idle;") << "a second end runs nothing again";
}

} // namespace
