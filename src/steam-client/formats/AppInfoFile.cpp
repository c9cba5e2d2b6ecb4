// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/AppInfoFile.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/ProcessStat.h"

#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

namespace Veyra::SteamClient {

using Common::InvalidDataException;

namespace {

// Given back in steps of a few of FileBlocks' blocks, so that what the read builds reuses them
// soon; in larger steps when their memory goes back to the system.
constexpr std::size_t kReleaseStep = 256u << 10;
constexpr std::size_t kReturnStep = 8u << 20;

void CheckCancel(const AppInfoReadOptions& options)
{
    if (options.Cancel && options.Cancel->load(std::memory_order_relaxed))
        throw Common::OperationCanceledException("The operation was canceled.");
}

std::uint32_t U32At(std::string_view bytes, std::size_t offset) noexcept
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + offset);
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

void PutU32(std::string& bytes, std::size_t offset, std::uint32_t value) noexcept
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::size_t PrefixLength(std::uint32_t magic) noexcept
{
    return magic == AppInfoMagic27 ? 40 : 60;
}

// Tells the caller, in steps, which part of the input is behind the read.
class ReleaseTracker
{
public:
    // Nothing from `limit` on is ever given back.
    ReleaseTracker(const AppInfoReadOptions& options, std::size_t start, std::size_t limit = SIZE_MAX)
        : options_(options), from_(start), limit_(limit)
    {
    }
    // Whether what the read builds from here on is built on the calling thread (the default).
    void BuildsOnCallingThread(bool calling) noexcept { heapReuse_ = calling; }
    void Reached(std::size_t position)
    {
        position = std::min(position, limit_);
        if (options_.Consumed && position > from_ && position - from_ >= (heapReuse_ ? kReleaseStep : kReturnStep)) {
            options_.Consumed(from_, position, heapReuse_);
            from_ = position;
        }
    }

private:
    const AppInfoReadOptions& options_;
    std::size_t from_;
    std::size_t limit_;
    bool heapReuse_ = true;
};

} // namespace

std::string AppInfoHex(std::uint32_t value)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return text;
}

std::array<std::uint8_t, 20> AppInfoSha1(std::string_view bytes)
{
    std::array<std::uint8_t, 20> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

std::uint32_t AppInfoCrc32(std::string_view bytes, std::uint32_t crc)
{
    while (!bytes.empty()) {
        const auto chunk = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
        crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), chunk));
        bytes.remove_prefix(chunk);
    }
    return crc;
}

std::vector<std::string_view> ReadShardStringTable(std::string_view bytes, std::uint32_t count)
{
    std::vector<std::string_view> strings;
    strings.reserve(std::min<std::size_t>(count, bytes.size()));
    std::size_t pos = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t nul = bytes.find('\0', pos);
        if (nul == std::string_view::npos)
            throw InvalidDataException("Truncated Steam appinfo shard string table.");
        strings.emplace_back(bytes.substr(pos, nul - pos));
        pos = nul + 1;
    }
    if (pos != bytes.size())
        throw InvalidDataException("Unexpected bytes after the Steam appinfo shard string table.");
    return strings;
}

std::vector<std::string_view> ReadLegacyStringTable(std::string_view file, std::size_t offset)
{
    AppInfoCursor input(file);
    input.Seek(offset);
    const std::uint32_t count = input.ReadU32();
    // Every string but one at the very end takes at least its NUL byte.
    if (count > input.Remaining() + 1)
        throw InvalidDataException("Invalid Steam appinfo string table length.");
    std::vector<std::string_view> strings;
    strings.reserve(count);
    std::size_t pos = input.Position();
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t nul = file.find('\0', pos);
        if (nul == std::string_view::npos) {
            strings.emplace_back(file.substr(std::min(pos, file.size())));
            pos = file.size();
        } else {
            strings.emplace_back(file.substr(pos, nul - pos));
            pos = nul + 1;
        }
    }
    return strings;
}

namespace {

struct LegacyHeader {
    std::uint32_t Magic = 0;
    std::uint32_t Universe = 0;
    std::size_t RecordsStart = 0;
    // The string table's keys, as views into the file or into StringsCopy (when the table spans
    // blocks of the file). Nothing from StringsStart on is given back while the read goes on.
    std::vector<std::string_view> Strings;
    std::unique_ptr<std::string> StringsCopy;
    std::size_t StringsStart = SIZE_MAX;
    AppInfoKeySelections Selections;
    bool Indexed = false;
};

LegacyHeader ReadLegacyHeaderForReading(const BlockBytes& file, std::string_view fileName)
{
    std::string scratch;
    AppInfoCursor input(file.Range(0, std::min<std::size_t>(file.size(), 16), scratch));
    LegacyHeader header;
    header.Magic = input.ReadU32();
    if (header.Magic != AppInfoMagic27 && header.Magic != AppInfoMagic28 && header.Magic != AppInfoMagic29)
        throw InvalidDataException("\"" + std::string(fileName) + "\" magic code is not supported: 0x" +
                                   AppInfoHex(header.Magic));
    header.Universe = input.ReadU32();
    if (header.Magic == AppInfoMagic29) {
        const std::int64_t offset = input.ReadI64();
        if (offset < 16 || static_cast<std::uint64_t>(offset) > file.size())
            ThrowEndOfData();
        header.StringsStart = static_cast<std::size_t>(offset);
        header.StringsCopy = std::make_unique<std::string>();
        header.Strings = ReadLegacyStringTable(file.Range(header.StringsStart, file.size(), *header.StringsCopy), 0);
        header.Selections = AppInfoKeySelections(header.Strings);
        header.Indexed = true;
    }
    header.RecordsStart = input.Position();
    return header;
}

// One legacy record's framing: the body is the `size` bytes after the size field.
struct LegacyRecord {
    std::uint32_t AppId = 0;
    std::size_t BodyStart = 0;
    std::size_t BodyEnd = 0;
};

// Reads the framing of the record at `position` (<= the file's size) and moves past it; AppId 0 at
// the end marker.
LegacyRecord NextLegacyRecord(const BlockBytes& file, std::size_t& position, std::size_t prefix)
{
    LegacyRecord record;
    if (file.size() - position < 4)
        ThrowEndOfData();
    record.AppId = file.U32At(position);
    position += 4;
    if (record.AppId == 0)
        return record;
    if (file.size() - position < 4)
        throw InvalidDataException("Missing Steam appinfo length for " + std::to_string(record.AppId) + ".");
    const auto size = static_cast<std::int32_t>(file.U32At(position));
    position += 4;
    if (size < 0 || static_cast<std::size_t>(size) < prefix || static_cast<std::size_t>(size) > file.size() - position)
        throw InvalidDataException("Invalid Steam appinfo length for " + std::to_string(record.AppId) + ".");
    record.BodyStart = position;
    record.BodyEnd = record.BodyStart + static_cast<std::size_t>(size);
    position = record.BodyEnd;
    return record;
}

// A record's table is read from its bytes and the few that follow: reading a key index and a
// 64-bit value can run 12 bytes past the record's end before the read fails on its bound, and
// those bytes are what the failure depends on. (A key text or a wide text that runs further past
// the end fails with the end-of-data error.)
constexpr std::size_t kRecordTail = 16;

} // namespace

