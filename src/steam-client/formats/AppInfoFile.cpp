// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/AppInfoFile.h"

#include "common/base/system/Exceptions.h"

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

constexpr std::size_t kReleaseStep = 8u << 20;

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
    explicit ReleaseTracker(const AppInfoReadOptions& options, std::size_t start) : options_(options), from_(start) {}
    void Reached(std::size_t position)
    {
        if (options_.Consumed && position > from_ && position - from_ >= kReleaseStep) {
            options_.Consumed(from_, position);
            from_ = position;
        }
    }

private:
    const AppInfoReadOptions& options_;
    std::size_t from_;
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

std::vector<std::string> ReadShardStringTable(std::string_view bytes, std::uint32_t count)
{
    std::vector<std::string> strings;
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

std::vector<std::string> ReadLegacyStringTable(std::string_view file, std::size_t offset)
{
    AppInfoCursor input(file);
    input.Seek(offset);
    const std::uint32_t count = input.ReadU32();
    // Every string but one at the very end takes at least its NUL byte.
    if (count > input.Remaining() + 1)
        throw InvalidDataException("Invalid Steam appinfo string table length.");
    std::vector<std::string> strings;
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
    std::vector<std::string> Strings;
    AppInfoKeySelections Selections;
    bool Indexed = false;
};

LegacyHeader ReadLegacyHeaderForReading(std::string_view file, std::string_view fileName)
{
    AppInfoCursor input(file);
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
        header.Strings = ReadLegacyStringTable(file, static_cast<std::size_t>(offset));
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

// Reads the next record's framing; AppId 0 at the end marker.
LegacyRecord NextLegacyRecord(AppInfoCursor& input, std::size_t prefix)
{
    LegacyRecord record;
    record.AppId = input.ReadU32();
    if (record.AppId == 0)
        return record;
    if (input.Remaining() < 4)
        throw InvalidDataException("Missing Steam appinfo length for " + std::to_string(record.AppId) + ".");
    const std::int32_t size = input.ReadI32();
    if (size < 0 || static_cast<std::size_t>(size) < prefix || static_cast<std::size_t>(size) > input.Remaining())
        throw InvalidDataException("Invalid Steam appinfo length for " + std::to_string(record.AppId) + ".");
    record.BodyStart = input.Position();
    record.BodyEnd = record.BodyStart + static_cast<std::size_t>(size);
    return record;
}

} // namespace

namespace {

// What reading one legacy record gave: the app, or the failure of its table. With a metadata
// pool the fields are applied by the consumer, the pool's only user.
struct LegacyOutcome {
    SteamApp App;
    std::optional<SteamAppRecordReader> Pending;
    std::exception_ptr Failure;
};

// Reads one record's body into `app`; throws what the table's reader throws. With `pending`
// (a metadata pool in use) the fields are left there for the consumer to apply. Touches nothing
// shared but the (const) file, header and options, so that records can be read on several threads
// at once.
void ReadLegacyRecordInto(std::string_view file, const LegacyHeader& header, std::size_t prefix,
                          const LegacyRecord& record, const AppInfoReadOptions& options, SteamApp& app,
                          std::optional<SteamAppRecordReader>* pending)
{
    app.AppId = record.AppId;
    AppInfoCursor body(file, record.BodyStart);
    if (options.Raw) {
        std::array<std::uint8_t, 16> opaque{};
        std::memcpy(opaque.data(), file.data() + record.BodyStart, 16);
        app.RawHeader = opaque;
    }
    app.ChangeNumber = U32At(file, record.BodyStart + 36);
    body.Seek(record.BodyStart + prefix);
    PropertyReadOptions read;
    read.StringTable = header.Indexed ? &header.Strings : nullptr;
    read.Selections = header.Indexed ? &header.Selections : nullptr;
    read.Bound = record.BodyEnd;
    const bool installed = options.Installed && options.Installed->contains(app.AppId);
    read.Selection = options.Raw ? AppInfoSelection::All : AppInfoSelection::Root;
    read.KeepLaunchConfig = installed;
    if (options.Raw) {
        SteamAppPropertyTable table = ReadPropertyTable(body, read);
        app.ExtractReaderProperty(&table, options.Installed);
        app.RawData =
            std::make_shared<const std::string>(file.substr(record.BodyStart, record.BodyEnd - record.BodyStart));
        app.RawTable = std::make_shared<SteamAppPropertyTable>(std::move(table));
    } else if (pending) {
        pending->emplace().Read(body, read);
    } else {
        SteamAppRecordReader fields;
        fields.Read(body, read);
        fields.ApplyTo(app, options.Installed);
    }
}

// Reads one record's body into `out`, keeping any failure.
void ReadLegacyRecord(std::string_view file, const LegacyHeader& header, std::size_t prefix, const LegacyRecord& record,
                      const AppInfoReadOptions& options, LegacyOutcome& out) noexcept
{
    out.App = SteamApp{};
    out.Pending.reset();
    out.Failure = nullptr;
    try {
        ReadLegacyRecordInto(file, header, prefix, record, options, out.App, options.Metadata ? &out.Pending : nullptr);
    } catch (...) {
        out.Failure = std::current_exception();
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
    LegacyFraming(std::string_view file, std::size_t start, std::size_t prefix)
        : input_(file, start), prefix_(prefix),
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
                const LegacyRecord record = NextLegacyRecord(input_, prefix_);
                if (record.AppId == 0) {
                    ended_ = true;
                    break;
                }
                std::unique_ptr<LegacyRecord[]>& run = runs_[count_ / kRunRecords];
                if (!run)
                    run = std::make_unique<LegacyRecord[]>(kRunRecords);
                run[count_ % kRunRecords] = record;
                ++count_;
                input_.Seek(record.BodyEnd);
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
    AppInfoCursor input_;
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
    return std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
}

// Calls readRun(first, last, slot) for the runs [first, last) of kRunRecords records of the file,
// on `threads` threads (the calling one among them), and takeRun(first, last, slot) on the calling
// thread in file order. The calling thread frames the records a few runs ahead of the reading, so
// that the workers start on the first runs at once. Workers claim runs in order and stay at most
// kRunsAhead runs ahead of takeRun; while the run it takes next is not read yet, the caller claims
// and reads runs too, so that it never waits while there is work and the work gets done however
// few workers run. readRun must not throw; an exception
// from takeRun stops the workers (each finishes the run it holds) and propagates.
template <class Slot, class ReadRun, class TakeRun>
void ReadRunsInFileOrder(LegacyFraming& framing, unsigned threads, const ReadRun& readRun, const TakeRun& takeRun)
{
    if (threads <= 1) {
        framing.FrameUpTo(SIZE_MAX);
        const std::size_t count = framing.Framed();
        Slot slot;
        for (std::size_t first = 0; first < count; first += kRunRecords) {
            const std::size_t last = std::min(count, first + kRunRecords);
            readRun(first, last, slot);
            takeRun(first, last, slot);
        }
        return;
    }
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
};

// A legacy file's read: its header (checked, its words in the result) and the framing of its
// records.
struct LegacyRead {
    LegacyRead(std::string_view file, std::string_view fileName, LegacyAppInfoResult& result)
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

LegacyAppInfoResult ReadLegacyAppInfos(std::string_view file, std::string_view fileName,
                                       const AppInfoReadOptions& options, const AppInfoPublish& publish)
{
    LegacyAppInfoResult result;
    if (file.empty())
        return result;
    LegacyRead legacy(file, fileName, result);
    const LegacyHeader& header = legacy.Header;
    const std::size_t prefix = legacy.Prefix;
    LegacyFraming& records = legacy.Records;
    ReleaseTracker release(options, 0);
    const auto read = [&](std::size_t i, LegacyOutcome& out) {
        ReadLegacyRecord(file, header, prefix, records[i], options, out);
    };
    const auto take = [&](std::size_t i, LegacyOutcome& out) {
        CheckCancel(options);
        const LegacyRecord& record = records[i];
        if (!out.Failure && out.Pending) {
            try {
                out.Pending->ApplyTo(out.App, options.Installed, options.Metadata);
            } catch (...) {
                out.Failure = std::current_exception();
            }
        }
        if (out.Failure) {
            ReportRecordFailure(options, record.AppId, out.Failure, result);
            return;
        }
        release.Reached(record.BodyEnd);
        publish(std::move(out.App));
    };
    const unsigned threads = LegacyReadThreads(options, records);
    if (threads <= 1) {
        records.FrameUpTo(SIZE_MAX);
        LegacyOutcome outcome;
        for (std::size_t i = 0; i < records.Framed(); ++i) {
            read(i, outcome);
            take(i, outcome);
        }
    } else {
        using Outcomes = std::vector<LegacyOutcome>;
        ReadRunsInFileOrder<Outcomes>(
            records, threads,
            [&](std::size_t first, std::size_t last, Outcomes& outcomes) {
                outcomes.resize(kRunRecords);
                for (std::size_t i = first; i < last; ++i)
                    read(i, outcomes[i - first]);
            },
            [&](std::size_t first, std::size_t last, Outcomes& outcomes) {
                for (std::size_t i = first; i < last; ++i)
                    take(i, outcomes[i - first]);
            });
    }
    legacy.Finish(options);
    return result;
}

LegacyAppInfoResult ReadLegacyAppInfoBatches(std::string_view file, std::string_view fileName,
                                             const AppInfoReadOptions& options, const AppInfoPublishBatch& publish)
{
    LegacyAppInfoResult result;
    if (file.empty())
        return result;
    LegacyRead legacy(file, fileName, result);
    const LegacyHeader& header = legacy.Header;
    const std::size_t prefix = legacy.Prefix;
    LegacyFraming& records = legacy.Records;
    ReleaseTracker release(options, 0);
    // The apps are built where they stay, on whichever thread reads the run; with a metadata pool
    // (the calling thread's alone) their texts are shared when the run is taken.
    const auto readRun = [&](std::size_t first, std::size_t last, LegacyBatch& batch) {
        batch.Apps.clear();
        batch.Failures.clear();
        batch.Broken = nullptr;
        try {
            batch.Apps.reserve(last - first);
            for (std::size_t i = first; i < last; ++i) {
                SteamApp& app = batch.Apps.emplace_back();
                try {
                    ReadLegacyRecordInto(file, header, prefix, records[i], options, app, nullptr);
                } catch (...) {
                    batch.Apps.pop_back();
                    batch.Failures.push_back({i, batch.Apps.size(), std::current_exception()});
                }
            }
        } catch (...) {
            batch.Broken = std::current_exception(); // out of memory outside a record's table
        }
    };
    const auto takeRun = [&](std::size_t first, std::size_t last, LegacyBatch& batch) {
        if (batch.Broken)
            std::rethrow_exception(batch.Broken);
        if (options.Metadata)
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
    ReadRunsInFileOrder<LegacyBatch>(records, LegacyReadThreads(options, records), readRun, takeRun);
    legacy.Finish(options);
    return result;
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

ShardLayout ReadShardLayout(std::string_view file, std::string_view fileName)
{
    if (file.size() < AppInfoShardHeaderSize)
        ThrowEndOfData();
    const std::uint32_t magic = U32At(file, 0);
    if (magic != AppInfoShardMagic)
        throw InvalidDataException("Unsupported Steam appinfo shard " + std::string(fileName) + ": 0x" +
                                   AppInfoHex(magic) + ".");
    ShardLayout layout;
    layout.RecordCount = U32At(file, 16);
    const std::uint64_t indexLength = U32At(file, 20);
    layout.StringCount = U32At(file, 24);
    const std::uint64_t stringLength = U32At(file, 28);
    const std::uint64_t recordsLength = U32At(file, 32);
    const std::uint64_t sum = indexLength + stringLength + recordsLength;
    if (sum > AppInfoMaxSection || file.size() != AppInfoShardHeaderSize + sum ||
        16ull * layout.RecordCount > indexLength || layout.StringCount > stringLength)
        throw InvalidDataException("Invalid Steam appinfo shard sections in " + std::string(fileName) + ".");
    layout.Index = file.substr(AppInfoShardHeaderSize, indexLength);
    layout.StringTable = file.substr(AppInfoShardHeaderSize + indexLength, stringLength);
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

void ReadAppInfoShard(std::string_view file, std::string_view fileName, const AppInfoReadOptions& options,
                      const AppInfoPublish& publish)
{
    CheckCancel(options);
    const ShardLayout layout = ReadShardLayout(file, fileName);
    const std::vector<std::string> strings = ReadShardStringTable(layout.StringTable, layout.StringCount);
    const AppInfoKeySelections selections(strings);
    ReleaseTracker release(options, layout.RecordsStart);
    std::size_t furthest = 0;
    std::size_t cursor = 0;
    for (std::uint32_t i = 0; i < layout.RecordCount; ++i) {
        CheckCancel(options);
        const ShardEntry entry = NextShardEntry(layout, cursor, fileName);
        const std::size_t start = layout.RecordsStart + entry.Offset;
        const std::size_t end = start + entry.Length;
        AppInfoCursor body(file, start + 20);
        PropertyReadOptions read;
        read.StringTable = &strings;
        read.Selections = &selections;
        read.Bound = end;
        read.Selection = options.Raw ? AppInfoSelection::All : AppInfoSelection::Root;
        read.KeepLaunchConfig = options.Installed && options.Installed->contains(entry.AppId);
        const auto checkLength = [&] {
            if (body.Position() != end)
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
                fields.ApplyTo(app, options.Installed, options.Metadata);
            }
        } catch (const Common::OperationCanceledException&) {
            throw;
        } catch (const std::exception& failure) {
            // The index frames every record: one that cannot be read hides none of the others.
            if (!options.RecordFailed)
                throw;
            options.RecordFailed(entry.AppId, failure);
            continue;
        }
        // Records usually follow each other; only a forward run is given back.
        if (entry.Offset >= furthest) {
            furthest = entry.Offset + entry.Length;
            release.Reached(start);
        }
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

PropertyReadOptions NestedOptions(const PropertyReadOptions& options, AppInfoSelection level)
{
    PropertyReadOptions nested = options;
    nested.Selection = level;
    return nested;
}

// A text entry's text (the lookups find only type-1 values as texts).
void TakeText(std::uint8_t type, SteamAppPropertyValue value, std::string& out)
{
    if (type == 1)
        if (auto* text = std::get_if<std::string>(&value))
            out = std::move(*text);
}

void TakeInt32(std::uint8_t type, const SteamAppPropertyValue& value, std::optional<std::int32_t>& out)
{
    if (type == 2)
        if (const auto* number = std::get_if<std::int32_t>(&value))
            out = *number;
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
    VisitPropertyTable(input, options, 0, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        if (level == AppInfoSelection::AppInfo && type == 0 && FirstOf(seen, 1)) {
            appInfo_ = true;
            AppInfoLevel(input, NestedOptions(options, level), 1);
            return;
        }
        if (KeyIs(key, "appinfo"))
            seen |= 1;
        ReadPropertyValue(input, type, options, level, 0);
    });
}

void SteamAppRecordReader::AppInfoLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        const auto nested = [&] { return NestedOptions(options, level); };
        if (KeyIs(key, "common")) {
            if (FirstOf(seen, 1) && type == 0) {
                commonTable_ = true;
                return CommonLevel(input, nested(), depth + 1);
            }
        } else if (KeyIs(key, "extended")) {
            if (FirstOf(seen, 2) && type == 0)
                return ExtendedLevel(input, nested(), depth + 1);
        } else if (KeyIs(key, "config")) {
            if (FirstOf(seen, 4) && type == 0)
                return ConfigLevel(input, nested(), depth + 1);
        } else if (KeyIs(key, "ufs")) {
            if (FirstOf(seen, 8) && type == 0)
                return UfsLevel(input, nested(), depth + 1);
        } else if (KeyIs(key, "steam_edit") && FirstOf(seen, 16)) {
            fields_.SteamEdit = Keep(ReadPropertyValue(input, type, options, level, depth));
            return;
        }
        ReadPropertyValue(input, type, options, level, depth);
    });
}

void SteamAppRecordReader::CommonLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        if (KeyIs(key, "name_localized") && type == 0 && FirstOf(seen, 32)) {
            fields_.LocalizedNames.emplace();
            LocalizedNamesLevel(input, NestedOptions(options, level), depth + 1, *fields_.LocalizedNames);
            return;
        }
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
        if (KeyIs(key, "name")) {
            if (FirstOf(seen, 1))
                TakeText(type, std::move(value), fields_.Name);
        } else if (KeyIs(key, "sortas")) {
            if (FirstOf(seen, 2))
                TakeText(type, std::move(value), fields_.SortAs);
        } else if (KeyIs(key, "oslist")) {
            if (FirstOf(seen, 4))
                TakeText(type, std::move(value), fields_.OSList);
        } else if (KeyIs(key, "type")) {
            if (FirstOf(seen, 8) && type == 1) {
                fields_.TypeText.emplace();
                TakeText(type, std::move(value), *fields_.TypeText);
            }
        } else if (KeyIs(key, "parent")) {
            if (FirstOf(seen, 16))
                TakeInt32(type, value, fields_.Parent);
        } else if (KeyIs(key, "name_localized")) {
            if (FirstOf(seen, 32))
                fields_.NameLocalized = Keep(std::move(value));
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
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        if (type == 1)
            pairs.emplace_back(key, ReadPropertyStringView(input, options.Bound));
        else
            ReadPropertyValue(input, type, options, level, depth);
    });
    names.AssignIfNotBlank(pairs);
}

void SteamAppRecordReader::ExtendedLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
        if (KeyIs(key, "developer") && FirstOf(seen, 1))
            TakeText(type, std::move(value), fields_.Developer);
        else if (KeyIs(key, "publisher") && FirstOf(seen, 2))
            TakeText(type, std::move(value), fields_.Publisher);
    });
}

