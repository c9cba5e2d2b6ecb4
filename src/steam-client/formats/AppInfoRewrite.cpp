// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/formats/AppInfoRewrite.h"

#include "common/base/system/Exceptions.h"
#include "common/base/system/File.h"
#include "common/base/system/Guid.h"
#include "steam-client/formats/AppInfoFile.h"
#include "steam-client/formats/FileBuffer.h"
#include "steam-client/formats/PropertyCodec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Veyra::SteamClient {

using Common::InvalidDataException;
using Common::IOException;

namespace {

std::mutex& RewriteLock()
{
    static std::mutex lock;
    return lock;
}

std::uint32_t U32(std::string_view bytes, std::size_t offset) noexcept
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + offset);
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

void Put32(std::string& bytes, std::size_t offset, std::uint64_t value)
{
    if (value > 0xFFFFFFFFull)
        throw Common::OverflowException("A Steam appinfo offset or length does not fit in 32 bits.");
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

[[noreturn]] void ThrowFile(const Common::FileError& error, const std::string& path)
{
    Common::ThrowFileError(error, path);
}

FileBuffer ReadSource(const std::string& path)
{
    auto buffer = FileBuffer::Read(path);
    if (!buffer)
        ThrowFile(buffer.Error(), path);
    return std::move(buffer.Value());
}

// The stage file being written: created new (never an existing file), removed unless kept.
class StageFile
{
public:
    explicit StageFile(AppInfoWriteStage& stage) : stage_(stage)
    {
        stage_.WorkPath = stage_.SourcePath + "." + Common::Guid::NewGuid().ToString('N');
        const std::string path = stage_.StagePath();
        fd_ = Common::FileDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd_)
            ThrowFile(Common::ErrnoFailure("Cannot create", path, errno), path);
        // The new file takes the old one's permission bits.
        struct stat info = {};
        if (::stat(stage_.SourcePath.c_str(), &info) == 0)
            static_cast<void>(::fchmod(fd_.Get(), info.st_mode & 07777));
    }
    StageFile(const StageFile&) = delete;
    StageFile& operator=(const StageFile&) = delete;
    ~StageFile()
    {
        if (!keep_)
            ::unlink(stage_.StagePath().c_str());
    }

    void Append(std::string_view bytes)
    {
        if (auto done = Common::WriteAll(fd_.Get(), bytes, stage_.StagePath()); !done)
            ThrowFile(done.Error(), stage_.StagePath());
        size_ += bytes.size();
    }
    void WriteAt(std::size_t offset, std::string_view bytes)
    {
        if (::pwrite(fd_.Get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
            static_cast<ssize_t>(bytes.size()))
            ThrowFile(Common::ErrnoFailure("Cannot write", stage_.StagePath(), errno), stage_.StagePath());
    }
    std::size_t Size() const noexcept { return size_; }
    void Finish()
    {
        if (::fsync(fd_.Get()) != 0)
            ThrowFile(Common::ErrnoFailure("Cannot flush", stage_.StagePath(), errno), stage_.StagePath());
        if (auto closed = fd_.Close(); !closed)
            ThrowFile(closed.Error(), stage_.StagePath());
    }
    void Keep() noexcept { keep_ = true; }

private:
    AppInfoWriteStage& stage_;
    Common::FileDescriptor fd_;
    std::size_t size_ = 0;
    bool keep_ = false;
};

// Which keys of a file's string table its records use: one past the highest index any record's
// table holds. Unknown once a record cannot be walked (then every string is kept).
struct KeyUse {
    std::int64_t Highest = -1;
    bool Known = true;

    void Note(std::string_view bytes, std::size_t start, std::size_t end) noexcept
    {
        if (!Known)
            return;
        try {
            AppInfoCursor cursor(bytes.substr(0, end), start);
            SkipPropertyValue(cursor, 0, true, end, &Highest);
        } catch (...) {
            Known = false;
        }
    }
};

// The string table of a file while it is rewritten: the existing bytes stay as they are and new
// keys are appended after them. Strings at the end of the table that no record uses and that this
// program added (keys an edit added and an undo took away again) are dropped, so that an undone
// cache is Steam's own; Steam's own strings stay, used or not.
struct WritePool {
    std::string_view ExistingBytes;
    std::size_t ExistingCount = 0;
    // The count of Steam's own table before this program's first write (as the edited records
    // keep it, else the existing count): strings below it are Steam's and are never dropped.
    std::size_t SteamCount = 0;
    // The existing strings, as views into ExistingBytes: the keys the file's records are read with.
    std::vector<std::string_view> Existing;
    AppInfoKeyPool Keys;

    // How many strings the written table keeps for these records.
    std::size_t KeptCount(const KeyUse& use) const
    {
        const std::size_t all = Keys.Strings.size();
        if (!use.Known || use.Highest + 1 >= static_cast<std::int64_t>(all))
            return all;
        const auto needed = std::max(static_cast<std::size_t>(use.Highest + 1), std::min(SteamCount, ExistingCount));
        // Steam's own strings are cut only where its bytes hold nothing but those strings.
        if (needed < ExistingCount && !ExistingPrefix(ExistingCount))
            return std::max(needed, ExistingCount);
        return needed;
    }
    // The table's bytes with its first `count` strings.
    std::string Bytes(std::size_t count) const
    {
        if (count < ExistingCount)
            return std::string(ExistingBytes.substr(0, ExistingPrefix(count).value_or(ExistingBytes.size())));
        std::string out(ExistingBytes);
        for (std::size_t i = ExistingCount; i < count; ++i)
            AppendAppInfoString(out, Keys.Strings[i]);
        return out;
    }
    std::string Bytes() const { return Bytes(Keys.Strings.size()); }

private:
    // The length of the first `count` existing strings; none when the bytes are not exactly the
    // existing strings (a stray byte after the last one).
    std::optional<std::size_t> ExistingPrefix(std::size_t count) const
    {
        std::size_t position = 0;
        for (std::size_t i = 0; i < ExistingCount; ++i) {
            if (i == count)
                return position;
            const std::size_t nul = ExistingBytes.find('\0', position);
            if (nul == std::string_view::npos)
                return std::nullopt;
            position = nul + 1;
        }
        if (position != ExistingBytes.size())
            return std::nullopt;
        return position;
    }
};

void ValidateSha1(std::string_view expected, std::string_view data)
{
    const auto sha = AppInfoSha1(data);
    if (expected.size() != 20 || std::memcmp(expected.data(), sha.data(), 20) != 0)
        throw InvalidDataException("Invalid staged Steam appinfo record SHA-1.");
}

// ---- legacy file ----

struct LegacyWriteHeader {
    std::size_t RecordsEnd = 0;
    std::size_t Prefix = 0;
    bool HasStringTable = false;
    std::size_t RecordsStart = 0;
};

LegacyWriteHeader ReadLegacyWriteHeader(std::string_view file)
{
    AppInfoCursor input(file);
    const std::uint32_t magic = input.ReadU32();
    LegacyWriteHeader header;
    if (magic == AppInfoMagic27)
        header.Prefix = 40;
    else if (magic == AppInfoMagic28 || magic == AppInfoMagic29)
        header.Prefix = 60;
    else
        throw InvalidDataException("Unsupported Steam appinfo magic: 0x" + AppInfoHex(magic) + ".");
    input.ReadU32();
    std::int64_t recordsEnd = static_cast<std::int64_t>(file.size());
    if (magic == AppInfoMagic29) {
        recordsEnd = input.ReadI64();
        header.HasStringTable = true;
    }
    const auto pos = static_cast<std::int64_t>(input.Position());
    const auto limit = static_cast<std::int64_t>(file.size()) - (header.HasStringTable ? 4 : 0);
    if (recordsEnd < pos + 4 || recordsEnd > limit)
        throw InvalidDataException("Invalid Steam appinfo record section length.");
    header.RecordsEnd = static_cast<std::size_t>(recordsEnd);
    header.RecordsStart = input.Position();
    return header;
}

struct LegacyWriteEntry {
    std::uint32_t AppId = 0;
    std::size_t Start = 0;
    std::size_t BodyStart = 0;
    std::size_t Next = 0;
};

LegacyWriteEntry ReadLegacyWriteEntry(std::string_view file, std::size_t position, const LegacyWriteHeader& header)
{
    LegacyWriteEntry entry;
    entry.Start = position;
    if (header.RecordsEnd < position + 4)
        throw InvalidDataException("Missing Steam appinfo end-of-records marker.");
    entry.AppId = U32(file, position);
    if (entry.AppId == 0)
        return entry;
    if (header.RecordsEnd < position + 8)
        throw InvalidDataException("Missing Steam appinfo length for " + std::to_string(entry.AppId) + ".");
    const auto size = static_cast<std::int32_t>(U32(file, position + 4));
    if (size <= static_cast<std::int32_t>(header.Prefix) ||
        static_cast<std::size_t>(size) > header.RecordsEnd - (position + 8))
        throw InvalidDataException("Invalid Steam appinfo length for " + std::to_string(entry.AppId) + ".");
    entry.BodyStart = position + 8;
    entry.Next = entry.BodyStart + static_cast<std::size_t>(size);
    return entry;
}

WritePool ReadLegacyWritePool(std::string_view file, std::size_t offset)
{
    const std::uint32_t count = U32(file, offset);
    const std::size_t available = file.size() - offset - 4;
    if (available < count || available > AppInfoMaxSection)
        throw InvalidDataException("Invalid Steam appinfo string table length.");
    WritePool pool;
    pool.ExistingBytes = file.substr(offset + 4);
    pool.ExistingCount = count;
    pool.Existing = ReadShardStringTable(pool.ExistingBytes, count);
    pool.Keys = AppInfoKeyPool::From(pool.Existing);
    pool.SteamCount = count;
    return pool;
}

// Each edited record keeps the count of Steam's own string table from before this program's
// first write into the file (an Int32 under "steam_edit"), so that a later undo can tell Steam's
// unused strings from the ones this program added.
constexpr std::string_view kSteamStringCount = "zentrix_string_count";

// Takes the kept count out of a record's table (the edit is applied without it); none when the
// record keeps none.
std::optional<std::size_t> TakeSteamStringCount(SteamAppPropertyTable& root)
{
    SteamAppPropertyTable* appinfo = root.Table("appinfo");
    SteamAppPropertyTable* steamEdit = appinfo ? appinfo->Table("steam_edit") : nullptr;
    const SteamAppProperty* kept = steamEdit ? steamEdit->Item(kSteamStringCount) : nullptr;
    if (!kept)
        return std::nullopt;
    const std::optional<std::int32_t> count = kept->AsInt32();
    steamEdit->RemoveProperty(kSteamStringCount);
    if (!count || *count < 0)
        return std::nullopt;
    return static_cast<std::size_t>(*count);
}

// Keeps the pool's Steam count in a record that still carries an edit.
void PutSteamStringCount(SteamAppPropertyTable& root, const WritePool& pool)
{
    SteamAppPropertyTable* appinfo = root.Table("appinfo");
    SteamAppPropertyTable* steamEdit = appinfo ? appinfo->Table("steam_edit") : nullptr;
    if (steamEdit && pool.SteamCount <= 0x7FFFFFFF)
        steamEdit->SetPropertyValue(kSteamStringCount, SteamAppPropertyType::Int32,
                                    static_cast<std::int32_t>(pool.SteamCount));
}

// The Steam count of a file: the lowest that its edited records keep, else the existing count.
void NoteSteamStringCount(WritePool& pool, std::optional<std::size_t>& lowest, std::optional<std::size_t> kept)
{
    if (kept)
        lowest = std::min(lowest.value_or(*kept), *kept);
    pool.SteamCount = std::min(lowest.value_or(pool.ExistingCount), pool.ExistingCount);
}

// Parses a table from `start` up to `end`; the position after its end byte.
std::pair<SteamAppPropertyTable, std::size_t> ParseAt(std::string_view bytes, std::size_t start, std::size_t end,
                                                      const std::vector<std::string_view>* strings)
{
    AppInfoCursor cursor(bytes.substr(0, end), start);
    PropertyReadOptions options;
    options.StringTable = strings;
    options.Bound = end;
    SteamAppPropertyTable table = ReadPropertyTable(cursor, options);
    return {std::move(table), cursor.Position()};
}

std::string Serialize(const SteamAppPropertyTable& table, WritePool* pool)
{
    std::string out;
    if (pool)
        WritePropertyTable_0x07564429(out, table, pool->Keys);
    else
        WritePropertyTable(out, table);
    return out;
}

void ValidateLegacyStage(std::string_view stage, std::set<std::size_t> rewritten)
{
    const LegacyWriteHeader header = ReadLegacyWriteHeader(stage);
    std::optional<WritePool> pool;
    if (header.HasStringTable)
        pool = ReadLegacyWritePool(stage, header.RecordsEnd);
    std::size_t position = header.RecordsStart;
    for (;;) {
        const LegacyWriteEntry entry = ReadLegacyWriteEntry(stage, position, header);
        if (entry.AppId == 0)
            break;
        if (rewritten.erase(entry.Start)) {
            const auto [table, end] =
                ParseAt(stage, entry.BodyStart + header.Prefix, entry.Next, pool ? &pool->Existing : nullptr);
            if (header.Prefix == 60)
                ValidateSha1(stage.substr(entry.BodyStart + 40, 20),
                             stage.substr(entry.BodyStart + 60, end - (entry.BodyStart + 60)));
        }
        position = entry.Next;
    }
    if (!rewritten.empty())
        throw InvalidDataException("A rewritten entry was missing from the staged Steam appinfo cache.");
}

// ---- shards ----

struct ShardWriteIndex {
    std::string Header;
    std::string Index;
    std::uint32_t RecordCount = 0;
    std::uint32_t StringCount = 0;
    std::size_t StringLength = 0;
    std::size_t RecordsLength = 0;
};

ShardWriteIndex ReadShardWriteIndex(std::string_view file)
{
    if (file.size() < AppInfoShardHeaderSize)
        ThrowEndOfData();
    ShardWriteIndex index;
    index.Header = std::string(file.substr(0, AppInfoShardHeaderSize));
    const std::uint32_t magic = U32(file, 0);
    if (magic != AppInfoShardMagic)
        throw InvalidDataException("Unsupported Steam appinfo shard magic: 0x" + AppInfoHex(magic) + ".");
    index.RecordCount = U32(file, 16);
    const std::uint64_t indexLength = U32(file, 20);
    index.StringCount = U32(file, 24);
    index.StringLength = U32(file, 28);
    index.RecordsLength = U32(file, 32);
    const std::uint64_t sum = indexLength + index.StringLength + index.RecordsLength;
    if (sum > AppInfoMaxSection || file.size() != sum + AppInfoShardHeaderSize ||
        indexLength < 16ull * index.RecordCount || index.StringCount > index.StringLength)
        throw InvalidDataException("Invalid Steam appinfo shard section lengths.");
    index.Index = std::string(file.substr(AppInfoShardHeaderSize, indexLength));
    return index;
}

struct ShardWriteEntry {
    std::uint32_t AppId = 0;
    std::size_t Position = 0;
    std::size_t Offset = 0;
    std::size_t Length = 0;
};

ShardWriteEntry ReadShardWriteEntry(const ShardWriteIndex& index, std::size_t& cursor)
{
    if (index.Index.size() - cursor < 16)
        throw InvalidDataException("Truncated Steam appinfo shard index.");
    ShardWriteEntry entry;
    entry.Position = cursor;
    entry.AppId = U32(index.Index, cursor);
    entry.Offset = U32(index.Index, cursor + 4);
    entry.Length = U32(index.Index, cursor + 8);
    const std::size_t extra = U32(index.Index, cursor + 12);
    if (extra > index.Index.size() - cursor - 16 || entry.Length <= 20 ||
        entry.Offset + entry.Length > index.RecordsLength)
        throw InvalidDataException("Invalid Steam appinfo shard index entry for " + std::to_string(entry.AppId) + ".");
    cursor += 16 + extra;
    return entry;
}

void ValidateShardCrc(std::string_view header, std::string_view index, std::string_view strings)
{
    if (U32(header, 36) != AppInfoCrc32(strings, AppInfoCrc32(index)) ||
        U32(header, 40) != AppInfoCrc32(header.substr(0, 40)))
        throw InvalidDataException("Invalid Steam appinfo shard checksum.");
}

void ValidateShardStage(std::string_view stage, std::map<std::size_t, std::string> rewritten)
{
    const ShardWriteIndex index = ReadShardWriteIndex(stage);
    const std::string_view strings = stage.substr(AppInfoShardHeaderSize + index.Index.size(), index.StringLength);
    ValidateShardCrc(index.Header, index.Index, strings);
    const std::vector<std::string_view> table = ReadShardStringTable(strings, index.StringCount);
    const std::size_t recordsStart = AppInfoShardHeaderSize + index.Index.size() + index.StringLength;
    std::size_t cursor = 0;
    for (std::uint32_t i = 0; i < index.RecordCount; ++i) {
        const ShardWriteEntry entry = ReadShardWriteEntry(index, cursor);
        const auto found = rewritten.find(entry.Position);
        if (found == rewritten.end())
            continue;
        const std::size_t start = recordsStart + entry.Offset;
        const std::size_t end = start + entry.Length;
        const auto [parsed, tableEnd] = ParseAt(stage, start + 20, end, &table);
        if (tableEnd != end || stage.substr(start + 20, entry.Length - 20) != found->second)
            throw InvalidDataException("Invalid staged Steam appinfo shard property length for " +
                                       std::to_string(entry.AppId) + ".");
        ValidateSha1(stage.substr(start, 20), stage.substr(start + 20, entry.Length - 20));
        rewritten.erase(found);
    }
    if (cursor != index.Index.size() || !rewritten.empty())
        throw InvalidDataException("Invalid staged Steam appinfo shard index.");
}

FileBuffer ReadStage(const AppInfoWriteStage& stage)
{
    return ReadSource(stage.StagePath());
}

namespace fs = std::filesystem;

// The old file under its backup name: a second name of the same file where the file system
// allows it, else a copy, written under "<backup>.tmp", flushed and then renamed, so that a backup
// is always whole.
void KeepBackup(const std::string& source, const std::string& backup)
{
    if (::link(source.c_str(), backup.c_str()) == 0)
        return;
    if (errno == EEXIST)
        ThrowFile(Common::ErrnoFailure("Cannot keep a backup at", backup, EEXIST), backup);
    const std::string copy = backup + ".tmp";
    const FileBuffer old = ReadSource(source);
    Common::FileDescriptor fd(::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd)
        ThrowFile(Common::ErrnoFailure("Cannot create", copy, errno), copy);
    const auto fail = [&copy](const Common::FileError& error) {
        ::unlink(copy.c_str());
        ThrowFile(error, copy);
    };
    if (auto done = Common::WriteAll(fd.Get(), old.Bytes(), copy); !done)
        fail(done.Error());
    if (::fsync(fd.Get()) != 0)
        fail(Common::ErrnoFailure("Cannot flush", copy, errno));
    if (auto closed = fd.Close(); !closed)
        fail(closed.Error());
    if (::rename(copy.c_str(), backup.c_str()) != 0)
        fail(Common::ErrnoFailure("Cannot move", copy, errno));
}

// Flushes the folder of `path`, so that a rename in it survives a crash (best effort).
void SyncFolder(const std::string& path)
{
    const std::string folder = fs::path(path).parent_path().string();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        ::close(fd);
    }
}

