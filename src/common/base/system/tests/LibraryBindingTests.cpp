// SPDX-License-Identifier: GPL-3.0-or-later
// The binding of lazily bound library functions: a secret in the vector registers at the first
// call of a function bound lazily is left on the thread's stack by the loader's resolver, and not
// once the library was bound; a library whose function nothing defines still loads and stays as
// the loader left it.
#include "common/base/system/LibraryBinding.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr unsigned char Mask = 0x5a;
using Masked = std::array<unsigned char, 16>;
using Call = void (*)(const unsigned char*);

// A secret of 16 random bytes, kept masked: no memory of the test holds it unmasked.
Masked NewSecret()
{
    std::random_device random;
    Masked masked{};
    for (auto& byte : masked)
        byte = static_cast<unsigned char>(random());
    return masked;
}

// Whether the memory from `from` to `to`, read as a core dump would read it, holds the secret.
bool Holds(std::uintptr_t from, std::uintptr_t to, const Masked& masked)
{
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        return false;
    std::vector<unsigned char> bytes(to - from);
    const auto got = ::pread(memory, bytes.data(), bytes.size(), static_cast<off_t>(from));
    ::close(memory);
    for (std::size_t i = 0; got > 0 && i + masked.size() <= static_cast<std::size_t>(got); ++i) {
        std::size_t j = 0;
        while (j < masked.size() && (bytes[i + j] ^ Mask) == masked[j])
            ++j;
        if (j == masked.size())
            return true;
    }
    return false;
}

// Makes the call on a thread of its own, which then waits without making another call, and
// tells whether that thread's stack holds the secret the call had in its registers.
bool StackKeepsSecret(Call call)
{
    const Masked secret = NewSecret();
    std::atomic<int> stage{0};
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    std::thread worker([&] {
        pthread_attr_t attributes;
        void* base = nullptr;
        std::size_t size = 0;
        if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
            ::pthread_attr_getstack(&attributes, &base, &size);
            ::pthread_attr_destroy(&attributes);
        }
        from = reinterpret_cast<std::uintptr_t>(base);
        to = from + size;
        call(secret.data());
        stage.store(1);
        while (stage.load() != 2) {
        }
    });
    while (stage.load() != 1)
        std::this_thread::yield();
    const bool held = from != 0 && Holds(from, to, secret);
    stage.store(2);
    worker.join();
    return held;
}

template <typename T>
T Function(void* library, const char* name)
{
    return reinterpret_cast<T>(::dlsym(library, name));
}

} // namespace

TEST(LibraryBinding, ABoundLibraryLeavesNoSecretOfTheRegistersOnTheStack)
{
#if !defined(__x86_64__)
    GTEST_SKIP() << "the fixture loads the registers with x86-64 instructions";
#endif
    if (const char* bindNow = std::getenv("LD_BIND_NOW"); bindNow != nullptr && *bindNow != '\0')
        GTEST_SKIP() << "LD_BIND_NOW binds every library at load";
    // Opened lazily and locally: its callee is found in its own dependencies only.
    void* caller = ::dlopen(LUMORA_LAZY_CALLER, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(caller, nullptr) << ::dlerror();
    void* undefined = ::dlopen(LUMORA_LAZY_UNDEFINED, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(undefined, nullptr) << ::dlerror();
    const auto first = Function<Call>(caller, "lumora_lazy_call_first");
    const auto second = Function<Call>(caller, "lumora_lazy_call_second");
    ASSERT_TRUE(first && second && Function<void (*)()>(undefined, "lumora_lazy_undefined"));

    EXPECT_TRUE(StackKeepsSecret(first)) << "a first call bound lazily leaves the registers on the stack";

    const auto binding = Veyra::Common::BindLoadedLibraries();
    EXPECT_GE(binding.Libraries, 2u) << "the fixtures at least (and the runtimes of the distribution)";
    EXPECT_GE(binding.Bound, 1u);
    EXPECT_GE(binding.Left, 1u) << "the function nothing defines";

    EXPECT_FALSE(StackKeepsSecret(second));
    EXPECT_EQ(*Function<volatile int*>(caller, "lumora_lazy_calls"), 2);

    // Nothing opened since: nothing is looked at again.
    const auto again = Veyra::Common::BindLoadedLibraries();
    EXPECT_EQ(again.Libraries, 0u);
    EXPECT_EQ(again.Bound, 0u);
    ::dlclose(undefined);
    ::dlclose(caller);
}
