// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Storage.h"

#include "common/base/system/Guid.h"

#include <sqlite3.h>

#include <QPromise>

#include <filesystem>
#include <future>
#include <sstream>

namespace Veyra::Telemetry {
namespace {

// Keeps logs in an SQLite file, one row per log, and hands them out per channel in batches.
// StorageAdapter wraps the connection and turns SQLite result codes into exceptions. Storage runs
// one worker thread: an operation becomes a closure queued by Enqueue and run in order, its result
// or failure delivered through a QFuture. The pending sets are used by that queued work alone and
// need no lock; lock_ guards the queue and the completed flag. GetLogsAsync marks the rows of a
// batch as pending, and DeleteLogs with the batch id later removes them.
constexpr const char* ChannelColumn = "Channel";
constexpr const char* LogColumn = "Log";
constexpr const char* IdColumn = "Id";

// Builds the placeholder list for bound values: 3 gives "?,?,?". Channel names and logs are bound
// in Prepare, not put into the SQL text.
std::string Mask(std::size_t count)
{
    std::string mask;
    for (std::size_t i = 0; i < count; ++i)
        mask += i == 0 ? "?" : ",?";
    return mask;
}

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : separator) + parts[i];
    return text;
}

} // namespace

// Finalizes the statement on every path.
struct StorageAdapter::Statement {
    sqlite3_stmt* handle = nullptr;
    // sqlite3_finalize ignores null, so a failed prepare needs no special case. Finalizing also
    // matters to Dispose: sqlite3_close refuses a connection that still has live statements.
    ~Statement() { sqlite3_finalize(handle); }
};

StorageAdapter::~StorageAdapter()
{
    Dispose();
}

void StorageAdapter::Throw(int code, const std::string& message)
{
    std::string text =
        message + ", result=" + std::to_string(code) + "\n\t" + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code));
    // An extended result code holds its primary code in the low byte: 267 & 0xff is 11,
    // SQLITE_CORRUPT. The exception type chosen here steers the callers: PutLog makes room on
    // StorageFullException, and HandleFailure rebuilds the file on StorageCorruptedException.
    int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throw StorageCorruptedException(text);
    if (primary == SQLITE_FULL)
        throw StorageFullException(text);
    throw StorageException(text);
}

void StorageAdapter::Initialize(const std::string& path)
{
    Dispose();
    sqlite3* db = nullptr;
    int result =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (result != SQLITE_OK) {
        // SQLite usually hands back a connection even when opening fails; the message is copied
        // from it before it is closed. db_ stays null, so later calls fail in Prepare.
        std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        sqlite3_close(db);
        throw StorageException("Failed to open database connection, result=" + std::to_string(result) + "\n\t" +
                               message);
    }
    db_ = db;
}

void StorageAdapter::Dispose()
{
    if (db_) {
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

void StorageAdapter::Prepare(Statement& s, const std::string& statement, const std::vector<Value>& args)
{
    if (!db_)
        throw StorageException("The database wasn't initialized.");
    if (int result = sqlite3_prepare_v2(db_, statement.c_str(), -1, &s.handle, nullptr))
        Throw(result, "Failed to prepare SQL query");
    for (std::size_t i = 0; i < args.size(); ++i) {
        // SQLite numbers parameters from 1, so args[0] goes to position 1. SQLITE_TRANSIENT makes
        // SQLite copy the text, so the binding does not depend on args staying alive.
        int position = static_cast<int>(i) + 1;
        int result = SQLITE_OK;
        if (auto* number = std::get_if<std::int64_t>(&args[i]))
            result = sqlite3_bind_int64(s.handle, position, *number);
        else if (auto* text = std::get_if<std::string>(&args[i]))
            result =
                sqlite3_bind_text(s.handle, position, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
        else
            result = sqlite3_bind_null(s.handle, position);
        if (result != SQLITE_OK)
            Throw(result, "Failed to bind " + std::to_string(position) + " parameter");
    }
}

void StorageAdapter::ExecuteNonSelectionSqlQuery(const std::string& statement, const std::vector<Value>& args)
{
    Statement s;
    Prepare(s, statement, args);
    if (int result = sqlite3_step(s.handle); result != SQLITE_DONE)
        Throw(result, "Failed to run query");
}

std::vector<StorageAdapter::Row> StorageAdapter::ExecuteSelectionSqlQuery(const std::string& statement,
                                                                          const std::vector<Value>& args)
{
    Statement s;
    Prepare(s, statement, args);
    std::vector<Row> rows;
    int result = SQLITE_ROW;
    while ((result = sqlite3_step(s.handle)) == SQLITE_ROW) {
        Row row;
        int columns = sqlite3_column_count(s.handle);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s.handle, c)) {
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(s.handle, c)));
                break;
            case SQLITE_TEXT:
                row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s.handle, c)),
                                             static_cast<std::size_t>(sqlite3_column_bytes(s.handle, c))));
                break;
            // Null, real and blob columns become an empty value; GetLogsAsync then treats such a
            // log as unreadable.
            default:
                row.emplace_back(std::monostate{});
            }
        }
        rows.push_back(std::move(row));
    }
    // A corrupt or unreadable file ends the read with an error the caller must see, so that
    // the store can recover.
    int primary = result & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        Throw(result, "Failed to run query");
    return rows;
}