enum class WorkFileKind { Stage, Backup, BackupCopy };

struct WorkFileName {
    std::string Source;
    WorkFileKind Kind;
};

// "<cache file>.<32 lower-case hex digits>.tmp", ".bak" or ".bak.tmp": the work files of a
// rewrite (stage, backup, backup being copied), where the cache file is "appinfo.vdf" or a shard
// "appinfo_XX.vdf".
std::optional<WorkFileName> ParseWorkFileName(std::string_view name)
{
    const auto isCacheFile = [](std::string_view file) {
        const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        return file == "appinfo.vdf" || (file.size() == 14 && file.starts_with("appinfo_") && file.ends_with(".vdf") &&
                                         hex(file[8]) && hex(file[9]));
    };
    WorkFileName result;
    if (name.ends_with(".bak.tmp")) {
        result.Kind = WorkFileKind::BackupCopy;
        name.remove_suffix(4);
    } else if (name.ends_with(".tmp"))
        result.Kind = WorkFileKind::Stage;
    else if (name.ends_with(".bak"))
        result.Kind = WorkFileKind::Backup;
    else
        return std::nullopt;
    name.remove_suffix(4);
    if (name.size() < 34 || name[name.size() - 33] != '.')
        return std::nullopt;
    const std::string_view digits = name.substr(name.size() - 32);
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return std::nullopt;
    name.remove_suffix(33);
    if (!isCacheFile(name))
        return std::nullopt;
    result.Source = std::string(name);
    return result;
}

} // namespace

