// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/AppInfoFile.h"

#include "system/Exceptions.h"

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

// Reads one record's body into `out`, keeping any failure. Touches nothing shared but the
// (const) file, header and options, so that records can be read on several threads at once.
void ReadLegacyRecord(std::string_view file, const LegacyHeader& header, std::size_t prefix, const LegacyRecord& record,
                      const AppInfoReadOptions& options, LegacyOutcome& out) noexcept
{
    out.App = SteamApp{};
    out.Pending.reset();
    out.Failure = nullptr;
    SteamApp& app = out.App;
    app.AppId = record.AppId;
    try {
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
        } else {
            SteamAppRecordReader& fields = out.Pending.emplace();
            fields.Read(body, read);
            if (!options.Metadata) {
                fields.ApplyTo(app, options.Installed);
                out.Pending.reset();
            }
        }
    } catch (...) {
        out.Failure = std::current_exception();
    }
}

// Records are handed between threads in runs of this many, so that the threads meet rarely.
constexpr std::size_t kRunRecords = 256;
// How many runs may wait, read, for the consumer; bounds the memory of the read-ahead.
constexpr unsigned kRunsAhead = 8;

unsigned LegacyReadThreads(const AppInfoReadOptions& options, std::size_t records)
{
    if (records < 2 * kRunRecords || records / kRunRecords > 0x3FFFFFFF)
        return 1;
    if (options.Threads != 0)
        return options.Threads;
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

// Calls read(i, outcome) for every i < count, on `threads` threads (the calling one among them),
// and take(i, outcome) on the calling thread in order of i. Workers claim runs of indices in
// order and stay at most kRunsAhead runs ahead of take; the caller reads a run itself when no
// worker has claimed it yet, so that the work gets done however few workers run. read must not
// throw; an exception from take stops the workers (each finishes the run it holds) and
// propagates.
template <class Read, class Take>
void ReadInFileOrder(std::size_t count, unsigned threads, const Read& read, const Take& take)
{
    if (threads <= 1) {
        LegacyOutcome outcome;
        for (std::size_t i = 0; i < count; ++i) {
            read(i, outcome);
            take(i, outcome);
        }
        return;
    }
    struct Run {
        std::atomic<int> Ready{0};
        std::vector<LegacyOutcome> Outcomes;
    };
    const int runs = static_cast<int>((count + kRunRecords - 1) / kRunRecords);
    const auto ring = std::make_unique<Run[]>(kRunsAhead);
    for (unsigned r = 0; r < kRunsAhead; ++r)
        ring[r].Outcomes.resize(kRunRecords);
    const auto readRun = [&](int run) {
        const std::size_t first = static_cast<std::size_t>(run) * kRunRecords;
        const std::size_t last = std::min(count, first + kRunRecords);
        std::vector<LegacyOutcome>& outcomes = ring[static_cast<unsigned>(run) % kRunsAhead].Outcomes;
        for (std::size_t i = first; i < last; ++i)
            read(i, outcomes[i - first]);
    };
    std::atomic<int> next{0}; // the first run nobody has claimed
    std::atomic<int> consumed{0}; // the runs below have been taken
    std::atomic<bool> stop{false};
    const auto work = [&] {
        for (;;) {
            const int run = next.fetch_add(1, std::memory_order_relaxed);
            if (run >= runs)
                return;
            for (int done = consumed.load(std::memory_order_acquire); run >= done + static_cast<int>(kRunsAhead);
                 done = consumed.load(std::memory_order_acquire))
                consumed.wait(done, std::memory_order_acquire);
            if (stop.load(std::memory_order_acquire))
                return;
            readRun(run);
            Run& slot = ring[static_cast<unsigned>(run) % kRunsAhead];
            slot.Ready.store(1, std::memory_order_release);
            slot.Ready.notify_one();
        }
    };
    std::vector<std::thread> workers;
    // Declared after what the workers use, so that they are stopped and joined first.
    struct Joiner {
        std::vector<std::thread>& Workers;
        std::atomic<bool>& Stop;
        std::atomic<int>& Consumed;
        int Runs;
        ~Joiner()
        {
            Stop.store(true, std::memory_order_release);
            Consumed.store(Runs, std::memory_order_release); // no run waits for room any more
            Consumed.notify_all();
            for (std::thread& worker : Workers)
                worker.join();
        }
    } joiner{workers, stop, consumed, runs};
    try {
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // Fewer workers: the calling thread reads what they do not claim.
    }
    for (int run = 0; run < runs; ++run) {
        Run& slot = ring[static_cast<unsigned>(run) % kRunsAhead];
        int unclaimed = run;
        if (next.compare_exchange_strong(unclaimed, run + 1, std::memory_order_relaxed)) {
            readRun(run);
        } else {
            while (slot.Ready.load(std::memory_order_acquire) == 0)
                slot.Ready.wait(0, std::memory_order_acquire);
            slot.Ready.store(0, std::memory_order_relaxed);
        }
        const std::size_t first = static_cast<std::size_t>(run) * kRunRecords;
        const std::size_t last = std::min(count, first + kRunRecords);
        for (std::size_t i = first; i < last; ++i)
            take(i, slot.Outcomes[i - first]);
        consumed.store(run + 1, std::memory_order_release);
        consumed.notify_all();
    }
}

} // namespace

