// SPDX-License-Identifier: GPL-3.0-or-later
// MessagePack: golden vectors, integer and timestamp forms, record arrays, depth, LZ4 framing and
// failure texts.
#include "TestRecords.h"

#include "common/base/serialization/MessagePackSerializer.h"

#include <lz4.h>

#include <functional>

namespace Veyra::Common::Testing {
namespace {

using Text = std::optional<std::string>;

template <class T>
Golden::Form Entry(const char* name, T value, const char* hex)
{
    return Golden::FormOf<MessagePackSerializer>(name, std::move(value), hex);
}

std::vector<Golden::Form> Goldens()
{
    JWTEntity expiring;
    expiring.ExpiresIn = DateTimeOffset(2024, 1, 1, 8, 0, 0, TimeSpan(8, 0, 0));
    KeyedCookie cookie;
    cookie.Domain = ".a";
    cookie.Version = 1;
    return {
        Entry("positive fixint", std::int32_t{127}, "7F"),
        Entry("uint 8", std::int32_t{200}, "CC C8"),
        Entry("uint 16", std::int32_t{1003}, "CD 03 EB"),
        Entry("uint 32", std::int64_t{70000}, "CE 00 01 11 70"),
        Entry("uint 64", UINT64_MAX, "CF FF FF FF FF FF FF FF FF"),
        Entry("negative fixint", std::int32_t{-32}, "E0"),
        Entry("int 8", std::int32_t{-33}, "D0 DF"),
        Entry("int 16", std::int16_t{-300}, "D1 FE D4"),
        Entry("int 32", std::int32_t{-40000}, "D2 FF FF 63 C0"),
        Entry("int 64", INT64_MIN, "D3 80 00 00 00 00 00 00 00"),
        Entry("8-bit enum above 127", AppTheme{200}, "CC C8"),
        Entry("double", 1.5, "CB 3F F8 00 00 00 00 00 00"),
        Entry("text", std::string("abc"), "A3 61 62 63"),
        Entry("null text", Text(), "C0"),
        Entry("str 8", std::string(32, 'x'), "D9 20 78787878787878787878787878787878 78787878787878787878787878787878"),
        Entry("bin", Hex("01 02"), "C4 02 01 02"),
        Entry("guid", Guid::Parse("00112233-4455-6677-8899-AABBCCDDEEFF"),
              "D9 24 30303131323233332D343435352D363637372D383839392D616162626363646465656666"),
        Entry("decimal keeps its scale", Decimal::Parse("1.50"), "A4 31 2E 35 30"),
        Entry("date-time with offset", DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan(8, 0, 0)),
              "92 D6 FF 66 32 2E C0 CD 01 E0"),
        Entry("date-time with offset west", DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan(-5, 0, 0)),
              "92 D6 FF 66 32 2E C0 D1 FE D4"),
        Entry("date-time with offset across midnight", DateTimeOffset(2024, 1, 2, 3, 4, 5, TimeSpan(8, 0, 0)),
              "92 D6 FF 65 93 7D 25 CD 01 E0"),
        Entry("timestamp 64", DateTime(2024, 5, 1, 12, 0, 0, 1, DateTimeKind::Utc), "D7 FF 00 3D 09 00 66 32 2E C0"),
        Entry("timestamp 96 before 1970", DateTime(1969, 12, 31, 23, 59, 59, 500, DateTimeKind::Utc),
              "C7 0C FF 1D CD 65 00 FF FF FF FF FF FF FF FF"),
        Entry("timestamp 96 of year 1", DateTime(1, 1, 1, 0, 0, 0, DateTimeKind::Utc),
              "C7 0C FF 00 00 00 00 FF FF FF F1 88 6E 09 00"),
        Entry("token pair", expiring, "93 92 D6 FF 65 92 71 00 CD 01 E0 C0 C0"),
        Entry("new token pair", JWTEntity{}, "93 92 C7 0C FF 00 00 00 00 FF FF FF F1 88 6E 09 00 00 C0 C0"),
        Entry("null token pair", std::optional<JWTEntity>(), "C0"),
        Entry("new paged model", PagedModel<std::int32_t>{}, "94 90 01 0A 00"),
        Entry("new selection item", SelectItemDTO{}, "92 A0 C2"),
        Entry("envelope with bool", ApiRsp<bool>{ApiRspCode::OK, Text(), true}, "93 CC C8 C0 C3"),
        Entry("envelope with int", ApiRsp<std::int32_t>{ApiRspCode::OK, Text(), 5}, "93 CC C8 C0 05"),
        Entry("content-less envelope", ApiRspPlain{ApiRspCode::ClientDeserializeFail, Text()}, "92 CD 03 EB C0"),
        Entry("keys with gaps", cookie, "9D A0 C0 C0 A2 2E 61 C0 C2 C0 C0 A1 2F C0 C0 C0 01"),
        Entry("map", std::map<std::string, std::int32_t>{{"a", 1}}, "81 A1 61 01"),
        Entry("null map", std::optional<std::map<std::string, std::int32_t>>(), "C0"),
        Entry("list of records with null", std::vector<std::optional<SelectItemDTO>>{std::nullopt, SelectItemDTO{}},
              "92 C0 92 A0 C2"),
    };
}

