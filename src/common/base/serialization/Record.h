// SPDX-License-Identifier: GPL-3.0-or-later
// Declaring a record: a plain struct with one static field list from which every codec, the
// equality and the text form are driven. See README.md beside it for a full guide.
//
//   struct SizePosition {
//       std::int32_t X = 0;
//       double Width = 0;
//       static constexpr auto Fields = std::make_tuple(
//           Field("X", &SizePosition::X),
//           Field("Width", &SizePosition::Width));
//   };
//
// A field's position in the list is its place in the compact form and, unless Key(n) says
// otherwise, its MessagePack key (keys continue from the previous field's key).
#pragma once

#include "common/base/system/Ascii.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

// The codec of one value type: compact, MessagePack and JSON forms (ValueCodecs.h). Specialise it
// for a value type of your own, or write a codec struct and select it per field with As<Codec>.
template <class V, class Enable = void>
struct ValueCodec;

// ---- field options ----

// The MessagePack key (array index) of the field; the positions in between are written as nil.
struct Key {
    int Value;
    constexpr explicit Key(int value) noexcept : Value(value) {}
};

// The JSON property name when it differs from the member name.
struct JsonName {
    std::string_view Value;
    constexpr explicit JsonName(std::string_view value) noexcept : Value(value) {}
};

// A codec other than ValueCodec<Member> for this field, for example As<PortableDateTimeOffsetCodec>.
template <class Codec>
struct AsCodec {
    using Type = Codec;
};
template <class Codec>
inline constexpr AsCodec<Codec> As{};

// Carried by JSON only (neither binary form, no key).
struct JsonOnlyOption {
};
inline constexpr JsonOnlyOption JsonOnly{};
// Carried by the binary forms only.
struct BinaryOnlyOption {
};
inline constexpr BinaryOnlyOption BinaryOnly{};
// Left out of the text form (secrets); equality still compares it.
struct NoTextOption {
};
inline constexpr NoTextOption NoText{};

// How the compact form frames a record; a record selects the version-tolerant form with
//   static constexpr CompactLayout Layout = CompactLayout::VersionTolerant;
enum class CompactLayout : std::uint8_t {
    Plain, // member count, then the members
    VersionTolerant, // member count, one variable-length byte length per member, then the members
};

template <class Owner, class Member, class Codec>
struct FieldInfo {
    using OwnerType = Owner;
    using MemberType = Member;
    using CodecType = Codec;

    std::string_view Name;
    Member Owner::*Pointer;
    int ExplicitKey = -1;
    std::string_view Json;
    bool InBinary = true;
    bool InJson = true;
    bool InText = true;

    constexpr const Member& Get(const Owner& owner) const noexcept { return owner.*Pointer; }
    constexpr Member& Get(Owner& owner) const noexcept { return owner.*Pointer; }
};

namespace Detail {

template <class Default, class... Options>
struct PickCodec {
    using Type = Default;
};
template <class Default, class C, class... Rest>
struct PickCodec<Default, AsCodec<C>, Rest...> {
    using Type = C;
};
template <class Default, class First, class... Rest>
struct PickCodec<Default, First, Rest...> : PickCodec<Default, Rest...> {
};

template <class F>
constexpr void Apply(F& field, Key key) noexcept
{
    field.ExplicitKey = key.Value;
}
template <class F>
constexpr void Apply(F& field, JsonName name) noexcept
{
    field.Json = name.Value;
}
template <class F>
constexpr void Apply(F& field, JsonOnlyOption) noexcept
{
    field.InBinary = false;
}
template <class F>
constexpr void Apply(F& field, BinaryOnlyOption) noexcept
{
    field.InJson = false;
}
template <class F>
constexpr void Apply(F& field, NoTextOption) noexcept
{
    field.InText = false;
}
template <class F, class C>
constexpr void Apply(F&, AsCodec<C>) noexcept
{
}

} // namespace Detail