LegacyAppInfoResult ReadLegacyAppInfos(std::string_view file, std::string_view fileName,
                                       const AppInfoReadOptions& options, const AppInfoPublish& publish)
{
    LegacyAppInfoResult result;
    if (file.empty())
        return result;
    const LegacyHeader header = ReadLegacyHeaderForReading(file, fileName);
    result.Magic = header.Magic;
    result.Universe = header.Universe;
    const std::size_t prefix = PrefixLength(header.Magic);
    // The framing first (cheap: sizes only); records are independent once their places are known.
    // A broken framing is reported where a record-by-record read would meet it: after every
    // record before it.
    std::vector<LegacyRecord> records;
    std::exception_ptr framingFailure;
    try {
        AppInfoCursor input(file, header.RecordsStart);
        for (;;) {
            const LegacyRecord record = NextLegacyRecord(input, prefix);
            if (record.AppId == 0)
                break;
            records.push_back(record);
            input.Seek(record.BodyEnd);
        }
    } catch (...) {
        framingFailure = std::current_exception();
    }
    ReleaseTracker release(options, 0);
    const auto read = [&](std::size_t i, LegacyOutcome& out) {
        ReadLegacyRecord(file, header, prefix, records[i], options, out);
    };
    const auto take = [&](std::size_t i, LegacyOutcome& out) {
        CheckCancel(options);
        const LegacyRecord& record = records[i];
        try {
            if (out.Failure)
                std::rethrow_exception(out.Failure);
            if (out.Pending)
                out.Pending->ApplyTo(out.App, options.Installed, options.Metadata);
        } catch (const Common::OperationCanceledException&) {
            throw;
        } catch (const std::exception& failure) {
            if (!options.RecordFailed)
                throw;
            ++result.FailedRecords;
            options.RecordFailed(record.AppId, failure);
            return;
        }
        release.Reached(record.BodyEnd);
        publish(std::move(out.App));
    };
    ReadInFileOrder(records.size(), LegacyReadThreads(options, records.size()), read, take);
    CheckCancel(options);
    if (framingFailure)
        std::rethrow_exception(framingFailure);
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
        if (key == "appinfo")
            seen |= 1;
        ReadPropertyValue(input, type, options, level, 0);
    });
}

void SteamAppRecordReader::AppInfoLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        const auto nested = [&] { return NestedOptions(options, level); };
        if (key == "common") {
            if (FirstOf(seen, 1) && type == 0) {
                commonTable_ = true;
                return CommonLevel(input, nested(), depth + 1);
            }
        } else if (key == "extended") {
            if (FirstOf(seen, 2) && type == 0)
                return ExtendedLevel(input, nested(), depth + 1);
        } else if (key == "config") {
            if (FirstOf(seen, 4) && type == 0)
                return ConfigLevel(input, nested(), depth + 1);
        } else if (key == "ufs") {
            if (FirstOf(seen, 8) && type == 0)
                return UfsLevel(input, nested(), depth + 1);
        } else if (key == "steam_edit" && FirstOf(seen, 16)) {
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
        if (key == "name_localized" && type == 0 && FirstOf(seen, 32)) {
            fields_.LocalizedNames.emplace();
            LocalizedNamesLevel(input, NestedOptions(options, level), depth + 1, *fields_.LocalizedNames);
            return;
        }
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
        if (key == "name") {
            if (FirstOf(seen, 1))
                TakeText(type, std::move(value), fields_.Name);
        } else if (key == "sortas") {
            if (FirstOf(seen, 2))
                TakeText(type, std::move(value), fields_.SortAs);
        } else if (key == "oslist") {
            if (FirstOf(seen, 4))
                TakeText(type, std::move(value), fields_.OSList);
        } else if (key == "type") {
            if (FirstOf(seen, 8) && type == 1) {
                fields_.TypeText.emplace();
                TakeText(type, std::move(value), *fields_.TypeText);
            }
        } else if (key == "parent") {
            if (FirstOf(seen, 16))
                TakeInt32(type, value, fields_.Parent);
        } else if (key == "name_localized") {
            if (FirstOf(seen, 32))
                fields_.NameLocalized = Keep(std::move(value));
        }
    });
}

void SteamAppRecordReader::LocalizedNamesLevel(AppInfoCursor& input, const PropertyReadOptions& options,
                                               std::size_t depth, SteamLocalizedNames& names)
{
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        if (type == 1)
            names.SetIfNotBlank(key, ReadPropertyStringView(input, options.Bound));
        else
            ReadPropertyValue(input, type, options, level, depth);
    });
}

void SteamAppRecordReader::ExtendedLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
        if (key == "developer" && FirstOf(seen, 1))
            TakeText(type, std::move(value), fields_.Developer);
        else if (key == "publisher" && FirstOf(seen, 2))
            TakeText(type, std::move(value), fields_.Publisher);
    });
}

void SteamAppRecordReader::ConfigLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
        if (key == "launch" && FirstOf(seen, 1))
            fields_.Launch = Keep(std::move(value));
    });
}

void SteamAppRecordReader::UfsLevel(AppInfoCursor& input, const PropertyReadOptions& options, std::size_t depth)
{
    Seen seen = 0;
    VisitPropertyTable(input, options, depth, [&](std::uint8_t type, std::string_view key, AppInfoSelection level) {
        SteamAppPropertyValue value = ReadPropertyValue(input, type, options, level, depth);
        if (key == "quota") {
            if (FirstOf(seen, 1))
                TakeInt32(type, value, fields_.CloudQuota);
        } else if (key == "maxnumfiles") {
            if (FirstOf(seen, 2))
                TakeInt32(type, value, fields_.CloudMaxnumFiles);
        } else if (key == "savefiles" && FirstOf(seen, 4)) {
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
