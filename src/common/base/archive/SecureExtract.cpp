// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/base/archive/SecureExtract.h"

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Common {

namespace {

constexpr std::size_t ReadChunk = 64 * 1024;

struct ArchiveReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

// The entry's name made relative and clean ("./a//b" -> "a/b"), or none when it is absolute,
// has a ".." component, a backslash (a Windows separator that would hide one) or a NUL. An empty
// result is the archive's own root ("./").
std::optional<std::vector<std::string>> CleanRelativeName(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) {
            joined.push_back('/');
        }
        joined += part;
    }
    return joined;
}

// True when a link at `entry` (clean parts) pointing to `target` stays inside the folder.
bool LinkTargetStaysInside(const std::vector<std::string>& entry, const std::string& target)
{
    if (target.empty() || target.front() == '/') {
        return false;
    }
    std::vector<std::string> resolved(entry.begin(), entry.end() - (entry.empty() ? 0 : 1));
    std::size_t start = 0;
    while (start <= target.size()) {
        const std::size_t end = std::min(target.find('/', start), target.size());
        const std::string part = target.substr(start, end - start);
        if (part == "..") {
            if (resolved.empty()) {
                return false;
            }
            resolved.pop_back();
        } else if (!part.empty() && part != ".") {
            resolved.push_back(part);
        }
        start = end + 1;
    }
    return true;
}

std::string ErrorText(archive* a)
{
    const char* message = archive_error_string(a);
    return message ? message : "unknown archive error";
}

ExtractResult Failed(ExtractFailure failure, std::string entry, std::string detail = {})
{
    return {failure, std::move(entry), std::move(detail)};
}

ArchiveReader NewReader(ArchiveFormat format)
{
    ArchiveReader reader(archive_read_new());
    switch (format) {
    case ArchiveFormat::TarGzip:
        archive_read_support_filter_gzip(reader.get());
        archive_read_support_format_tar(reader.get());
        break;
    case ArchiveFormat::SevenZip:
        archive_read_support_format_7zip(reader.get());
        break;
    case ArchiveFormat::Zip:
        archive_read_support_format_zip(reader.get());
        break;
    }
    return reader;
}

