// SPDX-License-Identifier: GPL-3.0-or-later
// The record primitives: golden bytes of both binary forms, how short and long forms read,
// failures, validity rules, JSON names and the JSON text of models.
#include "common/base/primitives/CommonMessagePackResolver.h"

#include "GoldenBytes.h"
#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace Veyra::Common {
namespace {

using Golden::FailureText;
using Golden::Hex;
using Golden::Normal;
using Golden::ToHex;

// Tokens left out stay null rather than empty, and the two differ on the wire: the compact text
// header is FF FF FF FF for null but 00 00 00 00 for "".
JWTEntity TokenAt(DateTimeOffset expires, std::optional<std::string> access = {},
                  std::optional<std::string> refresh = {})
{
    JWTEntity token;
    token.ExpiresIn = expires;
    token.AccessToken = std::move(access);
    token.RefreshToken = std::move(refresh);
    return token;
}

// The same instant is midnight UTC, so a codec that mixes up clock time and UTC time gives
// different bytes. The offset is 480 minutes, 01E0 in hex.
const DateTimeOffset NewYearInBeijing(2024, 1, 1, 8, 0, 0, TimeSpan::FromHours(8));

// One value with its expected bytes in both forms ("" where a form is not part of the case).
template <class T>
Golden::BinaryForms Case(const std::string& name, const T& value, std::string compactHex, std::string messagePackHex)
{
    return Golden::BinaryFormsOf<CompactSerializer, MessagePackSerializer>(name, value, std::move(compactHex),
                                                                           std::move(messagePackHex));
}

// Both the golden test and the truncation test walk this list, so a case added here is checked for
// its exact bytes and for failure when cut short.
std::vector<Golden::BinaryForms> GoldenCases()
{
    std::vector<Golden::BinaryForms> cases;
    // The two forms store different times. Compact holds the offset, E0 01 in little-endian order,
    // and then the UTC ticks of 00:00. MessagePack holds the clock time 08:00 as if it were UTC,
    // 65927100 hex or 1704096000 seconds, and then CD 01 E0 for the offset.
    cases.push_back(Case("JWTEntity at 2024-01-01 08:00 +08:00", TokenAt(NewYearInBeijing),
                         "03 E0 01 00 00 00 00 00 00 00 C0 00 99 5C 0A DC 08 FF FF FF FF FF FF FF FF",
                         "93 92 D6 FF 65 92 71 00 CD 01 E0 C0 C0"));
    // Year 1 lies before 1970, so its seconds are negative (-62135596800) and only the 12-byte
    // timestamp with signed 64-bit seconds can hold them. The first four zero bytes of its payload
    // are the nanoseconds.
    cases.push_back(Case("new JWTEntity (96-bit timestamp)", JWTEntity{},
                         "03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF",
                         "93 92 C7 0C FF 00 00 00 00 FF FF FF F1 88 6E 09 00 00 C0 C0"));
    // A negative offset is stored in two's complement: -300 minutes is FED4. A compact text that
    // is not empty starts with the complement of its byte count, so "a" has the header -2 (FE FF
    // FF FF), then a count of 1, then 61. The empty refresh token is a bare zero header.
    cases.push_back(Case("JWTEntity with tokens at -05:00",
                         TokenAt(DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan::FromHours(-5)), "a", ""),
                         "03 D4 FE 00 00 00 00 00 00 00 68 07 23 00 6A DC 08 FE FF FF FF 01 00 00 00 61 00 00 00 00",
                         "93 92 D6 FF 66 32 2E C0 D1 FE D4 A1 61 A0"));
    cases.push_back(Case("null JWTEntity", std::optional<JWTEntity>{}, "FF", "C0"));
    cases.push_back(Case("new PagedModel", PagedModel<std::int32_t>{},
                         "04 00 00 00 00 01 00 00 00 0A 00 00 00 00 00 00 00", "94 90 01 0A 00"));
    // One item keeps the default "" title and the other has a null one, so both encodings appear
    // in one list. PageSize 200 is above 127 and takes the two-byte MessagePack form CC C8. Total
    // -1 makes the page invalid by its own rule, yet it is still written: serializing does not
    // consult ExplicitHasValue().
    PagedModel<SelectItemDTO<>> page;
    page.DataSource.resize(2);
    page.DataSource[1].Title.reset();
    page.DataSource[1].Disable = true;
    page.Current = 3;
    page.PageSize = 200;
    page.Total = -1;
    cases.push_back(Case("PagedModel of selection items", page,
                         "04 02 00 00 00 02 00 00 00 00 00 02 FF FF FF FF 01 03 00 00 00 C8 00 00 00 FF FF FF FF",
                         "94 92 92 A0 C2 92 C0 C3 03 CC C8 FF"));
    cases.push_back(Case("new SelectItemDTO", SelectItemDTO<>{}, "02 00 00 00 00 00", "92 A0 C2"));
    // Value follows the two inherited members because the field list appends it to that of the
    // base. The header of "abc" is -4, the complement of 3.
    SelectItemDTO<std::int32_t> item;
    item.Title = "abc";
    item.Value = -2;
    cases.push_back(Case("SelectItemDTO of int", item, "03 FC FF FF FF 03 00 00 00 61 62 63 00 FE FF FF FF",
                         "93 A3 61 62 63 C2 FE"));
    // Only MessagePack is covered here. The Guid travels as text: D9 24 announces a string of 36
    // bytes, the hyphenated form.
    cases.push_back(
        Case("KeyModel of Guid", KeyModel<Guid>{Guid::Parse("00112233-4455-6677-8899-aabbccddeeff")}, "",
             "91 D9 24 30 30 31 31 32 32 33 33 2D 34 34 35 35 2D 36 36 37 37 2D 38 38 39 39 2D 61 61 62 62 63 "
             "63 64 64 65 65 66 66"));
    return cases;
}