std::int64_t StorageAdapter::GetPragmaValue(const std::string& name)
{
    // The name is pasted into the SQL, so it must come from code, not from data. No row or a
    // non-integer reads as 0.
    auto rows = ExecuteSelectionSqlQuery("PRAGMA " + name + ";", {});
    if (rows.empty() || rows[0].empty())
        return 0;
    auto* value = std::get_if<std::int64_t>(&rows[0][0]);
    return value ? *value : 0;
}

void StorageAdapter::CreateTable(const std::string& table, const std::vector<std::string>& columns,
                                 const std::vector<std::string>& types)
{
    std::vector<std::string> definitions;
    for (std::size_t i = 0; i < columns.size() && i < types.size(); ++i)
        definitions.push_back(columns[i] + " " + types[i]);
    ExecuteNonSelectionSqlQuery("CREATE TABLE IF NOT EXISTS " + table + " (" + Join(definitions, ",") + ");", {});
}

std::int64_t StorageAdapter::Count(const std::string& table, const std::string& column, const Value& value)
{
    auto rows = ExecuteSelectionSqlQuery("SELECT COUNT(*) FROM " + table + " WHERE " + column + " = ?;", {value});
    if (rows.empty() || rows[0].empty())
        return 0;
    auto* count = std::get_if<std::int64_t>(&rows[0][0]);
    return count ? *count : 0;
}

// Placeholders and args must grow in the same order. With two excluded ids and a limit of 50 the
// text ends in "WHERE Channel = ? AND Id NOT IN (?,?) LIMIT 50;", bound to the channel and then
// the ids.
std::vector<StorageAdapter::Row> StorageAdapter::Select(const std::string& table, const std::string& column,
                                                        const Value& value, const std::string& excludedColumn,
                                                        const std::vector<Value>& excluded, std::optional<int> limit,
                                                        const std::vector<std::string>& orderColumns)
{
    std::string statement = "SELECT * FROM " + table + " WHERE " + column + " = ?";
    std::vector<Value> args{value};
    if (!excludedColumn.empty() && !excluded.empty()) {
        statement += " AND " + excludedColumn + " NOT IN (" + Mask(excluded.size()) + ")";
        args.insert(args.end(), excluded.begin(), excluded.end());
    }
    if (!orderColumns.empty())
        statement += " ORDER BY " + Join(orderColumns, ",") + " ASC";
    if (limit)
        statement += " LIMIT " + std::to_string(*limit);
    statement += ";";
    return ExecuteSelectionSqlQuery(statement, args);
}

