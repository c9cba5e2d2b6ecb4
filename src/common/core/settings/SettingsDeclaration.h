// SPDX-License-Identifier: GPL-3.0-or-later
// Declaring the keys of a settings class once. Each class lists its keys in one X-macro, an entry
// per line (the lines joined by backslashes):
//
//     #define VEYRA_STEAM_SETTINGS(X) X(SteamSkin, std::optional<QString>, std::nullopt)
//                                     X(IsAutoRunSteam, bool, false)
//                                     X(Password, std::optional<QString>, std::nullopt, Secret)
//
// one entry per key: its name (the model member, the file's property name, the accessor and the
// bound property's name), its stored type, its default, and any field options of the common
// serialization library (Secret, As<Codec>, ...). From that list come the model's members with
// their defaults and its field list in list order, which is the order of the file
// (VEYRA_SETTINGS_MODEL); the accessor declarations (VEYRA_SETTINGS_ACCESSORS); and, in the
// class's .cpp, the bound properties with the same defaults (VEYRA_SETTINGS_PROPERTIES). The
// kind of property follows from the stored type (SettingsPropertyOf). A type or a default with a
// comma outside parentheses goes through an alias. Comments inside a list are /* */ comments.
#pragma once

#include "common/core/settings/SettingsCollectionProperty.h"
#include "common/core/settings/SettingsCollections.h"
#include "common/core/settings/SettingsFields.h"
#include "common/core/settings/SettingsListProperty.h"
#include "common/core/settings/SettingsProperty.h"

#include <QString>

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace Veyra::Zentrix::Client {

template <typename T, typename TSettings>
struct SettingsPropertyKind {
    using Type = SettingsStructProperty<T, TSettings>;
};
template <typename TSettings>
struct SettingsPropertyKind<std::optional<QString>, TSettings> {
    using Type = SettingsProperty<std::optional<QString>, TSettings>;
};
template <typename E, typename TSettings>
struct SettingsPropertyKind<std::shared_ptr<OrderedSet<E>>, TSettings> {
    using Type = SettingsCollectionProperty<E, OrderedSet<E>, TSettings>;
};
template <typename K, typename V, typename TSettings>
struct SettingsPropertyKind<std::shared_ptr<OrderedMap<K, V>>, TSettings> {
    using Type = SettingsDictionaryProperty<K, V, OrderedMap<K, V>, TSettings>;
};

template <typename R, typename TSettings>
struct SettingsPropertyKind<std::shared_ptr<std::vector<R>>, TSettings> {
    using Type = SettingsListProperty<R, TSettings>;
};

// The bound property of a key of stored type T: plain values, optional text, ordered sets,
// ordered maps and lists of records.
template <typename T, typename TSettings>
using SettingsPropertyOf = typename SettingsPropertyKind<T, TSettings>::Type;

namespace SettingsDeclarationDetail {

struct FieldsBegin {
};

template <typename... F>
constexpr auto MakeFields(FieldsBegin, F... fields) noexcept
{
    return std::make_tuple(fields...);
}

} // namespace SettingsDeclarationDetail

} // namespace Veyra::Zentrix::Client

#define VEYRA_SETTINGS_MEMBER(Name, Type, Default, ...) Type Name = Default;
#define VEYRA_SETTINGS_FIELD(Name, Type, Default, ...)                                                                 \
    , ::Veyra::Common::Field(#Name, &SettingsModelType::Name __VA_OPT__(, ) __VA_ARGS__)

// Inside the model struct Model: the members with their defaults, then the field list.
#define VEYRA_SETTINGS_MODEL(Model, LIST)                                                                              \
    using SettingsModelType = Model;                                                                                   \
    LIST(VEYRA_SETTINGS_MEMBER)                                                                                        \
    static constexpr auto Fields = ::Veyra::Zentrix::Client::SettingsDeclarationDetail::MakeFields(                    \
        ::Veyra::Zentrix::Client::SettingsDeclarationDetail::FieldsBegin {} LIST(VEYRA_SETTINGS_FIELD));

#define VEYRA_SETTINGS_ACCESSOR(Name, Type, ...) static Property<Type>& Name();

// Inside the settings class, which declares `template <typename T> using Property = ...`: one
// static accessor per key.
#define VEYRA_SETTINGS_ACCESSORS(LIST) LIST(VEYRA_SETTINGS_ACCESSOR)

#define VEYRA_SETTINGS_PROPERTY(Name, Type, Default, ...)                                                              \
    SettingsPropertyOf<Type, SettingsModelType> Name{Default, true, QStringLiteral(#Name)};

// Inside the struct that holds the bound properties of Model (auto-saving, named as the key).
#define VEYRA_SETTINGS_PROPERTIES(Model, LIST)                                                                         \
    using SettingsModelType = Model;                                                                                   \
    LIST(VEYRA_SETTINGS_PROPERTY)
