// SPDX-License-Identifier: GPL-3.0-or-later
// The compact binary object form: golden byte vectors, framing rules, failure texts and
// truncated input.
#include "TestRecords.h"

#include "common/base/serialization/CompactSerializer.h"

namespace Veyra::Common::Testing {
namespace {

using Text = std::optional<std::string>;

// Noon at +08:00 is 04:00 UTC. The vectors store the UTC ticks, so this value and the UTC
// date-time below share their tick bytes except for the top one, which also carries the kind.
const DateTimeOffset May1At12Plus8(2024, 5, 1, 12, 0, 0, TimeSpan(8, 0, 0));

template <class T>
Golden::Form Entry(const char* name, T value, const char* hex, CompactOptions options = {})
{
    return Golden::FormOf<CompactSerializer>(name, std::move(value), hex, options);
}

// Pairs values with their exact bytes. The same list serves the encoding test, the decoding test
// and the truncation test, so a vector added here is covered by all three.
std::vector<Golden::Form> Goldens()
{
    JWTEntity expiring;
    expiring.ExpiresIn = DateTimeOffset(2024, 1, 1, 8, 0, 0, TimeSpan(8, 0, 0));
    // The code is stored as a 32-bit number: EB 03 00 00 is 1003.
    ApiRspPlain failed{ApiRspCode::ClientDeserializeFail, std::nullopt};
    // An absent nullable value still fills its whole space. The flag takes four bytes and the
    // value follows as zeros, so an absent Guid has 20 bytes and an absent 32-bit integer has 8.
    std::optional<Guid> noGuid;
    std::optional<std::int32_t> noInt;
    // Distinct digits make the byte order visible: the first three groups are stored little-endian
    // (33 22 11 00, 55 44, 77 66) and the last eight bytes as written.
    const Guid guid = Guid::Parse("00112233-4455-6677-8899-aabbccddeeff");
    QueryRankRecordsRequest rank;
    rank.Limit = 7;
    Everything everything;
    everything.Colour = 0xff112233;
    // A UTF-8 text starts with the complement of its byte count, then its count of UTF-16 units.
    // "abc" gives FC FF FF FF, which is ~3, then 3. The non-ASCII sample has 7 bytes but 3 units,
    // as its second character is a surrogate pair. A UTF-16 text starts with the plain unit count.
    // That leaves -1 for null and 0 for empty in both forms.
    return {
        Entry("utf8 text", std::string("abc"), "FC FF FF FF 03 00 00 00 61 62 63"),
        Entry("utf16 text", std::string("abc"), "03 00 00 00 61 00 62 00 63 00", {CompactTextForm::Utf16}),
        Entry("null text", Text(), "FF FF FF FF"),
        Entry("empty text utf8", std::string(), "00 00 00 00"),
        Entry("empty text utf16", std::string(), "00 00 00 00", {CompactTextForm::Utf16}),
        Entry("non-ascii utf8", std::string("\xE4\xBD\xA0\xF0\x9F\xA6\x84"),
              "F8 FF FF FF 03 00 00 00 E4 BD A0 F0 9F A6 84"),
        Entry("non-ascii utf16", std::string("\xE4\xBD\xA0\xF0\x9F\xA6\x84"), "03 00 00 00 60 4F 3E D8 84 DD",
              {CompactTextForm::Utf16}),
        Entry("guid", guid, "33 22 11 00 55 44 77 66 88 99 aa bb cc dd ee ff"),
        Entry("absent nullable guid", noGuid, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"),
        Entry("present nullable guid", std::optional<Guid>(guid),
              "01 00 00 00 33 22 11 00 55 44 77 66 88 99 aa bb cc dd ee ff"),
        Entry("absent nullable int32", noInt, "00 00 00 00 00 00 00 00"),
        Entry("present nullable int32", std::optional<std::int32_t>(-2), "01 00 00 00 FE FF FF FF"),
        Entry("present nullable int32 of one", std::optional<std::int32_t>(1), "01 00 00 00 01 00 00 00"),
        Entry("date-time with offset", May1At12Plus8, "E0 01 00 00 00 00 00 00 00 20 0E 2C 93 69 DC 08"),
        Entry("date-time with offset west", DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan(-5, 0, 0)),
              "D4 FE FF FF 00 00 00 00 00 68 07 23 00 6A DC 08"),
        Entry("date-time with offset across midnight", DateTimeOffset(2024, 1, 2, 3, 4, 5, TimeSpan(8, 0, 0)),
              "E0 01 00 00 00 00 00 00 80 80 9C 6C FC 0A DC 08"),
        Entry("clock-in request", ClockInRequest{May1At12Plus8}, "01 E0 01 00 00 00 00 00 00 00 20 0E 2C 93 69 DC 08"),
        Entry("date-time utc kind", DateTime(2024, 5, 1, 4, 0, 0, DateTimeKind::Utc), "00 20 0E 2C 93 69 DC 48"),
        Entry("date-time unspecified", DateTime(1, 1, 1, 0, 0, 1), "80 96 98 00 00 00 00 00"),
        Entry("decimal 1.50", Decimal::Parse("1.50"), "00 00 02 00 00 00 00 00 96 00 00 00 00 00 00 00"),
        Entry("decimal -1", Decimal::Parse("-1"), "00 00 00 80 00 00 00 00 01 00 00 00 00 00 00 00"),
        Entry("null token pair", std::optional<JWTEntity>(), "FF"),
        Entry("token pair, portable offset", expiring,
              "03 E0 01 00 00 00 00 00 00 00 C0 00 99 5C 0A DC 08 FF FF FF FF FF FF FF FF"),
        Entry("new paged model", PagedModel<std::int32_t>{}, "04 00 00 00 00 01 00 00 00 0A 00 00 00 00 00 00 00"),
        Entry("paged model of texts", PagedModel<Text>{{Text("a"), Text()}, 2, 1, 9},
              "04 02 00 00 00 FE FF FF FF 01 00 00 00 61 FF FF FF FF 02 00 00 00 01 00 00 00 09 00 00 00"),
        Entry("new selection item", SelectItemDTO{}, "02 00 00 00 00 00"),
        Entry("content-less envelope", failed, "02 EB 03 00 00 FF FF FF FF"),
        Entry("envelope with list content",
              ApiRsp<std::vector<std::optional<SelectItemDTO>>>{
                  ApiRspCode::OK, Text(""), {std::nullopt, SelectItemDTO{}}},
              "03 C8 00 00 00 00 00 00 00 02 00 00 00 FF 02 00 00 00 00 00"),
        Entry("null list", std::optional<std::vector<std::int32_t>>(), "FF FF FF FF"),
        Entry("empty list", std::vector<std::int32_t>(), "00 00 00 00"),
        Entry("map", std::map<std::string, std::int32_t>{{"a", 1}},
              "01 00 00 00 FE FF FF FF 01 00 00 00 61 01 00 00 00"),
        Entry("fixed-size record with nullable", rank,
              "05 00000000000000000000000000000000 00000000000000000000000000000000 01 01 01000000 07000000"),
        Entry(
            "version-tolerant profile", ProfileV2{guid, Text("x"), 300},
            "03 10 09 08 33 22 11 00 55 44 77 66 88 99 aa bb cc dd ee ff FE FF FF FF 01 00 00 00 78 2C 01 00 00 00 00 "
            "00 00"),
    };
}

TEST(CompactGolden, EncodesTheVectorsAndReadsThemBack)
{
    for (const auto& golden : Goldens()) {
        Golden::ExpectGolden(golden);
    }
}

// Cuts each vector at every length from 0 to one byte short of complete. The format has no overall
// length or checksum, so each reader has to notice on its own that its bytes have run out.
TEST(CompactGolden, EveryTruncationOfAVectorFails)
{
    for (const auto& golden : Goldens()) {
        SCOPED_TRACE(golden.Name);
        const auto bytes = Hex(golden.Hex);
        for (std::size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(length);
            EXPECT_ANY_THROW(golden.Recode(std::span(bytes).first(length)));
        }
    }
}

// A record has a fixed size when all its members do; 0 stands for a size that depends on the
// value. The clock-in request is one header byte and a 16-byte date-time. JWTEntity and ProfileV2
// contain texts, so they report 0.
TEST(CompactGolden, FixedSizeRecordsDeclareTheirSize)
{
    EXPECT_EQ(CompactSerializer::FixedSize<ClockInRequest>(), 17u);
    EXPECT_EQ(CompactSerializer::FixedSize<QueryRankRecordsRequest>(), 1u + 16 + 16 + 1 + 1 + 8);
    EXPECT_EQ(CompactSerializer::FixedSize<JWTEntity>(), 0u);
    EXPECT_EQ(CompactSerializer::FixedSize<ProfileV2>(), 0u);
}

// The sign of the first number tells the reader which form follows, so reading needs no text
// option.
TEST(CompactText, ReadersAcceptBothFormsWhateverTheWriterUsed)
{
    const std::string text = "gr\xC3\xBC\xC3\x9F \xF0\x9F\xA6\x84";
    for (const auto form : {CompactTextForm::Utf8, CompactTextForm::Utf16}) {
        const auto bytes = CompactSerializer::Serialize(text, {form});
        EXPECT_EQ(CompactSerializer::Deserialize<std::string>(bytes), text);
    }
}

TEST(CompactText, Utf8FormRules)
{
    struct Case {
        const char* name;
        const char* hex;
        std::string expected; // "!" + failure text when it must fail
    };
    // FD FF FF FF is ~2, so two bytes follow. In the first case three units are stated but the
    // bytes decode to one, and two zero characters fill the rest. With a stated length of 0 there
    // is nothing to check against, and the bad byte becomes U+FFFD. The UTF-16 count of 2 passes
    // the check against the two bytes left, but needs four, so it fails later and with another
    // message.
    const Case cases[] = {
        {"stated length pads with U+0000", "FC FF FF FF 03 00 00 00 E4 BD A0", std::string("\xE4\xBD\xA0\0\0", 5)},
        {"no length hint decodes leniently", "FD FF FF FF 00 00 00 00 61 FF", "a\xEF\xBF\xBD"},
        {"ill-formed bytes with a length", "FD FF FF FF 02 00 00 00 61 FF",
         "!Failed in Utf8 encoding/decoding process, status: InvalidData"},
        {"more code units than stated", "FD FF FF FF 01 00 00 00 61 62",
         "!Failed in Utf8 encoding/decoding process, status: DestinationTooSmall"},
        {"stated length beyond the bytes", "FE FF FF FF FF FF FF 7F 61",
         "!Length header size is larger than buffer size, length: 2147483647"},
        {"utf8 header beyond the input", "F6 FF FF FF 03 00 00 00 61",
         "!Length header size is larger than buffer size, length: 9"},
        {"utf16 header beyond the input", "05 00 00 00 61 00",
         "!Length header size is larger than buffer size, length: 5"},
        {"utf16 header within the bytes but short of units", "02 00 00 00 61 00",
         "!Sequence reached end, reader can not provide more buffer."},
        {"lone surrogate", "01 00 00 00 3E D8", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = Hex(c.hex);
        // A leading exclamation mark turns the expectation into a failure text; substr(1) removes
        // it before the comparison.
        if (!c.expected.empty() && c.expected[0] == '!')
            EXPECT_EQ(FailureText([&] { CompactSerializer::Deserialize<std::string>(bytes); }), c.expected.substr(1));
        else
            EXPECT_EQ(CompactSerializer::Deserialize<std::string>(bytes), c.expected);
    }
}

// The writer is stricter than the reader: a byte that a text without a length hint would replace
// is refused here.
TEST(CompactText, IllFormedTextCannotBeWritten)
{
    EXPECT_EQ(FailureText([] { CompactSerializer::Serialize(std::string("a\xFF")); }),
              "Failed in Utf8 encoding/decoding process, status: InvalidData");
}

TEST(CompactVarInt, LengthShapes)
{
    struct Case {
        std::int32_t value;
        const char* hex;
    };
    // Values from -120 to 127 are their own single byte. The bytes 80 to 87, which would be -128
    // to -121, are markers, so -121 needs marker 86 and a second byte. Larger values take marker
    // 84 with two bytes or 82 with four. The writer uses signed widths, so 128 becomes 84 80 00
    // although it would fit an unsigned byte.
    const Case cases[] = {{0, "00"},
                          {127, "7F"},
                          {-1, "FF"},
                          {-120, "88"},
                          {-121, "86 87"},
                          {-128, "86 80"},
                          {128, "84 80 00"},
                          {-129, "84 7F FF"},
                          {32767, "84 FF 7F"},
                          {32768, "82 00 80 00 00"},
                          {-32769, "82 FF 7F FF FF"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        std::vector<std::byte> buffer;
        CompactWriter writer(buffer);
        writer.WriteLengthVarInt(c.value);
        EXPECT_EQ(ToHex(buffer), Normal(c.hex));
        CompactReader reader(buffer);
        EXPECT_EQ(reader.ReadLengthVarInt(), c.value);
    }
}

// The reader takes more shapes than the writer produces, and judges the value instead of the
// marker: whatever fits a signed 32-bit number is accepted, even from eight bytes.
TEST(CompactVarInt, LengthReaderAcceptsEveryMarker)
{
    struct Case {
        const char* hex;
        std::int64_t expected; // INT64_MIN: overflow
    };
    // Odd markers are unsigned and even ones signed, from one byte (87, 86) up to eight (81, 80).
    // The same four bytes 00 00 00 80 therefore overflow after 83, as 2147483648, but are the
    // valid minimum after 82.
    const Case cases[] = {{"87 FF", 255},
                          {"86 FF", -1},
                          {"85 FF FF", 65535},
                          {"84 FF FF", -1},
                          {"83 FF FF FF 7F", 2147483647},
                          {"83 00 00 00 80", INT64_MIN},
                          {"82 00 00 00 80", -2147483648LL},
                          {"81 05 00 00 00 00 00 00 00", 5},
                          {"81 00 00 00 80 00 00 00 00", INT64_MIN},
                          {"80 FB FF FF FF FF FF FF FF", -5},
                          {"80 00 00 00 00 01 00 00 00", INT64_MIN}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const auto bytes = Hex(c.hex);
        CompactReader reader(bytes);
        // INT64_MIN can mark an overflow because a successful read fits 32 bits and cannot produce
        // it.
        if (c.expected == INT64_MIN)
            EXPECT_THROW(reader.ReadLengthVarInt(), OverflowException);
        else
            EXPECT_EQ(reader.ReadLengthVarInt(), c.expected);
    }
}

TEST(CompactVarInt, ColourShapesAndRejections)
{
    struct Case {
        const char* hex;
        std::int64_t value; // -1: overflow
        // False for values that are accepted in a shape the writer would not choose; those are
        // checked for reading alone.
        bool writerShape;
    };
    // The colour writer uses unsigned markers, so 128 becomes 85 80 00 here, unlike the length
    // form. It skips the one-byte marker 87, yet the reader accepts it, as 87 C8 shows. Negative
    // values overflow in each shape, including the single bytes 88 (-120) and FF (-1), while
    // 0xFFFFFFFF passes even from a signed eight-byte field.
    const Case cases[] = {
        {"7F", 127, true},
        {"85 34 12", 0x1234, true},
        {"83 33 22 11 FF", 0xFF112233, true},
        {"85 80 00", 128, true},
        {"87 C8", 200, false},
        {"86 05", 5, false},
        {"86 FB", -1, false},
        {"84 FB FF", -1, false},
        {"82 FF FF FF FF", -1, false},
        {"81 00 00 00 00 01 00 00 00", -1, false},
        {"80 FF FF FF FF 00 00 00 00", 0xFFFFFFFF, false},
        {"88", -1, false},
        {"FF", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        const auto bytes = Hex(c.hex);
        CompactReader reader(bytes);
        if (c.value < 0) {
            EXPECT_THROW(reader.ReadVarUInt32(), OverflowException);
            continue;
        }
        EXPECT_EQ(reader.ReadVarUInt32(), static_cast<std::uint32_t>(c.value));
        if (c.writerShape) {
            std::vector<std::byte> buffer;
            CompactWriter writer(buffer);
            writer.WriteVarUInt32(static_cast<std::uint32_t>(c.value));
            EXPECT_EQ(ToHex(buffer), Normal(c.hex));
        }
    }
}

TEST(CompactRecord, AnAbsentOptionalColourIsOneByteAndTheNextMemberFollows)
{
    Everything value;
    value.MaybeColour = std::nullopt;
    value.Colour = 0x1234;
    const auto absent = CompactSerializer::Serialize(value);
    // Chosen because it fits the single-byte shape. Absent is one byte as well, so both encodings
    // have equal length; a value such as 0x1234 would take three bytes and spoil the comparison.
    // The members after it would shift if the reader took more or less than that byte.
    value.MaybeColour = 0x7f;
    const auto present = CompactSerializer::Serialize(value);
    EXPECT_EQ(present.size(), absent.size());
    EXPECT_EQ(CompactSerializer::Deserialize<Everything>(present).MaybeColour, std::optional<std::uint32_t>(0x7f));
    EXPECT_EQ(CompactSerializer::Deserialize<Everything>(absent).MaybeColour, std::nullopt);
}

// The first byte of a record is its member count, and the plain framing has no lengths with which
// to skip unknown members, so a higher count is fatal. The texts are compared word for word,
// including the type name with its argument.
TEST(CompactRecord, HeaderAboveTheMemberCountFailsWithTheVersioningText)
{
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<SelectItemDTO>(Hex("03 00 00 00 00 00 00")); }),
              "SelectItemDTO property count is 2 but binary's header maked as 3, can't deserialize about versioning.");
    EXPECT_EQ(
        FailureText([] { CompactSerializer::Deserialize<ApiRsp<bool>>(Hex("04 C8 00 00 00 FF FF FF FF 01 00")); }),
        "ApiRsp<bool> property count is 3 but binary's header maked as 4, can't deserialize about versioning.");
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<ApiRspPlain>(Hex("03 C8 00 00 00 FF FF FF FF 01")); }),
              "ApiRsp property count is 2 but binary's header maked as 3, can't deserialize about versioning.");
}