namespace {

// Reads one record's body into `app`; throws what the table's reader throws. `scratch` holds the
// record's bytes when they span blocks of the file; with `metadata`, the app's texts are the pool's.
// Touches nothing shared but the (const) file, header and options (and the pool), so that records
// can be read on several threads at once.
void ReadLegacyRecordInto(const BlockBytes& file, const LegacyHeader& header, std::size_t prefix,
                          const LegacyRecord& record, const AppInfoReadOptions& options, SteamApp& app,
                          std::string& scratch, SharedTextPool* metadata)
{
    app.AppId = record.AppId;
    const std::string_view bytes =
        file.Range(record.BodyStart, std::min(file.size(), record.BodyEnd + kRecordTail), scratch);
    const std::size_t size = record.BodyEnd - record.BodyStart;
    if (options.Raw) {
        std::array<std::uint8_t, 16> opaque{};
        std::memcpy(opaque.data(), bytes.data(), 16);
        app.RawHeader = opaque;
    }
    app.ChangeNumber = U32At(bytes, 36);
    AppInfoCursor body(bytes, prefix);
    PropertyReadOptions read;
    read.StringTable = header.Indexed ? &header.Strings : nullptr;
    read.Selections = header.Indexed ? &header.Selections : nullptr;
    read.Bound = size;
    const bool installed = options.Installed && options.Installed->contains(app.AppId);
    read.Selection = options.Raw ? AppInfoSelection::All : AppInfoSelection::Root;
    read.KeepLaunchConfig = installed;
    if (options.Raw) {
        SteamAppPropertyTable table = ReadPropertyTable(body, read);
        app.ExtractReaderProperty(&table, options.Installed);
        app.RawData = std::make_shared<const std::string>(bytes.substr(0, size));
        app.RawTable = std::make_shared<SteamAppPropertyTable>(std::move(table));
    } else {
        SteamAppRecordReader fields;
        fields.Read(body, read);
        fields.ApplyTo(app, installed, metadata);
    }
}

// Records are handed between threads in runs of this many, so that the threads meet rarely.
constexpr std::size_t kRunRecords = 256;
// How many runs may wait, read, for the consumer; bounds the memory of the read-ahead.
constexpr std::size_t kRunsAhead = 8;

// The framing of a legacy file's records (their sizes followed, nothing read), found as the read
// goes: one thread frames while others read the records framed so far. A broken framing ends it
// and is kept, to be reported where a record-by-record read would meet it: after every record
// before it.
class LegacyFraming
{
public:
    LegacyFraming(const BlockBytes& file, std::size_t start, std::size_t prefix)
        : file_(file), position_(std::min(start, file.size())), prefix_(prefix),
          // Every record takes at least its id, its size and the prefix: a bound on the runs.
          maxRuns_((file.size() - std::min(start, file.size())) / (8 + prefix) / kRunRecords + 1),
          runs_(std::make_unique<std::unique_ptr<LegacyRecord[]>[]>(maxRuns_))
    {
    }

    // Frames records until `count` are known or the framing has ended, and lets the readers
    // waiting in AwaitFramed see them. The framing thread only.
    void FrameUpTo(std::size_t count)
    {
        if (ended_)
            return;
        try {
            while (count_ < count) {
                const LegacyRecord record = NextLegacyRecord(file_, position_, prefix_);
                if (record.AppId == 0) {
                    ended_ = true;
                    break;
                }
                std::unique_ptr<LegacyRecord[]>& run = runs_[count_ / kRunRecords];
                if (!run)
                    run = std::make_unique<LegacyRecord[]>(kRunRecords);
                run[count_ % kRunRecords] = record;
                ++count_;
            }
        } catch (...) {
            failure_ = std::current_exception();
            ended_ = true;
        }
        state_.store(count_ * 2 + (ended_ ? 1 : 0), std::memory_order_release);
        state_.notify_all();
    }

    // The records framed; on the framing thread, or on another after AwaitFramed.
    std::size_t Framed() const noexcept { return state_.load(std::memory_order_acquire) >> 1; }
    bool Ended() const noexcept { return (state_.load(std::memory_order_acquire) & 1) != 0; }
    // Waits until `count` records are framed or the framing has ended (or was abandoned); the
    // records framed then. Any thread.
    std::size_t AwaitFramed(std::size_t count) const noexcept
    {
        for (std::size_t state = state_.load(std::memory_order_acquire);;
             state = state_.load(std::memory_order_acquire)) {
            if ((state >> 1) >= count || (state & 1) != 0)
                return state >> 1;
            state_.wait(state, std::memory_order_acquire);
        }
    }
    // Ends the wait of every reader: no record is framed after this. The framing thread only.
    void Abandon() noexcept
    {
        ended_ = true;
        state_.fetch_or(1, std::memory_order_release);
        state_.notify_all();
    }

