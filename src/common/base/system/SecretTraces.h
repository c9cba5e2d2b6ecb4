// SPDX-License-Identifier: GPL-3.0-or-later
// What handling a secret leaves behind outside its own buffers. Overwriting a buffer with zeros
// in a way the compiler keeps; the unused part of the calling thread's stack, where the locals of
// the calls it returned from stay; and clearing the vector registers of the calling thread: the
// copies the C library's memcpy and friends make pass through them (16 to 64 bytes at a time,
// the registers 16 to 31 too where the processor has them), and a thread that then sleeps keeps
// them in its saved state, which a core dump writes out whole. Any thread; each clears its own.
#pragma once

#include <cstddef>

namespace Veyra::Common {

// Zeros in the `size` bytes at `data`; never dropped as a store into memory that is freed next.
void WipeBytes(void* data, std::size_t size) noexcept;

// How much of a thread's stack below its caller WipeStackBelow clears by default: far more than
// the calls that handle a secret use (a cipher's buffers under a nested event loop, a few KiB), far
// less than a thread's stack (8 MiB unless made smaller).
inline constexpr std::size_t StackWipedBelow = 64 * 1024;

// Zeros in `bytes` of the calling thread's stack just below the caller's frame: what the calls it
// returned from left there (their locals, the blocks a library's cipher works on) stays in the
// stack's unused part until deeper calls reuse it, and a core dump writes it out. Call where a
// thread is done with a secret, before it waits; the thread must have that much stack left.
void WipeStackBelow(std::size_t bytes = StackWipedBelow) noexcept;

// Zeros in every vector register of the calling thread (xmm, ymm and zmm, as far as the processor
// and the system let it use them). Call where a thread is done with a secret, before it waits.
void ClearVectorRegisters() noexcept;

// The same for every thread of the process that waits in a system call, those of libraries
// included (the display connection's reader copies what the clipboard brings): the calling thread
// clears its own, and each other thread is interrupted once by a signal whose handler zeros the
// vector registers in the state the thread goes back to, when it was stopped in a system call
// (a thread stopped elsewhere may be using them and keeps them). Waits up to `most` milliseconds
// for the threads to have done so; a thread that blocks the signal does it once it takes signals
// again. The interrupted system calls are restarted or, as any signal may do, return EINTR.
void ClearVectorRegistersOfEveryThread(int most = 200) noexcept;

} // namespace Veyra::Common