TEST(PrimitivesGolden, BytesOfBothFormsAndTheirRoundTrips)
{
    for (const auto& c : GoldenCases()) {
        Golden::ExpectGolden(c.Compact);
        Golden::ExpectGolden(c.MessagePack);
    }
}

// A cut body must never yield a half-filled record. This differs from a record whose header
// announces fewer members, which is valid and read by the short-form tests below.
TEST(PrimitivesGolden, EveryTruncatedFormFails)
{
    for (const auto& c : GoldenCases()) {
        Golden::ExpectEveryPrefixFails<CompactSerializationException>(c.Compact);
        Golden::ExpectEveryPrefixFails<Exception>(c.MessagePack);
    }
}

TEST(PrimitivesGolden, TruncationFailuresNameTheirCause)
{
    // A text header announcing more than remains, and a fixed-width block cut short.
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<SelectItemDTO<>>(Hex("02 F0 FF FF FF")); }),
              "Length header size is larger than buffer size, length: 15");
    // After the empty list only three bytes of the 12-byte block for Current, PageSize and Total
    // remain. The text case above reads F0 FF FF FF as -16, whose complement is the 15 bytes named
    // in its message.
    EXPECT_EQ(
        FailureText([] { CompactSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("04 00 00 00 00 01 00 00")); }),
        "Sequence reached end, reader can not provide more buffer.");
    // A list header is the plain element count, here 16, and it is refused because no bytes follow
    // it.
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("04 10 00 00 00")); }),
              "Length header size is larger than buffer size, length: 16");
}

TEST(PrimitivesCompact, MemberCountAboveTheRecordsFails)
{
    // Each reader is wrapped in std::function so that rows for different record types fit in one
    // table.
    struct Row {
        std::string Hex;
        std::function<void(std::span<const std::byte>)> Read;
        std::string Text;
    };
    // Several rows consist of the count byte alone, so the count has to be checked before any
    // member is read. FE (254) is the largest count, as 255 marks a null record.
    // SelectItemDTO<bool> reports the inherited type name but its own three members. The wording
    // is compared letter by letter, spelling included.
    const std::vector<Row> rows{
        {"03 00 00 00 00 00 00", [](auto b) { CompactSerializer::Deserialize<SelectItemDTO<>>(b); },
         "SelectItemDTO property count is 2 but binary's header maked as 3, can't deserialize about versioning."},
        {"04", [](auto b) { CompactSerializer::Deserialize<JWTEntity>(b); },
         "JWTEntity property count is 3 but binary's header maked as 4, can't deserialize about versioning."},
        {"05", [](auto b) { CompactSerializer::Deserialize<PagedModel<Guid>>(b); },
         "PagedModel property count is 4 but binary's header maked as 5, can't deserialize about versioning."},
        {"FE", [](auto b) { CompactSerializer::Deserialize<SelectItemDTO<bool>>(b); },
         "SelectItemDTO property count is 3 but binary's header maked as 254, can't deserialize about versioning."},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FailureText([&] { row.Read(Hex(row.Hex)); }), row.Text) << row.Hex;
}