TEST(MessagePackGolden, EncodesTheVectorsAndReadsThemBack)
{
    for (const auto& golden : Goldens()) {
        Golden::ExpectGolden(golden);
    }
}

TEST(MessagePackGolden, EveryTruncationOfAVectorFails)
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

TEST(MessagePackValues, UnspecifiedAndLocalDatesAreWrittenAsUtc)
{
    const DateTime unspecified(2024, 5, 1, 12, 0, 0);
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(unspecified)), Normal("D6 FF 66 32 2E C0"));
    const DateTime local = DateTime(2024, 5, 1, 12, 0, 0, DateTimeKind::Utc).ToLocalTime();
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(local)), Normal("D6 FF 66 32 2E C0"));
    const auto back = MessagePackSerializer::Deserialize<DateTime>(Hex("D6 FF 66 32 2E C0"));
    EXPECT_EQ(back.Kind(), DateTimeKind::Utc);
}

TEST(MessagePackValues, ReadersAcceptEveryNumberFormAndRejectWhatDoesNotFit)
{
    EXPECT_EQ(MessagePackSerializer::Deserialize<std::int32_t>(Hex("D3 00 00 00 00 00 00 00 05")), 5);
    EXPECT_EQ(MessagePackSerializer::Deserialize<std::uint8_t>(Hex("D0 05")), 5);
    EXPECT_EQ(MessagePackSerializer::Deserialize<double>(Hex("05")), 5.0);
    EXPECT_EQ(MessagePackSerializer::Deserialize<double>(Hex("CA 3F C0 00 00")), 1.5);
    EXPECT_THROW(MessagePackSerializer::Deserialize<std::uint8_t>(Hex("CD 01 00")), OverflowException);
    EXPECT_THROW(MessagePackSerializer::Deserialize<std::uint32_t>(Hex("FF")), OverflowException);
    EXPECT_THROW(MessagePackSerializer::Deserialize<std::int64_t>(Hex("CF FF FF FF FF FF FF FF FF")),
                 OverflowException);
}

TEST(MessagePackValues, FailureTexts)
{
    struct Case {
        const char* name;
        std::function<void()> read;
        const char* text;
    };
    const Case cases[] = {
        {"str where an integer is required", [] { MessagePackSerializer::Deserialize<std::int32_t>(Hex("A1 61")); },
         "Unexpected msgpack code 161 (fixstr) encountered."},
        {"nil where a GUID is required", [] { MessagePackSerializer::Deserialize<Guid>(Hex("C0")); },
         "Unexpected msgpack code 192 (nil) encountered."},
        {"map where a record is required", [] { MessagePackSerializer::Deserialize<SelectItemDTO>(Hex("80")); },
         "Unexpected msgpack code 128 (fixmap) encountered."},
        {"date-time with offset of three",
         [] { MessagePackSerializer::Deserialize<DateTimeOffset>(Hex("93 D6 FF 00 00 00 00 00 00")); },
         "Invalid DateTimeOffset format."},
        {"decimal that does not parse", [] { MessagePackSerializer::Deserialize<Decimal>(Hex("A1 78")); },
         "Can't parse to decimal, input string was not in a correct format."},
        {"decimal that parses in part", [] { MessagePackSerializer::Deserialize<Decimal>(Hex("A4 31 2E 35 78")); },
         "Unexpected length of string."},
        {"nil where a decimal is required", [] { MessagePackSerializer::Deserialize<Decimal>(Hex("C0")); },
         "Unexpected msgpack code 192 (nil) encountered."},
        {"array longer than the input",
         [] { MessagePackSerializer::Deserialize<std::vector<std::int32_t>>(Hex("DD 7F FF FF FF 01")); },
         "Unable to read beyond the end of the stream."},
        {"never-used code", [] { MessagePackSerializer::Deserialize<SelectItemDTO>(Hex("93 A0 C2 C1")); },
         "Unexpected msgpack code 193 ((never used)) encountered."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailureText(c.read), c.text);
    }
}

