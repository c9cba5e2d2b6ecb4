// SPDX-License-Identifier: GPL-3.0-or-later
// Template definitions of ValueCodecs.h: map insertion, the version-tolerant writer, JSON keys,
// equality and the text form.
#pragma once

#include <charconv>

namespace Veyra::Common {

namespace Detail {

template <class T> inline constexpr bool IsSmartPointer = false;
template <class T> inline constexpr bool IsSmartPointer<std::unique_ptr<T>> = true;
template <class T> inline constexpr bool IsSmartPointer<std::shared_ptr<T>> = true;

template <class T> inline constexpr bool IsByteVector = false;
template <class T, class A> inline constexpr bool IsByteVector<std::vector<T, A>> = IsByte<T>;

template <class T> inline constexpr bool IsMap = false;
template <class K, class V, class C, class A> inline constexpr bool IsMap<std::map<K, V, C, A>> = true;
template <class K, class V, class H, class E, class A>
inline constexpr bool IsMap<std::unordered_map<K, V, H, E, A>> = true;

template <class T> inline constexpr bool IsSet = false;
template <class K, class C, class A> inline constexpr bool IsSet<std::set<K, C, A>> = true;
template <class K, class H, class E, class A> inline constexpr bool IsSet<std::unordered_set<K, H, E, A>> = true;

template <class E> std::string_view EnumNameOf(E value) noexcept
{
    if constexpr (requires { EnumNames<E>::Values; }) {
        for (const auto& [member, name] : EnumNames<E>::Values) {
            if (member == value)
                return name;
        }
    }
    return {};
}

template <class K> std::string JsonKeyText(const K& key, const JsonOptions& options)
{
    if constexpr (std::is_same_v<K, std::string>) {
        return key;
    } else if constexpr (std::is_enum_v<K>) {
        if (options.EnumsAsNames) {
            if (const auto name = EnumNameOf(key); !name.empty())
                return std::string(name);
        }
        return std::to_string(static_cast<std::underlying_type_t<K>>(key));
    } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
        return std::to_string(key);
    } else if constexpr (std::is_same_v<K, Guid>) {
        return key.ToString('D');
    } else {
        static_assert(sizeof(K) == 0, "this key type has no JSON object key form");
    }
}

template <class K> K ParseJsonKey(const std::string& text, const JsonOptions& options)
{
    if constexpr (std::is_same_v<K, std::string>) {
        return text;
    } else if constexpr (std::is_enum_v<K>) {
        if constexpr (requires { EnumNames<K>::Values; }) {
            for (const auto& [member, name] : EnumNames<K>::Values) {
                if (name == text)
                    return member;
            }
        }
        return static_cast<K>(ParseJsonKey<std::underlying_type_t<K>>(text, options));
    } else if constexpr (std::is_integral_v<K> && !std::is_same_v<K, bool>) {
        K value {};
        const auto* end = text.data() + text.size();
        const auto [ptr, ec] = std::from_chars(text.data(), end, value);
        if (ec != std::errc() || ptr != end || text.empty())
            throw JsonException("The JSON property name '" + text + "' could not be converted to a number.");
        return value;
    } else if constexpr (std::is_same_v<K, Guid>) {
        Guid value;
        if (!Guid::TryParseExact(text, 'D', value))
            throw JsonException("The JSON property name '" + text + "' is not in a supported Guid format.");
        return value;
    } else {
        static_assert(sizeof(K) == 0, "this key type has no JSON object key form");
    }
}

} // namespace Detail

template <class M, class K, class V> void MapCodec<M, K, V>::Add(M& map, K&& key, V&& value)
{
    const auto [it, inserted] = map.try_emplace(std::move(key), std::move(value));
    if (!inserted) {
        std::string text;
        AppendValueText(text, it->first);
        throw ArgumentException("An item with the same key has already been added. Key: " + text);
    }
}

template <class V> bool ValueEquals(const V& a, const V& b)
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

template <class V> void AppendValueText(std::string& out, const V& v)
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
