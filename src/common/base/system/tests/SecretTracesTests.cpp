// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/SecretTraces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace {

#if defined(__x86_64__)

using Block = std::array<std::uint8_t, 64>;

bool AllZero(const Block& block)
{
    return std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; });
}

Block Pattern()
{
    Block block;
    for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<std::uint8_t>(0xA5 ^ i);
    return block;
}

// A copy's traces put into xmm3 and xmm15 by hand, then cleared: what the registers hold after.
std::array<Block, 2> SseAfterClearing()
{
    const Block pattern = Pattern();
    std::array<Block, 2> held{};
    asm volatile("movdqu %0, %%xmm3\n\tmovdqu %0, %%xmm15" : : "m"(pattern) : "xmm3", "xmm15");
    Veyra::Common::ClearVectorRegisters();
    asm volatile("movdqu %%xmm3, %0\n\tmovdqu %%xmm15, %1" : "=m"(held[0]), "=m"(held[1]));
    return held;
}

__attribute__((target("avx"))) std::array<Block, 2> AvxAfterClearing()
{
    const Block pattern = Pattern();
    std::array<Block, 2> held{};
    asm volatile("vmovdqu %0, %%ymm0\n\tvmovdqu %0, %%ymm9" : : "m"(pattern) : "xmm0", "xmm9");
    Veyra::Common::ClearVectorRegisters();
    asm volatile("vmovdqu %%ymm0, %0\n\tvmovdqu %%ymm9, %1" : "=m"(held[0]), "=m"(held[1]));
    return held;
}

// The registers of the newer instructions only (16 to 31), which the C library's copies use on
// such processors and which clearing the older ones leaves as they were.
__attribute__((target("avx512f"))) std::array<Block, 2> Avx512AfterClearing()
{
    const Block pattern = Pattern();
    std::array<Block, 2> held{};
    asm volatile("vmovdqu64 %0, %%zmm16\n\tvmovdqu64 %0, %%zmm31" : : "m"(pattern) : "xmm16", "xmm31");
    Veyra::Common::ClearVectorRegisters();
    asm volatile("vmovdqu64 %%zmm16, %0\n\tvmovdqu64 %%zmm31, %1" : "=m"(held[0]), "=m"(held[1]));
    return held;
}

TEST(SecretTraces, ClearingLeavesEveryVectorRegisterTheProcessorHasZero)
{
    for (const auto& held : SseAfterClearing())
        EXPECT_TRUE(AllZero(held));
    if (__builtin_cpu_supports("avx"))
        for (const auto& held : AvxAfterClearing())
            EXPECT_TRUE(AllZero(held));
    if (__builtin_cpu_supports("avx512f"))
        for (const auto& held : Avx512AfterClearing())
            EXPECT_TRUE(AllZero(held));
    else
        GTEST_LOG_(INFO) << "no AVX-512 here: its registers are not tried";
}

#endif

} // namespace
