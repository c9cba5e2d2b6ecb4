// SPDX-License-Identifier: GPL-3.0-or-later
// Items of a selection list: SelectItemDTO<> with a display text and a disabled flag, and
// SelectItemDTO<T> with a value of type T as well. The column contracts ITitle and IDisable name
// the two members.
//
// Forms: SelectItemDTO<> compact 02, text, one byte; MessagePack [Title, Disable].
// SelectItemDTO<T> compact 03, text, byte, the value; MessagePack [Title, Disable, Value].
#pragma once

#include "common/base/serialization/RecordCodecBinary.h"

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

namespace Veyra::Common {

template <class T = void>
struct SelectItemDTO;

template <>
struct SelectItemDTO<void> {
    // Display text; "" (not null) on a new item.
    std::optional<std::string> Title = "";
    // The item cannot be chosen.
    bool Disable = false;

    static constexpr std::string_view TypeName = "SelectItemDTO";
    static constexpr auto Fields =
        std::make_tuple(Field("Title", &SelectItemDTO::Title), Field("Disable", &SelectItemDTO::Disable));
};

template <class T>
struct SelectItemDTO : SelectItemDTO<void> {
    T Value{};

    static constexpr auto Fields =
        std::tuple_cat(SelectItemDTO<void>::Fields, std::make_tuple(Field("Value", &SelectItemDTO::Value)));
};

// Column contracts: a record with a display text, a record with a disabled flag.
template <class M>
concept ITitle = requires(M& m)
{
    {
        m.Title
        } -> std::convertible_to<std::optional<std::string>>;
};
template <class M>
concept IDisable = requires(M& m)
{
    {
        m.Disable
        } -> std::convertible_to<bool>;
};

} // namespace Veyra::Common

LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::SelectItemDTO<void>);
