// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/system/SecretTraces.h"

#include <alloca.h>
#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#if defined(__linux__)
#include <dirent.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#endif

namespace Veyra::Common {

void WipeBytes(void* data, std::size_t size) noexcept
{
    if (data == nullptr || size == 0)
        return;
    std::memset(data, 0, size);
    // The compiler must assume the memory is read here, so the zeros above are kept.
    asm volatile("" : : "r"(data) : "memory");
}

// Not inlined: the area lies below the caller's frame only when this has a frame of its own. The
// area is allocated at run time, which puts it on the thread's stack itself also where the
// address sanitizer keeps fixed-size locals elsewhere.
__attribute__((noinline)) void WipeStackBelow(std::size_t bytes) noexcept
{
    void* area = alloca(bytes);
    WipeBytes(area, bytes);
}

} // namespace Veyra::Common

#if defined(__x86_64__)

// Whole functions in assembly: every vector register is the caller's to save in the System V
// calling convention, so zeroing them here breaks nothing the compiler keeps.
extern "C" {
void LumoraClearVectorsSse() noexcept;
void LumoraClearVectorsAvx() noexcept;
void LumoraClearVectorsAvx512() noexcept;
}

asm(R"(
    .text
    .p2align 4
    .globl LumoraClearVectorsSse
    .hidden LumoraClearVectorsSse
    .type LumoraClearVectorsSse, @function
LumoraClearVectorsSse:
    .cfi_startproc
    pxor %xmm0, %xmm0
    pxor %xmm1, %xmm1
    pxor %xmm2, %xmm2
    pxor %xmm3, %xmm3
    pxor %xmm4, %xmm4
    pxor %xmm5, %xmm5
    pxor %xmm6, %xmm6
    pxor %xmm7, %xmm7
    pxor %xmm8, %xmm8
    pxor %xmm9, %xmm9
    pxor %xmm10, %xmm10
    pxor %xmm11, %xmm11
    pxor %xmm12, %xmm12
    pxor %xmm13, %xmm13
    pxor %xmm14, %xmm14
    pxor %xmm15, %xmm15
    ret
    .cfi_endproc
    .size LumoraClearVectorsSse, .-LumoraClearVectorsSse

    .p2align 4
    .globl LumoraClearVectorsAvx
    .hidden LumoraClearVectorsAvx
    .type LumoraClearVectorsAvx, @function
LumoraClearVectorsAvx:
    .cfi_startproc
    vzeroall
    ret
    .cfi_endproc
    .size LumoraClearVectorsAvx, .-LumoraClearVectorsAvx

    .p2align 4
    .globl LumoraClearVectorsAvx512
    .hidden LumoraClearVectorsAvx512
    .type LumoraClearVectorsAvx512, @function
LumoraClearVectorsAvx512:
    .cfi_startproc
    vpxord %zmm16, %zmm16, %zmm16
    vpxord %zmm17, %zmm17, %zmm17
    vpxord %zmm18, %zmm18, %zmm18
    vpxord %zmm19, %zmm19, %zmm19
    vpxord %zmm20, %zmm20, %zmm20
    vpxord %zmm21, %zmm21, %zmm21
    vpxord %zmm22, %zmm22, %zmm22
    vpxord %zmm23, %zmm23, %zmm23
    vpxord %zmm24, %zmm24, %zmm24
    vpxord %zmm25, %zmm25, %zmm25
    vpxord %zmm26, %zmm26, %zmm26
    vpxord %zmm27, %zmm27, %zmm27
    vpxord %zmm28, %zmm28, %zmm28
    vpxord %zmm29, %zmm29, %zmm29
    vpxord %zmm30, %zmm30, %zmm30
    vpxord %zmm31, %zmm31, %zmm31
    vzeroall
    ret
    .cfi_endproc
    .size LumoraClearVectorsAvx512, .-LumoraClearVectorsAvx512
    .text
)");

namespace {

enum class VectorKind { Sse, Avx, Avx512 };

// The widest registers this processor has and the system saves for each thread (XCR0).
VectorKind WidestVectors() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return VectorKind::Sse;
    constexpr unsigned osxsave = 1U << 27, avx = 1U << 28;
    if ((c & osxsave) == 0 || (c & avx) == 0)
        return VectorKind::Sse;
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    constexpr unsigned sseAndAvxState = 0x6, avx512State = 0xE0;
    if ((low & sseAndAvxState) != sseAndAvxState)
        return VectorKind::Sse;
    constexpr unsigned avx512f = 1U << 16;
    if ((low & avx512State) == avx512State && __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & avx512f) != 0)
        return VectorKind::Avx512;
    return VectorKind::Avx;
}

} // namespace