void AppInfoWriteStage::RecordSource()
{
    struct stat info = {};
    if (::stat(SourcePath.c_str(), &info) != 0)
        ThrowFile(Common::ErrnoFailure("Cannot inspect", SourcePath, errno), SourcePath);
    SourceLength = info.st_size;
    SourceModified = info.st_mtim;
}

void AppInfoWriteStage::CheckSource() const
{
    struct stat info = {};
    if (::stat(SourcePath.c_str(), &info) != 0 || info.st_size != SourceLength ||
        info.st_mtim.tv_sec != SourceModified.tv_sec || info.st_mtim.tv_nsec != SourceModified.tv_nsec)
        throw IOException("Steam appinfo cache changed while staging '" + SourcePath + "'.");
}

bool StageLegacyAppInfo(AppInfoWriteStage& stage, const SteamAppEdits& edits)
{
    stage.RecordSource();
    const FileBuffer source = ReadSource(stage.SourcePath);
    const std::string_view file = source.Bytes();
    if (file.empty())
        return false;
    const LegacyWriteHeader header = ReadLegacyWriteHeader(file);
    std::optional<StageFile> out;
    std::set<std::size_t> rewritten;
    std::optional<WritePool> pool;
    if (header.HasStringTable) {
        pool = ReadLegacyWritePool(file, header.RecordsEnd);
        // The edited records say how far Steam's own strings go, before any is serialised again.
        std::optional<std::size_t> lowest;
        for (std::size_t at = header.RecordsStart;;) {
            const LegacyWriteEntry entry = ReadLegacyWriteEntry(file, at, header);
            if (entry.AppId == 0)
                break;
            at = entry.Next;
            if (!edits.contains(entry.AppId))
                continue;
            auto parsed = ParseAt(file, entry.BodyStart + header.Prefix, entry.Next, &pool->Existing);
            NoteSteamStringCount(*pool, lowest, TakeSteamStringCount(parsed.first));
        }
    }
    KeyUse keys;
    std::size_t mark = 0;
    std::size_t position = header.RecordsStart;
    for (;;) {
        const LegacyWriteEntry entry = ReadLegacyWriteEntry(file, position, header);
        if (entry.AppId == 0)
            break;
        position = entry.Next;
        const std::size_t tableStart = entry.BodyStart + header.Prefix;
        const auto edit = edits.find(entry.AppId);
        if (edit == edits.end()) {
            if (pool)
                keys.Note(file, tableStart, entry.Next);
            continue;
        }
        auto [table, tableEnd] = ParseAt(file, tableStart, entry.Next, pool ? &pool->Existing : nullptr);
        if (pool)
            TakeSteamStringCount(table);
        std::string bytes;
        if (SteamAppEditProperties::Apply(table, edit->second)) {
            if (pool)
                PutSteamStringCount(table, *pool);
            bytes = Serialize(table, pool ? &*pool : nullptr);
        }
        if (bytes.empty() || bytes == file.substr(tableStart, tableEnd - tableStart)) {
            if (pool)
                keys.Note(file, tableStart, entry.Next);
            continue;
        }
        if (pool)
            keys.Note(bytes, 0, bytes.size());
        if (!out)
            out.emplace(stage);
        out->Append(file.substr(mark, entry.Start - mark));
        rewritten.insert(out->Size());
        const std::string_view body = file.substr(entry.BodyStart, entry.Next - entry.BodyStart);
        const std::string_view tail = file.substr(tableEnd, entry.Next - tableEnd);
        const std::uint64_t size = header.Prefix + bytes.size() + tail.size();
        if (size > 0x7FFFFFFF)
            throw Common::OverflowException("A Steam appinfo record is too large.");
        std::string record;
        AppendU32(record, entry.AppId);
        AppendU32(record, static_cast<std::uint32_t>(size));
        record.append(body.substr(0, 16));
        const auto textSha = AppInfoSha1(table.ToString());
        record.append(reinterpret_cast<const char*>(textSha.data()), 20);
        record.append(body.substr(36, 4));
        if (header.Prefix == 60) {
            const auto binarySha = AppInfoSha1(bytes);
            record.append(reinterpret_cast<const char*>(binarySha.data()), 20);
        }
        record += bytes;
        record += tail;
        out->Append(record);
        mark = entry.Next;
    }
    // Strings no record uses any more are dropped even when no record changed.
    const std::size_t keptStrings = pool ? pool->KeptCount(keys) : 0;
    if (!out && !(pool && keptStrings < pool->ExistingCount))
        return false;
    if (!out)
        out.emplace(stage);
    out->Append(file.substr(mark, header.RecordsEnd - mark));
    if (pool) {
        const std::uint64_t offset = out->Size();
        std::string table;
        AppendU32(table, static_cast<std::uint32_t>(keptStrings));
        table += pool->Bytes(keptStrings);
        out->Append(table);
        std::string offsetBytes;
        AppendU64(offsetBytes, offset);
        out->WriteAt(8, offsetBytes);
    }
    out->Finish();
    ValidateLegacyStage(ReadStage(stage).Bytes(), rewritten);
    out->Keep();
    return true;
}