    // Record i < Framed().
    const LegacyRecord& operator[](std::size_t i) const noexcept { return runs_[i / kRunRecords][i % kRunRecords]; }
    // Once ended: what broke the framing, or null.
    const std::exception_ptr& Failure() const noexcept { return failure_; }

private:
    const BlockBytes& file_;
    std::size_t position_;
    std::size_t prefix_;
    std::size_t maxRuns_;
    // Blocks of kRunRecords records; a block is never moved once made, so that readers can use
    // it while the framing goes on.
    std::unique_ptr<std::unique_ptr<LegacyRecord[]>[]> runs_;
    std::size_t count_ = 0;
    bool ended_ = false;
    std::exception_ptr failure_;
    // The records framed times two, plus one once the framing has ended.
    std::atomic<std::size_t> state_{0};
};

unsigned LegacyReadThreads(const AppInfoReadOptions& options, LegacyFraming& framing)
{
    framing.FrameUpTo(2 * kRunRecords);
    if (framing.Framed() < 2 * kRunRecords)
        return 1;
    if (options.Threads != 0)
        return options.Threads;
    return std::clamp(Veyra::Common::UsableProcessorCount(), 1u, 6u);
}

// Calls readRun(first, last, slot) for the runs [first, last) of kRunRecords records of the file,
// on `threads` (two or more) threads (the calling one among them), and takeRun(first, last, slot)
// on the calling thread in file order. The calling thread frames the records a few runs ahead of
// the reading, so that the workers start on the first runs at once. Workers claim runs in order and stay at most
// kRunsAhead runs ahead of takeRun; while the run it takes next is not read yet, the caller claims
// and reads runs too, so that it never waits while there is work and the work gets done however
// few workers run. readRun must not throw; an exception
// from takeRun stops the workers (each finishes the run it holds) and propagates.
template <class Slot, class ReadRun, class TakeRun>
void ReadRunsInFileOrder(LegacyFraming& framing, unsigned threads, const ReadRun& readRun, const TakeRun& takeRun)
{
    struct Run {
        std::atomic<int> Ready{0};
        Slot Outcomes;
    };
    const auto ring = std::make_unique<Run[]>(kRunsAhead);
    constexpr std::size_t kNoLimit = SIZE_MAX / 2;
    std::atomic<std::size_t> next{0}; // the first run nobody has claimed
    std::atomic<std::size_t> consumed{0}; // the runs below have been taken
    std::atomic<bool> stop{false};
    const auto work = [&] {
        for (;;) {
            const std::size_t run = next.fetch_add(1, std::memory_order_relaxed);
            const std::size_t first = run * kRunRecords;
            const std::size_t framed = framing.AwaitFramed(first + kRunRecords);
            if (first >= framed)
                return; // past the last record
            for (std::size_t done = consumed.load(std::memory_order_acquire); run >= done + kRunsAhead;
                 done = consumed.load(std::memory_order_acquire))
                consumed.wait(done, std::memory_order_acquire);
            if (stop.load(std::memory_order_acquire))
                return;
            Run& slot = ring[run % kRunsAhead];
            readRun(first, std::min(framed, first + kRunRecords), slot.Outcomes);
            slot.Ready.store(1, std::memory_order_release);
            slot.Ready.notify_one();
        }
    };
    std::vector<std::thread> workers;
    // Declared after what the workers use, so that they are stopped and joined first.
    struct Joiner {
        std::vector<std::thread>& Workers;
        std::atomic<bool>& Stop;
        std::atomic<std::size_t>& Consumed;
        LegacyFraming& Framing;
        ~Joiner()
        {
            Stop.store(true, std::memory_order_release);
            Framing.Abandon(); // no worker waits for records any more
            Consumed.store(kNoLimit, std::memory_order_release); // nor for room
            Consumed.notify_all();
            for (std::thread& worker : Workers)
                worker.join();
        }
    } joiner{workers, stop, consumed, framing};
    try {
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer workers: the calling thread reads what they do not claim.
    }
    for (std::size_t run = 0;; ++run) {
        const std::size_t first = run * kRunRecords;
        // Every run a worker may claim while this one is taken is framed, so that no worker waits.
        framing.FrameUpTo(first + (kRunsAhead + 1) * kRunRecords);
        const std::size_t framed = framing.Framed();
        if (first >= framed)
            return;
        const std::size_t last = std::min(framed, first + kRunRecords);
        Run& slot = ring[run % kRunsAhead];
        // Until this run is read, the caller reads the first run of the window nobody has
        // claimed (this one, when no worker has), rather than wait while there is work.
        while (slot.Ready.load(std::memory_order_acquire) == 0) {
            std::size_t claim = next.load(std::memory_order_relaxed);
            if (claim >= run + kRunsAhead) {
                slot.Ready.wait(0, std::memory_order_acquire);
                continue;
            }
            if (!next.compare_exchange_weak(claim, claim + 1, std::memory_order_relaxed))
                continue;
            // Framed above: the window's runs are, unless the framing ended before them.
            const std::size_t claimFirst = claim * kRunRecords;
            if (claimFirst < framed) {
                Run& claimed = ring[claim % kRunsAhead];
                readRun(claimFirst, std::min(framed, claimFirst + kRunRecords), claimed.Outcomes);
                claimed.Ready.store(1, std::memory_order_release);
            }
        }
        slot.Ready.store(0, std::memory_order_relaxed);
        takeRun(first, last, slot.Outcomes);
        consumed.store(run + 1, std::memory_order_release);
        consumed.notify_all();
    }
}

// Reports a record's failure to the handler, or rethrows it when there is none (cancellation
// always ends the read).
void ReportRecordFailure(const AppInfoReadOptions& options, std::uint32_t appId, const std::exception_ptr& failure,
                         LegacyAppInfoResult& result)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Common::OperationCanceledException&) {
        throw;
    } catch (const std::exception& caught) {
        if (!options.RecordFailed)
            throw;
        ++result.FailedRecords;
        options.RecordFailed(appId, caught);
    }
}

