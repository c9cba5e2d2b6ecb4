// SPDX-License-Identifier: GPL-3.0-or-later
// Steam's app-info cache files: the legacy "appinfo.vdf" (magics 0x07564427, 0x07564428 and
// 0x07564429 with its trailing string table) and the shard files "appinfo_??.vdf" (magic
// 0x0756442A) - their readers into SteamApp records, a walk that only follows the framing and the
// value tokens, and writers that produce valid files (for the program's tests and benchmark, and
// for synthetic caches).
//
// Inputs are whole files held in memory, in one piece or in blocks (FileBlocks); each record is read
// from its own bytes and the 16 after it. Every size, offset and count is checked
// against the bytes before use; malformed data raises InvalidDataException with a fixed English
// message, early end EndOfStreamException, cancellation OperationCanceledException. Nothing is
// shared between calls; any thread.
#pragma once

#include "steam-client/formats/BlockBytes.h"
#include "steam-client/formats/PropertyCodec.h"
#include "steam-client/formats/SteamApp.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Veyra::SteamClient {

inline constexpr std::uint32_t AppInfoMagic27 = 0x07564427;
inline constexpr std::uint32_t AppInfoMagic28 = 0x07564428;
inline constexpr std::uint32_t AppInfoMagic29 = 0x07564429;
inline constexpr std::uint32_t AppInfoShardMagic = 0x0756442A;
inline constexpr std::size_t AppInfoShardHeaderSize = 44;
inline constexpr std::uint64_t AppInfoMaxSection = 0x7FFFFFC7;

// The magic as eight upper-case hexadecimal digits.
std::string AppInfoHex(std::uint32_t value);

struct AppInfoReadOptions {
    const SteamAppIdSet* Installed = nullptr;
    // Keep each app's whole table and, for legacy records, the record bytes.
    bool Raw = false;
    const std::atomic<bool>* Cancel = nullptr;
    // Told the range [from, to) of the input that the read no longer needs, so that its memory can
    // be given back (FileBlocks::Release). heapReuse: what the read builds
    // from here on is built on the calling thread, whose heap is where blocks of the heap are best
    // freed to; when other threads build, their pages are better handed back to the system.
    // Optional.
    std::function<void(std::size_t from, std::size_t to, bool heapReuse)> Consumed{};
    // A record whose table cannot be read (legacy or shard): the record is left out and the read
    // goes on. Without a handler the failure ends the read.
    std::function<void(std::uint32_t appId, const std::exception& failure)> RecordFailed{};
    // Normal reads: equal developer, publisher and OS list texts of the apps share the pool's
    // instances. The pool must outlive the read and is used on the reading thread only.
    SharedTextPool* Metadata = nullptr;
    // Legacy files: how many threads read records (the calling thread among them; 0 picks up to
    // six, never more than the processors this thread may run on, when the file holds enough
    // records; 1 reads on the calling thread only). Whatever the
    // number, the apps are published, failures reported and the input released on the calling
    // thread in file order, as a read on one thread does them (the input released in larger steps
    // when other threads build the apps).
    unsigned Threads = 0;
};

using AppInfoPublish = std::function<void(SteamApp&& app)>;

struct LegacyAppInfoResult {
    std::uint32_t Magic = 0;
    // The second header word, not interpreted.
    std::uint32_t Universe = 0;
    std::size_t FailedRecords = 0;
};

// The apps of consecutive records, in file order; the receiver may keep the vector.
using AppInfoPublishBatch = std::function<void(std::vector<SteamApp>&& apps)>;

// Reads a legacy file (in one piece, or in blocks that options.Consumed may free as the read
// passes them), handing the apps over in batches (of up to a few hundred) that are built where
// they stay, on the reading threads. Each failure is reported after the apps of the records before
// it; whatever the number of threads, the apps, their order, the failures, the input released and
// the message that ends a read are those of a read on one thread. An empty file yields no apps.
LegacyAppInfoResult ReadLegacyAppInfoBatches(const BlockBytes& file, std::string_view fileName,
                                             const AppInfoReadOptions& options, const AppInfoPublishBatch& publish);