TEST(MessagePackRecords, ShortArraysKeepTheConstructorDefaultsAndLongOnesAreSkipped)
{
    const auto rank = MessagePackSerializer::Deserialize<QueryRankRecordsRequest>(Hex("90"));
    EXPECT_TRUE(rank.IsAmount);
    EXPECT_EQ(rank.CurrencyCode, 1);

    const auto page = MessagePackSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("91 C0"));
    EXPECT_EQ(page.Current, 1);
    EXPECT_EQ(page.PageSize, 10);
    EXPECT_TRUE(page.DataSource.empty());

    const auto six =
        MessagePackSerializer::Deserialize<PagedModel<std::int32_t>>(Hex("96 91 07 02 03 04 92 C0 C3 81 A0 A0"));
    EXPECT_EQ(six.DataSource, std::vector<std::int32_t>{7});
    EXPECT_EQ(six.Total, 4);

    const auto envelope = MessagePackSerializer::Deserialize<ApiRspPlain>(Hex("93 CC C8 A1 6D C3"));
    EXPECT_EQ(envelope.Code, ApiRspCode::OK);
    EXPECT_EQ(envelope.InternalMessage, Text("m"));

    // A key gap is skipped whatever it holds; a fourteenth element is ignored.
    const auto cookie = MessagePackSerializer::Deserialize<KeyedCookie>(
        Hex("9E A0 C0 C0 A1 64 92 01 02 C2 C0 C0 A1 2F C0 C0 C0 05 A5 65 78 74 72 61"));
    EXPECT_EQ(cookie.Domain, Text("d"));
    EXPECT_EQ(cookie.Version, 5);
    const auto shortCookie = MessagePackSerializer::Deserialize<KeyedCookie>(Hex("91 A0"));
    EXPECT_EQ(shortCookie.Path, Text("/"));
}

TEST(MessagePackRecords, DepthLimitIsFiveHundred)
{
    const auto encode = [](int depth) { return MessagePackSerializer::Serialize(*Chain(depth)); };
    EXPECT_NO_THROW(MessagePackSerializer::Deserialize<Node>(encode(500)));
    EXPECT_EQ(FailureText([&] { MessagePackSerializer::Deserialize<Node>(encode(501)); }),
              "This msgpack sequence has an object graph that exceeds the maximum depth allowed of 500");
    // Skipping needs no recursion: 100000 nested arrays in a surplus element fail only at the end.
    std::vector<std::byte> deep = Hex("93 A0 C2");
    deep.insert(deep.end(), 100000, std::byte{0x91});
    EXPECT_EQ(FailureText([&] { MessagePackSerializer::Deserialize<SelectItemDTO>(deep); }),
              "Unable to read beyond the end of the stream.");
    deep.push_back(std::byte{0xc0});
    EXPECT_NO_THROW(MessagePackSerializer::Deserialize<SelectItemDTO>(deep));
}

PagedModel<std::string> LargePage()
{
    PagedModel<std::string> page;
    for (int i = 0; i < 200; ++i)
        page.DataSource.push_back("item " + std::to_string(i));
    return page;
}

TEST(MessagePackLz4, SmallValuesStayPlainAndLargeOnesUseTheBlockArray)
{
    const auto options = MessagePackOptions::Lz4BlockArrayDefault();
    const ApiRsp<bool> small{ApiRspCode::OK, Text(), true};
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(small, options)), Normal("93 CC C8 C0 C3"));

    const auto page = LargePage();
    const auto plain = MessagePackSerializer::Serialize(page);
    const auto packed = MessagePackSerializer::Serialize(page, options);
    ASSERT_GE(plain.size(), 64u);
    EXPECT_LT(packed.size(), plain.size());
    // [ext 98 holding one length (D2 + int32), bin]
    EXPECT_EQ(ToHex(std::span(packed).first(5)), Normal("92 C7 05 62 D2"));
    const auto back = MessagePackSerializer::Deserialize<PagedModel<std::string>>(packed, options);
    EXPECT_EQ(back.DataSource, page.DataSource);
    // Readers accept the framing whatever their own options say.
    EXPECT_EQ(MessagePackSerializer::Deserialize<PagedModel<std::string>>(packed).DataSource.size(), 200u);
}

