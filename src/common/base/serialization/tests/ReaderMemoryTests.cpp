// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of the readers against hostile text: a block of the LZ4 framings that declares far more
// than it yields costs memory in proportion to what it yields, and the JSON reader builds only
// what a typed read takes, in step with it. The peak is measured by counting every allocation of
// the process through a replaced global operator new; the MessagePack writer's refusal of
// ill-formed UTF-8 is checked beside it.
#include "TestRecords.h"

#include "common/base/serialization/JsonReader.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/RecordCodecDefinitions.h"
#include "common/base/serialization/SerializationExceptions.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Room before each block for its size, kept at the strictest fundamental alignment.
constexpr std::size_t SizeSlot = alignof(std::max_align_t);

void* CountedAllocate(std::size_t size)
{
    auto* block = static_cast<unsigned char*>(std::malloc(size + SizeSlot));
    if (block == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    const std::size_t live = liveBytes.fetch_add(size) + size;
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) {
    }
    return block + SizeSlot;
}

void CountedFree(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    auto* block = static_cast<unsigned char*>(pointer) - SizeSlot;
    liveBytes.fetch_sub(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

// The most memory held at once since the last call, above what was held then.
std::size_t PeakGrowthSince(std::size_t& baseline)
{
    const std::size_t growth = peakBytes.load() - baseline;
    baseline = liveBytes.load();
    peakBytes.store(baseline);
    return growth;
}

} // namespace

void* operator new(std::size_t size)
{
    return CountedAllocate(size);
}
void* operator new[](std::size_t size)
{
    return CountedAllocate(size);
}
void operator delete(void* pointer) noexcept
{
    CountedFree(pointer);
}
void operator delete[](void* pointer) noexcept
{
    CountedFree(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    CountedFree(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    CountedFree(pointer);
}

namespace Veyra::Common {
namespace {

constexpr std::size_t MiB = 1024 * 1024;

MessagePackOptions WebServiceLimits(MessagePackCompression compression)
{
    MessagePackOptions options;
    options.Compression = compression;
    options.MaximumDecompressedLength = std::numeric_limits<std::int32_t>::max();
    return options;
}

void AppendBigEndian(std::vector<std::byte>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::byte>((value >> shift) & 0xff));
}

// Extension 99: the declared length, then `block` as the LZ4 data.
std::vector<std::byte> SingleBlockBody(std::uint32_t declared, const std::vector<std::byte>& block)
{
    std::vector<std::byte> body{std::byte{0xc9}};
    AppendBigEndian(body, static_cast<std::uint32_t>(block.size() + 5));
    body.push_back(std::byte{99});
    body.push_back(std::byte{0xd2});
    AppendBigEndian(body, declared);
    body.insert(body.end(), block.begin(), block.end());
    return body;
}

// An array: extension 98 with one declared length per block, then each block as a binary.
std::vector<std::byte> BlockArrayBody(std::uint32_t declared, const std::vector<std::byte>& block, int blocks)
{
    std::vector<std::byte> body{static_cast<std::byte>(0x90 + blocks + 1), std::byte{0xc7},
                                static_cast<std::byte>(5 * blocks), std::byte{98}};
    for (int i = 0; i < blocks; ++i) {
        body.push_back(std::byte{0xd2});
        AppendBigEndian(body, declared);
    }
    for (int i = 0; i < blocks; ++i) {
        body.push_back(std::byte{0xc6});
        AppendBigEndian(body, static_cast<std::uint32_t>(block.size()));
        body.insert(body.end(), block.begin(), block.end());
    }
    return body;
}

TEST(MessagePackLz4Memory, BlocksDeclaringFarMoreThanTheyYieldCostLittleMemory)
{
    const std::vector<std::byte> zeros(4 * MiB);
    const std::uint32_t declared = 1000 * MiB;
    const auto single = SingleBlockBody(declared, zeros);
    const auto array = BlockArrayBody(declared, zeros, 2);
    std::size_t baseline = 0;
    PeakGrowthSince(baseline);

    EXPECT_THROW(MessagePackSerializer::Deserialize<std::vector<std::byte>>(
                     single, WebServiceLimits(MessagePackCompression::Lz4Block)),
                 MessagePackSerializationException);
    EXPECT_LT(PeakGrowthSince(baseline), 16 * MiB);
    EXPECT_THROW(MessagePackSerializer::Deserialize<std::vector<std::byte>>(
                     array, WebServiceLimits(MessagePackCompression::Lz4BlockArray)),
                 MessagePackSerializationException);
    EXPECT_LT(PeakGrowthSince(baseline), 16 * MiB);
}

TEST(MessagePackLz4Memory, LargeValuesStillDecodeAcrossManyGrowthSteps)
{
    std::vector<std::byte> payload(5 * MiB + 123);
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::byte>((i * 7 + i / 4096) & 0xff);
    for (const auto compression : {MessagePackCompression::Lz4Block, MessagePackCompression::Lz4BlockArray}) {
        const auto options = WebServiceLimits(compression);
        const auto body = MessagePackSerializer::Serialize(payload, options);
        ASSERT_LT(body.size(), payload.size());
        std::size_t baseline = 0;
        PeakGrowthSince(baseline);
        EXPECT_EQ(MessagePackSerializer::Deserialize<std::vector<std::byte>>(body, options), payload);
        // The plain form, the value and what growing the output costs on top.
        EXPECT_LT(PeakGrowthSince(baseline), 4 * payload.size());
    }
    // A block one byte short of its declared length is corrupt.
    const auto exact = MessagePackSerializer::Serialize(payload, MessagePackOptions{});
    std::vector<std::byte> block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(exact.size()))));
    block.resize(static_cast<std::size_t>(
        LZ4_compress_default(reinterpret_cast<const char*>(exact.data()), reinterpret_cast<char*>(block.data()),
                             static_cast<int>(exact.size()), static_cast<int>(block.size()))));
    const auto options = WebServiceLimits(MessagePackCompression::Lz4Block);
    EXPECT_EQ(MessagePackSerializer::Deserialize<std::vector<std::byte>>(
                  SingleBlockBody(static_cast<std::uint32_t>(exact.size()), block), options),
              payload);
    EXPECT_THROW(MessagePackSerializer::Deserialize<std::vector<std::byte>>(
                     SingleBlockBody(static_cast<std::uint32_t>(exact.size() + 1), block), options),
                 MessagePackSerializationException);
}

TEST(MessagePackWriterText, IllFormedUtf8IsRefused)
{
    for (const std::string text :
         {std::string("\xff"), std::string("a\xc3"), std::string("\xed\xa0\x80"), std::string("\xc0\xaf")}) {
        EXPECT_THROW(MessagePackSerializer::Serialize(text), MessagePackSerializationException) << text.size();
    }
    EXPECT_EQ(
        MessagePackSerializer::Deserialize<std::string>(MessagePackSerializer::Serialize(std::string("Zoë 🦄"))),
        "Zoë 🦄");
}

// ---- JSON ----

std::string Repeated(std::string_view piece, std::size_t count, std::string_view separator = ",")
{
    std::string text;
    text.reserve(count * (piece.size() + separator.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += separator;
        text += piece;
    }
    return text;
}

// An answer whose record reads its code and content, with `unread` in a member it does not read.
std::string AnswerAround(std::string_view unread, std::string_view content = "7")
{
    return "{\"\U0001F984\":200,\"Notices\":" + std::string(unread) + ",\"\U0001F993\":" + std::string(content) + "}";
}

TEST(JsonReaderMemory, WhatNoTypedReadTakesIsNeverBuilt)
{
    using Testing::ApiRsp;
    using Testing::PagedModel;
    using Testing::SelectItemDTO;
    // Two million empty objects: 6 MB of text that a whole reading builds into some 200 MB.
    const std::string objects = "[" + Repeated("{}", 2'000'000) + "]";
    const std::string unread = AnswerAround(objects);
    const std::string nested = AnswerAround("{\"a\":{\"b\":" + objects + "}}");
    const std::string notARecord = AnswerAround("1", objects);
    const std::string notAList = AnswerAround("1", "{\"x\":" + objects + "}");
    std::size_t baseline = 0;
    PeakGrowthSince(baseline);
    EXPECT_EQ(JsonSerializer::Deserialize<ApiRsp<std::int32_t>>(unread).Content, 7);
    EXPECT_EQ(JsonSerializer::Deserialize<ApiRsp<std::int32_t>>(nested).Content, 7);
    // The lexer keeps the punctuation it reads between two texts or numbers (for its messages),
    // storage that grows by doubling: within three times the text, never the values.
    EXPECT_LT(PeakGrowthSince(baseline), 3 * objects.size());
    // A value of a kind its reader refuses whatever it holds fails as it did, its contents unbuilt.
    EXPECT_THROW(JsonSerializer::Deserialize<ApiRsp<PagedModel<SelectItemDTO>>>(notARecord), JsonException);
    EXPECT_THROW(JsonSerializer::Deserialize<ApiRsp<std::vector<SelectItemDTO>>>(notAList), JsonException);
    EXPECT_LT(PeakGrowthSince(baseline), 3 * objects.size());
    // What is read is built as before: a list of records, members matched as the options say.
    JsonOptions insensitive;
    insensitive.CaseInsensitive = true;
    const auto page = JsonSerializer::Deserialize<PagedModel<SelectItemDTO>>(
        "{\"datasource\":[{\"TITLE\":\"a\",\"Skipped\":[[[]]]},{\"title\":null}],\"Total\":2}", insensitive);
    ASSERT_EQ(page.DataSource.size(), 2u);
    EXPECT_EQ(page.DataSource[0].Title, "a");
    EXPECT_EQ(page.DataSource[1].Title, std::nullopt);
    EXPECT_EQ(page.Total, 2);
}

TEST(JsonReaderMemory, SkippedNestingIsBoundedAsReadNestingIs)
{
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    EXPECT_THROW(JsonSerializer::Deserialize<Testing::ApiRsp<std::int32_t>>(AnswerAround(deep)), JsonDepthException);
    const std::string within = std::string(60, '[') + std::string(60, ']');
    EXPECT_EQ(JsonSerializer::Deserialize<Testing::ApiRsp<std::int32_t>>(AnswerAround(within)).Content, 7);
}

// How many times more memory, at its peak, `read` holds for 8N units than for N.
template <class Read>
double PeakGrowthAtEightTimes(std::size_t units, const std::string& piece, Read read)
{
    const std::string small = "[" + Repeated(piece, units) + "]";
    const std::string large = "[" + Repeated(piece, units * 8) + "]";
    std::size_t baseline = 0;
    PeakGrowthSince(baseline);
    read(small);
    const std::size_t smallPeak = PeakGrowthSince(baseline);
    read(large);
    const std::size_t largePeak = PeakGrowthSince(baseline);
    return static_cast<double>(largePeak) / static_cast<double>(std::max<std::size_t>(smallPeak, 1));
}

TEST(JsonReaderMemory, WhatIsBuiltGrowsInStepWithTheText)
{
    using Testing::ApiRsp;
    using Testing::SelectItemDTO;
    const std::string item = "{\"Title\":\"item\",\"Disable\":true,\"Unread\":[1,2,3]}";
    // About 8 times; a list's doubling storage may reach twice that, never more.
    const double whole = PeakGrowthAtEightTimes(
        20'000, item, [](const std::string& text) { (void)ParseJsonWithin<JsonValue>(text, 64); });
    EXPECT_LE(whole, 16.0);
    const double typed = PeakGrowthAtEightTimes(20'000, item, [](const std::string& text) {
        (void)JsonSerializer::Deserialize<ApiRsp<std::vector<SelectItemDTO>>>(AnswerAround("[]", text));
    });
    EXPECT_LE(typed, 16.0);
    // A member nobody reads costs nothing at any size.
    const std::string unread = AnswerAround("[" + Repeated(item, 160'000) + "]");
    std::size_t baseline = 0;
    PeakGrowthSince(baseline);
    (void)JsonSerializer::Deserialize<ApiRsp<std::int32_t>>(unread);
    EXPECT_LT(PeakGrowthSince(baseline), unread.size() / 100);
}

} // namespace
} // namespace Veyra::Common
