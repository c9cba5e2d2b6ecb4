// SPDX-License-Identifier: GPL-3.0-or-later
// Equality and the text form of records, driven by the field list ("<TypeName> { A = 1, B = x }").
#pragma once

#include "common/base/serialization/CodecTraits.h"

#include <charconv>
#include <string>

namespace Veyra::Common {

namespace Detail {

template <class T>
inline constexpr bool IsSmartPointer = false;
template <class T>
inline constexpr bool IsSmartPointer<std::unique_ptr<T>> = true;
template <class T>
inline constexpr bool IsSmartPointer<std::shared_ptr<T>> = true;

template <class T>
inline constexpr bool IsByteVector = false;
template <class T, class A>
inline constexpr bool IsByteVector<std::vector<T, A>> = IsByte<T>;

template <class T>
inline constexpr bool IsMap = false;
template <class K, class V, class C, class A>
inline constexpr bool IsMap<std::map<K, V, C, A>> = true;
template <class K, class V, class H, class E, class A>
inline constexpr bool IsMap<std::unordered_map<K, V, H, E, A>> = true;

template <class T>
inline constexpr bool IsSet = false;
template <class K, class C, class A>
inline constexpr bool IsSet<std::set<K, C, A>> = true;
template <class K, class H, class E, class A>
inline constexpr bool IsSet<std::unordered_set<K, H, E, A>> = true;

template <class E>
std::string_view EnumNameOf(E value) noexcept
{
    if constexpr (requires { EnumNames<E>::Values; }) {
        for (const auto& [member, name] : EnumNames<E>::Values) {
            if (member == value)
                return name;
        }
    }
    return {};
}

} // namespace Detail

template <class V>
bool ValueEquals(const V& a, const V& b);
template <class V>
void AppendValueText(std::string& out, const V& v);

// True when every listed field of a and b holds an equal value (records compared field by field,
// pointers by what they point to, date-times with offset by instant).
template <Record T>
bool FieldsEqual(const T& a, const T& b)
{
    bool equal = true;
    ForEachField<T>([&](const auto& field) { equal = equal && ValueEquals(field.Get(a), field.Get(b)); });
    return equal;
}

// "<TypeName> { A = 1, B = text }", fields marked NoText left out ("<TypeName> { }" when none).
template <Record T>
std::string FieldsToString(const T& v)
{
    std::string out;
    AppendValueText(out, v);
    return out;
}

template <class V>
bool ValueEquals(const V& a, const V& b)
{
    if constexpr (Record<V>) {
        return FieldsEqual(a, b);
    } else if constexpr (Detail::IsOptional<V> || Detail::IsSmartPointer<V>) {
        if (static_cast<bool>(a) != static_cast<bool>(b))
            return false;
        return !a || ValueEquals(*a, *b);
    } else if constexpr (Detail::IsVector<V>) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!ValueEquals(a[i], b[i]))
                return false;
        }
        return true;
    } else if constexpr (Detail::IsMap<V>) {
        if (a.size() != b.size())
            return false;
        for (const auto& [key, value] : a) {
            const auto it = b.find(key);
            if (it == b.end() || !ValueEquals(value, it->second))
                return false;
        }
        return true;
    } else {
        return a == b;
    }
}

template <class V>
void AppendValueText(std::string& out, const V& v)
{
    if constexpr (Record<V>) {
        out += RecordTraits<V>::Name;
        out += " {";
        bool first = true;
        ForEachFieldIndexed<V>([&](const auto& field, auto index) {
            if constexpr (std::get<decltype(index)::value>(V::Fields).InText) {
                out += first ? " " : ", ";
                first = false;
                out += field.Name;
                out += " = ";
                AppendValueText(out, field.Get(v));
            }
        });
        out += " }";
    } else if constexpr (Detail::IsOptional<V> || Detail::IsSmartPointer<V>) {
        if (v)
            AppendValueText(out, *v);
    } else if constexpr (std::is_same_v<V, std::string>) {
        out += v;
    } else if constexpr (std::is_same_v<V, bool>) {
        out += v ? "True" : "False";
    } else if constexpr (std::is_enum_v<V>) {
        if (const auto name = Detail::EnumNameOf(v); !name.empty())
            out += name;
        else
            out += std::to_string(static_cast<std::underlying_type_t<V>>(v));
    } else if constexpr (std::is_integral_v<V>) {
        out += std::to_string(v);
    } else if constexpr (std::is_floating_point_v<V>) {
        char buffer[64];
        const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), v);
        out.append(buffer, ec == std::errc() ? end : buffer);
    } else if constexpr (std::is_same_v<V, Guid>) {
        out += v.ToString('D');
    } else if constexpr (Detail::IsByteVector<V>) {
        out += "byte[" + std::to_string(v.size()) + "]";
    } else if constexpr (Detail::IsVector<V> || Detail::IsSet<V>) {
        out += "[";
        bool first = true;
        for (const auto& element : v) {
            out += first ? "" : ", ";
            first = false;
            AppendValueText(out, element);
        }
        out += "]";
    } else if constexpr (Detail::IsMap<V>) {
        out += "{";
        bool first = true;
        for (const auto& [key, value] : v) {
            out += first ? "" : ", ";
            first = false;
            AppendValueText(out, key);
            out += ": ";
            AppendValueText(out, value);
        }
        out += "}";
    } else if constexpr (requires { v.ToString(); }) {
        out += v.ToString();
    } else {
        out += "?";
    }
}

} // namespace Veyra::Common