std::vector<std::byte> SingleBlock(std::span<const std::byte> plain, std::uint32_t declared)
{
    std::vector<char> compressed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(plain.size()))));
    const int size = LZ4_compress_default(reinterpret_cast<const char*>(plain.data()), compressed.data(),
                                          static_cast<int>(plain.size()), static_cast<int>(compressed.size()));
    std::vector<std::byte> out;
    MessagePackWriter writer(out);
    writer.WriteExtensionHeader(99, 5 + static_cast<std::size_t>(size));
    out.push_back(std::byte{0xd2});
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::byte>((declared >> shift) & 0xff));
    out.insert(out.end(), reinterpret_cast<const std::byte*>(compressed.data()),
               reinterpret_cast<const std::byte*>(compressed.data()) + size);
    return out;
}

TEST(MessagePackLz4, SingleBlockAndChunkSplitsAreRead)
{
    const auto page = LargePage();
    const auto plain = MessagePackSerializer::Serialize(page);
    const auto single = SingleBlock(plain, static_cast<std::uint32_t>(plain.size()));
    EXPECT_EQ(MessagePackSerializer::Deserialize<PagedModel<std::string>>(single).DataSource, page.DataSource);

    MessagePackOptions options;
    options.Compression = MessagePackCompression::Lz4Block;
    const auto block = MessagePackSerializer::Serialize(page, options);
    EXPECT_EQ(ToHex(std::span(block).first(1)), "C8");
    EXPECT_EQ(MessagePackSerializer::Deserialize<PagedModel<std::string>>(block).DataSource, page.DataSource);

    // A block array split in three uneven chunks.
    std::vector<std::byte> split;
    MessagePackWriter writer(split);
    const std::size_t cuts[] = {0, 10, 300, plain.size()};
    writer.WriteArrayHeader(4);
    std::vector<std::byte> lengths;
    MessagePackWriter lengthWriter(lengths);
    for (int i = 0; i < 3; ++i)
        lengthWriter.WriteInt64(static_cast<std::int64_t>(cuts[i + 1] - cuts[i]));
    writer.WriteExtensionHeader(98, lengths.size());
    writer.WriteRaw(lengths);
    for (int i = 0; i < 3; ++i) {
        const auto piece = std::span(plain).subspan(cuts[i], cuts[i + 1] - cuts[i]);
        std::vector<char> compressed(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(piece.size()))));
        const int size = LZ4_compress_default(reinterpret_cast<const char*>(piece.data()), compressed.data(),
                                              static_cast<int>(piece.size()), static_cast<int>(compressed.size()));
        writer.WriteBinary(std::as_bytes(std::span(compressed.data(), static_cast<std::size_t>(size))));
    }
    EXPECT_EQ(MessagePackSerializer::Deserialize<PagedModel<std::string>>(split).DataSource, page.DataSource);
}

TEST(MessagePackLz4, DeclaredLengthsAreNotTrusted)
{
    const auto plain = MessagePackSerializer::Serialize(LargePage());
    EXPECT_EQ(FailureText([&] {
                  MessagePackOptions small;
                  small.MaximumDecompressedLength = 100;
                  MessagePackSerializer::Deserialize<PagedModel<std::string>>(
                      SingleBlock(plain, static_cast<std::uint32_t>(plain.size())), small);
              }),
              "LZ4 block declares a decompressed length that exceeds the configured maximum.");
    EXPECT_EQ(FailureText([&] {
                  MessagePackSerializer::Deserialize<PagedModel<std::string>>(SingleBlock(plain, 0x80000000u));
              }),
              "LZ4 block declares a decompressed length that exceeds the configured maximum.");
    // A length the compressed bytes cannot produce, and one a little off.
    EXPECT_THROW(MessagePackSerializer::Deserialize<PagedModel<std::string>>(SingleBlock(plain, 100000000u)),
                 MessagePackSerializationException);
    EXPECT_THROW(MessagePackSerializer::Deserialize<PagedModel<std::string>>(
                     SingleBlock(plain, static_cast<std::uint32_t>(plain.size() + 1))),
                 MessagePackSerializationException);
}

} // namespace
} // namespace Veyra::Common::Testing
