// SPDX-License-Identifier: GPL-3.0-or-later
// Records declared the way record authors declare them, shaped like the system's token pair,
// paged result, selection item, envelope, fixed-size request and version-tolerant profile; the hex
// helpers of the byte tables are the shared golden-table ones. The codecs of the records that are
// not templates are compiled once, in JsonTests.cpp.
#pragma once

#include "GoldenBytes.h"
#include "common/base/serialization/RecordCodecBinary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Veyra::Common::Testing {

using Golden::FailureText;
using Golden::Hex;
using Golden::Normal;
using Golden::ToHex;

// Gives the serialization tests plain records that describe themselves: each holds its data as
// ordinary members and a static Fields tuple pairing a name with a pointer to member, plus options
// such as a JSON name, a key or another codec. The codecs take their whole knowledge of a record
// from that tuple, so a member and its entry have to change together. Records that are not
// templates have their codecs declared at the end of the header, after the enum names one of them
// relies on. The tests then build values, or write text by hand, to match these names and
// defaults.
struct JWTEntity {
    DateTimeOffset ExpiresIn;
    std::optional<std::string> AccessToken;
    std::optional<std::string> RefreshToken;

    // As selects a codec for this one field, not for the type: ClockInRequest lists a
    // DateTimeOffset without it.
    static constexpr auto Fields = std::make_tuple(
        Field("ExpiresIn", &JWTEntity::ExpiresIn, As<PortableDateTimeOffsetCodec>),
        Field("AccessToken", &JWTEntity::AccessToken, NoText), Field("RefreshToken", &JWTEntity::RefreshToken, NoText));

    friend bool operator==(const JWTEntity& a, const JWTEntity& b) { return FieldsEqual(a, b); }
};

template <class T>
struct PagedModel {
    std::vector<T> DataSource;
    std::int32_t Current = 1;
    std::int32_t PageSize = 10;
    std::int32_t Total = 0;

    // The text does not depend on T, so PagedModel of any item type carries the same name.
    static constexpr std::string_view TypeName = "PagedModel";
    static constexpr auto Fields =
        std::make_tuple(Field("DataSource", &PagedModel::DataSource), Field("Current", &PagedModel::Current),
                        Field("PageSize", &PagedModel::PageSize), Field("Total", &PagedModel::Total));
};

struct SelectItemDTO {
    // Starts as empty text, not as null, so the two stay distinct: a JSON null read into it gives
    // nullopt.
    std::optional<std::string> Title = "";
    bool Disable = false;

    static constexpr auto Fields =
        std::make_tuple(Field("Title", &SelectItemDTO::Title), Field("Disable", &SelectItemDTO::Disable));
};

enum class ApiRspCode : std::int32_t {
    OK = 200,
    ClientDeserializeFail = 1003,
};

template <class T>
struct ApiRsp {
    // Value-initialised to 0, which is neither of the named codes, so a fresh envelope does not
    // look like OK.
    ApiRspCode Code{};
    std::optional<std::string> InternalMessage;
    // The braces matter for plain types: with T = std::int32_t, Content starts at 0 instead of
    // being indeterminate. T has to be default constructible.
    T Content{};

    // The memory tests write the unicorn and zebra keys by hand as \U0001F984 and \U0001F993, so
    // renaming either here means changing AnswerAround too.
    static constexpr auto Fields = std::make_tuple(Field("Code", &ApiRsp::Code, JsonName("🦄")),
                                                   Field("InternalMessage", &ApiRsp::InternalMessage, JsonName("🐴")),
                                                   Field("Content", &ApiRsp::Content, JsonName("🦓")));
};

struct ApiRspPlain {
    ApiRspCode Code{};
    std::optional<std::string> InternalMessage;