// One run's apps as the batch read builds them: the apps of the records that were read, in file
// order, and the records that failed with the number of apps before each.
struct LegacyBatch {
    struct Failure {
        std::size_t Record = 0;
        std::size_t AppsBefore = 0;
        std::exception_ptr Error;
    };
    std::vector<SteamApp> Apps;
    std::vector<Failure> Failures;
    std::exception_ptr Broken; // the run could not be read at all
    std::string Scratch; // a record's bytes when they span blocks of the file
    SharedTextPool* Metadata = nullptr; // the pool the apps' texts were shared with as they were built
};

// A legacy file's read: its header (checked, its words in the result) and the framing of its
// records.
struct LegacyRead {
    LegacyRead(const BlockBytes& file, std::string_view fileName, LegacyAppInfoResult& result)
        : Header(ReadLegacyHeaderForReading(file, fileName)), Prefix(PrefixLength(Header.Magic)),
          Records(file, Header.RecordsStart, Prefix)
    {
        result.Magic = Header.Magic;
        result.Universe = Header.Universe;
    }
    // After the records read: a cancellation, else a broken framing, ends the read.
    void Finish(const AppInfoReadOptions& options) const
    {
        CheckCancel(options);
        if (Records.Failure())
            std::rethrow_exception(Records.Failure());
    }

    const LegacyHeader Header;
    const std::size_t Prefix;
    LegacyFraming Records;
};

} // namespace

LegacyAppInfoResult ReadLegacyAppInfoBatches(const BlockBytes& file, std::string_view fileName,
                                             const AppInfoReadOptions& options, const AppInfoPublishBatch& publish)
{
    LegacyAppInfoResult result;
    if (file.size() == 0)
        return result;
    LegacyRead legacy(file, fileName, result);
    const LegacyHeader& header = legacy.Header;
    const std::size_t prefix = legacy.Prefix;
    LegacyFraming& records = legacy.Records;
    ReleaseTracker release(options, 0, header.StringsStart);
    // The apps are built where they stay, on whichever thread reads the run; with a metadata pool
    // (the calling thread's alone) their texts are shared as they are built on the calling thread,
    // and when the run is taken for those that other threads built.
    const auto beginRun = [](LegacyBatch& batch, SharedTextPool* metadata) {
        batch.Apps.clear();
        batch.Failures.clear();
        batch.Broken = nullptr;
        batch.Metadata = metadata;
        batch.Apps.reserve(kRunRecords);
    };
    const auto readRecord = [&](std::size_t i, LegacyBatch& batch) {
        SteamApp& app = batch.Apps.emplace_back();
        try {
            ReadLegacyRecordInto(file, header, prefix, records[i], options, app, batch.Scratch, batch.Metadata);
        } catch (...) {
            batch.Apps.pop_back();
            batch.Failures.push_back({i, batch.Apps.size(), std::current_exception()});
        }
    };
    const auto readRun = [&](std::size_t first, std::size_t last, LegacyBatch& batch) {
        try {
            beginRun(batch, nullptr);
            for (std::size_t i = first; i < last; ++i)
                readRecord(i, batch);
        } catch (...) {
            batch.Broken = std::current_exception(); // out of memory outside a record's table
        }
    };
    const auto takeRun = [&](std::size_t first, std::size_t last, LegacyBatch& batch) {
        if (batch.Broken)
            std::rethrow_exception(batch.Broken);
        if (options.Metadata && batch.Metadata != options.Metadata)
            for (SteamApp& app : batch.Apps)
                app.ShareMetadata(*options.Metadata);
        // The apps between two failures go out as one batch, so that each failure is reported
        // after the apps of the records before it, as a read record by record reports it.
        std::size_t published = 0;
        std::size_t record = first;
        const auto publishUpTo = [&](std::size_t apps, std::size_t endRecord) {
            CheckCancel(options);
            if (apps == published)
                return;
            for (; record < endRecord; ++record)
                release.Reached(records[record].BodyEnd);
            if (published == 0 && apps == batch.Apps.size()) {
                publish(std::move(batch.Apps));
            } else {
                std::vector<SteamApp> part(std::make_move_iterator(batch.Apps.begin() + published),
                                           std::make_move_iterator(batch.Apps.begin() + apps));
                publish(std::move(part));
            }
            published = apps;
        };
        for (const LegacyBatch::Failure& failure : batch.Failures) {
            publishUpTo(failure.AppsBefore, failure.Record);
            ReportRecordFailure(options, records[failure.Record].AppId, failure.Error, result);
            record = failure.Record + 1;
        }
        publishUpTo(batch.Apps.size(), last);
    };
    const unsigned threads = LegacyReadThreads(options, records);
    release.BuildsOnCallingThread(threads <= 1);
    if (threads <= 1) {
        // Each record framed as it is read: its size and its bytes are read together.
        LegacyBatch batch;
        for (std::size_t first = 0, last = 0;; first = last) {
            try {
                beginRun(batch, options.Metadata);
                for (; last < first + kRunRecords; ++last) {
                    records.FrameUpTo(last + 1);
                    if (last == records.Framed())
                        break;
                    readRecord(last, batch);
                }
            } catch (...) {
                batch.Broken = std::current_exception();
            }
            if (last == first && !batch.Broken)
                break;
            takeRun(first, last, batch);
        }
    } else {
        ReadRunsInFileOrder<LegacyBatch>(records, threads, readRun, takeRun);
    }
    legacy.Finish(options);
    return result;
}

LegacyAppInfoResult ReadLegacyAppInfos(const BlockBytes& file, std::string_view fileName,
                                       const AppInfoReadOptions& options, const AppInfoPublish& publish)
{
    return ReadLegacyAppInfoBatches(file, fileName, options, [&](std::vector<SteamApp>&& apps) {
        for (SteamApp& app : apps) {
            CheckCancel(options);
            publish(std::move(app));
        }
    });
}

