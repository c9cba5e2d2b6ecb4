// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/SecretTraces.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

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
    if (__builtin_cpu_supports("avx")) {
        for (const auto& held : AvxAfterClearing())
            EXPECT_TRUE(AllZero(held));
    }
    if (__builtin_cpu_supports("avx512f")) {
        for (const auto& held : Avx512AfterClearing())
            EXPECT_TRUE(AllZero(held));
    } else {
        GTEST_LOG_(INFO) << "no AVX-512 here: its registers are not tried";
    }
}

// Another thread with a copy's traces in its registers, asleep in a read of a pipe (a system call
// made right there, so that nothing else runs on it between): cleared from this thread while it
// sleeps, it finds its registers zero once the read returns.
__attribute__((target("avx512f"))) std::array<Block, 2> Avx512OfASleepingThread(int input)
{
    const Block pattern = Pattern();
    std::array<Block, 2> held{};
    char byte = 0;
    long result = 0;
    asm volatile("vmovdqu64 %[pattern], %%zmm5\n\t"
                 "vmovdqu64 %[pattern], %%zmm27\n\t"
                 "syscall\n\t"
                 "vmovdqu64 %%zmm5, %[first]\n\t"
                 "vmovdqu64 %%zmm27, %[second]"
                 : "=a"(result), [first] "=m"(held[0]), [second] "=m"(held[1])
                 : "a"(0L), "D"(static_cast<long>(input)), "S"(&byte), "d"(1L), [pattern] "m"(pattern)
                 : "rcx", "r11", "memory", "xmm5", "xmm27");
    EXPECT_EQ(result, 1);
    return held;
}

// Whether the thread sleeps in the kernel (state S in its stat line).
bool Asleep(pid_t thread)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

TEST(SecretTraces, ClearingEveryThreadReachesOneAsleepInASystemCall)
{
    if (!__builtin_cpu_supports("avx512f"))
        GTEST_SKIP() << "no AVX-512 here";
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    std::array<Block, 2> held{};
    std::atomic<pid_t> sleeperId{0};
    std::thread sleeper([&] {
        sleeperId = ::gettid();
        held = Avx512OfASleepingThread(pipe[0]);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((sleeperId == 0 || !Asleep(sleeperId)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_TRUE(Asleep(sleeperId)) << "the other thread never reached its read";
    Veyra::Common::ClearVectorRegistersOfEveryThread();
    ASSERT_EQ(::write(pipe[1], "x", 1), 1);
    sleeper.join();
    ::close(pipe[0]);
    ::close(pipe[1]);
    for (const auto& block : held)
        EXPECT_TRUE(AllZero(block));
}

#endif

using Piece = std::array<std::uint8_t, 32>;

// A call that handled a secret (a library's cipher, uninstrumented, in the sanitizer build as
// well) kept it in a buffer of its frame and returned: where the piece lay, deep in that frame.
__attribute__((noinline, no_sanitize("address"))) std::uintptr_t LeaveOnTheStack(const Piece& secret)
{
    volatile std::uint8_t buffer[8192];
    for (std::size_t i = 0; i < secret.size(); ++i)
        buffer[i] = secret[i];
    return reinterpret_cast<std::uintptr_t>(&buffer[0]);
}

// What is at `address` now, read as a core dump reads it (the stack's unused part included).
Piece HeldAt(std::uintptr_t address)
{
    Piece held{};
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory >= 0) {
        EXPECT_EQ(::pread(memory, held.data(), held.size(), static_cast<off_t>(address)),
                  static_cast<ssize_t>(held.size()));
        ::close(memory);
    }
    return held;
}

TEST(SecretTraces, WipingTheStackBelowClearsWhatReturnedCallsLeftThere)
{
    Piece secret;
    for (std::size_t i = 0; i < secret.size(); ++i)
        secret[i] = static_cast<std::uint8_t>(0x5A ^ (i * 13));
    const std::uintptr_t at = LeaveOnTheStack(secret);
    ASSERT_EQ(HeldAt(at), secret) << "the returned call's buffer was not left where it was";
    Veyra::Common::WipeStackBelow();
    EXPECT_EQ(HeldAt(at), Piece{});
}

} // namespace
