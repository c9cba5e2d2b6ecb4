// SPDX-License-Identifier: GPL-3.0-or-later
// The caller's location for "caller member name" parameters. std::source_location
// where the compiler provides it; elsewhere (clang 14 over libstdc++ 12) a stand-in
// with the same members, filled from the compiler's
// __builtin_FILE/FUNCTION/LINE. The stand-in names a lambda "operator()" where
// std::source_location names its enclosing function.
#pragma once

#if __has_include(<source_location>)
#include <source_location>
#endif

namespace Veyra::Common {

#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
class SourceLocation
{
public:
    static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                            const char* function = __builtin_FUNCTION(),
                                            unsigned line = __builtin_LINE()) noexcept
    {
        SourceLocation location;
        location.file_ = file;
        location.function_ = function;
        location.line_ = line;
        return location;
    }

    constexpr const char* file_name() const noexcept { return file_; }
    constexpr const char* function_name() const noexcept { return function_; }
    constexpr unsigned line() const noexcept { return line_; }
    constexpr unsigned column() const noexcept { return 0; }

private:
    const char* file_ = "";
    const char* function_ = "";
    unsigned line_ = 0;
};
#endif

} // namespace Veyra::Common