namespace {

struct ShardLayout {
    std::uint32_t RecordCount = 0;
    std::string_view Index;
    std::string_view StringTable;
    std::uint32_t StringCount = 0;
    std::size_t RecordsStart = 0;
    std::size_t RecordsLength = 0;
};

// The index and the string table are views into the file, or copies in the scratch texts when they
// span its blocks.
ShardLayout ReadShardLayout(const BlockBytes& file, std::string_view fileName, std::string& indexScratch,
                            std::string& stringsScratch)
{
    if (file.size() < AppInfoShardHeaderSize)
        ThrowEndOfData();
    std::string scratch;
    const std::string_view header = file.Range(0, AppInfoShardHeaderSize, scratch);
    const std::uint32_t magic = U32At(header, 0);
    if (magic != AppInfoShardMagic)
        throw InvalidDataException("Unsupported Steam appinfo shard " + std::string(fileName) + ": 0x" +
                                   AppInfoHex(magic) + ".");
    ShardLayout layout;
    layout.RecordCount = U32At(header, 16);
    const std::uint64_t indexLength = U32At(header, 20);
    layout.StringCount = U32At(header, 24);
    const std::uint64_t stringLength = U32At(header, 28);
    const std::uint64_t recordsLength = U32At(header, 32);
    const std::uint64_t sum = indexLength + stringLength + recordsLength;
    if (sum > AppInfoMaxSection || file.size() != AppInfoShardHeaderSize + sum ||
        16ull * layout.RecordCount > indexLength || layout.StringCount > stringLength)
        throw InvalidDataException("Invalid Steam appinfo shard sections in " + std::string(fileName) + ".");
    layout.Index = file.Range(AppInfoShardHeaderSize, AppInfoShardHeaderSize + indexLength, indexScratch);
    layout.StringTable = file.Range(AppInfoShardHeaderSize + indexLength,
                                    AppInfoShardHeaderSize + indexLength + stringLength, stringsScratch);
    layout.RecordsStart = AppInfoShardHeaderSize + indexLength + stringLength;
    layout.RecordsLength = recordsLength;
    return layout;
}

struct ShardEntry {
    std::uint32_t AppId = 0;
    std::size_t Offset = 0;
    std::size_t Length = 0;
};

ShardEntry NextShardEntry(const ShardLayout& layout, std::size_t& cursor, std::string_view fileName)
{
    if (layout.Index.size() - cursor < 16)
        throw InvalidDataException("Truncated Steam appinfo index in " + std::string(fileName) + ".");
    ShardEntry entry;
    entry.AppId = U32At(layout.Index, cursor);
    entry.Offset = U32At(layout.Index, cursor + 4);
    entry.Length = U32At(layout.Index, cursor + 8);
    const std::size_t extra = U32At(layout.Index, cursor + 12);
    if (extra > layout.Index.size() - cursor - 16 || entry.Length <= 20 ||
        entry.Offset + entry.Length > layout.RecordsLength)
        throw InvalidDataException("Invalid Steam appinfo record " + std::to_string(entry.AppId) + " in " +
                                   std::string(fileName) + ".");
    cursor += 16 + extra;
    return entry;
}

} // namespace

void ReadAppInfoShard(const BlockBytes& file, std::string_view fileName, const AppInfoReadOptions& options,
                      const AppInfoPublish& publish)
{
    CheckCancel(options);
    std::string indexScratch;
    std::string stringsScratch;
    const ShardLayout layout = ReadShardLayout(file, fileName, indexScratch, stringsScratch);
    const std::vector<std::string_view> strings = ReadShardStringTable(layout.StringTable, layout.StringCount);
    const AppInfoKeySelections selections(strings);
    // The index may name records in any order: after each record, the input up to the first
    // record a later entry names is given back (the entries are taken up to the first that is
    // invalid, where the read ends).
    std::vector<std::size_t> later(layout.RecordCount + 1, layout.RecordsLength);
    try {
        std::size_t cursor = 0;
        for (std::uint32_t i = 0; i < layout.RecordCount; ++i)
            later[i] = NextShardEntry(layout, cursor, fileName).Offset;
    } catch (const InvalidDataException&) {
    }
    for (std::uint32_t i = layout.RecordCount; i-- > 0;)
        later[i] = std::min(later[i], later[i + 1]);
    ReleaseTracker release(options, layout.RecordsStart);
    std::string scratch;
    std::size_t cursor = 0;
    for (std::uint32_t i = 0; i < layout.RecordCount; ++i) {
        CheckCancel(options);
        const ShardEntry entry = NextShardEntry(layout, cursor, fileName);
        const std::size_t start = layout.RecordsStart + entry.Offset;
        const std::string_view bytes =
            file.Range(start, std::min(file.size(), start + entry.Length + kRecordTail), scratch);
        AppInfoCursor body(bytes, 20);
        PropertyReadOptions read;
        read.StringTable = &strings;
        read.Selections = &selections;
        read.Bound = entry.Length;
        read.Selection = options.Raw ? AppInfoSelection::All : AppInfoSelection::Root;
        read.KeepLaunchConfig = options.Installed && options.Installed->contains(entry.AppId);
        const auto checkLength = [&] {
            if (body.Position() != entry.Length)
                throw InvalidDataException("Invalid Steam appinfo record length for " + std::to_string(entry.AppId) +
                                           " in " + std::string(fileName) + ".");
        };
        SteamApp app;
        app.AppId = entry.AppId;
        try {
            if (options.Raw) {
                SteamAppPropertyTable table = ReadPropertyTable(body, read);
                checkLength();
                app.ExtractReaderProperty(&table, options.Installed);
                app.RawTable = std::make_shared<SteamAppPropertyTable>(std::move(table));
            } else {
                SteamAppRecordReader fields;
                fields.Read(body, read);
                checkLength();
                fields.ApplyTo(app, read.KeepLaunchConfig, options.Metadata);
            }
        } catch (const Common::OperationCanceledException&) {
            throw;
        } catch (const std::exception& failure) {
            // The index frames every record: one that cannot be read hides none of the others.
            if (!options.RecordFailed)
                throw;
            options.RecordFailed(entry.AppId, failure);
            release.Reached(layout.RecordsStart + later[i + 1]);
            continue;
        }
        release.Reached(layout.RecordsStart + later[i + 1]);
        publish(std::move(app));
    }
    if (cursor != layout.Index.size())
        throw InvalidDataException("Unexpected bytes after the Steam appinfo index in " + std::string(fileName) + ".");
}

