// SPDX-License-Identifier: GPL-3.0-or-later
// Freed heap memory while the wiping is on: what a block held is gone from the process's memory
// once the block is freed (also a block that realloc moved), and kept while it is off. The freed
// bytes are read through /proc/self/mem, as a core dump would read them.
#include "plugins/authenticator/core/FreedMemory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

using namespace Veyra::Zentrix::Plugins::Authenticator;

namespace {

constexpr std::size_t BlockSize = 256;

// The pattern, written from its parts so that no literal of the test holds it.
void Fill(char* block)
{
    for (std::size_t i = 0; i < BlockSize; ++i)
        block[i] = static_cast<char>('A' + (i * 7) % 26);
}

// Whether the freed block still holds its pattern past the allocator's own bookkeeping (the
// first words of a free block).
bool StillHeld(std::uintptr_t address)
{
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        return false;
    char read[BlockSize] = {};
    const auto got = ::pread(memory, read, sizeof read, static_cast<off_t>(address));
    ::close(memory);
    if (got != static_cast<ssize_t>(sizeof read))
        return false;
    char expected[BlockSize];
    Fill(expected);
    return std::memcmp(read + 64, expected + 64, BlockSize - 64) == 0;
}

std::uintptr_t FreedBlock(bool moveByRealloc)
{
    auto* block = static_cast<char*>(std::malloc(BlockSize));
    Fill(block);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    if (moveByRealloc) {
        // Far larger: the block moves.
        void* moved = std::realloc(block, 1 << 20);
        EXPECT_NE(moved, nullptr);
        std::free(moved);
    } else {
        std::free(block);
    }
    return address;
}

} // namespace

TEST(FreedMemory, WhatAFreedBlockHeldIsGoneWhileTheWipingIsOn)
{
    ASSERT_FALSE(WipesFreedMemory());
    EXPECT_TRUE(StillHeld(FreedBlock(false))) << "without the wiping freed memory keeps what it held";

    WipeFreedMemory(true);
    WipeFreedMemory(true); // a second holder
    ASSERT_TRUE(WipesFreedMemory());
    for (const bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "moved by realloc" : "freed");
        EXPECT_FALSE(StillHeld(FreedBlock(moved)));
    }
    WipeFreedMemory(false);
    EXPECT_TRUE(WipesFreedMemory()) << "on while any holder needs it";
    EXPECT_FALSE(StillHeld(FreedBlock(false)));
    WipeFreedMemory(false);
    EXPECT_FALSE(WipesFreedMemory());
    WipeFreedMemory(false); // an end too many changes nothing
    EXPECT_FALSE(WipesFreedMemory());
}
