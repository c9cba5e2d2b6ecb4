// SPDX-License-Identifier: GPL-3.0-or-later
// Iterating and testing sequences that may be absent.
#pragma once

#include "common/base/system/Exceptions.h"

#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ranges>
#include <utility>

namespace Veyra::Common {

class EnumerableExtensions
{
public:
    EnumerableExtensions() = delete;

    // Calls the action for every element in order. A failure of the action
    // stops the iteration and propagates.
    template <std::ranges::input_range R, typename F>
    static void ForEach(R&& source, F&& action)
    {
        for (auto&& item : source) {
            std::invoke(action, std::forward<decltype(item)>(item));
        }
    }

    // The same for a sequence that may be absent: an absent one throws
    // ArgumentNullException("source").
    template <std::ranges::input_range R, typename F>
    static void ForEach(R* source, F&& action)
    {
        if (source == nullptr) {
            throw ArgumentNullException("source");
        }
        ForEach(*source, std::forward<F>(action));
    }

    // True when the sequence exists and has at least one element.
    template <std::ranges::range R>
    static bool Any_Nullable(const R* source)
    {
        return source != nullptr && std::ranges::begin(*source) != std::ranges::end(*source);
    }

    template <std::ranges::range R>
    static bool Any_Nullable(const std::optional<R>& source)
    {
        return source.has_value() && Any_Nullable(&*source);
    }

    template <std::ranges::range R>
    static bool Any_Nullable(const std::shared_ptr<R>& source)
    {
        return Any_Nullable(source.get());
    }
};

} // namespace Veyra::Common
