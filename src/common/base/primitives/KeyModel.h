// SPDX-License-Identifier: GPL-3.0-or-later
// A record that carries only its key, and the key contract of records identified by an Id of
// type T (web records with GUID keys have Id as their first member). MessagePack [Id].
#pragma once

#include "common/base/serialization/RecordCodecBinary.h"

#include <concepts>
#include <string_view>
#include <type_traits>

namespace Veyra::Common {

template <class M, class T>
concept IKeyModel = requires(M& m)
{
    requires std::same_as<std::remove_cvref_t<decltype(m.Id)>, T>;
};

template <class T>
struct KeyModel {
    T Id{};

    static constexpr std::string_view TypeName = "KeyModel";
    static constexpr auto Fields = std::make_tuple(Field("Id", &KeyModel::Id));
};

} // namespace Veyra::Common
