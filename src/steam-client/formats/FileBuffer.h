// SPDX-License-Identifier: GPL-3.0-or-later
// A whole file read into private memory whose parts can be given back once a sequential parser is
// past them. Steam's cache files are read this way rather than mapped: Steam may shorten a file
// while it is read, which would fault a mapping but only shortens a read. The file is opened
// non-blocking and must be a regular file. Move-only; one thread at a time.
#pragma once

#include "common/base/system/File.h"

#include <cstddef>
#include <string>
#include <string_view>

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
    // Gives the whole pages inside [from, to) back to the system; they read as zeros afterwards.
    void Release(std::size_t from, std::size_t to) noexcept;

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace Veyra::SteamClient
