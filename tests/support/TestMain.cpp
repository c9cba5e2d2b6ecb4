// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point of modules that do not use Qt.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