TEST(CompactRecord, ShortHeaderGivesZeroValuesInANewRecordAndKeepsAnExistingOne)
{
    // A header of 00 promises no members. A new record then gets zeros and not its usual defaults:
    // a default request writes 01 for the two one-byte members, yet both read as zero here.
    const auto rank = CompactSerializer::Deserialize<QueryRankRecordsRequest>(Hex("00"));
    EXPECT_FALSE(rank.IsAmount);
    EXPECT_EQ(rank.CurrencyCode, 0);

    const auto item = CompactSerializer::Deserialize<SelectItemDTO>(Hex("00"));
    EXPECT_EQ(item.Title, std::nullopt);
    EXPECT_FALSE(item.Disable);

    // Only the empty list is present. A default page writes 1 and 10 among its numbers, but the
    // missing ones come out as 0.
    const auto page = CompactSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("01 00 00 00 00"));
    EXPECT_EQ(page.Current, 0);
    EXPECT_EQ(page.PageSize, 0);
    EXPECT_EQ(page.Total, 0);

    ApiRsp<std::optional<std::string>> existing{ApiRspCode::OK, Text("kept"), Text("content")};
    // The header announces one member, so Code is replaced by 1003 and the two others stay as the
    // caller set them.
    CompactSerializer::DeserializeInto(Hex("01 EB 03 00 00"), existing);
    EXPECT_EQ(existing.Code, ApiRspCode::ClientDeserializeFail);
    EXPECT_EQ(existing.InternalMessage, Text("kept"));
    EXPECT_EQ(existing.Content, Text("content"));

    // A nested record read in place keeps its members too; a new one takes zero values.
    ApiRsp<SelectItemDTO> outer{ApiRspCode::OK, Text(), SelectItemDTO{Text("title"), true}};
    CompactSerializer::DeserializeInto(Hex("03 C8 00 00 00 FF FF FF FF 01 FE FF FF FF 01 00 00 00 6E"), outer);
    EXPECT_EQ(outer.Content.Title, Text("n"));
    EXPECT_TRUE(outer.Content.Disable);
    const auto fresh = CompactSerializer::Deserialize<ApiRsp<SelectItemDTO>>(
        Hex("03 C8 00 00 00 FF FF FF FF 01 FE FF FF FF 01 00 00 00 6E"));
    EXPECT_FALSE(fresh.Content.Disable);
}