void SteamAppRecordReader::ConfigLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
        if (KeyIs(key, "launch") && FirstOf(seen, 1))
            fields_.Launch = Keep(std::move(value));
    });
}

void SteamAppRecordReader::UfsLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
        if (KeyIs(key, "quota")) {
            if (FirstOf(seen, 1))
                TakeInt32(type, value, fields_.CloudQuota);
        } else if (KeyIs(key, "maxnumfiles")) {
            if (FirstOf(seen, 2))
                TakeInt32(type, value, fields_.CloudMaxnumFiles);
        } else if (KeyIs(key, "savefiles") && FirstOf(seen, 4)) {
            fields_.SaveFiles = Keep(std::move(value));
        }
    });
}

void SteamAppRecordReader::ApplyTo(SteamApp& app, const SteamAppIdSet* installed, SharedTextPool* metadata)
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
            common->Properties.emplace_back("name", SteamAppPropertyType::String, fields_.Name);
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
        const ShardLayout layout = ReadShardLayout(file, "shard");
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
    for (;;) {
        const LegacyRecord record = NextLegacyRecord(input, prefix);
        if (record.AppId == 0)
            return records;
        AppInfoCursor body(file, record.BodyStart + prefix);
        SkipPropertyValue(body, 0, fileMagic == AppInfoMagic29, record.BodyEnd);
        input.Seek(record.BodyEnd);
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
