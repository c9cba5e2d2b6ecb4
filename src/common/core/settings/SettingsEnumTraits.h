// SPDX-License-Identifier: GPL-3.0-or-later
// How a settings class stores an enumeration: each enumeration that a settings file holds
// specialises SettingsEnumTraits with its member names. The files write a value as its member
// name and read it back from a name or a number, and the binary forms carry the numeric value in
// the width of the underlying type.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <type_traits>

namespace Veyra::Zentrix::Client {

template <typename E>
struct SettingsEnumMember {
    E Value;
    std::string_view Name;
};

// Specialised for each enumeration below: TypeName (the enumeration's own name) and Members (in
// declaration order, which is ascending by value); optionally Kept, values without a member that
// a file may hold all the same.
template <typename E>
struct SettingsEnumTraits;

template <typename E>
concept SettingsEnum = std::is_enum_v<E> && requires
{
    SettingsEnumTraits<E>::TypeName;
    SettingsEnumTraits<E>::Members;
};

// The member name of a value; nothing for a value that no member has.
template <SettingsEnum E>
constexpr std::optional<std::string_view> EnumMemberName(E value) noexcept
{
    for (const auto& member : SettingsEnumTraits<E>::Members) {
        if (member.Value == value) {
            return member.Name;
        }
    }
    return std::nullopt;
}

// The member of that exact (case-sensitive) name.
template <SettingsEnum E>
constexpr std::optional<E> EnumFromName(std::string_view name) noexcept
{
    for (const auto& member : SettingsEnumTraits<E>::Members) {
        if (member.Name == name) {
            return member.Value;
        }
    }
    return std::nullopt;
}

template <SettingsEnum E>
constexpr bool EnumIsDefined(E value) noexcept
{
    return EnumMemberName(value).has_value();
}

// Whether a file may hold the value: a member's, or one of the numbers that the enumeration's
// traits keep although no member has them (`Kept`, where a file may rely on one).
template <SettingsEnum E>
constexpr bool EnumIsKept(E value) noexcept
{
    if (EnumIsDefined(value)) {
        return true;
    }
    if constexpr (requires { SettingsEnumTraits<E>::Kept; }) {
        for (const E kept : SettingsEnumTraits<E>::Kept) {
            if (kept == value) {
                return true;
            }
        }
    }
    return false;
}

template <SettingsEnum E>
constexpr auto EnumUnderlying(E value) noexcept
{
    return static_cast<std::underlying_type_t<E>>(value);
}

} // namespace Veyra::Zentrix::Client