TEST(PrimitivesCompact, ShortFormsGiveZeroValuesToNewRecordsAndKeepThoseOfExistingOnes)
{
    // Only the list is present. The missing numbers become 0 instead of the constructor's 1 and
    // 10, which leaves the page without a usable value.
    const auto page = CompactSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("01 00 00 00 00"));
    EXPECT_TRUE(page.DataSource.empty());
    EXPECT_EQ(page.Current, 0);
    EXPECT_EQ(page.PageSize, 0);
    EXPECT_EQ(page.Total, 0);
    EXPECT_FALSE(page.ExplicitHasValue());

    // With no members at all the title is null, not the "" of a newly constructed item.
    const auto item = CompactSerializer::Deserialize<SelectItemDTO<>>(Hex("00"));
    EXPECT_FALSE(item.Title.has_value());
    EXPECT_FALSE(item.Disable);

    PagedModel<std::int32_t> existing;
    existing.DataSource = {7, 8};
    existing.Total = 42;
    // Two members are present: the list {1, 2}, which replaces {7, 8} rather than extending it,
    // and Current 5. PageSize and Total are absent and keep what the object held before.
    CompactSerializer::DeserializeInto(Hex("02 02 00 00 00 01 00 00 00 02 00 00 00 05 00 00 00"), existing);
    EXPECT_EQ(existing.DataSource, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(existing.Current, 5);
    EXPECT_EQ(existing.PageSize, 10);
    EXPECT_EQ(existing.Total, 42);

    // 255 is a null record: a default one, or nothing when read as optional.
    EXPECT_FALSE(CompactSerializer::Deserialize<std::optional<JWTEntity>>(Hex("FF")).has_value());
    EXPECT_EQ(CompactSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("FF")).PageSize, 10);
}

TEST(PrimitivesCompact, TheExpiryIsRangeCheckedAndItsPaddingIgnored)
{
    // Bytes 2..7 of the expiry carry nothing.
    const auto padded = CompactSerializer::Deserialize<JWTEntity>(
        Hex("03 E0 01 AA BB CC DD EE FF 00 C0 00 99 5C 0A DC 08 FF FF FF FF FF FF FF FF"));
    EXPECT_TRUE(padded.ExpiresIn.EqualsExact(NewYearInBeijing));

    struct Row {
        const char* Hex;
        const char* Why;
    };
    // Offsets may reach 840 minutes (14 hours) either way, so 841 (0349) and -841 (FCB7) are the
    // first values outside. The third row is one tick past the maximum. In the last row the UTC
    // ticks are themselves valid, but adding its 60-minute offset carries the clock time beyond
    // year 9999.
    const Row rows[]{
        {"03 49 03 00 00 00 00 00 00 00 C0 00 99 5C 0A DC 08 FF FF FF FF FF FF FF FF", "offset of 841 minutes"},
        {"03 B7 FC 00 00 00 00 00 00 00 C0 00 99 5C 0A DC 08 FF FF FF FF FF FF FF FF", "offset of -841 minutes"},
        {"03 00 00 00 00 00 00 00 00 00 40 37 F4 75 28 CA 2B FF FF FF FF FF FF FF FF", "ticks past 9999-12-31"},
        {"03 00 00 00 00 00 00 00 00 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF", "negative ticks"},
        {"03 3C 00 00 00 00 00 00 00 FF 3F 37 F4 75 28 CA 2B FF FF FF FF FF FF FF FF", "clock time past 9999-12-31"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Why);
        EXPECT_THROW(CompactSerializer::Deserialize<JWTEntity>(Hex(row.Hex)), ArgumentOutOfRangeException);
    }
    // The last tick of 9999-12-31 at offset 0 is still valid.
    const auto last = CompactSerializer::Deserialize<JWTEntity>(
        Hex("03 00 00 00 00 00 00 00 00 FF 3F 37 F4 75 28 CA 2B FF FF FF FF FF FF FF FF"));
    EXPECT_EQ(last.ExpiresIn.UtcTicks(), DateTime::MaxTicks);
}