TEST(CompactRecord, HeaderNullIsOneByteAndTheNextMemberFollows)
{
    const auto value =
        CompactSerializer::Deserialize<ApiRsp<std::optional<SelectItemDTO>>>(Hex("03 C8 00 00 00 FF FF FF FF FF"));
    EXPECT_EQ(value.Content, std::nullopt);
    // FF in place of a header is a null record and takes one byte. The 00 after it is a present
    // record without members, so the second element exists but its title is null.
    const auto list =
        CompactSerializer::Deserialize<std::vector<std::optional<SelectItemDTO>>>(Hex("02 00 00 00 FF 00"));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].has_value());
    ASSERT_TRUE(list[1].has_value());
    EXPECT_EQ(list[1]->Title, std::nullopt);
}

// Works because each member's length stands before the values: 03 10 09 08 in the golden vector
// means three members of 16, 9 and 8 bytes. An older reader skips the surplus by its length, and a
// newer one treats the members it does not find as absent.
TEST(CompactVersionTolerant, NewerAndOlderShapesReadEachOther)
{
    const Guid id = Guid::NewGuid();
    ProfileV3 newer{id, Text("nick"), 42, {"a", "b"}};
    const auto fromNewer = CompactSerializer::Deserialize<ProfileV2>(CompactSerializer::Serialize(newer));
    EXPECT_EQ(fromNewer.Id, id);
    EXPECT_EQ(fromNewer.NickName, Text("nick"));
    EXPECT_EQ(fromNewer.Level, 42);

    const auto fromOlder =
        CompactSerializer::Deserialize<ProfileV3>(CompactSerializer::Serialize(ProfileV2{id, Text("n"), 1}));
    EXPECT_EQ(fromOlder.Level, 1);
    EXPECT_TRUE(fromOlder.Tags.empty());

    // The plain framing refuses the same surplus member.
    EXPECT_THROW(CompactSerializer::Deserialize<SelectItemDTO>(Hex("03 00 00 00 00 00 00 00 00 00")),
                 CompactSerializationException);
}