// Writes the rows with one statement, so either all are stored or none. Two rows of two columns
// give "(?,?),(?,?)" and four arguments; each row must hold as many values as there are columns,
// or later values slip to the wrong positions.
void StorageAdapter::Insert(const std::string& table, const std::vector<std::string>& columns,
                            const std::vector<Row>& rows)
{
    std::string statement = "INSERT INTO " + table + "(" + Join(columns, ",") + ") VALUES ";
    std::vector<Value> args;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        statement += (r == 0 ? "(" : ",(") + Mask(columns.size()) + ")";
        args.insert(args.end(), rows[r].begin(), rows[r].end());
    }
    statement += ";";
    ExecuteNonSelectionSqlQuery(statement, args);
}

void StorageAdapter::Delete(const std::string& table, const std::string& column, const std::vector<Value>& values)
{
    ExecuteNonSelectionSqlQuery("DELETE FROM " + table + " WHERE " + column + " IN (" + Mask(values.size()) + ");",
                                values);
}

std::int64_t StorageAdapter::GetMaxStorageSize()
{
    try {
        // For example, 2,560 pages of 4,096 bytes allow 10,485,760 bytes. A failure other than
        // corruption gives -1, which PutLog reports as a failed store.
        return GetPragmaValue("max_page_count") * GetPragmaValue("page_size");
    } catch (const StorageCorruptedException&) {
        // The store recovers from this one; it must not read as a mere unknown size.
        throw;
    } catch (const StorageException&) {
        return -1;
    }
}

bool StorageAdapter::SetMaxStorageSize(std::int64_t size)
{
    if (!db_)
        throw StorageException("The database wasn't initialized.");
    std::int64_t pageCount = GetPragmaValue("page_count");
    std::int64_t pageSize = GetPragmaValue("page_size");
    if (pageSize <= 0)
        return false;
    // Rounds up to whole pages so that the cap is not below the request: 10,000 bytes with
    // 4,096-byte pages give 14,095 / 4,096 = 3 pages, or 12,288 bytes.
    std::int64_t requested = (size + pageSize - 1) / pageSize;
    // A cap below the present data would lose logs.
    if (requested < pageCount)
        return false;
    std::string statement = "PRAGMA max_page_count = " + std::to_string(requested) + ";";
    if (sqlite3_exec(db_, statement.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    // SQLite may keep another limit without reporting an error, so the value is read back.
    return GetPragmaValue("max_page_count") == requested;
}

Storage::Storage(std::string databasePath) : path_(std::move(databasePath))
{
    // Queued before the thread starts, so opening the database comes ahead of every operation and
    // needs no lock. The constructor neither waits for it nor reports its failure.
    queue_.push_back([this] { InitializeDatabase(); });
    worker_ = std::thread([this] { Run(); });
}

Storage::~Storage()
{
    Dispose();
    if (worker_.joinable())
        worker_.join();
}

// Refuses new work but lets queued work finish, and returns without waiting for it; the destructor
// does the waiting.
void Storage::Dispose()
{
    {
        std::lock_guard guard(lock_);
        if (completed_)
            return;
        completed_ = true;
    }
    wake_.notify_all();
}

void Storage::Run()
{
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock guard(lock_);
            wake_.wait(guard, [this] { return !queue_.empty() || completed_; });
            // The wait ends with an empty queue only after completion, so work queued before
            // Dispose is still drained.
            if (queue_.empty())
                break;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the lock, so other threads can post meanwhile. An exception leaving a
        // thread function ends the process, which is why Enqueue catches what an operation throws.
        work();
    }
    adapter_.Dispose();
}

void Storage::Post(std::function<void()> work)
{
    {
        // The flag is tested and the work pushed under one lock, so nothing enters the queue once
        // the worker may have left.
        std::lock_guard guard(lock_);
        if (completed_)
            throw StorageException("The operation has been canceled");
        queue_.push_back(std::move(work));
    }
    wake_.notify_one();
}

template <class T>
QFuture<T> Storage::Enqueue(std::function<T()> operation)
{
    // QPromise can only be moved while std::function needs a copyable closure, hence the shared
    // pointer. It also keeps the promise usable below when Post throws after taking the work.
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    auto work = [this, promise, operation = std::move(operation)] {
        try {
            if constexpr (std::is_void_v<T>) {
                operation();
            } else {
                promise->addResult(operation());
            }
        } catch (...) {
            // HandleFailure runs before the future fails, so by the time a caller sees a
            // corruption error the rebuild has been tried.
            promise->setException(HandleFailure(std::current_exception()));
        }
        promise->finish();
    };
    try {
        Post(std::move(work));
    } catch (...) {
        promise->setException(std::current_exception());
        promise->finish();
    }
    return future;
}

void Storage::InitializeDatabase()
{
    std::error_code error;
    auto folder = std::filesystem::path(path_).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, error))
        std::filesystem::create_directories(folder, error);
    try {
        // SQLite reads the file lazily: a damaged one usually opens and first fails in
        // CreateTable. The connection then stays open, and a later operation meets the corruption
        // error that makes HandleFailure rebuild the file.
        adapter_.Initialize(path_);
        // AUTOINCREMENT gives rising ids, so the lowest id in a channel is its oldest log, which
        // PutLog relies on.
        adapter_.CreateTable(TableName, {IdColumn, ChannelColumn, LogColumn},
                             {"INTEGER PRIMARY KEY AUTOINCREMENT", "TEXT NOT NULL", "TEXT NOT NULL"});
    } catch (const StorageException&) {
        // The failure shows in the operations that follow.
    }
}

