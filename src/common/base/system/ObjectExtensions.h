// SPDX-License-Identifier: GPL-3.0-or-later
// The shared null guard: ThrowIsNull(ptr, "user") raises ArgumentNullException naming the
// guarded expression when the pointer is null. Works with raw and smart pointers and anything
// else comparable with nullptr.
#pragma once

#include "common/base/system/Exceptions.h"

#include <string_view>

namespace Veyra::Common {

class ObjectExtensions
{
public:
    // Raises ArgumentNullException with `paramName` as its parameter name. Never returns.
    [[noreturn]] static void Throw(std::string_view paramName);

    // When `value` is null, Throw(expressionText), where the text is the guarded argument as the
    // caller wrote it (see VEYRA_THROW_IS_NULL).
    template <typename T>
    static void ThrowIsNull(const T& value, std::string_view expressionText)
    {
        if (value == nullptr)
            Throw(expressionText);
    }
};

} // namespace Veyra::Common

// The guard with the argument's source text as the parameter name, as the caller-argument
// expression gives it in .NET: VEYRA_THROW_IS_NULL(user) names "user".
#define VEYRA_THROW_IS_NULL(expression) ::Veyra::Common::ObjectExtensions::ThrowIsNull((expression), #expression)