TEST(CompactVersionTolerant, ZeroLengthMemberKeepsTheExistingValue)
{
    // Every member starts with a recognisable value, so an overwrite by zero would show. The same
    // bytes are later read into a new record, where the absent members become zero.
    ProfileV2 existing{Guid::NewGuid(), Text("old"), 7};
    const auto id = existing.Id;
    // Id absent (length 0), NickName "n", Level absent.
    CompactSerializer::DeserializeInto(Hex("03 00 09 00 FE FF FF FF 01 00 00 00 6E"), existing);
    EXPECT_EQ(existing.Id, id);
    EXPECT_EQ(existing.NickName, Text("n"));
    EXPECT_EQ(existing.Level, 7);
    const auto fresh = CompactSerializer::Deserialize<ProfileV2>(Hex("03 00 09 00 FE FF FF FF 01 00 00 00 6E"));
    EXPECT_EQ(fresh.Level, 0);
    EXPECT_TRUE(fresh.Id.IsEmpty());
}

// Surplus members are skipped without being decoded, so the skip itself has to be bounded by the
// input. In the second case FF reads as -1 and is refused instead of moving the position
// backwards.
TEST(CompactVersionTolerant, SurplusLengthsBeyondTheInputFail)
{
    // Four members: the fourth claims 100 bytes that are not there.
    EXPECT_THROW(CompactSerializer::Deserialize<ProfileV2>(Hex("04 00 00 00 64")), CompactSerializationException);
    // A negative surplus length.
    EXPECT_THROW(CompactSerializer::Deserialize<ProfileV2>(Hex("04 00 00 00 FF")), OverflowException);
}