// ReadLegacyAppInfoBatches handing the apps over one at a time (a cancellation is seen before
// each).
LegacyAppInfoResult ReadLegacyAppInfos(const BlockBytes& file, std::string_view fileName,
                                       const AppInfoReadOptions& options, const AppInfoPublish& publish);

// Reads one shard file (in one piece, or in blocks as ReadLegacyAppInfos).
void ReadAppInfoShard(const BlockBytes& file, std::string_view fileName, const AppInfoReadOptions& options,
                      const AppInfoPublish& publish);

// `count` NUL-terminated strings that fill `bytes` exactly, as views into it.
std::vector<std::string_view> ReadShardStringTable(std::string_view bytes, std::uint32_t count);

// The legacy file's string table at `offset`: a u32 count, then that many NUL-terminated strings
// (the last may run to the end of the file), as views into the file.
std::vector<std::string_view> ReadLegacyStringTable(std::string_view file, std::size_t offset);

// Reads a record's top table at the cursor with the checks and failures of ReadPropertyTable
// under `options` with the "Root" selection, building no table: it keeps only what SteamApp takes
// from it, as views into the input (the few nested tables the model reads whole are built). The
// input and the string table must outlive ApplyTo.
class SteamAppRecordReader
{
public:
    void Read(AppInfoCursor& input, const PropertyReadOptions& options);
    // Fills the app from what Read kept; once per Read. `installed`: the app is in the installed set.
    void ApplyTo(SteamApp& app, bool installed, SharedTextPool* metadata = nullptr);

private:
    void AppInfoLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth);
    void CommonLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth);
    void LocalizedNamesLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth,
                             SteamLocalizedNames& names);
    void ExtendedLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth);
    void ConfigLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth);
    void UfsLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth);
    const SteamAppPropertyTable* Keep(SteamAppPropertyValue value);

    SteamAppRecordFields fields_;
    std::vector<std::unique_ptr<SteamAppPropertyTable>> kept_;
    bool appInfo_ = false;
    bool commonTable_ = false;
};

// Follows the framing of a legacy or shard file and the value tokens of every table without
// building anything; the number of records. Same checks as the readers.
std::size_t WalkAppInfo(std::string_view file);

// Builds a legacy file record by record.
class LegacyAppInfoWriter
{
public:
    LegacyAppInfoWriter(std::uint32_t magic, std::uint32_t universe);
    // `tail`: bytes kept in the record after its table.
    void Add(std::uint32_t appId, const std::array<std::uint8_t, 16>& opaque, std::uint32_t changeNumber,
             const SteamAppPropertyTable& table, std::string_view tail = {});
    // The whole file: header, records, end marker and (0x07564429) the string table.
    std::string Finish();

private:
    std::uint32_t magic_;
    std::string out_;
    AppInfoKeyPool pool_;
    std::string scratch_;
};

// Builds a shard file record by record.
class AppInfoShardWriter
{
public:
    explicit AppInfoShardWriter(const std::array<std::uint8_t, 12>& reserved = {});
    void Add(std::uint32_t appId, const SteamAppPropertyTable& table, std::string_view extra = {});
    std::string Finish();

private:
    std::array<std::uint8_t, 12> reserved_;
    std::string index_;
    std::string records_;
    std::uint32_t count_ = 0;
    AppInfoKeyPool pool_;
    std::string scratch_;
};

// SHA-1 and CRC-32 (IEEE) of bytes.
std::array<std::uint8_t, 20> AppInfoSha1(std::string_view bytes);
std::uint32_t AppInfoCrc32(std::string_view bytes, std::uint32_t crc = 0);

} // namespace Veyra::SteamClient