bool StageAppInfoShard(AppInfoWriteStage& stage, const SteamAppEdits& edits)
{
    stage.RecordSource();
    const FileBuffer source = ReadSource(stage.SourcePath);
    const std::string_view file = source.Bytes();
    ShardWriteIndex index = ReadShardWriteIndex(file);
    std::vector<ShardWriteEntry> entries;
    entries.reserve(index.RecordCount);
    bool anyEdit = false;
    std::size_t cursor = 0;
    for (std::uint32_t i = 0; i < index.RecordCount; ++i) {
        entries.push_back(ReadShardWriteEntry(index, cursor));
        anyEdit = anyEdit || edits.contains(entries.back().AppId);
    }
    if (cursor != index.Index.size())
        throw InvalidDataException("Unexpected bytes after the Steam appinfo shard index.");
    if (!anyEdit)
        return false;
    const std::string_view strings = file.substr(AppInfoShardHeaderSize + index.Index.size(), index.StringLength);
    ValidateShardCrc(index.Header, index.Index, strings);
    WritePool pool;
    pool.ExistingBytes = strings;
    pool.ExistingCount = index.StringCount;
    pool.Existing = ReadShardStringTable(strings, index.StringCount);
    pool.Keys = AppInfoKeyPool::From(pool.Existing);
    pool.SteamCount = pool.ExistingCount;
    const std::size_t recordsStart = AppInfoShardHeaderSize + index.Index.size() + index.StringLength;

    // The edited records' tables, read first: they say how far Steam's own strings go before any
    // is serialised again.
    std::map<std::size_t, SteamAppPropertyTable> tables;
    std::optional<std::size_t> lowest;
    for (const ShardWriteEntry& entry : entries) {
        if (!edits.contains(entry.AppId))
            continue;
        const std::size_t start = recordsStart + entry.Offset;
        const std::size_t end = start + entry.Length;
        auto [table, tableEnd] = ParseAt(file, start + 20, end, &pool.Existing);
        if (tableEnd != end)
            throw InvalidDataException("Invalid Steam appinfo shard property length for " +
                                       std::to_string(entry.AppId) + ".");
        NoteSteamStringCount(pool, lowest, TakeSteamStringCount(table));
        tables.emplace(entry.Position, std::move(table));
    }

    std::map<std::size_t, std::string> rewritten;
    KeyUse keys;
    for (const ShardWriteEntry& entry : entries) {
        const std::size_t start = recordsStart + entry.Offset;
        const std::size_t end = start + entry.Length;
        const auto edit = edits.find(entry.AppId);
        if (edit == edits.end()) {
            keys.Note(file, start + 20, end);
            continue;
        }
        SteamAppPropertyTable& table = tables.at(entry.Position);
        std::string bytes;
        if (SteamAppEditProperties::Apply(table, edit->second)) {
            PutSteamStringCount(table, pool);
            bytes = Serialize(table, &pool);
        }
        if (bytes.empty() || bytes == file.substr(start + 20, entry.Length - 20)) {
            keys.Note(file, start + 20, end);
            continue;
        }
        keys.Note(bytes, 0, bytes.size());
        rewritten.emplace(entry.Position, std::move(bytes));
    }
    // Strings no record uses any more are dropped even when no record changed.
    const std::size_t keptStrings = pool.KeptCount(keys);
    if (rewritten.empty() && keptStrings >= pool.ExistingCount)
        return false;

    StageFile out(stage);
    out.Append(std::string(AppInfoShardHeaderSize + index.Index.size(), '\0'));
    const std::string poolBytes = pool.Bytes(keptStrings);
    out.Append(poolBytes);
    const std::size_t newRecordsStart = out.Size();

    std::vector<ShardWriteEntry> order = entries;
    std::stable_sort(order.begin(), order.end(), [](const ShardWriteEntry& a, const ShardWriteEntry& b) {
        return static_cast<std::int32_t>(a.Offset) < static_cast<std::int32_t>(b.Offset);
    });
    std::int64_t shift = 0;
    std::size_t mark = 0;
    std::size_t previousEnd = 0;
    for (const ShardWriteEntry& item : order) {
        if (item.Offset < previousEnd)
            throw InvalidDataException("Overlapping Steam appinfo shard records cannot be rewritten.");
        previousEnd = item.Offset + item.Length;
        const std::int64_t newOffset = static_cast<std::int64_t>(item.Offset) + shift;
        Put32(index.Index, item.Position + 4, static_cast<std::uint64_t>(newOffset));
        const auto found = rewritten.find(item.Position);
        if (found == rewritten.end())
            continue;
        out.Append(file.substr(recordsStart + mark, item.Offset - mark));
        const auto sha = AppInfoSha1(found->second);
        out.Append(std::string_view(reinterpret_cast<const char*>(sha.data()), 20));
        out.Append(found->second);
        Put32(index.Index, item.Position + 8, 20 + found->second.size());
        shift += static_cast<std::int64_t>(20 + found->second.size()) - static_cast<std::int64_t>(item.Length);
        mark = item.Offset + item.Length;
    }
    out.Append(file.substr(recordsStart + mark, index.RecordsLength - mark));

    Put32(index.Header, 24, keptStrings);
    Put32(index.Header, 28, newRecordsStart - AppInfoShardHeaderSize - index.Index.size());
    Put32(index.Header, 32, out.Size() - newRecordsStart);
    Put32(index.Header, 36, AppInfoCrc32(poolBytes, AppInfoCrc32(index.Index)));
    Put32(index.Header, 40, AppInfoCrc32(std::string_view(index.Header).substr(0, 40)));
    out.WriteAt(0, index.Header);
    out.WriteAt(AppInfoShardHeaderSize, index.Index);
    out.Finish();
    ValidateShardStage(ReadStage(stage).Bytes(), std::move(rewritten));
    out.Keep();
    return true;
}