TEST(CompactCollections, CountsAreCheckedBeforeAnythingIsAllocated)
{
    // The count claims 2147483647 texts with one byte left. It is compared with the bytes
    // remaining, which stops a tiny input from reserving a huge vector.
    EXPECT_EQ(FailureText([] { CompactSerializer::Deserialize<std::vector<std::string>>(Hex("FF FF FF 7F 00")); }),
              "Length header size is larger than buffer size, length: 2147483647");
    EXPECT_EQ(FailureText([] {
                  // A count of 2 passes that first comparison, since six bytes remain, but two
                  // 64-bit numbers need sixteen. The failure therefore comes from the read and has
                  // the other message.
                  CompactSerializer::Deserialize<std::vector<std::int64_t>>(Hex("02 00 00 00 00 00 00 00 00 00"));
              }),
              "Sequence reached end, reader can not provide more buffer.");
    // The count is -2. Just -1 stands for a null list, so other negative counts overflow.
    EXPECT_THROW(CompactSerializer::Deserialize<std::vector<std::int32_t>>(Hex("FE FF FF FF")), OverflowException);
    EXPECT_EQ(
        FailureText([] { CompactSerializer::Deserialize<std::map<std::string, std::int32_t>>(Hex("09 00 00 00 00")); }),
        "Length header size is larger than buffer size, length: 9");
}

