// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/FileBuffer.h"

#include <cerrno>
#include <cstdlib>
#include <malloc.h>
#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <utility>

namespace Veyra::SteamClient {

FileBuffer::FileBuffer(FileBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0))
{
}

FileBuffer& FileBuffer::operator=(FileBuffer&& other) noexcept
{
    if (this != &other) {
        FileBuffer gone(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

FileBuffer::~FileBuffer()
{
    if (data_)
        ::munmap(data_, capacity_);
}

namespace {

struct OpenedFile {
    Common::FileDescriptor File;
    std::size_t Size = 0;
};

// The regular file at `path`, opened for reading, and its size (at most maxSize).
Common::FileResult<OpenedFile> OpenForReading(const std::string& path, std::size_t maxSize)
{
    Common::RegularFileOptions options;
    options.MaxSize = maxSize;
    auto opened = Common::OpenRegularFileForReading(path, options);
    if (!opened)
        return opened.Error();
    struct stat info = {};
    if (::fstat(opened.Value().Get(), &info) != 0)
        return Common::ErrnoFailure("Cannot inspect", path, errno);
    return OpenedFile{std::move(opened.Value()), static_cast<std::size_t>(info.st_size)};
}

} // namespace

Common::FileResult<FileBuffer> FileBuffer::Read(const std::string& path, std::size_t maxSize)
{
    auto opened = OpenForReading(path, maxSize);
    if (!opened)
        return opened.Error();
    FileBuffer buffer;
    const std::size_t size = opened.Value().Size;
    if (size == 0)
        return buffer;
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return Common::ErrnoFailure("Cannot allocate memory for", path, errno);
    buffer.data_ = static_cast<char*>(memory);
    buffer.capacity_ = size;
    // A file that shrank meanwhile reads shorter; one that grew is read up to its size at open.
    auto read = Common::ReadInto(opened.Value().File.Get(), std::span<char>(buffer.data_, size), path);
    if (!read)
        return read.Error();
    buffer.size_ = read.Value();
    return buffer;
}

FileBlocks::FileBlocks(FileBlocks&& other) noexcept
    : blocks_(std::move(other.blocks_)), shift_(other.shift_), size_(std::exchange(other.size_, 0)),
      released_(std::exchange(other.released_, false))
{
    other.blocks_.clear();
}

FileBlocks& FileBlocks::operator=(FileBlocks&& other) noexcept
{
    if (this != &other) {
        FileBlocks gone(std::move(*this));
        blocks_ = std::move(other.blocks_);
        other.blocks_.clear();
        shift_ = other.shift_;
        size_ = std::exchange(other.size_, 0);
        released_ = std::exchange(other.released_, false);
    }
    return *this;
}

FileBlocks::~FileBlocks()
{
    Free();
}

void FileBlocks::Free() noexcept
{
    for (char* block : blocks_)
        std::free(block);
    blocks_.clear();
    size_ = 0;
    // What the parse built filled only part of the blocks given back; the rest of their memory is
    // free in the heap but still resident until handed back.
    if (std::exchange(released_, false))
        ::malloc_trim(0);
}

Common::FileResult<FileBlocks> FileBlocks::Read(const std::string& path, std::size_t maxSize, unsigned blockShift)
{
    auto opened = OpenForReading(path, maxSize);
    if (!opened)
        return opened.Error();
    FileBlocks file;
    file.shift_ = blockShift;
    const std::size_t blockSize = std::size_t{1} << blockShift;
    const std::size_t size = opened.Value().Size;
    file.blocks_.reserve((size + blockSize - 1) / blockSize);
    // A file that shrank meanwhile reads shorter; one that grew is read up to its size at open.
    for (std::size_t at = 0; at < size;) {
        const std::size_t length = std::min(blockSize, size - at);
        char* block = static_cast<char*>(std::malloc(length));
        if (!block)
            return Common::ErrnoFailure("Cannot allocate memory for", path, ENOMEM);
        file.blocks_.push_back(block);
        auto read = Common::ReadInto(opened.Value().File.Get(), std::span<char>(block, length), path);
        if (!read)
            return read.Error();
        file.size_ += read.Value();
        at += length;
        if (read.Value() < length)
            break;
    }
    return file;
}

void FileBlocks::Release(std::size_t from, std::size_t to, bool heapReuse) noexcept
{
    to = std::min(to, size_);
    const std::size_t blockSize = std::size_t{1} << shift_;
    bool freed = false;
    for (std::size_t block = (from + blockSize - 1) / blockSize; block < blocks_.size(); ++block) {
        if (std::min((block + 1) * blockSize, size_) > to)
            break;
        if (blocks_[block]) {
            std::free(blocks_[block]);
            blocks_[block] = nullptr;
            freed = released_ = true;
        }
    }
    // The blocks freed together make one free stretch of the heap, handed back in one go.
    if (freed && !heapReuse)
        ::malloc_trim(0);
}

} // namespace Veyra::SteamClient
