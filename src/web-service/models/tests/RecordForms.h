// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the record suites: a filled instance of any record (every member away from its
// default, nested records and lists one level deep), the check that a value survives every form
// it has with nothing lost between forms, and the hex pieces the golden tables repeat.
#pragma once

#include "web-service/models/ApiMessagePack.h"

#include "GoldenBytes.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace Veyra::Zentrix::WebService::Testing {

using namespace Veyra::Common;

// "00 00 ..." of n bytes.
inline std::string Zeros(int n)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "00 ";
    return text;
}

// The bytes of an ASCII text as hex.
inline std::string AsciiHex(std::string_view text)
{
    std::vector<std::byte> bytes;
    for (const char c : text)
        bytes.push_back(static_cast<std::byte>(c));
    return Golden::ToHex(bytes) + " ";
}

// The all-zero GUID and the zero date-time with offset in MessagePack.
inline const std::string GuidZeroPack = "D9 24 30 30 30 30 30 30 30 30 2D 30 30 30 30 2D 30 30 30 30 2D 30 30 30 30 2D "
                                        "30 30 30 30 30 30 30 30 30 30 30 30 ";
inline const std::string OffsetZeroPack = "92 C7 0C FF 00 00 00 00 FF FF FF F1 88 6E 09 00 00 ";
inline const std::string DecimalZeroPack = "A1 30 ";
inline const std::string Null4 = "FF FF FF FF ";

using Common::Detail::IsOptional;
using Common::Detail::IsVector;
template <class T>
inline constexpr bool IsMap = false;
template <class K, class V, class C, class A>
inline constexpr bool IsMap<std::map<K, V, C, A>> = true;

// Sets `v` to a value other than its type's default; records member by member.
template <class V>
void Fill(V& v, int depth = 0)
{
    if constexpr (std::is_same_v<V, bool>) {
        v = true;
    } else if constexpr (std::is_enum_v<V>) {
        v = static_cast<V>(2);
    } else if constexpr (std::is_integral_v<V>) {
        v = static_cast<V>(std::is_signed_v<V> ? -3 : 200);
    } else if constexpr (std::is_floating_point_v<V>) {
        v = static_cast<V>(2.5);
    } else if constexpr (std::is_same_v<V, std::string>) {
        v = "Zoë 🦄";
    } else if constexpr (std::is_same_v<V, Guid>) {
        v = Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
    } else if constexpr (std::is_same_v<V, Decimal>) {
        v = Decimal::Parse("-12.75");
    } else if constexpr (std::is_same_v<V, DateTime>) {
        v = DateTime::SpecifyKind(DateTime::UnixEpoch(), DateTimeKind::Utc);
    } else if constexpr (std::is_same_v<V, DateTimeOffset>) {
        v = DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan::FromMinutes(480));
    } else if constexpr (IsOptional<V>) {
        v.emplace();
        Fill(*v, depth);
    } else if constexpr (IsVector<V>) {
        v.clear();
        if constexpr (std::is_same_v<typename V::value_type, std::uint8_t>) {
            v = {1, 2, 3};
        } else if (depth < 2) {
            v.emplace_back();
            Fill(v.back(), depth + 1);
        }
    } else if constexpr (IsMap<V>) {
        v.clear();
        typename V::key_type key{};
        Fill(key, depth);
        Fill(v[key], depth + 1);
    } else if constexpr (Record<V>) {
        if (depth < 3)
            ForEachField<V>([&](const auto& field) { Fill(field.Get(v), depth + 1); });
    } else {
        static_assert(sizeof(V) == 0, "no filler for this member type");
    }
}

template <class T>
T Filled()
{
    T value{};
    Fill(value);
    return value;
}

// `value` through each form, and each result into the other forms: a member that one form drops
// shows as a difference in another. JSON only for records whose JSON codec is compiled.
template <class T, bool WithJson = true>
void ExpectSurvivesEveryForm(const T& value, const std::string& name)
{
    SCOPED_TRACE(name);
    const auto& options = ApiMessagePack::Options();
    const auto compact = CompactSerializer::Serialize(value);
    const auto pack = MessagePackSerializer::Serialize(value, options);
    const auto fromCompact = CompactSerializer::Deserialize<T>(compact);
    const auto fromPack = MessagePackSerializer::Deserialize<T>(pack, options);
    EXPECT_EQ(Golden::ToHex(CompactSerializer::Serialize(fromCompact)), Golden::ToHex(compact));
    EXPECT_EQ(Golden::ToHex(MessagePackSerializer::Serialize(fromCompact, options)), Golden::ToHex(pack));
    EXPECT_EQ(Golden::ToHex(CompactSerializer::Serialize(fromPack)), Golden::ToHex(compact));
    if constexpr (WithJson) {
        const auto json = JsonSerializer::Serialize(value);
        const auto fromJson = JsonSerializer::Deserialize<T>(json);
        EXPECT_EQ(JsonSerializer::Serialize(fromJson), json);
        EXPECT_EQ(JsonSerializer::Serialize(fromPack), JsonSerializer::Serialize(fromCompact));
        EXPECT_EQ(Golden::ToHex(MessagePackSerializer::Serialize(fromJson, options)), Golden::ToHex(pack));
    }
}

// The web service's MessagePack options without compression, for the golden tables.
inline const MessagePackOptions& PlainPack()
{
    static const MessagePackOptions options = [] {
        MessagePackOptions o = ApiMessagePack::Options();
        o.Compression = MessagePackCompression::None;
        return o;
    }();
    return options;
}

// The golden bytes of a new instance in both forms, then a filled instance through every form.
template <class T, bool WithJson = true>
void ExpectRecordForms(const std::string& name, const std::string& compactHex, const std::string& packHex)
{
    const auto forms =
        Golden::BinaryFormsOf<CompactSerializer, MessagePackSerializer>(name, T{}, compactHex, packHex, PlainPack());
    Golden::ExpectGolden(forms.Compact);
    Golden::ExpectGolden(forms.MessagePack);
    ExpectSurvivesEveryForm<T, WithJson>(Filled<T>(), name + " filled");
}

// The JSON property names of a value, in order.
template <class T>
std::vector<std::string> JsonNamesOf(const T& value)
{
    std::vector<std::string> names;
    const auto json = JsonSerializer::ToJson(value);
    for (const auto& [key, member] : json.items())
        names.push_back(key);
    return names;
}

} // namespace Veyra::Zentrix::WebService::Testing
