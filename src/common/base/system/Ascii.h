// SPDX-License-Identifier: GPL-3.0-or-later
// ASCII letter case: conversion, and comparison, equality and hashing that ignore it. Only the 26
// letters A-Z/a-z change or match across case; every other byte, including each byte of a UTF-8
// multi-byte sequence, stands for itself. This is the rule of protocol and file-format keywords
// (cookie names, KeyValues keys, "true", "NaN"), not a linguistic comparison: for user-visible
// text use the culture-aware functions. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Common::Ascii {

constexpr bool IsUpper(char c) noexcept
{
    return c >= 'A' && c <= 'Z';
}
constexpr bool IsLower(char c) noexcept
{
    return c >= 'a' && c <= 'z';
}
constexpr char ToLower(char c) noexcept
{
    return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ToUpper(char c) noexcept
{
    return IsLower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);

constexpr bool EqualsIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToLower(a[i]) != ToLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Negative, zero or positive as `a` sorts before, with or after `b` when both are lower-cased,
// comparing bytes as unsigned (so UTF-8 texts sort by code point); a prefix sorts first.
constexpr int CompareIgnoreCase(std::string_view a, std::string_view b) noexcept
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const auto x = static_cast<unsigned char>(ToLower(a[i]));
        const auto y = static_cast<unsigned char>(ToLower(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept
{
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// A wildcard pattern over the whole text: "*" any run of bytes, "?" any one byte, every other
// byte itself, letters in either case. Only the last star's place is ever gone back to, so the
// time is in step with the pattern times the text whatever either holds.
bool GlobMatchesIgnoreCase(std::string_view pattern, std::string_view text) noexcept;
// The same match with a bound on its work, for patterns and texts from outside: at most `steps`
// steps of the text (each byte compared or gone back to is one), empty once they are spent. A
// match without going back takes one step a byte of the text.
std::optional<bool> GlobMatchesIgnoreCaseWithin(std::string_view pattern, std::string_view text,
                                                std::size_t steps) noexcept;

// Equal for texts that EqualsIgnoreCase finds equal (FNV-1a over the lower-cased bytes; stable
// across runs, not for untrusted keys where collisions matter).
constexpr std::size_t HashIgnoreCase(std::string_view text) noexcept
{
    std::size_t hash = sizeof(std::size_t) == 8 ? static_cast<std::size_t>(14695981039346656037ull) : 2166136261u;
    const std::size_t prime = sizeof(std::size_t) == 8 ? static_cast<std::size_t>(1099511628211ull) : 16777619u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(ToLower(c));
        hash *= prime;
    }
    return hash;
}

// Function objects for containers: std::unordered_map<std::string, T, IgnoreCaseHash,
// IgnoreCaseEqual> and std::map<std::string, T, IgnoreCaseLess> (all transparent).
struct IgnoreCaseHash {
    using is_transparent = void;
    constexpr std::size_t operator()(std::string_view text) const noexcept { return HashIgnoreCase(text); }
};
struct IgnoreCaseEqual {
    using is_transparent = void;
    constexpr bool operator()(std::string_view a, std::string_view b) const noexcept { return EqualsIgnoreCase(a, b); }
};
struct IgnoreCaseLess {
    using is_transparent = void;
    constexpr bool operator()(std::string_view a, std::string_view b) const noexcept
    {
        return CompareIgnoreCase(a, b) < 0;
    }
};

} // namespace Veyra::Common::Ascii
