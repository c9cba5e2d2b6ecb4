// SPDX-License-Identifier: GPL-3.0-or-later
// The pending-log store: every telemetry log between its creation and its upload, one row of a
// SQLite table per log, tagged with its channel. All database work runs on one worker thread in
// the order it was requested; callers on any thread only enqueue and get a future that
// settles on the worker (awaitable with QCoro). Logs handed
// out in a batch are excluded from later batches until the batch is deleted or the channel's
// pending state is cleared (that bookkeeping lives in memory only, so after a restart every
// stored row can be handed out again).
#pragma once

#include "telemetry/LogRecords.h"

#include <QFuture>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

struct sqlite3;

namespace Veyra::Telemetry {

class StorageException : public AppCenterException
{
public:
    using AppCenterException::AppCenterException;
};
class StorageCorruptedException : public StorageException
{
public:
    using StorageException::StorageException;
};
class StorageFullException : public StorageException
{
public:
    using StorageException::StorageException;
};

// The thin layer over SQLite: statements with bound parameters, result codes as exceptions.
// Not thread-safe; Storage uses it from its worker only.
class StorageAdapter
{
public:
    using Value = std::variant<std::monostate, std::int64_t, std::string>;
    using Row = std::vector<Value>;

    StorageAdapter() = default;
    StorageAdapter(const StorageAdapter&) = delete;
    StorageAdapter& operator=(const StorageAdapter&) = delete;
    ~StorageAdapter();

    void Initialize(const std::string& path);
    void CreateTable(const std::string& table, const std::vector<std::string>& columns,
                     const std::vector<std::string>& types);
    std::int64_t Count(const std::string& table, const std::string& column, const Value& value);
    std::vector<Row> Select(const std::string& table, const std::string& column, const Value& value,
                            const std::string& excludedColumn, const std::vector<Value>& excluded,
                            std::optional<int> limit = std::nullopt, const std::vector<std::string>& orderColumns = {});
    void Insert(const std::string& table, const std::vector<std::string>& columns, const std::vector<Row>& rows);
    void Delete(const std::string& table, const std::string& column, const std::vector<Value>& values);
    // -1 when it cannot be read.
    std::int64_t GetMaxStorageSize();
    bool SetMaxStorageSize(std::int64_t size);
    void Dispose();

private:
    struct Statement;
    // Prepares `statement` and binds `args` (positions from 1).
    void Prepare(Statement& s, const std::string& statement, const std::vector<Value>& args);
    void ExecuteNonSelectionSqlQuery(const std::string& statement, const std::vector<Value>& args);
    std::vector<Row> ExecuteSelectionSqlQuery(const std::string& statement, const std::vector<Value>& args);
    std::int64_t GetPragmaValue(const std::string& name);
    [[noreturn]] void Throw(int code, const std::string& message);

    sqlite3* db_ = nullptr;
};

class Storage
{
public:
    static constexpr const char* TableName = "Veyra_LogEntry";

    // Queues the opening of `databasePath` (creating its folder and table) as the first
    // operation and starts the worker.
    explicit Storage(std::string databasePath);
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;
    ~Storage();

    QFuture<void> PutLog(const std::string& channel, std::shared_ptr<const Log> log);
    QFuture<void> DeleteLogs(const std::string& channel, const std::string& batchId);
    QFuture<void> DeleteLogs(const std::string& channel);
    QFuture<int> CountLogsAsync(const std::string& channel);
    QFuture<void> ClearPendingLogState(const std::string& channel);
    // The batch id and its logs, or no batch id when nothing is available.
    struct Batch {
        std::optional<std::string> Id;
        std::vector<std::shared_ptr<Log>> Logs;
    };
    QFuture<Batch> GetLogsAsync(const std::string& channel, int limit);
    QFuture<bool> SetMaxStorageSizeAsync(std::int64_t size);
    // True when every operation queued before the call has run within `timeout`.
    bool WaitOperations(std::chrono::milliseconds timeout);
    // Later operations fail with StorageException("The operation has been canceled"); the
    // worker finishes what is queued, then the connection closes.
    void Dispose();

private:
    template <class T>
    QFuture<T> Enqueue(std::function<T()> operation);
    void Post(std::function<void()> work);
    void Run();
    void InitializeDatabase();
    std::exception_ptr HandleFailure(std::exception_ptr failure);
    void ForgetBatches(const std::string& channel);

    StorageAdapter adapter_;
    std::string path_;
    std::map<std::string, std::vector<std::int64_t>> pendingGroups_;
    std::set<std::int64_t> pendingIds_;

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool completed_ = false;
    std::thread worker_;
};

} // namespace Veyra::Telemetry