TEST(CompactCollections, DuplicateMapKeyFails)
{
    // Both entries have the key "a", with the values 1 and 2. The reader reports the repetition
    // instead of letting one value win silently.
    const auto bytes = Hex("02 00 00 00 FE FF FF FF 01 00 00 00 61 01 00 00 00 FE FF FF FF 01 00 00 00 61 02 00 00 00");
    EXPECT_EQ(FailureText([&] { CompactSerializer::Deserialize<std::map<std::string, std::int32_t>>(bytes); }),
              "An item with the same key has already been added. Key: a");
}

TEST(CompactDateTimeOffset, PortableFormRules)
{
    struct Case {
        const char* name;
        DateTimeOffset value;
        const char* offsetHex; // the first eight bytes
    };
    // The offset is in minutes and fills two bytes, with six bytes of padding after it. +05:30 is
    // 330 or 0x014A, stored as 4A 01; -08:00 is -480 or 0xFE20, stored as 20 FE. The ordinary form
    // extends the sign over four bytes, so a western offset there continues with FF FF, while here
    // the padding is zero.
    const Case cases[] = {
        {"+05:30", DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan(5, 30, 0)), "4A 01 00 00 00 00 00 00"},
        {"-08:00", DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan(-8, 0, 0)), "20 FE 00 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::byte> bytes;
        CompactWriter writer(bytes);
        PortableDateTimeOffsetCodec::WriteCompact(writer, c.value);
        ASSERT_EQ(bytes.size(), 16u);
        EXPECT_EQ(ToHex(std::span(bytes).first(8)), Normal(c.offsetHex));
        // Non-zero padding is ignored.
        bytes[2] = bytes[5] = std::byte{0x5a};
        CompactReader reader(bytes);
        DateTimeOffset back;
        PortableDateTimeOffsetCodec::ReadCompact(reader, back);
        EXPECT_TRUE(back.EqualsExact(c.value));
    }
    const auto read = [](const char* hex) {
        const auto bytes = Hex(hex);
        CompactReader reader(bytes);
        DateTimeOffset value;
        PortableDateTimeOffsetCodec::ReadCompact(reader, value);
        return value;
    };
    // 49 03 is 0x0349 or 841, one minute beyond fourteen hours.
    EXPECT_THROW(read("49 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00"), ArgumentOutOfRangeException); // 841 minutes
    // The ordinary form reads the portable layout alike (and the portable reader the ordinary one).
    const auto portableWest = Hex("20 FE 00 00 00 00 00 00 00 20 0E 2C 93 69 DC 08");
    // Both layouts agree in the first two bytes and differ in the next two, so each reader has to
    // take the offset from those two alone to get -480 from either.
    EXPECT_EQ(CompactSerializer::Deserialize<DateTimeOffset>(portableWest).OffsetMinutes(), -480);
    EXPECT_EQ(read("20 FE FF FF 00 00 00 00 00 20 0E 2C 93 69 DC 08").OffsetMinutes(), -480);
    EXPECT_THROW(read("00 00 00 00 00 00 00 00 00 40 37 F4 75 28 CA 2B"),
                 ArgumentOutOfRangeException); // beyond max ticks
}

