// SPDX-License-Identifier: GPL-3.0-or-later
// Unpacking archives that came from the network into a folder, refusing anything that would
// write outside it.
//
// Every entry's name is checked and made relative before it is written below the folder: an
// absolute name, a ".." component, a backslash or a NUL refuses the archive, as does a device,
// FIFO or socket. Links are refused unless the caller allows them; allowed links must point
// inside the folder (a symbolic link's target resolved from its own folder, a hard link's name
// cleaned like an entry name). libarchive's secure-extract flags stay on underneath, so that a
// path through a link an earlier entry made is refused too. Permission bits are kept without
// set-user-ID, set-group-ID and write-for-others; existing files are never overwritten.
//
// What an archive may write is bounded (ExtractOptions::MaxTotalBytes and MaxEntries): each file
// counts with what it holds on disk, holes included (the size its header gives, or how far its
// data reaches if that is further), so the data counts as it comes whatever the headers claim,
// and sparse members count whole.
//
// The first refused or failed entry ends the extraction; what was written until then stays, so
// callers extract into a staging folder of their own and remove it on failure.
//
// Blocking file work: call from a worker thread. No shared state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Veyra::Common {

enum class ArchiveFormat { TarGzip, SevenZip, Zip };

struct ExtractOptions {
    ArchiveFormat Format = ArchiveFormat::Zip;
    // Symbolic and hard links whose targets stay inside the folder.
    bool AllowLinks = false;
    // Percentages of `SourceSize` read so far, after each entry, and 100 once everything was
    // written; on the working thread.
    std::function<void(float)> Progress;
    std::uint64_t SourceSize = 0;
    // The most the archive may write, in bytes of file data and in entries: an archive that
    // would write more is refused (a few kilobytes of zip can stand for terabytes of zeros).
    std::uint64_t MaxTotalBytes = std::uint64_t{4} * 1024 * 1024 * 1024;
    std::uint64_t MaxEntries = 100'000;
};

enum class ExtractFailure {
    None,
    // The archive cannot be opened as the format asked for.
    OpenFailed,
    // The archive is truncated, damaged or not of the format.
    Damaged,
    // An entry name that is absolute, climbs with "..", or holds a backslash or NUL.
    UnsafeName,
    // A link whose target leaves the folder.
    LinkOutside,
    // A device, FIFO or socket, or a link when links are not allowed.
    UnsupportedEntry,
    // Writing an entry into the folder failed.
    WriteFailed,
    // The archive holds more data or more entries than the options allow.
    TooLarge,
};

struct ExtractResult {
    ExtractFailure Failure = ExtractFailure::None;
    // The entry's name as the archive gives it, for the failures of one entry.
    std::string Entry;
    // libarchive's own words, for the failures it reports.
    std::string Detail;

    bool Ok() const { return Failure == ExtractFailure::None; }
};

// Extracts the archive read from the open descriptor (from its current position) below `folder`,
// which must exist.
ExtractResult ExtractArchiveFile(int fd, const std::string& folder, const ExtractOptions& options);

// Extracts the archive held in memory below `folder`, which must exist.
ExtractResult ExtractArchiveBytes(const void* data, std::size_t size, const std::string& folder,
                                  const ExtractOptions& options);

} // namespace Veyra::Common