void CommitAppInfoStages(std::vector<AppInfoWriteStage>& stages)
{
    std::size_t attempted = 0;
    std::size_t replaced = 0;
    try {
        for (const AppInfoWriteStage& stage : stages) {
            stage.CheckSource();
            ++attempted;
            // The old file gets a second name first, so that the cache file is never missing: the
            // stage then takes its place in one rename.
            KeepBackup(stage.SourcePath, stage.BackupPath());
            if (::rename(stage.StagePath().c_str(), stage.SourcePath.c_str()) != 0)
                ThrowFile(Common::ErrnoFailure("Cannot move", stage.StagePath(), errno), stage.StagePath());
            ++replaced;
            SyncFolder(stage.SourcePath);
        }
    } catch (...) {
        std::vector<std::exception_ptr> failures{std::current_exception()};
        for (std::size_t i = attempted; i-- > 0;) {
            const AppInfoWriteStage& stage = stages[i];
            if (i >= replaced) {
                ::unlink(stage.BackupPath().c_str()); // the source is still the old file
                continue;
            }
            if (::rename(stage.BackupPath().c_str(), stage.SourcePath.c_str()) != 0) {
                const int error = errno;
                failures.push_back(std::make_exception_ptr(
                    IOException("Could not restore '" + stage.SourcePath + "' from '" + stage.BackupPath() + "'.",
                                std::make_exception_ptr(IOException(std::strerror(error))))));
            }
        }
        if (failures.size() > 1)
            throw Common::AggregateException("Steam appinfo replacement and rollback failed.", std::move(failures));
        throw;
    }
    for (const AppInfoWriteStage& stage : stages)
        ::unlink(stage.BackupPath().c_str());
}

