// SPDX-License-Identifier: GPL-3.0-or-later
// A whole file read into private memory (FileBuffer, in one piece) or into blocks of the heap
// (FileBlocks). Steam's cache files are read, not mapped: Steam may shorten a file while it is
// read, which would fault a mapping but only shortens a read. The file is opened non-blocking and
// must be a regular file. Move-only; one thread at a time.
#pragma once

#include "common/base/system/File.h"
#include "steam-client/formats/BlockBytes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::SteamClient {

class FileBuffer
{
public:
    FileBuffer() noexcept = default;
    FileBuffer(FileBuffer&& other) noexcept;
    FileBuffer& operator=(FileBuffer&& other) noexcept;
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;
    ~FileBuffer();

    // Reads the regular file at `path` (at most maxSize bytes, EFBIG beyond).
    static Common::FileResult<FileBuffer> Read(const std::string& path, std::size_t maxSize = std::size_t{4} << 30);

    std::string_view Bytes() const noexcept { return {data_, size_}; }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// FileBlocks: for a parser that goes through the file once from the start and gives back each block
// it is past: what the parse builds then takes the memory of the blocks given back, instead of new
// pages from the system while the file's pages go back to it (on a large file, those page faults
// cost more than the parse). One thread at a time.
class FileBlocks
{
public:
    // Blocks of 64 KiB: below the size from which the heap maps a block of its own, which would go
    // back to the system instead of being reused.
    static constexpr unsigned BlockShift = 16;

    FileBlocks() noexcept = default;
    FileBlocks(FileBlocks&& other) noexcept;
    FileBlocks& operator=(FileBlocks&& other) noexcept;
    FileBlocks(const FileBlocks&) = delete;
    FileBlocks& operator=(const FileBlocks&) = delete;
    // Frees the blocks, and when blocks were given back meanwhile, hands the heap's unused pages
    // back to the system.
    ~FileBlocks();

    // Reads the regular file at `path` (at most maxSize bytes, EFBIG beyond) into blocks of
    // 2^blockShift bytes.
    static Common::FileResult<FileBlocks> Read(const std::string& path, std::size_t maxSize = std::size_t{4} << 30,
                                               unsigned blockShift = BlockShift);

    BlockBytes Bytes() const noexcept { return {blocks_, shift_, size_}; }
    std::size_t Size() const noexcept { return size_; }
    // Frees the blocks that lie wholly inside [from, to); they must not be read afterwards. With
    // heapReuse false (what comes next is built on other threads, whose heaps cannot take the
    // blocks), the heap's unused pages are handed back to the system as well.
    void Release(std::size_t from, std::size_t to, bool heapReuse = true) noexcept;

private:
    void Free() noexcept;

    std::vector<char*> blocks_;
    unsigned shift_ = BlockShift;
    std::size_t size_ = 0;
    bool released_ = false;
};

} // namespace Veyra::SteamClient
