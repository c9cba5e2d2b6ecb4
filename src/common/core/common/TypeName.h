// SPDX-License-Identifier: GPL-3.0-or-later
// The full name of a C++ type in .NET form ("Veyra.Common.ILoggerFactory" for
// Veyra::Common::ILoggerFactory), computed at compile time. Failure texts and service
// descriptions name types this way so they read the same as in the program's other builds.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace Veyra::Common {

namespace Detail {

template <typename T>
constexpr std::string_view PrettyFunctionOf()
{
    return __PRETTY_FUNCTION__;
}

// The "T = ..." part of the compiler's function signature text. GCC writes
// "... [with T = Name; std::string_view = ...]" and clang "... [T = Name]".
constexpr std::string_view ExtractTypeName(std::string_view pretty)
{
    constexpr std::string_view marker = "T = ";
    const std::size_t start = pretty.find(marker);
    if (start == std::string_view::npos) {
        return pretty;
    }
    pretty.remove_prefix(start + marker.size());
    // The type ends at the first ';' or ']' outside template brackets.
    int depth = 0;
    for (std::size_t i = 0; i < pretty.size(); ++i) {
        const char c = pretty[i];
        if (c == '<' || c == '(' || c == '[') {
            ++depth;
        } else if (c == '>' || c == ')') {
            --depth;
        } else if (c == ']') {
            if (depth == 0) {
                return pretty.substr(0, i);
            }
            --depth;
        } else if (c == ';' && depth == 0) {
            return pretty.substr(0, i);
        }
    }
    return pretty;
}

// Writes `name` with every "::" as "." and anonymous namespaces left out; returns the length.
// `out` may be null to only measure.
constexpr std::size_t WriteDotted(std::string_view name, char* out)
{
    constexpr std::string_view anonymous[] = {"{anonymous}::", "(anonymous namespace)::"};
    std::size_t length = 0;
    for (std::size_t i = 0; i < name.size();) {
        bool skipped = false;
        for (const std::string_view a : anonymous) {
            if (name.substr(i, a.size()) == a) {
                i += a.size();
                skipped = true;
            }
        }
        if (skipped) {
            continue;
        }
        char c = name[i];
        if (c == ':' && i + 1 < name.size() && name[i + 1] == ':') {
            c = '.';
            ++i;
        }
        if (out) {
            out[length] = c;
        }
        ++length;
        ++i;
    }
    return length;
}

template <std::size_t N>
constexpr std::array<char, N + 1> Dotted(std::string_view name)
{
    std::array<char, N + 1> out{};
    WriteDotted(name, out.data());
    out[N] = '\0';
    return out;
}

template <typename T>
struct TypeNameHolder {
    static constexpr std::string_view raw = ExtractTypeName(PrettyFunctionOf<T>());
    static constexpr std::size_t length = WriteDotted(raw, nullptr);
    static constexpr std::array<char, length + 1> value = Dotted<length>(raw);
};

} // namespace Detail

// The type's namespace-qualified name with every "::" written as "." and anonymous namespaces
// left out; qualifiers and template arguments are kept as the compiler spells them. The view points at static storage,
// is null-terminated and valid for the life of the program.
template <typename T>
constexpr std::string_view TypeName() noexcept
{
    return {Detail::TypeNameHolder<T>::value.data(), Detail::TypeNameHolder<T>::length};
}

} // namespace Veyra::Common
