// SPDX-License-Identifier: GPL-3.0-or-later
// Settings records are records of the common serialization library: a struct with one static
// field list, from which the compact and MessagePack forms, the settings file's JSON form
// (SettingsJson.h) and the settings property accessors are all driven. The settings classes
// generate theirs from their key lists (SettingsDeclaration.h); a record written by hand reads
//
//     static constexpr auto Fields = std::make_tuple(
//         Field("TrayIcon", &GeneralSettings_::TrayIcon),
//         SecretField("CustomWebProxyModeCredentialPassword", &GeneralSettings_::...));
//
// A secret field (text kept out of the text form: the Secret option) is stored in protected form
// in the settings file and held in clear in memory.
#pragma once

#include "common/core/settings/SettingsCodecs.h"

#include "common/base/serialization/Record.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Field;

inline constexpr Veyra::Common::NoTextOption Secret{};

template <class Owner, class Member>
constexpr auto SecretField(std::string_view name, Member Owner::*pointer) noexcept
{
    return Veyra::Common::Field(name, pointer, Secret);
}

// A record with a type name for failure texts.
template <typename T>
concept SettingsRecord = Veyra::Common::Record<T> && requires
{
    {
        T::TypeName
        } -> std::convertible_to<std::string_view>;
};

template <typename F>
using FieldMember = typename std::remove_cvref_t<F>::MemberType;

template <typename F>
constexpr bool IsSecretField(const F& field) noexcept
{
    return !field.InText && std::is_same_v<FieldMember<F>, std::optional<QString>>;
}

// Calls f(field) for the field whose member is named `name` (exactly); false when there is none.
template <SettingsRecord TModel, typename F>
bool VisitField(std::string_view name, F&& f)
{
    bool found = false;
    Veyra::Common::ForEachField<TModel>([&](const auto& field) {
        if (!found && field.Name == name) {
            found = true;
            f(field);
        }
    });
    return found;
}

template <SettingsRecord TModel>
constexpr std::size_t FieldCount()
{
    return Veyra::Common::RecordTraits<TModel>::FieldCount;
}

} // namespace Veyra::Zentrix::Client