namespace {

// A level's entries of the same name: only the first is what the table lookups would find; the
// later ones are read and dropped, so that they fail as the reader fails.
using Seen = std::uint32_t;

bool FirstOf(Seen& seen, Seen bit) noexcept
{
    const bool first = (seen & bit) == 0;
    seen |= bit;
    return first;
}

// The entries of one of a record's tables, walked with the checks of VisitPropertyTable. Each is
// handed to take(type, key, kind) (kind: which of the keys the reader looks for it is, Other when
// Classify is false; key: its text, empty when Classify is true and the kind came from the key
// selections), which either moves the cursor past its value and returns true, or returns false for
// an entry that the level leaves out, which is then skipped as SkipPropertyValue skips it (a text
// or number that ends before the bound is stepped over here).
template <bool Classify, class Take>
void VisitRecordTable(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth, Take&& take)
{
    if (depth >= MaxPropertyTableDepth)
        ThrowPropertyTableTooDeep();
    const std::string_view bytes = input.Bytes();
    const char* const data = bytes.data();
    const bool bounded = options.Bound.has_value();
    const std::size_t bound = bounded ? *options.Bound : bytes.size();
    // Where a skipped value must end: the bound, or the end of the bytes when it lies beyond them.
    const std::size_t end = std::min(bound, bytes.size());
    const std::vector<std::string_view>* const strings = options.StringTable;
    const AppInfoKeySelections* const kinds = strings ? options.Selections : nullptr;
    for (std::size_t position = input.Position();;) {
        if (bounded && position >= bound)
            ThrowUnterminatedPropertyTable();
        if (position >= bytes.size())
            ThrowEndOfData();
        const auto type = static_cast<std::uint8_t>(data[position++]);
        if (IsPropertyTableEnd(type)) {
            input.Seek(position);
            return;
        }
        std::string_view key;
        AppInfoKey kind = AppInfoKey::Other;
        if (strings) {
            if (bytes.size() - position < 4)
                ThrowEndOfData();
            const auto* p = reinterpret_cast<const std::uint8_t*>(data + position);
            const std::uint32_t index = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                        (std::uint32_t{p[3]} << 24);
            position += 4;
            if (index >= strings->size())
                ThrowBadPropertyKeyIndex();
            if constexpr (Classify) {
                if (kinds) {
                    kind = kinds->KeyAt(index);
                } else {
                    key = (*strings)[index];
                    kind = AppInfoKeyOf(key);
                }
            } else {
                key = (*strings)[index];
            }
        } else {
            input.Seek(position);
            key = ReadPropertyKey(input, nullptr);
            position = input.Position();
            if constexpr (Classify)
                kind = AppInfoKeyOf(key);
        }
        input.Seek(position);
        if (take(type, key, kind)) {
            position = input.Position();
            if (bounded && position > bound)
                ThrowPropertyCrossesBoundary();
            continue;
        }
        if (position < end) {
            const std::size_t left = end - position;
            if (type == 1) {
                if (const void* nul = std::memchr(data + position, 0, left)) {
                    position = static_cast<std::size_t>(static_cast<const char*>(nul) - data) + 1;
                    continue;
                }
            } else if (type == 2 || type == 3 || type == 6) {
                if (left >= 4) {
                    position += 4;
                    continue;
                }
            } else if (type == 7 || type == 10) {
                if (left >= 8) {
                    position += 8;
                    continue;
                }
            }
        }
        SkipPropertyValue(input, type, strings != nullptr, end);
        position = input.Position();
    }
}

// A text entry's value: its text when it is a text (the lookups find only type-1 values as
// texts), else read and dropped. `first` says whether this entry is the one the lookups find.
void TakeText(AppInfoCursor& input, std::uint8_t type, const PropertyReadOptions& options, std::size_t depth,
              bool first, std::string_view& out)
{
    if (type != 1) {
        ReadPropertyValue(input, type, options, AppInfoSelection::All, depth);
        return;
    }
    const std::string_view text = ReadPropertyStringView(input, options.Bound);
    if (first)
        out = text;
}

// A number entry's value in any of the forms Steam stores numbers in (SteamAppNumber); any other
// value is read and dropped.
void TakeNumber(AppInfoCursor& input, std::uint8_t type, const PropertyReadOptions& options, std::size_t depth,
                bool first, SteamAppNumber& out)
{
    SteamAppNumber number;
    switch (type) {
    case 2:
        number = SteamAppNumber::Signed(input.ReadI32());
        break;
    case 10:
        number = SteamAppNumber::Signed(input.ReadI64());
        break;
    case 7:
        number = SteamAppNumber::Unsigned(input.ReadU64());
        break;
    case 1:
        number = SteamAppNumber::Text(ReadPropertyStringView(input, options.Bound));
        break;
    default:
        ReadPropertyValue(input, type, options, AppInfoSelection::All, depth);
        return;
    }
    if (first)
        out = number;
}

} // namespace

const SteamAppPropertyTable* SteamAppRecordReader::Keep(SteamAppPropertyValue value)
{
    auto* table = std::get_if<std::unique_ptr<SteamAppPropertyTable>>(&value);
    if (!table || !*table)
        return nullptr;
    kept_.push_back(std::move(*table));
    return kept_.back().get();
}

void SteamAppRecordReader::Read(AppInfoCursor& input, const PropertyReadOptions& options)
{
    Seen seen = 0;
    VisitRecordTable<true>(input, options, 0, [&](std::uint8_t type, std::string_view, AppInfoKey key) {
        if (key != AppInfoKey::AppInfo)
            return false;
        if (type == 0 && FirstOf(seen, 1)) {
            appInfo_ = true;
            AppInfoLevel(input, options, 1);
        } else {
            seen |= 1;
            ReadPropertyValue(input, type, options, AppInfoSelection::AppInfo, 0);
        }
        return true;
    });
}

