// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/FileBuffer.h"

#include <cerrno>
#include <span>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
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

Common::FileResult<FileBuffer> FileBuffer::Read(const std::string& path, std::size_t maxSize)
{
    Common::RegularFileOptions options;
    options.MaxSize = maxSize;
    auto opened = Common::OpenRegularFileForReading(path, options);
    if (!opened)
        return opened.Error();
    struct stat info = {};
    if (::fstat(opened.Value().Get(), &info) != 0)
        return Common::ErrnoFailure("Cannot inspect", path, errno);
    FileBuffer buffer;
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0)
        return buffer;
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return Common::ErrnoFailure("Cannot allocate memory for", path, errno);
    buffer.data_ = static_cast<char*>(memory);
    buffer.capacity_ = size;
    // A file that shrank meanwhile reads shorter; one that grew is read up to its size at open.
    auto read = Common::ReadInto(opened.Value().Get(), std::span<char>(buffer.data_, size), path);
    if (!read)
        return read.Error();
    buffer.size_ = read.Value();
    return buffer;
}

void FileBuffer::Release(std::size_t from, std::size_t to) noexcept
{
    static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    to = std::min(to, size_);
    const std::size_t start = (from + page - 1) / page * page;
    const std::size_t end = to / page * page;
    if (data_ && end > start)
        ::madvise(data_ + start, end - start, MADV_DONTNEED);
}

} // namespace Veyra::SteamClient
