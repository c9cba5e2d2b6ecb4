// SPDX-License-Identifier: GPL-3.0-or-later
// RandomText: uniform draws by rejection sampling over the cryptographic byte source.
#include "common/base/system/RandomText.h"

#include "common/base/system/Exceptions.h"

#include <array>
#include <cstring>

namespace Veyra::Common {

namespace {

// Rejection sampling: values below 2^32 mod bound would make the low residues more likely.
std::uint32_t Reduce(std::uint32_t value, std::uint32_t bound, bool& accepted) noexcept
{
    // Unsigned wraparound makes this 2^32 mod bound without 64-bit arithmetic. For bound 62 it is
    // 4, so 0 to 3 are rejected and the 4294967292 values left split evenly into 62 residues. A
    // zero bound would divide by zero, so callers rule it out first.
    const std::uint32_t threshold = (0U - bound) % bound;
    accepted = value >= threshold;
    return value % bound;
}

} // namespace

void RandomText::GetBytes(std::span<std::byte> buffer)
{
    // The explicit uint8_t span selects the other overload, which does the filling; passing the
    // byte span on would recurse forever.
    GetBytes(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()));
}

std::uint32_t RandomText::NextBelow(std::uint32_t bound)
{
    if (bound == 0)
        throw ArgumentOutOfRangeException("bound", "'bound' must be greater than zero.");
    // The threshold is always below 2^31, so each pass succeeds with a chance above one half and
    // needs fewer than two draws on average.
    for (;;) {
        std::uint32_t value = 0;
        GetBytes(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&value), sizeof value));
        bool accepted = false;
        const std::uint32_t result = Reduce(value, bound, accepted);
        if (accepted)
            return result;
    }
}

int RandomText::Next(int maxValue)
{
    if (maxValue < 0)
        throw ArgumentOutOfRangeException("maxValue", "'maxValue' must be greater than or equal to zero.");
    // NextBelow throws for a zero bound, so the empty range is answered here.
    if (maxValue == 0)
        return 0;
    return static_cast<int>(NextBelow(static_cast<std::uint32_t>(maxValue)));
}

int RandomText::Next(int minValue, int maxValue)
{
    if (minValue > maxValue)
        throw ArgumentOutOfRangeException("minValue", "'minValue' cannot be greater than maxValue.");
    // Subtracting in 64 bits avoids int overflow: from -2147483648 to 2147483647 the range is
    // 4294967295, which still fits 32 unsigned bits.
    const auto range = static_cast<std::uint32_t>(static_cast<std::int64_t>(maxValue) - minValue);
    if (range == 0)
        return minValue;
    return static_cast<int>(static_cast<std::int64_t>(minValue) + NextBelow(range));
}

char RandomText::RandomCharAt(std::string_view text, int index)
{
    if (text.empty())
        throw ArgumentException("The text must not be empty.", "text");
    if (index < 0)
        throw ArgumentOutOfRangeException(
            "index",
            "Index was out of range. Must be non-negative and less than or equal to the size of the collection.");
    // The sign check must come first, as a negative index would turn into a huge unsigned one
    // here.
    const auto i = static_cast<std::size_t>(index);
    return text[i < text.size() ? i : i % text.size()];
}

std::string RandomText::GenerateRandomString(int length, std::string_view alphabet)
{
    if (length < 0)
        throw ArgumentOutOfRangeException("length", "Non-negative number required.");
    if (length == 0)
        return {};
    if (alphabet.empty())
        throw ArgumentException("The alphabet must not be empty.", "alphabet");
    // Each drawn index is cast to int for RandomCharAt, so a larger alphabet could yield negative
    // ones.
    if (alphabet.size() > static_cast<std::size_t>(INT32_MAX))
        throw ArgumentOutOfRangeException("alphabet", "The alphabet is too long.");
    const auto bound = static_cast<std::uint32_t>(alphabet.size());

    std::string text;
    text.reserve(static_cast<std::size_t>(length));
    // Draw random words in batches; rejected words are simply skipped.
    std::array<std::uint32_t, 64> pool{};
    // Starting at the end forces a fill before the first read, so the initial zeros are never used
    // as random words.
    std::size_t next = pool.size();
    while (text.size() < static_cast<std::size_t>(length)) {
        if (next == pool.size()) {
            GetBytes(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(pool.data()), sizeof pool));
            next = 0;
        }
        bool accepted = false;
        // The word is consumed even when rejected, so no word is tried twice.
        const std::uint32_t index = Reduce(pool[next++], bound, accepted);
        if (accepted)
            text += RandomCharAt(alphabet, static_cast<int>(index));
    }
    std::memset(pool.data(), 0, sizeof pool);
    return text;
}

} // namespace Veyra::Common