TEST(CompactDepth, WriterStopsAtTheLimitAndTheReaderToo)
{
    // The two chains stand on either side of the limit, 998 below and 1100 above, without fixing
    // its exact value. A limit is needed because nodes are written and read recursively, and a
    // long enough chain would exhaust the stack.
    const auto deep = Chain(1100);
    EXPECT_EQ(FailureText([&] { CompactSerializer::Serialize(*deep); }),
              "Serializing Type 'Node' reached depth limit, maybe detect circular reference.");
    EXPECT_NO_THROW(CompactSerializer::Serialize(*Chain(998)));

    // 2000 nested nodes from hostile bytes: each is "02 <int32>" then the next.
    std::vector<std::byte> bytes;
    // Each round adds five bytes, a header of 02 and a zero Value, and the next round's header
    // stands where Next is expected.
    for (int i = 0; i < 2000; ++i) {
        const auto node = Hex("02 00 00 00 00");
        bytes.insert(bytes.end(), node.begin(), node.end());
    }
    // A null ends the chain properly, so the depth is the sole reason left for the read to fail.
    bytes.push_back(std::byte{0xff});
    EXPECT_EQ(FailureText([&] { CompactSerializer::Deserialize<Node>(bytes); }),
              "Deserializing Type 'Node' reached depth limit, maybe detect circular reference.");
}