std::exception_ptr Storage::HandleFailure(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const StorageCorruptedException&) {
        // The connection is closed before its file is removed. The journal has to go as well,
        // since SQLite could otherwise roll its old pages back into the new file. The stored logs
        // are lost, and the operation that met the damage still fails.
        adapter_.Dispose();
        std::error_code error;
        std::filesystem::remove(path_, error);
        std::filesystem::remove(path_ + "-journal", error);
        InitializeDatabase();
        return failure;
    } catch (const StorageException&) {
        return failure;
    } catch (const std::exception& e) {
        return std::make_exception_ptr(StorageException(std::string("The storage operation failed: ") + e.what()));
    } catch (...) {
        return std::make_exception_ptr(StorageException("The storage operation failed"));
    }
}

QFuture<void> Storage::PutLog(const std::string& channel, std::shared_ptr<const Log> log)
{
    return Enqueue<void>([this, channel, log] {
        // Serializing happens on the worker, so the caller must leave the log unchanged until the
        // future finishes.
        std::string json = LogSerializer::Serialize(*log);
        std::int64_t maximum = adapter_.GetMaxStorageSize();
        if (maximum < 0)
            throw StorageException("Failed to store a log to the database.");
        // Refused before the loop, because a log bigger than the whole database would otherwise
        // purge the channel's logs one by one and still not fit.
        if (static_cast<std::int64_t>(json.size()) >= maximum)
            throw StorageException("Log is too large (" + std::to_string(json.size()) +
                                   " bytes) to store in database. Current maximum database size is " +
                                   std::to_string(maximum) + " bytes.");
        // Each pass stores the log, deletes one older log of the channel and tries again, or
        // throws; the loop ends at the latest when the channel has nothing left to delete.
        for (;;) {
            try {
                adapter_.Insert(TableName, {ChannelColumn, LogColumn}, {{channel, json}});
                return;
            } catch (const StorageFullException&) {
                // Only the full channel's own oldest logs make room.
                auto oldest = adapter_.Select(TableName, ChannelColumn, channel, {}, {}, 1, {IdColumn});
                if (oldest.empty())
                    throw StorageException("Failed to add a new log. Storage is full and old logs cannot be purged.");
                adapter_.Delete(TableName, IdColumn, {oldest[0][0]});
            }
        }
    });
}

QFuture<void> Storage::DeleteLogs(const std::string& channel, const std::string& batchId)
{
    return Enqueue<void>([this, channel, batchId] {
        auto it = pendingGroups_.find(channel + "@" + batchId);
        if (it == pendingGroups_.end())
            throw StorageException("The storage operation failed: no batch '" + batchId + "' for channel '" + channel +
                                   "'");
        std::vector<StorageAdapter::Value> ids;
        for (auto id : it->second) {
            pendingIds_.erase(id);
            ids.emplace_back(id);
        }
        pendingGroups_.erase(it);
        if (!ids.empty())
            adapter_.Delete(TableName, IdColumn, ids);
    });
}

