// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of the LZ4 framings against hostile bodies: a block that declares far more than it
// yields costs memory in proportion to what it yields. The peak is measured by counting every
// allocation of the process through a replaced global operator new; the MessagePack writer's
// refusal of ill-formed UTF-8 is checked beside it.
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/base/serialization/SerializationExceptions.h"

#include <gtest/gtest.h>

#include <lz4.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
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

} // namespace
} // namespace Veyra::Common
