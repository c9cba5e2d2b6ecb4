// SPDX-License-Identifier: GPL-3.0-or-later
// Archives built by the tests: tar.gz, 7z and zip archives of listed entries, made in memory
// with libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>
#include <string>
#include <vector>

namespace LumoraTest {

struct ArchiveEntry {
    enum Kind { File, Folder, Symlink, Hardlink, Fifo } kind = File;
    std::string name;
    // A file's bytes, or a link's target.
    std::string data;
    int mode = 0644;
    // A tar member's hole: the file holds `holeBefore` bytes of nothing, then `data`, then
    // `holeAfter` bytes of nothing, its data stored alone (a sparse member).
    std::uint64_t holeBefore = 0;
    std::uint64_t holeAfter = 0;
};

enum class TestArchiveFormat { TarGzip, SevenZip, Zip };

// The archive's bytes; empty when libarchive refused to write it.
inline std::string ArchiveBytes(const std::vector<ArchiveEntry>& entries, TestArchiveFormat format)
{
    std::string bytes;
    archive* writer = archive_write_new();
    switch (format) {
    case TestArchiveFormat::TarGzip:
        archive_write_add_filter_gzip(writer);
        archive_write_set_format_pax_restricted(writer);
        break;
    case TestArchiveFormat::SevenZip:
        archive_write_set_format_7zip(writer);
        break;
    case TestArchiveFormat::Zip:
        archive_write_set_format_zip(writer);
        break;
    }
    const auto append = [](archive*, void* target, const void* data, size_t size) -> la_ssize_t {
        static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
        return static_cast<la_ssize_t>(size);
    };
    archive_write_set_bytes_in_last_block(writer, 1);
    if (archive_write_open(writer, &bytes, nullptr, append, nullptr) != ARCHIVE_OK) {
        archive_write_free(writer);
        return {};
    }
    for (const ArchiveEntry& item : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.name.c_str());
        archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
        switch (item.kind) {
        case ArchiveEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.holeBefore + item.data.size() + item.holeAfter));
            if (item.holeBefore + item.holeAfter > 0) {
                archive_entry_sparse_add_entry(entry, static_cast<la_int64_t>(item.holeBefore),
                                               static_cast<la_int64_t>(item.data.size()));
            }
            break;
        case ArchiveEntry::Folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case ArchiveEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, item.data.c_str());
            break;
        case ArchiveEntry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, item.data.c_str());
            break;
        case ArchiveEntry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer, entry);
        if (item.kind == ArchiveEntry::File && !item.data.empty()) {
            archive_write_data(writer, item.data.data(), item.data.size());
        }
        archive_entry_free(entry);
    }
    const bool closed = archive_write_close(writer) == ARCHIVE_OK;
    archive_write_free(writer);
    return closed ? bytes : std::string();
}

} // namespace LumoraTest