TEST(PrimitivesMessagePack, ShortArraysKeepConstructorDefaultsAndLongOnesAreSkipped)
{
    // Unlike the compact form, members missing from a MessagePack array keep their constructor
    // defaults, so Current stays 1 and PageSize 10. The nil list becomes an empty one.
    const auto nilItems = MessagePackSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("91 C0"));
    EXPECT_TRUE(nilItems.DataSource.empty());
    EXPECT_EQ(nilItems.Current, 1);
    EXPECT_EQ(nilItems.PageSize, 10);
    EXPECT_EQ(nilItems.Total, 0);

    const auto empty = MessagePackSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("90"));
    EXPECT_EQ(empty.PageSize, 10);

    // The array has six elements for four members. The surplus "x" and nil are skipped, whatever
    // their type.
    const auto longer = MessagePackSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("96 91 07 02 03 04 A1 78 C0"));
    EXPECT_EQ(longer.DataSource, std::vector<std::int32_t>{7});
    EXPECT_EQ(longer.Current, 2);
    EXPECT_EQ(longer.PageSize, 3);
    EXPECT_EQ(longer.Total, 4);

    // A nil that is present overwrites the default title with null, while a title missing from the
    // array, as in the empty one below, leaves "".
    const auto nilTitle = MessagePackSerializer::Deserialize<SelectItemDTO<std::int32_t>>(Hex("91 C0"));
    EXPECT_FALSE(nilTitle.Title.has_value());
    EXPECT_EQ(nilTitle.Value, 0);
    EXPECT_EQ(MessagePackSerializer::Deserialize<SelectItemDTO<>>(Hex("90")).Title, std::optional<std::string>(""));

    EXPECT_FALSE(MessagePackSerializer::Deserialize<std::optional<JWTEntity>>(Hex("C0")).has_value());
}

TEST(PrimitivesMessagePack, MalformedFormsFailWithTheCodecsErrors)
{
    // The expiry must be an array of exactly two elements; here its header 93 announces three.
    EXPECT_EQ(
        FailureText([] { MessagePackSerializer::Deserialize<JWTEntity>(Hex("93 93 D6 FF 65 92 71 00 00 00 C0 C0")); }),
        "Invalid DateTimeOffset format.");
    EXPECT_EQ(FailureText([] { MessagePackSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("81 00 01")); }),
              "Unexpected msgpack code 129 (fixmap) encountered.");
    // Nil stands for an empty list but not for a number: the empty list is read, then nil in the
    // place of Current fails.
    EXPECT_EQ(FailureText([] { MessagePackSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("92 90 C0")); }),
              "Unexpected msgpack code 192 (nil) encountered.");
    // 80000000 hex is 2147483648, one more than a 32-bit signed integer can hold, so it must fail
    // rather than wrap to a negative page number.
    EXPECT_THROW(MessagePackSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("92 90 CE 80 00 00 00")),
                 OverflowException);
    // Offset of 841 minutes in the expiry's pair.
    EXPECT_THROW(MessagePackSerializer::Deserialize<JWTEntity>(Hex("93 92 D6 FF 65 92 71 00 CD 03 49 C0 C0")),
                 ArgumentOutOfRangeException);
}