    // Differs from the struct's own name on purpose of the data: the name given is that of the
    // envelope template, while the fields stop short of Content.
    static constexpr std::string_view TypeName = "ApiRsp";
    static constexpr auto Fields =
        std::make_tuple(Field("Code", &ApiRspPlain::Code, JsonName("🦄")),
                        Field("InternalMessage", &ApiRspPlain::InternalMessage, JsonName("🐴")));
};

// A fixed-size request: one date-time with offset.
struct ClockInRequest {
    DateTimeOffset Time;
    static constexpr auto Fields = std::make_tuple(Field("Time", &ClockInRequest::Time));
};

// A fixed-size record whose constructor defaults differ from zero values.
struct QueryRankRecordsRequest {
    DateTimeOffset Start;
    DateTimeOffset End;
    bool IsAmount = true;
    std::uint8_t CurrencyCode = 1;
    std::optional<std::int32_t> Limit;

    static constexpr auto Fields = std::make_tuple(
        Field("Start", &QueryRankRecordsRequest::Start), Field("End", &QueryRankRecordsRequest::End),
        Field("IsAmount", &QueryRankRecordsRequest::IsAmount),
        Field("CurrencyCode", &QueryRankRecordsRequest::CurrencyCode), Field("Limit", &QueryRankRecordsRequest::Limit));
};

// A version-tolerant record and an older and a newer shape of it.
struct ProfileV2 {
    Guid Id;
    std::optional<std::string> NickName;
    std::int64_t Level = 0;

    static constexpr CompactLayout Layout = CompactLayout::VersionTolerant;
    static constexpr auto Fields = std::make_tuple(Field("Id", &ProfileV2::Id), Field("NickName", &ProfileV2::NickName),
                                                   Field("Level", &ProfileV2::Level));
};

// Repeats the three fields of ProfileV2 with the same names, types and order, and appends Tags.
// Keep the shared part identical and add at the end, or the two stop being shapes of one record.
struct ProfileV3 {
    Guid Id;
    std::optional<std::string> NickName;
    std::int64_t Level = 0;
    std::vector<std::string> Tags;

    static constexpr CompactLayout Layout = CompactLayout::VersionTolerant;
    static constexpr auto Fields = std::make_tuple(Field("Id", &ProfileV3::Id), Field("NickName", &ProfileV3::NickName),
                                                   Field("Level", &ProfileV3::Level), Field("Tags", &ProfileV3::Tags));
};

// MessagePack key gap: position 4 unused, as in the cookie object.
struct KeyedCookie {
    std::optional<std::string> Comment = "";
    std::optional<std::string> Domain;
    bool Discard = false;
    std::optional<std::string> Path = "/";
    std::int32_t Version = 0;

    // The explicit keys climb with the tuple order: 3, 5, 8, 12. Numbers skipped between them,
    // such as 6 and 7, belong to no member. TestRecords.cpp asserts FieldsChecked for this record
    // at compile time.
    static constexpr auto Fields =
        std::make_tuple(Field("Comment", &KeyedCookie::Comment), Field("Domain", &KeyedCookie::Domain, Key(3)),
                        Field("Discard", &KeyedCookie::Discard, Key(5)), Field("Path", &KeyedCookie::Path, Key(8)),
                        Field("Version", &KeyedCookie::Version, Key(12)));
};

enum class AppTheme : std::uint8_t {
    FollowSystem = 0,
    Light = 1,
    Dark = 2,
};

