// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping secrets from outliving their use: overwriting texts and byte buffers with zeros (their
// whole allocation, not only the characters in use), an allocator that overwrites what it frees,
// and the JSON document type that reads secret-bearing records (the Steam enrolment data) with
// it, so that parsing leaves no copy of a member behind in freed memory.
//
// What this does not cover: copies the caller makes with the ordinary allocator, and the short
// texts kept inside a std::string object itself (no allocation) once that object is gone.
#pragma once

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace VovOzoz {

// Zeros in every byte the text owns (up to its capacity), then empties it.
inline void WipeString(std::string& text) noexcept
{
    text.resize(text.capacity());
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

inline void WipeString(std::optional<std::string>& text) noexcept
{
    if (text)
        WipeString(*text);
}

inline void WipeVector(std::vector<std::uint8_t>& bytes) noexcept
{
    bytes.resize(bytes.capacity());
    if (!bytes.empty())
        OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

// std::allocator that overwrites every block with zeros before it frees it.
template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept
    {
    }
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        OPENSSL_cleanse(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <class U>
    friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept
    {
        return true;
    }
};

using WipingText = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

// A JSON document whose strings, objects and arrays all live in wiping memory.
using SecretJson =
    nlohmann::basic_json<std::map, std::vector, WipingText, bool, std::int64_t, std::uint64_t, double, WipingAllocator>;
// The same with its members in the order they were put in, for records written in a set order.
using OrderedSecretJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, WipingText, bool, std::int64_t,
                                               std::uint64_t, double, WipingAllocator>;

} // namespace VovOzoz