void SteamAppRecordReader::AppInfoLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitRecordTable<true>(input, options, depth, [&](std::uint8_t type, std::string_view, AppInfoKey key) {
        // A nested table of the first entry of its name is walked by its level; any other value of
        // a kept key is read as the selection reads it.
        const auto walk = [&](Seen bit, AppInfoSelection level, auto member) {
            if (FirstOf(seen, bit) && type == 0)
                (this->*member)(input, options, depth + 1);
            else
                ReadPropertyValue(input, type, options, level, depth);
            return true;
        };
        switch (key) {
        case AppInfoKey::Common:
            if ((seen & 1) == 0 && type == 0)
                commonTable_ = true;
            return walk(1, AppInfoSelection::Common, &SteamAppRecordReader::CommonLevel);
        case AppInfoKey::Extended:
            return walk(2, AppInfoSelection::Extended, &SteamAppRecordReader::ExtendedLevel);
        case AppInfoKey::Config:
            if (!options.KeepLaunchConfig)
                return false;
            return walk(4, AppInfoSelection::Config, &SteamAppRecordReader::ConfigLevel);
        case AppInfoKey::Ufs:
            return walk(8, AppInfoSelection::Ufs, &SteamAppRecordReader::UfsLevel);
        case AppInfoKey::SteamEdit: {
            SteamAppPropertyValue value = ReadPropertyValue(input, type, options, AppInfoSelection::All, depth);
            if (FirstOf(seen, 16))
                fields_.SteamEdit = Keep(std::move(value));
            return true;
        }
        default:
            return false;
        }
    });
}

void SteamAppRecordReader::CommonLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitRecordTable<true>(input, options, depth, [&](std::uint8_t type, std::string_view, AppInfoKey key) {
        switch (key) {
        case AppInfoKey::Name:
            TakeText(input, type, options, depth, FirstOf(seen, 1), fields_.Name);
            return true;
        case AppInfoKey::SortAs:
            TakeText(input, type, options, depth, FirstOf(seen, 2), fields_.SortAs);
            return true;
        case AppInfoKey::OSList:
            TakeText(input, type, options, depth, FirstOf(seen, 4), fields_.OSList);
            return true;
        case AppInfoKey::Type: {
            std::string_view text;
            const bool first = FirstOf(seen, 8);
            TakeText(input, type, options, depth, first && type == 1, text);
            if (first && type == 1)
                fields_.TypeText = text;
            return true;
        }
        case AppInfoKey::Parent:
            TakeNumber(input, type, options, depth, FirstOf(seen, 16), fields_.Parent);
            return true;
        case AppInfoKey::NameLocalized:
            if (type == 0 && FirstOf(seen, 32)) {
                fields_.LocalizedNames.emplace();
                LocalizedNamesLevel(input, options, depth + 1, *fields_.LocalizedNames);
            } else {
                // A later table, or a value that is no table: the lookups find no names in it.
                ReadPropertyValue(input, type, options, AppInfoSelection::All, depth);
                seen |= 32;
            }
            return true;
        default:
            return false;
        }
    });
}

void SteamAppRecordReader::LocalizedNamesLevel(AppInfoCursor& input, const PropertyReadOptions& options,
                                               std::size_t depth, SteamLocalizedNames& names)
{
    // The names are gathered as views (into the file and its string table, which outlive this
    // call) and then set in one go: one allocation per app instead of one per language.
    thread_local std::vector<std::pair<std::string_view, std::string_view>> pairs;
    pairs.clear();
    VisitRecordTable<false>(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoKey) {
        if (type == 1)
            pairs.emplace_back(key, ReadPropertyStringView(input, options.Bound));
        else
            ReadPropertyValue(input, type, options, AppInfoSelection::All, depth);
        return true;
    });
    names.AssignIfNotBlank(pairs);
}

void SteamAppRecordReader::ExtendedLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitRecordTable<true>(input, options, depth, [&](std::uint8_t type, std::string_view, AppInfoKey key) {
        switch (key) {
        case AppInfoKey::Developer:
            TakeText(input, type, options, depth, FirstOf(seen, 1), fields_.Developer);
            return true;
        case AppInfoKey::Publisher:
            TakeText(input, type, options, depth, FirstOf(seen, 2), fields_.Publisher);
            return true;
        default:
            return false;
        }
    });
}

void SteamAppRecordReader::ConfigLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitRecordTable<true>(input, options, depth, [&](std::uint8_t type, std::string_view, AppInfoKey key) {
        if (key != AppInfoKey::Launch)
            return false;
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, AppInfoSelection::All, depth);
        if (FirstOf(seen, 1))
            fields_.Launch = Keep(std::move(value));
        return true;
    });
}

void SteamAppRecordReader::UfsLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitRecordTable<true>(input, options, depth, [&](std::uint8_t type, std::string_view, AppInfoKey key) {
        switch (key) {
        case AppInfoKey::Quota:
            TakeNumber(input, type, options, depth, FirstOf(seen, 1), fields_.CloudQuota);
            return true;
        case AppInfoKey::MaxNumFiles:
            TakeNumber(input, type, options, depth, FirstOf(seen, 2), fields_.CloudMaxnumFiles);
            return true;
        case AppInfoKey::SaveFiles: {
            SteamAppPropertyValue value = ReadPropertyValue(input, type, options, AppInfoSelection::All, depth);
            if (FirstOf(seen, 4))
                fields_.SaveFiles = Keep(std::move(value));
            return true;
        }
        default:
            return false;
        }
    });
}

void SteamAppRecordReader::ApplyTo(SteamApp& app, bool installed, SharedTextPool* metadata)
{
    if (!appInfo_)
        return; // as for a table without "appinfo": nothing is taken
    if (fields_.SteamEdit) {
        // The originals read "steam_edit" and, for an empty sort name, the current name.
        SteamAppPropertyTable appinfo;
        appinfo.Properties.emplace_back("steam_edit", SteamAppPropertyType::Table,
                                        std::make_unique<SteamAppPropertyTable>(*fields_.SteamEdit));
        if (commonTable_ && !fields_.Name.empty()) {
            auto common = std::make_unique<SteamAppPropertyTable>();
            common->Properties.emplace_back("name", SteamAppPropertyType::String, std::string(fields_.Name));
            appinfo.Properties.emplace_back("common", SteamAppPropertyType::Table, std::move(common));
        }
        fields_.Originals = SteamAppEditProperties::ReadOriginals(&appinfo);
    }
    app.ExtractRecordFields(fields_, installed, metadata);
}