TEST(PrimitivesRules, TokenPairHasAValueOnlyWithBothTokens)
{
    struct Row {
        std::optional<std::string> Access;
        std::optional<std::string> Refresh;
        bool HasValue;
    };
    const Row rows[]{
        {"a", "r", true},
        {"a", "", false},
        {"a", std::nullopt, false},
        {"", "r", false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& row : rows) {
        // The expiry is long past in every row, so the row with both tokens also shows that an
        // expired pair still counts as having a value.
        const auto token = TokenAt(DateTimeOffset(1999, 1, 1, 0, 0, 0, TimeSpan()), row.Access, row.Refresh);
        EXPECT_EQ(token.ExplicitHasValue(), row.HasValue);
    }
}

TEST(PrimitivesRules, PageHasAValueWithAPositivePageAndSizeAndATotal)
{
    EXPECT_TRUE(PagedModel<std::int32_t>{}.ExplicitHasValue());
    const auto with = [](std::int32_t current, std::int32_t size, std::int32_t total) {
        PagedModel<std::int32_t> page;
        page.Current = current;
        page.PageSize = size;
        page.Total = total;
        return page.ExplicitHasValue();
    };
    EXPECT_FALSE(with(1, 10, -1));
    EXPECT_FALSE(with(1, 0, 0));
    EXPECT_FALSE(with(0, 10, 0));
    // Page 7 of an empty result is valid: the rule checks each number alone and does not compare
    // the page with the total.
    EXPECT_TRUE(with(7, 1, 0));

    // These are checked at compile time. The key contract demands the exact type of Id, so a Guid
    // key does not satisfy it for int, and SelectItemDTO<int> meets IDisable through its inherited
    // member.
    static_assert(IPagedModel<PagedModel<Guid>>);
    static_assert(IReadOnlyPagedModel<PagedModel<Guid>, Guid>);
    static_assert(IPagedModelOf<PagedModel<Guid>, Guid>);
    static_assert(ITitle<SelectItemDTO<>> && IDisable<SelectItemDTO<int>>);
    static_assert(IKeyModel<KeyModel<Guid>, Guid> && !IKeyModel<KeyModel<Guid>, int>);
}

TEST(PrimitivesJson, NamesAndOrderOfTheMembers)
{
    // A null token is written as null, not left out. JSON does carry the tokens, unlike the text
    // form tested below.
    EXPECT_EQ(JsonSerializer::Serialize(TokenAt(NewYearInBeijing, "a", std::nullopt)),
              R"({"ExpiresIn":"2024-01-01T08:00:00+08:00","AccessToken":"a","RefreshToken":null})");
    EXPECT_EQ(JsonSerializer::Serialize(PagedModel<std::int32_t>{}),
              R"({"DataSource":[],"Current":1,"PageSize":10,"Total":0})");

    // The null list reads as empty, and the members absent from the object keep their constructor
    // defaults.
    const auto page = JsonSerializer::Deserialize<PagedModel<std::int32_t>>(R"({"DataSource":null,"Total":3})");
    EXPECT_TRUE(page.DataSource.empty());
    EXPECT_EQ(page.PageSize, 10);
    EXPECT_EQ(page.Total, 3);
    EXPECT_TRUE(JsonSerializer::Deserialize<JWTEntity>(R"({"ExpiresIn":"2024-01-01T08:00:00+08:00"})")
                    .ExpiresIn.EqualsExact(NewYearInBeijing));
}

TEST(PrimitivesText, TokensStayOutOfTheTextForm)
{
    // Both tokens contain the word "secret", so one search catches a leak of either. The NoText
    // mark on their fields keeps them out.
    const auto text = FieldsToString(TokenAt(NewYearInBeijing, "secret-access", "secret-refresh"));
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
}

TEST(PrimitivesResolver, TheTableAnswersItsRecordsOnly)
{
    using R = CommonMessagePackResolver;
    // An empty local type without a field list. The table matches the outer template alone, so a
    // page of it is still claimed even though nothing here says how its items would be encoded.
    struct Unformattable {
    };
    static_assert(R::HasFormatter<JWTEntity> && R::HasFormatter<SelectItemDTO<>>);
    static_assert(R::HasFormatter<PagedModel<Unformattable>> && R::HasFormatter<SelectItemDTO<int>>);
    static_assert(R::HasFormatter<KeyModel<Guid>>);
    static_assert(!R::HasFormatter<std::string> && !R::HasFormatter<std::int32_t>);
    static_assert(!R::HasFormatter<std::vector<JWTEntity>> && !R::HasFormatter<std::vector<PagedModel<int>>>);
    static_assert(!R::HasFormatter<std::optional<JWTEntity>>);
    // SelectItemDTO<> matches both its own entry and the generic one; the full specialization
    // wins, so it counts as an exact type.
    static_assert(CommonMessagePackResolverEntry<SelectItemDTO<>>::Table == ResolverTable::ExactType);
    static_assert(CommonMessagePackResolverEntry<SelectItemDTO<int>>::Table == ResolverTable::GenericDefinition);
    static_assert(CommonMessagePackResolverEntry<KeyModel<int>>::Position == 2);
    static_assert(std::is_same_v<R::Formatter<JWTEntity>, ValueCodec<JWTEntity>>);
    // The generic and non-generic selection items write their own array lengths.
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(SelectItemDTO<>{})).substr(0, 2), "92");
    // The first byte is the array header: 92 for two members, 93 once Value is added.
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(SelectItemDTO<int>{})).substr(0, 2), "93");
}

} // namespace
} // namespace Veyra::Common