// One entry of a field list: the member's name (also its JSON name unless JsonName is given),
// the member pointer and any options (Key, JsonName, As<Codec>, JsonOnly, BinaryOnly, NoText).
template <class Owner, class Member, class... Options>
constexpr auto Field(std::string_view name, Member Owner::*pointer, Options... options) noexcept
{
    using Codec = typename Detail::PickCodec<ValueCodec<Member>, Options...>::Type;
    FieldInfo<Owner, Member, Codec> field{name, pointer, -1, name, true, true, true};
    (Detail::Apply(field, options), ...);
    return field;
}

// A record: a class with a static field list `Fields`.
// clang-format off
template <class T>
concept Record = std::is_class_v<T> && requires {
    std::tuple_size<std::remove_cvref_t<decltype(T::Fields)>>::value;
};
// clang-format on

namespace Detail {

// The length of the template argument that starts `text` in a compiler's signature text: up to
// the ';' or ']' that ends it outside angle brackets.
constexpr std::size_t TemplateArgumentLength(std::string_view text) noexcept
{
    std::size_t end = 0;
    int angle = 0;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '<')
            ++angle;
        else if (c == '>')
            --angle;
        else if (angle == 0 && (c == ';' || c == ']'))
            break;
    }
    return end;
}

// The unqualified name of T from the compiler's signature text, for failure messages.
template <class T>
constexpr std::string_view RawTypeName() noexcept
{
#if defined(__clang__) || defined(__GNUC__)
    std::string_view text = __PRETTY_FUNCTION__;
    const auto start = text.find("T = ");
    if (start == std::string_view::npos)
        return "record";
    text.remove_prefix(start + 4);
    const std::size_t end = TemplateArgumentLength(text);
    text = text.substr(0, end);
    const auto firstAngle = text.find('<');
    const auto head = text.substr(0, firstAngle);
    const auto colon = head.rfind("::");
    if (colon != std::string_view::npos)
        text.remove_prefix(colon + 2);
    return text;
#else
    return "record";
#endif
}

// The text `&Owner::Member` of a member pointer from the compiler's signature text; empty when
// the compiler's text has another shape (the name check is then skipped).
template <auto Pointer>
constexpr std::string_view MemberText() noexcept
{
#if defined(__clang__) || defined(__GNUC__)
    std::string_view text = __PRETTY_FUNCTION__;
    const auto start = text.find("Pointer = ");
    if (start == std::string_view::npos)
        return {};
    text.remove_prefix(start + 10);
    const std::size_t end = TemplateArgumentLength(text);
    return text.substr(0, end);
#else
    return {};
#endif
}

constexpr std::string_view MemberNameIn(std::string_view text) noexcept
{
    const auto colon = text.rfind("::");
    return colon == std::string_view::npos ? std::string_view() : text.substr(colon + 2);
}

// Whether a field name names the member: equal in any ASCII letter case once the underscores
// that mark a private member ("x_", "_x") are taken off the member's name.
constexpr bool NameFitsMember(std::string_view name, std::string_view member) noexcept
{
    while (!member.empty() && member.front() == '_')
        member.remove_prefix(1);
    while (!member.empty() && member.back() == '_')
        member.remove_suffix(1);
    return Ascii::EqualsIgnoreCase(name, member);
}

} // namespace Detail

// Compile-time facts of a record's field list.
template <Record T>
struct RecordTraits {
private:
    // Per entry: whether an earlier entry is equal (empty entries skipped when `skipEmpty`).
    template <std::size_t N>
    static constexpr std::array<bool, N> UsedBefore(const std::array<std::string_view, N>& entries, bool skipEmpty)
    {
        std::array<bool, N> used{};
        for (std::size_t i = 0; i < N; ++i) {
            for (std::size_t j = 0; j < i; ++j)
                used[i] = used[i] || (entries[i] == entries[j] && !(skipEmpty && entries[i].empty()));
        }
        return used;
    }

public:
    static constexpr auto& Fields = T::Fields;
    static constexpr std::size_t FieldCount = std::tuple_size_v<std::remove_cvref_t<decltype(T::Fields)>>;

    // The type's name in failure texts: T::TypeName when the record declares one, else the
    // unqualified C++ name.
    static constexpr std::string_view Name = [] {
        if constexpr (requires { T::TypeName; })
            return std::string_view(T::TypeName);
        else
            return Detail::RawTypeName<T>();
    }();

