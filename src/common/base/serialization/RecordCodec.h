// SPDX-License-Identifier: GPL-3.0-or-later
// The codec of a record (a class with a static Fields list), declared here and defined in
// RecordCodecBinary.h (compact, MessagePack) and JsonCodecs.h (JSON).
//  compact plain: member count, members; 255 = null; a count above the record's fails with the
//    invalid-property-count failure; members beyond a smaller count keep their values when filling
//    in place and take zero values (V{}) otherwise.
//  compact version-tolerant: count, one variable-length byte length per member, members; a member
//    of length 0 is left as absent; members the record does not know are skipped by their length.
//  MessagePack: array of the highest key + 1 (nil in unused positions); read into a record built
//    by its constructor, surplus elements skipped, missing ones keeping the defaults.
//  JSON: object with the JSON names in field order; unknown properties skipped.
//
// Compiling a record's codec is costly, so a record that is not a template compiles it once: its
// header declares the codec after the record with
//   LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::CookieObject);
// and one .cpp of its module includes "serialization/RecordCodecDefinitions.h" and instantiates it:
//   LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::CookieObject);
// Everything else that reads or writes the record sees declarations only. A record template's
// header includes RecordCodecBinary.h (and whoever writes it as JSON, JsonCodecs.h) instead.
//
// The field list is checked where the codec's functions are compiled: each field's name is its
// member's name (in any letter case, the underscores of a private member's name "x_" left out),
// no two fields share a name, a JSON name or a member, MessagePack keys increase along the list,
// and every member type has a codec. A failure names the record and the field, e.g. with gcc
//   In instantiation of 'struct Veyra::Common::Detail::FieldCheck<Bad, 1, ...FieldNameText<2>{"B"}>'
//   static assertion failed: two fields of this record have this name
#pragma once

#include "common/base/serialization/CodecTraits.h"
#include "common/base/serialization/FieldText.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace Veyra::Common {

namespace Detail {

// A field's name as a template argument, so that a failed check prints it.
template <std::size_t N>
struct FieldNameText {
    char Text[N]{};
    constexpr FieldNameText(std::string_view name) noexcept
    {
        for (std::size_t i = 0; i < name.size() && i + 1 < N; ++i)
            Text[i] = name[i];
    }
};

template <class T, std::size_t I>
constexpr auto FieldNameOf() noexcept
{
    constexpr std::string_view name = std::get<I>(T::Fields).Name;
    return FieldNameText<name.size() + 1>(name);
}

// True when the codec C is defined, and so are the codecs of the values it holds when it is one of
// the library's optional, pointer, sequence or map codecs (which name them Inner, Element, KeyCodec
// and MappedCodec). A codec of one's own for a wrapper type counts as it is.
template <class C>
constexpr bool CodecUsable()
{
    if constexpr (!requires { sizeof(C); })
        return false;
    else if constexpr (requires { typename C::Inner; })
        return CodecUsable<typename C::Inner>();
    else if constexpr (requires { typename C::Element; })
        return CodecUsable<typename C::Element>();
    else if constexpr (requires {
                           typename C::KeyCodec;
                           typename C::MappedCodec;
                       })
        return CodecUsable<typename C::KeyCodec>() && CodecUsable<typename C::MappedCodec>();
    else
        return true;
}

// The checks of field I of record T; Name is there to be printed when one fails.
template <class T, std::size_t I, FieldNameText Name>
struct FieldCheck {
    using F = std::remove_cvref_t<decltype(std::get<I>(T::Fields))>;
    using Traits = RecordTraits<T>;
    static_assert(
        CodecUsable<typename F::CodecType>(),
        "the member type of this field has no codec: specialise ValueCodec for it or select one with As<Codec>");
    static_assert(Traits::NameMatchesMember[I], "the name of this field is not the name of its member");
    static_assert(!Traits::NameUsedBefore[I], "two fields of this record have this name");
    static_assert(!Traits::JsonNameUsedBefore[I], "two JSON fields of this record have this JSON name");
    static_assert(!Traits::MemberUsedBefore[I], "this field's member is listed by an earlier field too");
    static_assert(Traits::KeyInOrder[I], "this field's MessagePack key is not above the previous field's key");
    static constexpr bool Passed = true;
};

template <class T>
constexpr bool CheckFields()
{
    return []<std::size_t... I>(std::index_sequence<I...>)
    {
        return (FieldCheck<T, I, FieldNameOf<T, I>()>::Passed && ... && true);
    }
    (std::make_index_sequence<RecordTraits<T>::FieldCount>{});
}

} // namespace Detail

