// SPDX-License-Identifier: GPL-3.0-or-later
// Bytes held in consecutive blocks of one size (the last one may be shorter), such as a file read
// into blocks of the heap (FileBlocks), or in one piece. Read by ranges: a range inside one block
// is a view into it, one that spans blocks is copied into the caller's scratch text. A plain view
// of the blocks: it owns nothing, and the blocks must outlive every range read from it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace Veyra::SteamClient {

class BlockBytes
{
public:
    BlockBytes() noexcept = default;
    // Bytes in one piece.
    BlockBytes(std::string_view bytes) noexcept : whole_(bytes.data()), size_(bytes.size()) {}
    BlockBytes(const std::string& bytes) noexcept : BlockBytes(std::string_view(bytes)) {}
    // `size` bytes in `blocks`, each 2^blockShift bytes but the last.
    BlockBytes(std::span<char* const> blocks, unsigned blockShift, std::size_t size) noexcept
        : blocks_(blocks), shift_(blockShift), size_(size)
    {
    }

    std::size_t size() const noexcept { return size_; }

    // The bytes [from, to), from <= to <= size().
    std::string_view Range(std::size_t from, std::size_t to, std::string& scratch) const
    {
        if (blocks_.empty())
            return {whole_ + from, to - from};
        if (from == to)
            return {};
        const std::size_t mask = (std::size_t{1} << shift_) - 1;
        const std::size_t first = from >> shift_;
        if (first == (to - 1) >> shift_)
            return {blocks_[first] + (from & mask), to - from};
        scratch.resize(to - from);
        for (std::size_t at = from; at < to;) {
            const std::size_t block = at >> shift_;
            const std::size_t length = std::min(to, (block + 1) << shift_) - at;
            std::memcpy(scratch.data() + (at - from), blocks_[block] + (at & mask), length);
            at += length;
        }
        return scratch;
    }

    // The little-endian u32 at `at`, at + 4 <= size().
    std::uint32_t U32At(std::size_t at) const noexcept
    {
        unsigned char bytes[4];
        if (blocks_.empty()) {
            std::memcpy(bytes, whole_ + at, 4);
        } else {
            for (std::size_t i = 0; i < 4; ++i) {
                const std::size_t where = at + i;
                bytes[i] =
                    static_cast<unsigned char>(blocks_[where >> shift_][where & ((std::size_t{1} << shift_) - 1)]);
            }
        }
        return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
               (std::uint32_t{bytes[3]} << 24);
    }

private:
    const char* whole_ = nullptr;
    std::span<char* const> blocks_;
    unsigned shift_ = 0;
    std::size_t size_ = 0;
};

} // namespace Veyra::SteamClient