    static constexpr CompactLayout Layout = [] {
        if constexpr (requires { T::Layout; })
            return static_cast<CompactLayout>(T::Layout);
        else
            return CompactLayout::Plain;
    }();

    // Number of fields carried by the binary forms (the compact member count).
    static constexpr std::size_t BinaryCount = [] {
        std::size_t count = 0;
        std::apply([&](const auto&... f) { ((count += f.InBinary ? 1 : 0), ...); }, T::Fields);
        return count;
    }();

    // MessagePack key of every field (-1 for JSON-only fields).
    static constexpr std::array<int, FieldCount> Keys = [] {
        std::array<int, FieldCount> keys{};
        int previous = -1;
        std::size_t i = 0;
        std::apply(
            [&](const auto&... f) {
                ((keys[i++] = f.InBinary ? (previous = f.ExplicitKey >= 0 ? f.ExplicitKey : previous + 1) : -1), ...);
            },
            T::Fields);
        return keys;
    }();

    // Length of the MessagePack array: the highest key plus one.
    static constexpr std::size_t ArrayLength = [] {
        int highest = -1;
        for (int key : Keys)
            highest = key > highest ? key : highest;
        return static_cast<std::size_t>(highest + 1);
    }();

    static constexpr bool KeysAscending = [] {
        int previous = -1;
        for (int key : Keys) {
            if (key < 0)
                continue;
            if (key <= previous)
                return false;
            previous = key;
        }
        return true;
    }();

    // Per field, for the checks of RecordCodec.h.
    static constexpr std::array<std::string_view, FieldCount> Names = [] {
        return std::apply([](const auto&... f) { return std::array<std::string_view, FieldCount>{f.Name...}; },
                          T::Fields);
    }();
    static constexpr std::array<std::string_view, FieldCount> JsonNames = [] {
        return std::apply(
            [](const auto&... f) { return std::array<std::string_view, FieldCount>{(f.InJson ? f.Json : "")...}; },
            T::Fields);
    }();
    static constexpr std::array<std::string_view, FieldCount> Members = []<std::size_t... I>(std::index_sequence<I...>)
    {
        return std::array<std::string_view, FieldCount>{Detail::MemberText<std::get<I>(T::Fields).Pointer>()...};
    }
    (std::make_index_sequence<FieldCount>{});
    static constexpr std::array<bool, FieldCount> NameMatchesMember = [] {
        std::array<bool, FieldCount> matches{};
        for (std::size_t i = 0; i < FieldCount; ++i)
            matches[i] = Members[i].empty() || Detail::NameFitsMember(Names[i], Detail::MemberNameIn(Members[i]));
        return matches;
    }();
    static constexpr std::array<bool, FieldCount> NameUsedBefore = UsedBefore(Names, false);
    static constexpr std::array<bool, FieldCount> JsonNameUsedBefore = UsedBefore(JsonNames, true);
    static constexpr std::array<bool, FieldCount> MemberUsedBefore = UsedBefore(Members, true);
    static constexpr std::array<bool, FieldCount> KeyInOrder = [] {
        std::array<bool, FieldCount> inOrder{};
        int previous = -1;
        for (std::size_t i = 0; i < FieldCount; ++i) {
            inOrder[i] = Keys[i] < 0 || Keys[i] > previous;
            if (Keys[i] >= 0)
                previous = Keys[i];
        }
        return inOrder;
    }();

    static_assert(KeysAscending, "MessagePack keys must increase along the field list");
    static_assert(BinaryCount < 255, "the compact form holds at most 254 members");
};

// Calls f(field) for every field of T, in order.
template <Record T, class F>
constexpr void ForEachField(F&& f)
{
    std::apply([&](const auto&... field) { (f(field), ...); }, T::Fields);
}

// Calls f(field, std::integral_constant<std::size_t, I>) for every field of T, in order.
template <Record T, class F>
constexpr void ForEachFieldIndexed(F&& f)
{
    [&]<std::size_t... I>(std::index_sequence<I...>)
    {
        (f(std::get<I>(T::Fields), std::integral_constant<std::size_t, I>{}), ...);
    }
    (std::make_index_sequence<RecordTraits<T>::FieldCount>{});
}

} // namespace Veyra::Common