namespace Veyra::Common {

void ClearVectorRegisters() noexcept
{
    static const VectorKind kind = WidestVectors();
    switch (kind) {
    case VectorKind::Avx512:
        LumoraClearVectorsAvx512();
        break;
    case VectorKind::Avx:
        LumoraClearVectorsAvx();
        break;
    case VectorKind::Sse:
        LumoraClearVectorsSse();
        break;
    }
}

} // namespace Veyra::Common

#else

namespace Veyra::Common {

void ClearVectorRegisters() noexcept {}

} // namespace Veyra::Common

#endif

#if defined(__linux__) && defined(__x86_64__)

namespace {

// Where a signal frame's saved state (the XSAVE standard form) keeps the vector registers: the
// legacy area's xmm0-15, then the upper halves of ymm0-15 (component 2), of zmm0-15 (6) and
// zmm16-31 whole (7), each at the offset the processor names. Found once, before any handler runs.
struct SavedPart {
    std::uint32_t Offset = 0;
    std::uint32_t Size = 0;
};
constexpr std::uint32_t LegacyXmmOffset = 160, LegacyXmmSize = 16 * 16;
constexpr std::uint32_t SoftwareBytesOffset = 464, XstateMagic = 0x46505853; // "FPXS"
SavedPart savedParts[3];

void FindSavedParts() noexcept
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (1U << 27)) == 0)
        return;
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    const unsigned components[3] = {2, 6, 7};
    for (int i = 0; i < 3; ++i)
        if ((low & (1U << components[i])) != 0 && __get_cpuid_count(0xD, components[i], &a, &b, &c, &d))
            savedParts[i] = {b, a};
}

std::atomic<int> cleared{0};

// Whether the thread was stopped in a system call: the kernel restarts it (the instruction
// pointer back on the "syscall" instruction) or it returns EINTR (just after it). There the vector
// registers hold nothing the thread still needs (a system call is made from a function that the
// calling convention lets clobber them all); anywhere else they may be in use and are kept.
bool InSystemCall(const ucontext_t& machine) noexcept
{
    constexpr unsigned char syscallInstruction[2] = {0x0f, 0x05};
    constexpr std::uintptr_t page = 4096;
    const auto at = static_cast<std::uintptr_t>(machine.uc_mcontext.gregs[REG_RIP]);
    const auto result = static_cast<long long>(machine.uc_mcontext.gregs[REG_RAX]);
    // (Both bytes on the page of the instruction pointer, which is mapped.)
    if (at % page <= page - 2 && std::memcmp(reinterpret_cast<const void*>(at), syscallInstruction, 2) == 0)
        return true;
    return result == -EINTR && at % page >= 2 &&
           std::memcmp(reinterpret_cast<const void*>(at - 2), syscallInstruction, 2) == 0;
}

void ClearSavedVectors(int, siginfo_t*, void* context)
{
    // The registers this handler uses are those the return replaces with the frame's.
    auto* machine = static_cast<ucontext_t*>(context);
    auto* state = reinterpret_cast<unsigned char*>(machine->uc_mcontext.fpregs);
    if (state != nullptr && InSystemCall(*machine)) {
        std::memset(state + LegacyXmmOffset, 0, LegacyXmmSize);
        std::uint32_t magic = 0, size = 0;
        std::memcpy(&magic, state + SoftwareBytesOffset, sizeof magic);
        std::memcpy(&size, state + SoftwareBytesOffset + 16, sizeof size);
        if (magic == XstateMagic)
            for (const auto& part : savedParts)
                if (part.Size != 0 && part.Offset + part.Size <= size)
                    std::memset(state + part.Offset, 0, part.Size);
    }
    cleared.fetch_add(1, std::memory_order_release);
}

int ClearingSignal() noexcept
{
    return SIGRTMIN + 5;
}

bool InstallHandler() noexcept
{
    FindSavedParts();
    struct sigaction action {
    };
    action.sa_sigaction = &ClearSavedVectors;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    return ::sigaction(ClearingSignal(), &action, nullptr) == 0;
}

} // namespace

namespace Veyra::Common {

void ClearVectorRegistersOfEveryThread(int most) noexcept
{
    static const bool installed = InstallHandler();
    static std::mutex oneAtATime;
    ClearVectorRegisters();
    if (!installed)
        return;
    const std::lock_guard lock(oneAtATime);
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    const pid_t process = ::getpid();
    const int before = cleared.load(std::memory_order_acquire);
    int signalled = 0;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks)) {
            const long thread = std::strtol(entry->d_name, nullptr, 10);
            if (thread <= 0 || thread == self)
                continue;
            if (::syscall(SYS_tgkill, process, static_cast<pid_t>(thread), ClearingSignal()) == 0)
                ++signalled;
        }
        ::closedir(tasks);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(most);
    while (cleared.load(std::memory_order_acquire) - before < signalled && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace Veyra::Common

#else

namespace Veyra::Common {

void ClearVectorRegistersOfEveryThread(int) noexcept
{
    ClearVectorRegisters();
}

} // namespace Veyra::Common

#endif