AppInfoRecovery RecoverAppInfoWorkFiles(const std::string& steamPath, bool steamRunning)
{
    AppInfoRecovery result;
    if (steamPath.empty())
        return result;
    std::lock_guard lock(RewriteLock());
    const fs::path appcache = fs::path(steamPath) / "appcache";
    std::set<fs::path> folders{appcache, appcache / "appinfo"};
    std::error_code error;
    // A cache file that is a link is rewritten where the link ends.
    const fs::path legacy = fs::weakly_canonical(appcache / "appinfo.vdf", error);
    if (!error && legacy.has_parent_path())
        folders.insert(legacy.parent_path());

    struct Backup {
        fs::path Path;
        fs::path Source;
        bool Replaced = false; // the cache file is missing, or is no longer the backed-up file
    };
    std::vector<Backup> backups;
    std::vector<fs::path> stages;
    for (const fs::path& folder : folders) {
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            const auto work = ParseWorkFileName(name);
            if (!work || !it->is_regular_file(error))
                continue;
            if (work->Kind == WorkFileKind::Backup) {
                backups.push_back({it->path(), folder / work->Source});
                continue;
            }
            if (work->Kind == WorkFileKind::Stage) {
                stages.push_back(it->path());
                continue;
            }
            // The copy of a backup that a stopped write left behind: never whole, never needed.
            if (::unlink(it->path().c_str()) == 0)
                ++result.RemovedWorkFiles;
        }
        error.clear();
    }
    bool anyReplaced = false;
    for (Backup& backup : backups) {
        struct stat source = {};
        struct stat kept = {};
        const bool sourceThere = ::stat(backup.Source.c_str(), &source) == 0;
        const bool sameFile = sourceThere && ::stat(backup.Path.c_str(), &kept) == 0 && source.st_dev == kept.st_dev &&
                              source.st_ino == kept.st_ino;
        backup.Replaced = !sameFile;
        anyReplaced = anyReplaced || backup.Replaced;
    }
    // Stages beside a replaced file: a change of several files stopped midway. Its stages are what
    // tells it from a whole change, so while Steam runs (and nothing may be put back) the whole
    // set stays for a later start.
    const bool cutMidway = !stages.empty() && anyReplaced;
    if (cutMidway && steamRunning)
        return result;
    for (const fs::path& stage : stages)
        if (::unlink(stage.c_str()) == 0)
            ++result.RemovedWorkFiles;
    for (const Backup& backup : backups) {
        const bool sourceThere = ::access(backup.Source.c_str(), F_OK) == 0;
        if (!backup.Replaced || (sourceThere && !cutMidway)) {
            // Never replaced, or replaced and the change was whole: the backup is not needed.
            if (::unlink(backup.Path.c_str()) == 0)
                ++result.RemovedWorkFiles;
            continue;
        }
        // The cache file is missing, or a change of several files stopped midway: the old file
        // goes back, unless Steam runs and may be writing its cache itself.
        if (steamRunning)
            continue;
        if (::rename(backup.Path.c_str(), backup.Source.c_str()) == 0) {
            result.Restored.push_back(backup.Source.string());
            SyncFolder(backup.Source.string());
        }
    }
    return result;
}