// A record exercising the rest of the value kinds.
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
    TimeSpan Span;
    AppTheme Theme = AppTheme::Light;
    std::string Name;
    std::vector<std::byte> Blob;
    std::vector<std::int32_t> Numbers;
    // Iterates in key order, not insertion order: adding "b" and then "a" yields "a" first.
    std::map<std::string, std::int32_t> Counts;
    // Ordered by the enum's number and free of duplicates, so inserting Dark, Light, Dark iterates
    // as Light, Dark.
    std::set<AppTheme> Themes;
    std::optional<Guid> MaybeId;
    // Null and an empty list are different values here; in Items below it is the single elements
    // that may be null.
    std::optional<std::vector<std::string>> MaybeList;
    std::uint32_t Colour = 0;
    std::optional<std::uint32_t> MaybeColour;
    std::optional<SelectItemDTO> Item;
    std::vector<std::optional<SelectItemDTO>> Items;
    std::string Secret;

    // Colour and U32 are both std::uint32_t, and only As sets their codecs apart. An entry whose
    // name belongs to another member, or that repeats a name or member, is flagged by the traits
    // exercised in TestRecords.cpp.
    static constexpr auto Fields = std::make_tuple(
        Field("Flag", &Everything::Flag), Field("I8", &Everything::I8), Field("I16", &Everything::I16),
        Field("U32", &Everything::U32), Field("I64", &Everything::I64), Field("U64", &Everything::U64),
        Field("Real", &Everything::Real), Field("Single", &Everything::Single), Field("Money", &Everything::Money),
        Field("Id", &Everything::Id), Field("When", &Everything::When), Field("Span", &Everything::Span),
        Field("Theme", &Everything::Theme), Field("Name", &Everything::Name), Field("Blob", &Everything::Blob),
        Field("Numbers", &Everything::Numbers), Field("Counts", &Everything::Counts),
        Field("Themes", &Everything::Themes), Field("MaybeId", &Everything::MaybeId),
        Field("MaybeList", &Everything::MaybeList), Field("Colour", &Everything::Colour, As<ArgbColorCodec>),
        Field("MaybeColour", &Everything::MaybeColour, As<NullableArgbColorCodec>), Field("Item", &Everything::Item),
        Field("Items", &Everything::Items), Field("Secret", &Everything::Secret, NoText, JsonOnly));

    friend bool operator==(const Everything& a, const Everything& b) { return FieldsEqual(a, b); }
};

// A recursive record, for depth limits.
struct Node {
    std::int32_t Value = 0;
    // Owns the rest of the chain, with null marking its end. This makes Node movable but not
    // copyable, and destroying a head destroys its successors recursively, so stack use grows with
    // length.
    std::unique_ptr<Node> Next;

    static constexpr auto Fields = std::make_tuple(Field("Value", &Node::Value), Field("Next", &Node::Next));
};

// Builds from the tail forward, so values fall from the head: Chain(3) gives 2, 1, 0. A length of
// zero or less returns null.
inline std::unique_ptr<Node> Chain(int length)
{
    std::unique_ptr<Node> head;
    for (int i = 0; i < length; ++i) {
        auto node = std::make_unique<Node>();
        node->Value = i;
        // The old head has to move into the new node before head takes that node over. The other
        // way round, the assignment would destroy the nodes built so far and leave node null.
        node->Next = std::move(head);
        head = std::move(node);
    }
    return head;
}

} // namespace Veyra::Common::Testing

// Has to be visible before anything instantiates EnumNames for AppTheme, hence its place above the
// codec declarations.
template <>
struct Veyra::Common::EnumNames<Veyra::Common::Testing::AppTheme> {
    using E = Veyra::Common::Testing::AppTheme;
    // The size must follow the enumerators: too small does not compile, while too large leaves a
    // trailing pair of value 0, which is FollowSystem, with an empty name.
    static constexpr std::array<std::pair<E, std::string_view>, 3> Values{
        {{E::FollowSystem, "FollowSystem"}, {E::Light, "Light"}, {E::Dark, "Dark"}}};
};

// Each line here has its LUMORA_INSTANTIATE_RECORD_CODEC counterpart in TestRecords.cpp; keep the
// two lists equal. PagedModel and ApiRsp are absent because they are templates.
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::JWTEntity);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::SelectItemDTO);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::ApiRspPlain);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::ClockInRequest);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::QueryRankRecordsRequest);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::ProfileV2);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::ProfileV3);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::KeyedCookie);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::Everything);
LUMORA_DECLARE_RECORD_CODEC(Veyra::Common::Testing::Node);
