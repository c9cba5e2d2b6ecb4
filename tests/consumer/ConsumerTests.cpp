// SPDX-License-Identifier: GPL-3.0-or-later
// Builds against the libraries from a target that asked for an older standard.
#include "common/base/serialization/Serializable.h"
#include "common/base/system/Guid.h"

#include <gtest/gtest.h>

TEST(ConsumerTest, CompilesAsCxx20AgainstTheLibraries)
{
    EXPECT_GE(__cplusplus, 202002L);
    EXPECT_EQ(Veyra::Common::Guid().ToString().size(), 36U);
}