std::vector<std::string> EnumerateAppInfoShards(const std::string& steamPath)
{
    std::vector<std::string> shards;
    if (steamPath.empty())
        return shards;
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::path(steamPath) / "appcache" / "appinfo";
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
        if (name.size() == 14 && name.starts_with("appinfo_") && name.ends_with(".vdf") && hex(name[8]) &&
            hex(name[9]) && it->is_regular_file(error))
            shards.push_back(it->path().string());
    }
    return shards;
}

bool RewriteAppInfoCache(const std::string& steamPath, const SteamAppEdits& edits,
                         const std::function<bool()>& canCommit)
{
    if (edits.empty())
        return false;
    std::lock_guard lock(RewriteLock());
    std::vector<AppInfoWriteStage> stages;
    const auto removeStages = [&stages] {
        for (const AppInfoWriteStage& stage : stages)
            if (!stage.WorkPath.empty())
                ::unlink(stage.StagePath().c_str());
    };
    try {
        const auto stageOne = [&](const std::string& path, bool shard) {
            AppInfoWriteStage stage;
            // A cache file that is a link stays one: the file it ends in is rewritten.
            std::error_code resolve;
            const std::filesystem::path absolute = std::filesystem::absolute(path);
            const std::filesystem::path target = std::filesystem::weakly_canonical(absolute, resolve);
            stage.SourcePath = (resolve ? absolute : target).string();
            if (shard ? StageAppInfoShard(stage, edits) : StageLegacyAppInfo(stage, edits))
                stages.push_back(std::move(stage));
        };
        const std::vector<std::string> shards = EnumerateAppInfoShards(steamPath);
        for (const std::string& shard : shards)
            stageOne(shard, true);
        const std::string legacy = (std::filesystem::path(steamPath) / "appcache" / "appinfo.vdf").string();
        std::error_code error;
        if (shards.empty() && std::filesystem::exists(legacy, error))
            stageOne(legacy, false);
        if (stages.empty() || !canCommit()) {
            removeStages();
            return false;
        }
        if (shards.empty() && !EnumerateAppInfoShards(steamPath).empty()) {
            removeStages();
            return false;
        }
        CommitAppInfoStages(stages);
    } catch (...) {
        removeStages();
        throw;
    }
    removeStages();
    return true;
}

} // namespace Veyra::SteamClient