// Extracts every entry of the opened archive below `root`.
ExtractResult ExtractInto(archive* reader, const std::string& folder, const ExtractOptions& options)
{
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    std::unique_ptr<archive, ArchiveWriteFree> writer(archive_write_disk_new());
    // The entries' names are rewritten below the root after they were checked (so NOABSOLUTEPATHS
    // cannot be set); the other secure flags refuse what slips through anyway.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                     ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    archive_entry* entry = nullptr;
    std::uint64_t entries = 0;
    std::uint64_t written = 0;
    while (true) {
        const int next = archive_read_next_header(reader, &entry);
        if (next == ARCHIVE_EOF) {
            break;
        }
        if (next < ARCHIVE_WARN) {
            return Failed(ExtractFailure::Damaged, {}, ErrorText(reader));
        }
        const char* rawName = archive_entry_pathname(entry);
        const std::string name = rawName ? rawName : "";
        if (++entries > options.MaxEntries) {
            return Failed(ExtractFailure::TooLarge, name);
        }
        const auto parts = CleanRelativeName(name);
        if (!parts) {
            return Failed(ExtractFailure::UnsafeName, name);
        }
        if (parts->empty()) {
            archive_read_data_skip(reader);
            continue;
        }
        const mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        if ((hardlink || type == AE_IFLNK) && !options.AllowLinks) {
            return Failed(ExtractFailure::UnsupportedEntry, name);
        }
        if (hardlink) {
            const auto linkParts = CleanRelativeName(hardlink);
            if (!linkParts || linkParts->empty()) {
                return Failed(ExtractFailure::LinkOutside, name);
            }
            archive_entry_set_hardlink(entry, (root + "/" + Join(*linkParts)).c_str());
        } else if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !LinkTargetStaysInside(*parts, target)) {
                return Failed(ExtractFailure::LinkOutside, name);
            }
        } else if (type != AE_IFREG && type != AE_IFDIR) {
            return Failed(ExtractFailure::UnsupportedEntry, name);
        }
        // A file takes on disk what its header says it holds, holes included: the writer extends
        // it to that size whatever data comes (a sparse member of a few bytes can claim gigabytes).
        const std::uint64_t declared =
            type == AE_IFREG && archive_entry_size_is_set(entry) != 0
                ? static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(entry), 0))
                : 0;
        if (declared > options.MaxTotalBytes - std::min(written, options.MaxTotalBytes)) {
            return Failed(ExtractFailure::TooLarge, name);
        }
        archive_entry_set_pathname(entry, (root + "/" + Join(*parts)).c_str());
        // Nothing unpacked may become set-user-ID, set-group-ID or writable by others.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        archive_entry_set_uid(entry, getuid());
        archive_entry_set_gid(entry, getgid());
        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN) {
            return Failed(ExtractFailure::WriteFailed, name, ErrorText(writer.get()));
        }
        // The data is read whatever size the header gave: a streamed zip entry has none, and
        // writing the header can reset it.
        if (type == AE_IFREG) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            // How far into the file the data has reached: what the file holds, holes included.
            std::uint64_t extent = declared;
            while (true) {
                const int read = archive_read_data_block(reader, &block, &size, &offset);
                if (read == ARCHIVE_EOF) {
                    break;
                }
                if (read < ARCHIVE_WARN) {
                    return Failed(ExtractFailure::Damaged, name, ErrorText(reader));
                }
                // Blocks count by where they end, so a hole counts as what the file holds too, and
                // every file's extent adds to the total.
                const auto start = static_cast<std::uint64_t>(std::max<la_int64_t>(offset, 0));
                const std::uint64_t room = options.MaxTotalBytes - std::min(written, options.MaxTotalBytes);
                if (start > room || size > room - start) {
                    return Failed(ExtractFailure::TooLarge, name);
                }
                extent = std::max(extent, start + size);
                // A warning here means the data was not written (for one, the entry's name was
                // taken by an earlier entry and is never overwritten): that is a failure too.
                if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
                    return Failed(ExtractFailure::WriteFailed, name, ErrorText(writer.get()));
                }
            }
            written += extent;
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN) {
            return Failed(ExtractFailure::WriteFailed, name, ErrorText(writer.get()));
        }
        if (options.Progress && options.SourceSize > 0) {
            const auto consumed = static_cast<double>(archive_filter_bytes(reader, -1));
            options.Progress(
                static_cast<float>(std::min(100.0, consumed * 100.0 / static_cast<double>(options.SourceSize))));
        }
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        return Failed(ExtractFailure::WriteFailed, {}, ErrorText(writer.get()));
    }
    if (options.Progress) {
        options.Progress(100);
    }
    return {};
}

ExtractResult FinishReading(archive* reader, ExtractResult result)
{
    if (result.Ok() && archive_read_close(reader) != ARCHIVE_OK) {
        return Failed(ExtractFailure::Damaged, {}, ErrorText(reader));
    }
    return result;
}

} // namespace

ExtractResult ExtractArchiveFile(int fd, const std::string& folder, const ExtractOptions& options)
{
    ArchiveReader reader = NewReader(options.Format);
    if (archive_read_open_fd(reader.get(), fd, ReadChunk) != ARCHIVE_OK) {
        return Failed(ExtractFailure::OpenFailed, {}, ErrorText(reader.get()));
    }
    return FinishReading(reader.get(), ExtractInto(reader.get(), folder, options));
}

ExtractResult ExtractArchiveBytes(const void* data, std::size_t size, const std::string& folder,
                                  const ExtractOptions& options)
{
    ArchiveReader reader = NewReader(options.Format);
    if (archive_read_open_memory(reader.get(), data, size) != ARCHIVE_OK) {
        return Failed(ExtractFailure::OpenFailed, {}, ErrorText(reader.get()));
    }
    return FinishReading(reader.get(), ExtractInto(reader.get(), folder, options));
}

} // namespace Veyra::Common
