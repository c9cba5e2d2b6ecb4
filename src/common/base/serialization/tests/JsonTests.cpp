// SPDX-License-Identifier: GPL-3.0-or-later
// JSON: member names and order, value forms, lenient and strict reading, and the text form and
// equality driven by the field list.
#include "TestRecords.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/RecordCodecDefinitions.h"

#include "GrowthCheck.h"

namespace Veyra::Common::Testing {
namespace {

using Text = std::optional<std::string>;

TEST(Json, WritesMembersInFieldOrderWithTheirJsonNames)
{
    const ApiRsp<std::int32_t> envelope{ApiRspCode::OK, Text(), 5};
    EXPECT_EQ(JsonSerializer::Serialize(envelope), "{\"🦄\":200,\"🐴\":null,\"🦓\":5}");

    JWTEntity token;
    token.ExpiresIn = DateTimeOffset(2024, 5, 1, 12, 0, 0, 123, TimeSpan(8, 0, 0));
    token.AccessToken = "a<&>\xE4\xBD\xA0";
    EXPECT_EQ(JsonSerializer::Serialize(token),
              "{\"ExpiresIn\":\"2024-05-01T12:00:00.123+08:00\",\"AccessToken\":\"a<&>\xE4\xBD\xA0\","
              "\"RefreshToken\":null}");
    EXPECT_EQ(JsonSerializer::Serialize(PagedModel<std::int32_t>{}),
              "{\"DataSource\":[],\"Current\":1,\"PageSize\":10,\"Total\":0}");
}

TEST(Json, ValueForms)
{
    struct Case {
        const char* name;
        std::string json;
        std::string expected;
    };
    const auto dump = [](const auto& value) { return JsonSerializer::Serialize(value); };
    const Case cases[] = {
        {"utc date-time", dump(DateTime(2024, 5, 1, 4, 0, 0, DateTimeKind::Utc)), "\"2024-05-01T04:00:00Z\""},
        {"unspecified date-time", dump(DateTime(2024, 5, 1, 4, 0, 0, 500)), "\"2024-05-01T04:00:00.5\""},
        {"offset zero", dump(DateTimeOffset(2024, 5, 1, 4, 0, 0, TimeSpan())), "\"2024-05-01T04:00:00+00:00\""},
        {"offset west", dump(DateTimeOffset(2024, 5, 1, 4, 0, 0, TimeSpan(-5, -30, 0))),
         "\"2024-05-01T04:00:00-05:30\""},
        {"guid", dump(Guid::Parse("00112233-4455-6677-8899-AABBCCDDEEFF")), "\"00112233-4455-6677-8899-aabbccddeeff\""},
        {"bytes", dump(Hex("00 01 FF FE")), "\"AAH//g==\""},
        {"decimal integer", dump(Decimal::Parse("-12")), "-12"},
        {"decimal fraction", dump(Decimal::Parse("1.5")), "1.5"},
        {"time span", dump(TimeSpan(1, 2, 3, 4, 5)), "\"1.02:03:04.0050000\""},
        {"enum number", dump(AppTheme::Dark), "2"},
        {"map", dump(std::map<std::int32_t, std::string>{{2, "b"}}), "{\"2\":\"b\"}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.json, c.expected);
    }
    JsonOptions names;
    names.EnumsAsNames = true;
    EXPECT_EQ(JsonSerializer::Serialize(std::map<AppTheme, AppTheme>{{AppTheme::Light, AppTheme{9}}}, names),
              "{\"Light\":9}");
}

TEST(Json, ReadsBackEveryValueKind)
{
    Everything value;
    value.Flag = true;
    value.I8 = -5;
    value.U64 = UINT64_MAX;
    value.I64 = INT64_MIN;
    value.Real = 0.1;
    value.Money = Decimal::Parse("12.25");
    value.Id = Guid::NewGuid();
    value.When = DateTime(2001, 2, 3, 4, 5, 6, 7, DateTimeKind::Utc);
    value.Span = TimeSpan(-3, 4, 5, 6, 7);
    value.Theme = AppTheme::Dark;
    value.Name = "x\"y\\z\n";
    value.Blob = Hex("00 01 02");
    value.Numbers = {1, 2};
    value.Counts = {{"k", 3}};
    value.Themes = {AppTheme::FollowSystem};
    value.MaybeList = std::vector<std::string>{"a"};
    value.MaybeColour = 12;
    value.Item = SelectItemDTO{Text(), true};
    value.Items = {std::nullopt};
    value.Secret = "json only";
    for (const bool asNames : {false, true}) {
        JsonOptions options;
        options.EnumsAsNames = asNames;
        const auto text = JsonSerializer::Serialize(value, options);
        EXPECT_EQ(JsonSerializer::Deserialize<Everything>(text, options), value) << text;
    }
}

TEST(Json, ReadingRules)
{
    // Missing members keep the constructor's defaults, unknown ones are skipped.
    const auto rank = JsonSerializer::Deserialize<QueryRankRecordsRequest>(R"({"Unknown":[1,{"a":2}],"Limit":3})");
    EXPECT_TRUE(rank.IsAmount);
    EXPECT_EQ(rank.Limit, std::optional<std::int32_t>(3));
    // Names match exactly unless the options say otherwise.
    EXPECT_TRUE(JsonSerializer::Deserialize<QueryRankRecordsRequest>(R"({"isamount":false})").IsAmount);
    JsonOptions lenient;
    lenient.CaseInsensitive = true;
    EXPECT_FALSE(JsonSerializer::Deserialize<QueryRankRecordsRequest>(R"({"isamount":false})", lenient).IsAmount);
    // Enumerations accept names and numbers.
    EXPECT_EQ(JsonSerializer::Deserialize<AppTheme>("\"Dark\""), AppTheme::Dark);
    EXPECT_EQ(JsonSerializer::Deserialize<AppTheme>("2"), AppTheme::Dark);
    // Dates with an offset read as local time, "Z" as UTC.
    EXPECT_EQ(JsonSerializer::Deserialize<DateTime>("\"2024-05-01T12:00:00+08:00\"").ToUniversalTime(),
              DateTime(2024, 5, 1, 4, 0, 0, DateTimeKind::Utc));
    EXPECT_EQ(JsonSerializer::Deserialize<DateTime>("\"2024-05-01T04:00:00Z\"").Kind(), DateTimeKind::Utc);
    EXPECT_TRUE(JsonSerializer::Deserialize<DateTimeOffset>("\"2024-05-01T12:00:00.5-05:00\"")
                    .EqualsExact(DateTimeOffset(2024, 5, 1, 12, 0, 0, 500, TimeSpan(-5, 0, 0))));
    // The envelope names, strictly.
    const auto envelope = JsonSerializer::Deserialize<ApiRsp<bool>>("{\"🦄\":200,\"🦓\":true}");
    EXPECT_EQ(envelope.Code, ApiRspCode::OK);
    EXPECT_TRUE(envelope.Content);
}

TEST(Json, MalformedAndMismatchedInputFailsWithJsonException)
{
    const char* cases[] = {
        "{\"Flag\":1}", // number for a boolean
        "{\"I8\":300}", // out of range
        "{\"I8\":1.5}", // fraction for an integer
        "{\"Id\":\"not a guid\"}", // GUID
        "{\"When\":\"2024-13-01\"}", // month 13
        "{\"When\":\"yesterday\"}", // not ISO
        "{\"Blob\":\"@@@@\"}", // not Base64
        "{\"Theme\":\"Purple\"}", // unknown member name
        "{\"Span\":\"25:00:00\"}", // hours out of range
        "{\"Numbers\":{}}", // object for a list
        "{\"Flag\":true,}", // trailing comma
        "{/*c*/}", // comment
        "[1,2", // truncated
        "{\"Flag\":null}", // null for a value
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW(JsonSerializer::Deserialize<Everything>(text), JsonException);
    }
    const std::string deep(100, '[');
    EXPECT_EQ(FailureText([&] { JsonSerializer::Parse(deep + std::string(100, ']')); }),
              "The maximum configured depth of 64 has been exceeded.");
    EXPECT_THROW(JsonSerializer::Serialize(std::string("\xFF")), JsonException);
    EXPECT_THROW(JsonSerializer::Serialize(std::numeric_limits<double>::quiet_NaN()), JsonException);
}

std::string Nested(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(JsonReader, BoundsNestingAtTheLimit)
{
    struct Case {
        int depth;
        bool accepted;
    };
    const Case cases[] = {{1, true}, {63, true}, {64, true}, {65, false}, {1000, false}, {100'000, false}};
    for (const auto& [depth, accepted] : cases) {
        SCOPED_TRACE(depth);
        const std::string text = Nested(depth);
        if (accepted) {
            const auto value = JsonSerializer::Parse(text);
            EXPECT_EQ(JsonSerializer::Dump(value), text);
        } else {
            EXPECT_THROW(JsonSerializer::Parse(text), JsonDepthException);
            EXPECT_THROW(ParseJsonWithin<nlohmann::json>(text, 64), JsonDepthException);
        }
    }
    // Objects count as lists do, and what is inside a string does not count at all.
    EXPECT_THROW(ParseJsonWithin<nlohmann::ordered_json>(R"({"a":{"b":[1]}})", 2), JsonDepthException);
    EXPECT_NO_THROW(ParseJsonWithin<nlohmann::ordered_json>(R"({"a":{"b":"[[[[{{{{"}})", 2));
    // Malformed text is told as such, whatever its depth.
    EXPECT_THROW(JsonSerializer::Parse("[[1,]]"), JsonException);
    EXPECT_THROW(JsonSerializer::Parse("[1] 2"), JsonException);
    EXPECT_THROW(JsonSerializer::Parse(""), JsonException);
}

TEST(JsonReader, CommentsOnlyWhereAskedForAndDiscardedForBothFailures)
{
    const std::string text = "// a file a person edits\n{\"a\": /* kept */ 1}";
    EXPECT_THROW(ParseJsonWithin<nlohmann::json>(text, 64), JsonException);
    EXPECT_EQ(ParseJsonWithin<nlohmann::json>(text, 64, JsonComments::Skipped), nlohmann::json({{"a", 1}}));
    EXPECT_EQ(ParseJsonWithinOrDiscarded<nlohmann::json>("[1]", 64), nlohmann::json::array({1}));
    for (const std::string bad : {std::string("{"), std::string(65, '[') + std::string(65, ']')}) {
        EXPECT_TRUE(ParseJsonWithinOrDiscarded<nlohmann::ordered_json>(bad, 64).is_discarded()) << bad;
    }
}

TEST(JsonReader, KeepsMemberOrderAndTheLastOfTwoSameNames)
{
    // Below and above the size at which members are found through their index.
    for (const int extra : {0, 40}) {
        SCOPED_TRACE(extra);
        std::string text = R"({"b":1,"a":2)";
        std::string expected = R"({"b":1,"a":5)";
        for (int i = 0; i < extra; ++i) {
            text += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
            expected += ",\"k" + std::to_string(i) + "\":" + std::to_string(i);
        }
        text += R"(,"a":5,"c":{"x":[1,{"y":null}]}})";
        expected += R"(,"c":{"x":[1,{"y":null}]}})";
        EXPECT_EQ(JsonSerializer::Parse(text).dump(), expected);
        EXPECT_EQ(ParseJsonWithin<nlohmann::json>(text, 64), nlohmann::json::parse(text));
    }
    EXPECT_EQ(JsonSerializer::Parse(R"("t\u00e9")").get<std::string>(), "t\xC3\xA9");
    EXPECT_EQ(JsonSerializer::Parse("-1.5e3").get<double>(), -1500.0);
    EXPECT_EQ(JsonSerializer::Parse("18446744073709551615").get<std::uint64_t>(), UINT64_MAX);
}

std::string Repeated(std::string_view head, std::string_view unit, std::size_t units, std::string_view tail)
{
    std::string text(head);
    for (std::size_t i = 0; i < units; ++i) {
        if (i > 0)
            text += ',';
        text += unit;
    }
    return text += tail;
}

TEST(JsonReader, TakesTimeInStepWithTheText)
{
    EXPECT_GROWS_IN_STEP(
        "empty objects in a list", 1'000, [](std::size_t units) { return Repeated("[", "{}", units, "]"); },
        [](const std::string& text) { JsonSerializer::Parse(text); });
    EXPECT_GROWS_IN_STEP(
        "members of one object", 1'000,
        [](std::size_t units) {
            std::string text = "{";
            for (std::size_t i = 0; i < units; ++i)
                text += (i > 0 ? ",\"" : "\"") + std::to_string(i) + "\":[]";
            return text + "}";
        },
        [](const std::string& text) { JsonSerializer::Parse(text); });
}

struct Empty {
    static constexpr std::string_view TypeName = "ProcessStartInfoPackable";
    static constexpr std::tuple<> Fields{};
};

TEST(RecordText, FieldListDrivesTextFormAndEquality)
{
    EXPECT_EQ(FieldsToString(SelectItemDTO{Text("t"), true}), "SelectItemDTO { Title = t, Disable = True }");
    JWTEntity token;
    token.AccessToken = "secret";
    EXPECT_EQ(FieldsToString(token), "JWTEntity { ExpiresIn = 01/01/0001 00:00:00 +00:00 }");
    EXPECT_EQ(FieldsToString(PagedModel<std::int32_t>{{1, 2}}),
              "PagedModel { DataSource = [1, 2], Current = 1, PageSize = 10, Total = 0 }");

    EXPECT_EQ(FieldsToString(Empty{}), "ProcessStartInfoPackable { }");

    JWTEntity other = token;
    EXPECT_EQ(token, other);
    other.RefreshToken = "";
    EXPECT_FALSE(token == other);
    auto a = Chain(3);
    auto b = Chain(3);
    EXPECT_TRUE(ValueEquals(a, b));
    b->Next->Value = 9;
    EXPECT_FALSE(ValueEquals(a, b));
}

} // namespace
} // namespace Veyra::Common::Testing

// The codecs of the test records (TestRecords.h declares them) are compiled here, where the JSON
// library is parsed anyway, and so are the facts the field-list checks rest on (the failing field
// lists are in compile-fail/).
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::JWTEntity);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::SelectItemDTO);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::ApiRspPlain);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::ClockInRequest);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::QueryRankRecordsRequest);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::ProfileV2);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::ProfileV3);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::KeyedCookie);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::Everything);
LUMORA_INSTANTIATE_RECORD_CODEC(Veyra::Common::Testing::Node);

namespace Veyra::Common::Testing {
namespace {

struct Opaque {
    int Value = 0;
};

// A field list that breaks every rule; only its traits are evaluated, never its codec.
struct Clashing {
    std::int32_t A = 0;
    std::int32_t B = 0;
    Opaque C;
    std::int32_t count_ = 0;

    static constexpr auto Fields =
        std::make_tuple(Field("A", &Clashing::A), Field("A", &Clashing::B), Field("D", &Clashing::A, JsonName("A")),
                        Field("C", &Clashing::C), Field("Count", &Clashing::count_));
};
using Traits = RecordTraits<Clashing>;

static_assert(Traits::NameMatchesMember == std::array{true, false, false, true, true});
static_assert(Traits::NameUsedBefore == std::array{false, true, false, false, false});
static_assert(Traits::JsonNameUsedBefore == std::array{false, true, true, false, false});
static_assert(Traits::MemberUsedBefore == std::array{false, false, true, false, false});
static_assert(Traits::KeyInOrder == std::array{true, true, true, true, true});
static_assert(!Detail::CodecUsable<ValueCodec<Opaque>>());
static_assert(!Detail::CodecUsable<ValueCodec<std::optional<std::vector<Opaque>>>>());
static_assert(!Detail::CodecUsable<ValueCodec<std::map<std::string, Opaque>>>());
static_assert(Detail::CodecUsable<ValueCodec<std::map<Guid, std::unique_ptr<Node>>>>());

// The records of the tests pass every check.
static_assert(RecordCodec<Everything>::FieldsChecked && RecordCodec<KeyedCookie>::FieldsChecked &&
              RecordCodec<Node>::FieldsChecked && RecordCodec<PagedModel<SelectItemDTO>>::FieldsChecked);

} // namespace
} // namespace Veyra::Common::Testing