std::size_t WalkAppInfo(std::string_view file)
{
    if (file.empty())
        return 0;
    std::size_t records = 0;
    const std::uint32_t magic = file.size() >= 4 ? U32At(file, 0) : 0;
    if (magic == AppInfoShardMagic) {
        std::string indexScratch;
        std::string stringsScratch;
        const ShardLayout layout = ReadShardLayout(file, "shard", indexScratch, stringsScratch);
        std::size_t cursor = 0;
        for (std::uint32_t i = 0; i < layout.RecordCount; ++i) {
            const ShardEntry entry = NextShardEntry(layout, cursor, "shard");
            const std::size_t start = layout.RecordsStart + entry.Offset;
            AppInfoCursor body(file, start + 20);
            SkipPropertyValue(body, 0, true, start + entry.Length);
            ++records;
        }
        return records;
    }
    AppInfoCursor input(file);
    const std::uint32_t fileMagic = input.ReadU32();
    if (fileMagic != AppInfoMagic27 && fileMagic != AppInfoMagic28 && fileMagic != AppInfoMagic29)
        throw InvalidDataException("\"appinfo.vdf\" magic code is not supported: 0x" + AppInfoHex(fileMagic));
    input.Skip(fileMagic == AppInfoMagic29 ? 12 : 4);
    const std::size_t prefix = PrefixLength(fileMagic);
    const BlockBytes whole(file);
    for (std::size_t position = input.Position();;) {
        const LegacyRecord record = NextLegacyRecord(whole, position, prefix);
        if (record.AppId == 0)
            return records;
        AppInfoCursor body(file, record.BodyStart + prefix);
        SkipPropertyValue(body, 0, fileMagic == AppInfoMagic29, record.BodyEnd);
        ++records;
    }
}

LegacyAppInfoWriter::LegacyAppInfoWriter(std::uint32_t magic, std::uint32_t universe) : magic_(magic)
{
    AppendU32(out_, magic);
    AppendU32(out_, universe);
    if (magic == AppInfoMagic29)
        AppendU64(out_, 0); // string-table offset, set by Finish
}

void LegacyAppInfoWriter::Add(std::uint32_t appId, const std::array<std::uint8_t, 16>& opaque,
                              std::uint32_t changeNumber, const SteamAppPropertyTable& table, std::string_view tail)
{
    scratch_.clear();
    if (magic_ == AppInfoMagic29)
        WritePropertyTable_0x07564429(scratch_, table, pool_);
    else
        WritePropertyTable(scratch_, table);
    const std::size_t size = PrefixLength(magic_) + scratch_.size() + tail.size();
    if (size > 0x7FFFFFFF)
        throw Common::OverflowException("A Steam appinfo record is too large.");
    AppendU32(out_, appId);
    AppendU32(out_, static_cast<std::uint32_t>(size));
    out_.append(reinterpret_cast<const char*>(opaque.data()), opaque.size());
    const auto textSha = AppInfoSha1(table.ToString());
    out_.append(reinterpret_cast<const char*>(textSha.data()), textSha.size());
    AppendU32(out_, changeNumber);
    if (magic_ != AppInfoMagic27) {
        const auto binarySha = AppInfoSha1(scratch_);
        out_.append(reinterpret_cast<const char*>(binarySha.data()), binarySha.size());
    }
    out_.append(scratch_);
    out_.append(tail);
}

std::string LegacyAppInfoWriter::Finish()
{
    AppendU32(out_, 0);
    if (magic_ == AppInfoMagic29) {
        const std::uint64_t offset = out_.size();
        for (int i = 0; i < 8; ++i)
            out_[8 + static_cast<std::size_t>(i)] = static_cast<char>(offset >> (8 * i));
        AppendU32(out_, static_cast<std::uint32_t>(pool_.Strings.size()));
        for (const std::string& s : pool_.Strings)
            AppendAppInfoString(out_, s);
    }
    return std::move(out_);
}

AppInfoShardWriter::AppInfoShardWriter(const std::array<std::uint8_t, 12>& reserved) : reserved_(reserved) {}

void AppInfoShardWriter::Add(std::uint32_t appId, const SteamAppPropertyTable& table, std::string_view extra)
{
    scratch_.clear();
    WritePropertyTable_0x07564429(scratch_, table, pool_);
    const std::size_t offset = records_.size();
    const auto sha = AppInfoSha1(scratch_);
    records_.append(reinterpret_cast<const char*>(sha.data()), sha.size());
    records_.append(scratch_);
    AppendU32(index_, appId);
    AppendU32(index_, static_cast<std::uint32_t>(offset));
    AppendU32(index_, static_cast<std::uint32_t>(20 + scratch_.size()));
    AppendU32(index_, static_cast<std::uint32_t>(extra.size()));
    index_.append(extra);
    ++count_;
}

std::string AppInfoShardWriter::Finish()
{
    std::string strings;
    for (const std::string& s : pool_.Strings)
        AppendAppInfoString(strings, s);
    std::string out(AppInfoShardHeaderSize, '\0');
    PutU32(out, 0, AppInfoShardMagic);
    std::memcpy(out.data() + 4, reserved_.data(), reserved_.size());
    PutU32(out, 16, count_);
    PutU32(out, 20, static_cast<std::uint32_t>(index_.size()));
    PutU32(out, 24, static_cast<std::uint32_t>(pool_.Strings.size()));
    PutU32(out, 28, static_cast<std::uint32_t>(strings.size()));
    PutU32(out, 32, static_cast<std::uint32_t>(records_.size()));
    PutU32(out, 36, AppInfoCrc32(strings, AppInfoCrc32(index_)));
    PutU32(out, 40, AppInfoCrc32(std::string_view(out).substr(0, 40)));
    out += index_;
    out += strings;
    out += records_;
    return out;
}

} // namespace Veyra::SteamClient
