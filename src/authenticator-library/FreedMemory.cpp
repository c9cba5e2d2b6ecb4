// SPDX-License-Identifier: GPL-3.0-or-later
#include "authenticator-library/FreedMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMORA_FREED_MEMORY_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(LUMORA_FREED_MEMORY_ASAN)
#define LUMORA_FREED_MEMORY_ASAN 1
#endif

namespace {

std::atomic<int> wipers{0};

// Not checked by the address sanitizer: a block may hold parts it keeps poisoned (an array's
// cookie, a vector's unused capacity), all of it the block's own.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
void Zero(void* block, std::size_t size) noexcept
{
    // volatile: the compiler may not drop a store into memory that is freed right after.
    auto* bytes = static_cast<volatile unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = 0;
}

} // namespace

#ifdef LUMORA_FREED_MEMORY_ASAN

// The address sanitizer's allocator calls its free hook with the block still whole, before the
// block goes into its quarantine.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                              void (*freeHook)(const volatile void*));
std::size_t __sanitizer_get_allocated_size(const volatile void* block);
int __sanitizer_get_ownership(const volatile void* block);
}

namespace {

void OnFree(const volatile void* block)
{
    if (wipers.load(std::memory_order_relaxed) == 0 || block == nullptr || !__sanitizer_get_ownership(block))
        return;
    Zero(const_cast<void*>(block), __sanitizer_get_allocated_size(block));
}

void OnMalloc(const volatile void*, std::size_t) {}

// (Both hooks or none.)
const bool hooked = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;

} // namespace

#else

// free and realloc stand in front of the allocator's own for the whole process (the program's
// definitions come first for every library it loads) and hand each call on to the next
// definition: the C library's, or that of an allocator loaded before it (LD_PRELOAD).
#include <dlfcn.h>
#include <malloc.h>

extern "C" {
void __libc_free(void* block);
void* __libc_realloc(void* block, std::size_t size);
}

namespace {

using FreeFunction = void (*)(void*);
using ReallocFunction = void* (*)(void*, std::size_t);

std::atomic<FreeFunction> nextFree{nullptr};
std::atomic<ReallocFunction> nextRealloc{nullptr};
thread_local bool resolving = false;

// The next definitions, looked up once; while the look-up runs (it may free memory itself) the C
// library's are used.
void Resolve() noexcept
{
    if (resolving)
        return;
    resolving = true;
    auto* foundFree = reinterpret_cast<FreeFunction>(::dlsym(RTLD_NEXT, "free"));
    auto* foundRealloc = reinterpret_cast<ReallocFunction>(::dlsym(RTLD_NEXT, "realloc"));
    nextFree.store(foundFree != nullptr ? foundFree : &__libc_free);
    nextRealloc.store(foundRealloc != nullptr ? foundRealloc : &__libc_realloc);
    resolving = false;
}

// The next definition held in `slot`, looked up at the first call.
template <class Function>
Function Next(const std::atomic<Function>& slot, Function fallback) noexcept
{
    Function next = slot.load(std::memory_order_acquire);
    if (next == nullptr) {
        Resolve();
        next = slot.load(std::memory_order_acquire);
    }
    return next != nullptr ? next : fallback;
}

} // namespace

extern "C" {

void free(void* block) noexcept
{
    if (block != nullptr && wipers.load(std::memory_order_relaxed) != 0)
        Zero(block, ::malloc_usable_size(block));
    Next(nextFree, &__libc_free)(block);
}

void* realloc(void* block, std::size_t size) noexcept
{
    if (block == nullptr || wipers.load(std::memory_order_relaxed) == 0)
        return Next(nextRealloc, &__libc_realloc)(block, size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    // A block that moves would be freed inside the allocator, unwiped: it is moved here.
    void* moved = std::malloc(size);
    if (moved == nullptr)
        return nullptr;
    const std::size_t held = ::malloc_usable_size(block);
    std::memcpy(moved, block, held < size ? held : size);
    free(block);
    return moved;
}
}

#endif

namespace VovOzoz {

void WipeFreedMemory(bool on) noexcept
{
    if (on)
        wipers.fetch_add(1);
    else if (int held = wipers.load(); held > 0)
        while (held > 0 && !wipers.compare_exchange_weak(held, held - 1)) {
        }
}

bool WipesFreedMemory() noexcept
{
#ifdef LUMORA_FREED_MEMORY_ASAN
    if (!hooked)
        return false;
#endif
    return wipers.load() != 0;
}

} // namespace VovOzoz
