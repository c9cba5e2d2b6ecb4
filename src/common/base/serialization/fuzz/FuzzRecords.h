// SPDX-License-Identifier: GPL-3.0-or-later
// Records for the codec fuzzers: every value kind, both compact framings, key gaps and recursion.
#pragma once

#include "common/base/serialization/ByteCompression.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/Record.h"
#include "common/base/serialization/Serializable.h"
#include "common/base/serialization/StreamExtensions.h"
#include "common/base/serialization/ValueCodecs.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Veyra::Common::Fuzzing {

// Counts the selector byte too, so a payload has at most 65535 bytes. The fuzz entry points skip
// larger inputs, which bounds the time of one run.
constexpr std::size_t MaxInput = 64 * 1024;

enum class Mode : std::uint8_t {
    A = 0,
    B = 1,
};

// Title starts as an empty text and not as null, so a default record and one read with a null
// title are different values.
struct Item {
    std::optional<std::string> Title = "";
    bool Disable = false;
    static constexpr auto Fields = std::make_tuple(Field("Title", &Item::Title), Field("Disable", &Item::Disable));
};

// ExpiresIn takes the portable codec while Everything::At keeps the ordinary one, so both
// date-time layouts are exercised. Key(2) on the second field leaves a hole after the first, which
// the keyed forms have to handle.
struct Token {
    DateTimeOffset ExpiresIn;
    std::optional<std::string> AccessToken;
    static constexpr auto Fields =
        std::make_tuple(Field("ExpiresIn", &Token::ExpiresIn, As<PortableDateTimeOffsetCodec>),
                        Field("AccessToken", &Token::AccessToken, Key(2)));
};

// A member takes part only through its entry in Fields, so a new member needs one there too.
struct Everything {
    bool Flag = false;
    std::int8_t I8 = 0;
    std::int16_t I16 = 0;
    std::uint32_t U32 = 0;
    std::int64_t I64 = 0;
    std::uint64_t U64 = 0;
    double Real = 0;
    float Single = 0;
    Decimal Money;
    Guid Id;
    DateTime When;
    DateTimeOffset At;
    TimeSpan Span;
    // Starts at the non-zero B, so a member left at its default can be told from one read as zero.
    Mode Choice = Mode::B;
    std::string Name;
    std::vector<std::byte> Blob;
    std::vector<std::int32_t> Numbers;
    std::map<std::string, std::int32_t> Counts;
    std::map<std::int32_t, std::optional<std::string>> ByNumber;
    std::set<Mode> Modes;
    std::optional<Guid> MaybeId;
    std::optional<DateTimeOffset> MaybeAt;
    std::optional<std::vector<std::string>> MaybeList;
    // The two colours have the same value types as plain numbers; the codec named in Fields is
    // what gives them their own encoding.
    std::uint32_t Colour = 0;
    std::optional<std::uint32_t> MaybeColour;
    std::optional<Item> One;
    std::vector<std::optional<Item>> Many;
    Token Pair;

    // The order here is the order of the compact form, which stores no names. The JSON name of
    // Pair lies outside the basic plane: four bytes in UTF-8 and a surrogate pair in UTF-16.
    static constexpr auto Fields = std::make_tuple(
        Field("Flag", &Everything::Flag), Field("I8", &Everything::I8), Field("I16", &Everything::I16),
        Field("U32", &Everything::U32), Field("I64", &Everything::I64), Field("U64", &Everything::U64),
        Field("Real", &Everything::Real), Field("Single", &Everything::Single), Field("Money", &Everything::Money),
        Field("Id", &Everything::Id), Field("When", &Everything::When), Field("At", &Everything::At),
        Field("Span", &Everything::Span), Field("Choice", &Everything::Choice), Field("Name", &Everything::Name),
        Field("Blob", &Everything::Blob), Field("Numbers", &Everything::Numbers), Field("Counts", &Everything::Counts),
        Field("ByNumber", &Everything::ByNumber), Field("Modes", &Everything::Modes),
        Field("MaybeId", &Everything::MaybeId), Field("MaybeAt", &Everything::MaybeAt),
        Field("MaybeList", &Everything::MaybeList), Field("Colour", &Everything::Colour, As<ArgbColorCodec>),
        Field("MaybeColour", &Everything::MaybeColour, As<NullableArgbColorCodec>), Field("One", &Everything::One),
        Field("Many", &Everything::Many), Field("Pair", &Everything::Pair, JsonName("🦄")));
};

// The one record here with the version-tolerant framing, which puts a length for each member
// before the values.
struct Tolerant {
    Guid Id;
    std::optional<std::string> Nick;
    std::vector<Item> Items;
    static constexpr CompactLayout Layout = CompactLayout::VersionTolerant;
    static constexpr auto Fields =
        std::make_tuple(Field("Id", &Tolerant::Id), Field("Nick", &Tolerant::Nick), Field("Items", &Tolerant::Items));
};

// Refers to itself through both pointer kinds and a list, so the input decides how deep the codecs
// recurse. A null Next ends a chain.
struct Node {
    std::int32_t Value = 0;
    std::unique_ptr<Node> Next;
    std::vector<std::shared_ptr<Node>> Children;
    static constexpr auto Fields =
        std::make_tuple(Field("Value", &Node::Value), Field("Next", &Node::Next), Field("Children", &Node::Children));
};

} // namespace Veyra::Common::Fuzzing

// Has to stand outside the Fuzzing namespace, because a template is specialised in a namespace
// that encloses it.
template <>
struct Veyra::Common::EnumNames<Veyra::Common::Fuzzing::Mode> {
    using E = Veyra::Common::Fuzzing::Mode;
    // The array size is written out, so a new Mode value needs the count raised as well as a name.
    static constexpr std::array<std::pair<E, std::string_view>, 2> Values{{{E::A, "A"}, {E::B, "B"}}};
};