// The rows stay in the table, so logs of forgotten batches can be handed out again. The pending
// sets are changed without a lock, so this must run on the worker.
void Storage::ForgetBatches(const std::string& channel)
{
    for (auto it = pendingGroups_.begin(); it != pendingGroups_.end();) {
        // The last '@' splits the key, as a channel name may contain one and the batch id does
        // not. For "a@b@id" the position is 3: channel "a@b" matches, channel "a" does not.
        auto at = it->first.rfind('@');
        if (at != std::string::npos && it->first.compare(0, at, channel) == 0 && at == channel.size()) {
            for (auto id : it->second)
                pendingIds_.erase(id);
            it = pendingGroups_.erase(it);
        } else {
            ++it;
        }
    }
}

QFuture<void> Storage::DeleteLogs(const std::string& channel)
{
    return Enqueue<void>([this, channel] {
        // After this, deleting one of these batches by its id fails as unknown.
        ForgetBatches(channel);
        adapter_.Delete(TableName, ChannelColumn, {channel});
    });
}

QFuture<int> Storage::CountLogsAsync(const std::string& channel)
{
    // Logs handed out in a batch are counted too until they are deleted.
    return Enqueue<int>(
        [this, channel] { return static_cast<int>(adapter_.Count(TableName, ChannelColumn, channel)); });
}

QFuture<void> Storage::ClearPendingLogState(const std::string& channel)
{
    return Enqueue<void>([this, channel] { ForgetBatches(channel); });
}

QFuture<Storage::Batch> Storage::GetLogsAsync(const std::string& channel, int limit)
{
    return Enqueue<Batch>([this, channel, limit] {
        // Ids already handed out are left out, so a log is in one open batch at a time. The set
        // lives in memory: a new Storage starts with none pending.
        std::vector<StorageAdapter::Value> excluded(pendingIds_.begin(), pendingIds_.end());
        auto rows = adapter_.Select(TableName, ChannelColumn, channel, IdColumn, excluded, limit);
        Batch batch;
        std::vector<std::int64_t> ids;
        for (const auto& row : rows) {
            // SELECT * gives the columns in the order of CreateTable: Id, Channel, Log.
            auto* id = row.size() == 3 ? std::get_if<std::int64_t>(&row[0]) : nullptr;
            auto* text = row.size() == 3 ? std::get_if<std::string>(&row[2]) : nullptr;
            if (!id)
                continue;
            try {
                if (!text)
                    throw AppCenterException("The stored log is not a text");
                batch.Logs.push_back(LogSerializer::DeserializeLog(*text));
                // Added only after the log was read, so ids lines up with batch.Logs and a dropped
                // row is not marked pending.
                ids.push_back(*id);
            } catch (const AppCenterException&) {
                // A log that cannot be read again can never be sent: drop it, keep the rest.
                adapter_.Delete(TableName, IdColumn, {*id});
            }
        }
        if (batch.Logs.empty())
            return Batch{};
        batch.Id = Veyra::Common::Guid::NewGuid().ToString();
        for (auto id : ids)
            pendingIds_.insert(id);
        pendingGroups_.emplace(channel + "@" + *batch.Id, std::move(ids));
        return batch;
    });
}

QFuture<bool> Storage::SetMaxStorageSizeAsync(std::int64_t size)
{
    return Enqueue<bool>([this, size] { return adapter_.SetMaxStorageSize(size); });
}

bool Storage::WaitOperations(std::chrono::milliseconds timeout)
{
    {
        std::lock_guard guard(lock_);
        if (completed_)
            return queue_.empty();
    }
    // The marker may run after a timed-out wait has returned: it owns its promise.
    auto ran = std::make_shared<std::promise<void>>();
    auto done = ran->get_future();
    // With one worker and a first-in, first-out queue, the marker runs only after everything
    // queued before it; work queued later is not waited for.
    Enqueue<void>([ran] { ran->set_value(); });
    return done.wait_for(timeout) == std::future_status::ready;
}

} // namespace Veyra::Telemetry
