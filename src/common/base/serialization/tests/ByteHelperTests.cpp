// SPDX-License-Identifier: GPL-3.0-or-later
// Compressed blocks, stream readers and the serialization shortcuts.
#include "TestRecords.h"

#include "common/base/serialization/ByteCompression.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/Serializable.h"
#include "common/base/serialization/StreamExtensions.h"

#include <sstream>

namespace Veyra::Common::Testing {
namespace {

// Makes the same bytes on each run, because the generator starts from a fixed state and its
// unsigned arithmetic wraps. Roughly one byte in seven spans the full range and the rest stay
// below 16, so the data shrinks under compression without being trivial.
std::vector<std::byte> Varied(std::size_t size)
{
    std::vector<std::byte> bytes(size);
    std::uint32_t state = 12345;
    for (auto& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<std::byte>((state >> 16) % 7 == 0 ? (state >> 8) & 0xff : (state >> 24) % 16);
    }
    return bytes;
}

TEST(ByteCompression, BrotliBlockOfNothing)
{
    const auto block = ByteArrayExtensions::CompressByteArrayByBrotli({});
    // Even without content a compressed stream follows the four length bytes, so the block is
    // longer than its prefix.
    ASSERT_GT(block.size(), 4u);
    EXPECT_EQ(ToHex(std::span(block).first(4)), "00 00 00 00");
    EXPECT_TRUE(ByteArrayExtensions::DecompressByteArray(block, ByteArrayExtensions::BrotliDecompressor).empty());
}

TEST(ByteCompression, LargeBlocksRoundTripExactly)
{
    const auto input = Varied(100000);
    const auto gzip = ByteArrayExtensions::CompressByteArrayByGzip(input);
    // The prefix is the uncompressed length in little-endian order: 100000 is 0x000186A0, hence A0
    // 86 01 00.
    EXPECT_EQ(ToHex(std::span(gzip).first(4)), "A0 86 01 00");
    EXPECT_EQ(ByteArrayExtensions::DecompressByteArray(gzip), input);
    const auto brotli = ByteArrayExtensions::CompressByteArrayByBrotli(input);
    EXPECT_EQ(ByteArrayExtensions::DecompressByteArray(brotli, ByteArrayExtensions::BrotliDecompressor), input);
    // The two built-in choices are no pair: a brotli block is not gzip.
    EXPECT_THROW(ByteArrayExtensions::DecompressByteArray(brotli), InvalidDataException);
}

TEST(ByteCompression, TheStoredLengthIsCappedAndMustMatch)
{
    const auto input = Varied(1000);
    for (const bool brotli : {false, true}) {
        SCOPED_TRACE(brotli);
        auto block = brotli ? ByteArrayExtensions::CompressByteArrayByBrotli(input)
                            : ByteArrayExtensions::CompressByteArrayByGzip(input);
        const ByteArrayExtensions::Decompressor decompressor =
            brotli ? ByteArrayExtensions::BrotliDecompressor : ByteArrayExtensions::GzipDecompressor;
        // Rewrites just the four prefix bytes of a copy. The compressed part still yields 1000
        // bytes, so any other length is a lie the reader has to notice, whether it is one too many
        // or one too few.
        auto withLength = [&](std::int32_t length) {
            auto copy = block;
            for (int i = 0; i < 4; ++i)
                copy[static_cast<std::size_t>(i)] =
                    static_cast<std::byte>((static_cast<std::uint32_t>(length) >> (8 * i)) & 0xff);
            return copy;
        };
        EXPECT_THROW(ByteArrayExtensions::DecompressByteArray(withLength(1001), decompressor), InvalidDataException);
        EXPECT_THROW(ByteArrayExtensions::DecompressByteArray(withLength(999), decompressor), InvalidDataException);
        EXPECT_THROW(ByteArrayExtensions::DecompressByteArray(withLength(0x7fffffff), decompressor),
                     InvalidDataException);
        // The bytes FF FF FF FF are taken as a signed length, and a negative one has its own
        // exception type.
        EXPECT_THROW(ByteArrayExtensions::DecompressByteArray(withLength(-1), decompressor), OverflowException);
        // The cap is inclusive: a stored length of 1000 passes a cap of 1000.
        EXPECT_EQ(ByteArrayExtensions::DecompressByteArray(withLength(1000), decompressor, 1000), input);
        // Half the block still has a correct prefix, so the failure has to come from the
        // compressed stream ending early.
        auto truncated = block;
        truncated.resize(truncated.size() / 2);
        EXPECT_THROW(ByteArrayExtensions::DecompressByteArray(truncated, decompressor), InvalidDataException);
    }
    // Three bytes cannot hold the length prefix, which counts as a bad argument and not as bad
    // data.
    EXPECT_THROW(ByteArrayExtensions::DecompressByteArray(Hex("01 00 00")), ArgumentException);
}

TEST(ByteCompression, DecompressString)
{
    EXPECT_EQ(ByteArrayExtensions::DecompressString(""), std::nullopt);
    const std::string text = "otpauth://totp/\xE4\xBD\xA0?secret=ABC";
    const auto block = ByteArrayExtensions::CompressByteArrayByGzip(std::as_bytes(std::span(text.data(), text.size())));
    // The JSON form of a byte vector is Base64 in quotes. The substr below drops the first and
    // last character to leave the bare Base64 that DecompressString takes.
    const auto base64 = JsonSerializer::Serialize(block); // a quoted Base64 text
    EXPECT_EQ(ByteArrayExtensions::DecompressString(base64.substr(1, base64.size() - 2)), text);
    EXPECT_THROW(ByteArrayExtensions::DecompressString("not*base64"), FormatException);
}

TEST(StreamReaders, NumbersAreLittleEndianAndShortReadsCountAsZero)
{
    // The first four bytes give 0x80000001. Just 01 02 remain for the second read, and the two
    // missing high bytes count as zero, giving 0x0201. A read at the very end yields 0 and does
    // not throw.
    const auto bytes = Hex("01 00 00 80 01 02");
    MemoryByteStream stream(bytes);
    EXPECT_EQ(StreamExtensions::ReadValueU32(stream), 0x80000001u);
    EXPECT_EQ(StreamExtensions::ReadValueU32(stream), 0x0201u);
    EXPECT_EQ(StreamExtensions::ReadValueU32(stream), 0u);

    // The bytes 00 00 C0 3F are 0x3FC00000, which is 1.5 as a single-precision number.
    const auto more = Hex("FF FF FF FF 00 00 C0 3F 08 07 06 05 04 03 02 01");
    MemoryByteStream s2(more);
    EXPECT_EQ(StreamExtensions::ReadValueS32(s2), -1);
    EXPECT_EQ(StreamExtensions::ReadValueF32(s2), 1.5f);
    EXPECT_EQ(StreamExtensions::ReadValueU64(s2), 0x0102030405060708u);
}

TEST(StreamReaders, TerminatedTexts)
{
    const auto utf8 = Hex("61 62 63 00 64");
    MemoryByteStream stream(utf8);
    EXPECT_EQ(StreamExtensions::ReadStringInternalDynamic(stream, StreamTextEncoding::Utf8, U'\0'), "abc");
    // The terminator is consumed but not returned: three letters and the zero make position 4. The
    // text after it has no terminator and is ended by the stream.
    EXPECT_EQ(stream.Position(), 4u);
    EXPECT_EQ(StreamExtensions::ReadStringInternalDynamic(stream, StreamTextEncoding::Utf8, U'\0'), "d");

    const auto utf16 = Hex("61 00 62 00 63 00 00 00 64 00");
    MemoryByteStream s16(utf16);
    EXPECT_EQ(StreamExtensions::ReadStringInternalDynamic(s16, StreamTextEncoding::Utf16, U'\0'), "abc");
    // A UTF-16 terminator takes two bytes, so three units and the terminator make 8.
    EXPECT_EQ(s16.Position(), 8u);

    // Multi-byte UTF-8 survives one-byte-at-a-time reading; another terminator stops at the end.
    const auto text = Hex("E4 BD A0 2C 78");
    MemoryByteStream s3(text);
    EXPECT_EQ(StreamExtensions::ReadStringInternalDynamic(s3, StreamTextEncoding::Utf8, U','), "\xE4\xBD\xA0");
    EXPECT_EQ(StreamExtensions::ReadStringInternalDynamic(s3, StreamTextEncoding::Utf8, U','), "x");

    // The explicit length of 10 keeps the embedded zeros; without it the string would end at the
    // first one, after "key".
    std::istringstream input(std::string("key\0value\0", 10));
    IStreamByteStream s4(input);
    EXPECT_EQ(StreamExtensions::ReadStringInternalDynamic(s4, StreamTextEncoding::Utf8, U'\0'), "key");
    EXPECT_EQ(StreamExtensions::ReadStringInternalDynamic(s4, StreamTextEncoding::Utf8, U'\0'), "value");
}

// The order of the steps matters, because the cached writer outlives each call: the big model
// shows that an oversized buffer is dropped, the small one that its buffer stays, and renting then
// empties the cache.
TEST(Serializable, PooledWriterIsKeptOnlyWhenSmall)
{
    PagedModel<std::vector<std::byte>> big;
    big.DataSource.push_back(std::vector<std::byte>(100 * 1024));
    (void)Serializable::SMP2(big);
    EXPECT_FALSE(Serializable::HasCachedWriterForTesting());
    PagedModel<std::vector<std::byte>> small;
    small.DataSource.push_back(std::vector<std::byte>(1024));
    const auto bytes = Serializable::SMP2(small);
    EXPECT_TRUE(Serializable::HasCachedWriterForTesting());
    // One header byte, the list count, the length of the one blob, its 1024 bytes, then three
    // 32-bit numbers: 1045 bytes.
    EXPECT_EQ(bytes.size(), 1u + 4 + 4 + 1024 + 12);
    // Renting hands the buffer over without its old content, so nothing of the previous message
    // leaks into the next.
    const auto rented = Serializable::RentNativeMemoryPackWriter();
    EXPECT_TRUE(rented.empty());
    EXPECT_FALSE(Serializable::HasCachedWriterForTesting());
    EXPECT_EQ(Serializable::DMP2<PagedModel<std::vector<std::byte>>>(bytes).DataSource, small.DataSource);
}

TEST(Serializable, GetIndented)
{
    EXPECT_EQ(Serializable::GetIndented("{\"a\":1}"), "{\n  \"a\": 1\n}");
    EXPECT_EQ(Serializable::GetIndented("{\"a\":\"\xE4\xBD\xA0<\"}"), "{\n  \"a\": \"\xE4\xBD\xA0<\"\n}");
    // Text that does not parse comes back unchanged, so callers can pass in anything they want to
    // display.
    EXPECT_EQ(Serializable::GetIndented("not json"), "not json");
    EXPECT_EQ(Serializable::GetIndented("  \n"), "  \n");
    // Reflection leaves valid JSON as it was, while Platform indents like the default.
    EXPECT_EQ(Serializable::GetIndented("[1]", JsonImplType::Reflection), "[1]");
    EXPECT_EQ(Serializable::GetIndented("[1]", JsonImplType::Platform), "[\n  1\n]");
}

TEST(Serializable, JsonReadingByImplementation)
{
    const char* text = "{\"code\":200,\"InternalMessage\":\"m\"}";
    // The key is in lower case. The Reflection reader still finds Code, whereas the default reader
    // passes over it and leaves Code at zero.
    EXPECT_EQ(Serializable::DJSON<ApiRspPlain>(JsonImplType::Reflection, text).Code, ApiRspCode::OK);
    EXPECT_EQ(Serializable::DJSON<ApiRspPlain>(text).Code, ApiRspCode{});
    EXPECT_EQ(Serializable::GetMessagePackOptions().Compression, MessagePackCompression::Lz4BlockArray);
}

} // namespace
} // namespace Veyra::Common::Testing