TEST(CompactRoundTrip, EveryValueKindSurvives)
{
    // Values sit at the edges of their types where that matters: the smallest signed and largest
    // unsigned 64-bit numbers, the lowest decimal, and an empty text inside a list. MaybeColour is
    // a present 0, which must not come back as absent.
    Everything value;
    value.Flag = true;
    value.I8 = -5;
    value.I16 = -30000;
    value.U32 = 4000000000u;
    value.I64 = INT64_MIN;
    value.U64 = UINT64_MAX;
    value.Real = 3.25;
    value.Single = -1.5f;
    value.Money = Decimal::Parse("-79228162514264337593543950335");
    value.Id = Guid::NewGuid();
    value.When = DateTime(2001, 2, 3, 4, 5, 6, 7, DateTimeKind::Local);
    value.Span = TimeSpan(-3, 4, 5, 6, 7);
    value.Theme = AppTheme::Dark;
    value.Name = "n\xC3\xA4me";
    value.Blob = Hex("00 01 FF");
    value.Numbers = {1, -2, 3};
    value.Counts = {{"x", 1}, {"y", 2}};
    value.Themes = {AppTheme::Light, AppTheme::Dark};
    value.MaybeId = Guid::NewGuid();
    value.MaybeList = std::vector<std::string>{"", "z"};
    value.Colour = 0x80ff00ff;
    value.MaybeColour = 0;
    value.Item = SelectItemDTO{Text("t"), true};
    value.Items = {std::nullopt, SelectItemDTO{}};
    // Set so that the test notices if the binary form starts to carry it; the expectation clears
    // it again before the comparison.
    value.Secret = "not binary";
    const auto back = CompactSerializer::Deserialize<Everything>(CompactSerializer::Serialize(value));
    Everything expected = value;
    expected.Secret.clear(); // JSON only
    EXPECT_EQ(back, expected);
    // The kind is checked separately, so the test does not depend on whether comparing two
    // date-times takes it into account.
    EXPECT_EQ(back.When.Kind(), DateTimeKind::Local);
}

} // namespace
} // namespace Veyra::Common::Testing