template <class T>
struct RecordCodec {
    using Traits = RecordTraits<T>;
    // Checked where the functions are compiled (RecordCodecBinary.h, JsonCodecs.h), so that code
    // seeing the declarations only does not evaluate the checks again.
    static constexpr bool FieldsChecked = Detail::CheckFields<T>();

    static void WriteCompactNull(CompactWriter& w) { w.WriteNullObjectHeader(); }
    static bool TryReadCompactNull(CompactReader& r)
    {
        if (r.PeekByte() != CompactWriter::NullObject)
            return false;
        r.ReadByte();
        return true;
    }

    static void WriteCompact(CompactWriter& w, const T& v);
    static void ReadCompact(CompactReader& r, T& v);
    static void WriteMessagePack(MessagePackWriter& w, const T& v);
    static void ReadMessagePack(MessagePackReader& r, T& v);
    static void WriteJson(JsonValue& j, const T& v, const JsonOptions& o);
    static void ReadJson(const JsonValue& j, T& v, const JsonOptions& o);

private:
    template <class F>
    static void ForEachBinary(F&& f)
    {
        ForEachFieldIndexed<T>([&](const auto& field, auto index) {
            if constexpr (std::get<decltype(index)::value>(T::Fields).InBinary)
                f(field);
        });
    }
    template <std::size_t I>
    static void ReadMessagePackField(MessagePackReader& r, T& v);
    static void WriteVersionTolerant(CompactWriter& w, const T& v);
    static const JsonValue* Find(const JsonValue& j, std::string_view name, bool caseInsensitive);
};

template <Record T>
struct ValueCodec<T> : RecordCodec<T> {
};

} // namespace Veyra::Common

// The functions of a record's codec, one macro per form, for the macros below.
#define LUMORA_RECORD_CODEC_BINARY_FUNCTIONS(prefix, ...)                                                              \
    prefix void ::Veyra::Common::RecordCodec<__VA_ARGS__>::WriteCompact(::Veyra::Common::CompactWriter&,               \
                                                                        const __VA_ARGS__&);                           \
    prefix void ::Veyra::Common::RecordCodec<__VA_ARGS__>::ReadCompact(::Veyra::Common::CompactReader&, __VA_ARGS__&); \
    prefix void ::Veyra::Common::RecordCodec<__VA_ARGS__>::WriteMessagePack(::Veyra::Common::MessagePackWriter&,       \
                                                                            const __VA_ARGS__&);                       \
    prefix void ::Veyra::Common::RecordCodec<__VA_ARGS__>::ReadMessagePack(::Veyra::Common::MessagePackReader&,        \
                                                                           __VA_ARGS__&)
#define LUMORA_RECORD_CODEC_JSON_FUNCTIONS(prefix, ...)                                                                \
    prefix void ::Veyra::Common::RecordCodec<__VA_ARGS__>::WriteJson(::Veyra::Common::JsonValue&, const __VA_ARGS__&,  \
                                                                     const ::Veyra::Common::JsonOptions&);             \
    prefix void ::Veyra::Common::RecordCodec<__VA_ARGS__>::ReadJson(const ::Veyra::Common::JsonValue&, __VA_ARGS__&,   \
                                                                    const ::Veyra::Common::JsonOptions&)

// After a record that is not a template, in its header (at global scope): the record's codec is
// compiled in one .cpp only, and nowhere else.
#define LUMORA_DECLARE_RECORD_CODEC(...)                                                                               \
    LUMORA_RECORD_CODEC_BINARY_FUNCTIONS(extern template, __VA_ARGS__);                                                \
    LUMORA_RECORD_CODEC_JSON_FUNCTIONS(extern template, __VA_ARGS__)
// In that .cpp (at global scope), which includes "serialization/RecordCodecDefinitions.h": every
// form, or the binary forms only for a record whose member codecs have no JSON functions.
#define LUMORA_INSTANTIATE_RECORD_CODEC(...)                                                                           \
    LUMORA_RECORD_CODEC_BINARY_FUNCTIONS(template, __VA_ARGS__);                                                       \
    LUMORA_RECORD_CODEC_JSON_FUNCTIONS(template, __VA_ARGS__)
#define LUMORA_INSTANTIATE_RECORD_BINARY_CODEC(...) LUMORA_RECORD_CODEC_BINARY_FUNCTIONS(template, __VA_ARGS__)
