// SPDX-License-Identifier: GPL-3.0-or-later
// The SQLite repository bases: the process's shared connections to "application.dbf" and
// "application2.dbf" in DataBaseDirectory(), table preparation on first use, the retry policy,
// and the standard entity operations over the contracts of Veyra.Common.Repositories.
//
//   Repository<>                    static services: directory, connections, AttemptAndRetry
//   Repository<TEntity>             IRepository<TEntity> over the file of GetDbConnection()
//   Repository<TEntity, TPrimaryKey> adds the operations by key
//
// Threads: callers may come from any thread. Statements run on the file's worker thread (see
// SQLiteConnection.h); results come back to the awaiting coroutine. Repositories hold no state
// and no lock of their own; any number may share a file.
//
// Retry policy: an operation that fails with a transient SQLite failure (busy, locked, I/O, full
// disk; SQLiteException::IsTransient) is run again up to numRetries (10) more times, waiting
// 2^n ms before retry n (2, 4, ... 1024 ms, about 2 s in all). Constraint violations and other
// failures that would fail the same way again, cancellations and mapping errors pass through at
// once. Preparing a table and opening a file are not retried.
#pragma once

#include "common/core/sqlite/SQLiteConnection.h"
#include "common/core/sqlite/SQLiteException.h"
#include "common/core/sqlite/SQLiteTable.h"

#include "common/core/repositories/IRepository.h"

#include "common/core/common/CancellationToken.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace Veyra::Common {

template <typename... Ts>
class Repository;

namespace Detail {

// Waits on the calling thread's event loop (the main thread or a thread inside an event loop),
// else sleeps; ends early with OperationCanceledException when the token is cancelled.
QCoro::Task<> SQLiteRetryDelayAsync(std::chrono::milliseconds delay, CancellationToken cancellationToken);

} // namespace Detail

template <>
class Repository<> : public virtual IRepository<>
{
public:
    static constexpr const char* DataBaseFileName = "application.dbf";
    static constexpr const char* DataBaseFileName2 = "application2.dbf";
    static constexpr int DefaultNumRetries = 10;

    // The directory of both files. Absent, empty or blank raises
    // ArgumentNullException("dataBaseDirectory").
    static QString DataBaseDirectory();
    // Stores the directory; opens nothing. Set once by the host at start-up: connections made
    // before a change keep their file.
    static void SetDataBaseDirectory(const QString& dataBaseDirectory);

    // A connection to the file at dbPath with the usual options; creates no directory and does
    // not touch the file before its first statement. Connections to one file share its handle.
    static SQLiteConnection GetConnection(const QString& dbPath);

    // The synchronous connection to "application2.dbf" (the directory is created when missing)
    // with the table of TEntity prepared on it. Runs on the calling thread.
    template <SQLiteEntity TEntity>
    static SQLiteConnection GetDbConnectionSync()
    {
        SQLiteConnection connection = ConnectionSync();
        connection.Run([](SQLiteDatabase& db) { PrepareTable<TEntity>(db); });
        return connection;
    }

    // Forgets both shared connections, the retry observer and the retry delay, so that a test
    // can point DataBaseDirectory at a new folder.
    static void ResetConnectionsForTesting();

    // Called before each retry with its number (1-based) and the wait before it.
    static void SetRetryObserverForTesting(std::function<void(int retry, std::chrono::milliseconds wait)> observer);

    // Stands in for Detail::SQLiteRetryDelayAsync in the waits before retries, so that a test
    // of the policy need not wait for real; empty restores the real delay. The delay runs on the
    // retrying coroutine and may throw (OperationCanceledException ends the operation).
    using RetryDelay =
        std::function<QCoro::Task<>(std::chrono::milliseconds wait, CancellationToken cancellationToken)>;
    static void SetRetryDelayForTesting(RetryDelay delay);

protected:
    // The asynchronous connection to "application.dbf" with the table of TEntity prepared.
    template <SQLiteEntity TEntity>
    static QCoro::Task<SQLiteConnection> GetDbConnection()
    {
        SQLiteConnection connection = DbConnection();
        co_await GetDbConnection<TEntity>(connection);
        co_return connection;
    }

    // Prepares the table of TEntity on connection (a lookup once it has been prepared there):
    // journal mode WAL, then CREATE TABLE IF NOT EXISTS with added columns and indexes.
    template <SQLiteEntity TEntity>
    static QCoro::Task<> GetDbConnection(SQLiteConnection connection)
    {
        if (connection.HasMapping<TEntity>()) {
            co_return;
        }
        auto prepare = connection.RunAsync([](SQLiteDatabase& db) { PrepareTable<TEntity>(db); });
        co_await std::move(prepare);
    }

    // Runs operation under the retry policy. The token is checked before each run and cuts the
    // waits short; the last failure reaches the caller unchanged.
    template <typename T>
    static QCoro::Task<T> AttemptAndRetry(std::function<QCoro::Task<T>(CancellationToken)> operation,
                                          int numRetries = DefaultNumRetries, CancellationToken cancellationToken = {})
    {
        for (int retry = 0;; ++retry) {
            cancellationToken.ThrowIfCancellationRequested();
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await operation(cancellationToken);
                    co_return;
                } else {
                    co_return co_await operation(cancellationToken);
                }
            } catch (const SQLiteException& failure) {
                if (!failure.IsTransient() || retry >= numRetries) {
                    throw;
                }
            }
            const std::chrono::milliseconds wait(1LL << (retry + 1));
            NotifyRetry(retry + 1, wait);
            co_await WaitBeforeRetry(wait, cancellationToken);
        }
    }

    // Runs one database call under the retry policy on connection's worker thread.
    template <typename F>
    static auto RetryOnConnection(SQLiteConnection connection, F work, CancellationToken cancellationToken)
        -> QCoro::Task<std::invoke_result_t<F&, SQLiteDatabase&>>
    {
        using R = std::invoke_result_t<F&, SQLiteDatabase&>;
        return AttemptAndRetry<R>(
            [connection = std::move(connection), work = std::move(work)](CancellationToken token) {
                token.ThrowIfCancellationRequested();
                return connection.RunAsync(work);
            },
            DefaultNumRetries, cancellationToken);
    }

private:
    template <SQLiteEntity TEntity>
    static void PrepareTable(SQLiteDatabase& db)
    {
        if (db.HasMapping<TEntity>()) {
            return;
        }
        db.SetJournalModeWal();
        db.CreateTable<TEntity>();
    }

    static SQLiteConnection DbConnection();
    static SQLiteConnection ConnectionSync();
    static void NotifyRetry(int retry, std::chrono::milliseconds wait);
    // Detail::SQLiteRetryDelayAsync, or the delay a test put in its place.
    static QCoro::Task<> WaitBeforeRetry(std::chrono::milliseconds wait, CancellationToken cancellationToken);
};

template <SQLiteEntity TEntity>
class Repository<TEntity> : public Repository<>, public virtual IRepository<TEntity>
{
public:
    // Rows inserted; an auto-increment key is written back into entity.
    QCoro::Task<int> InsertAsync(TEntity& entity, CancellationToken cancellationToken = {}) override
    {
        return RunStatement([&entity](SQLiteDatabase& db) { return db.Insert(entity); }, cancellationToken);
    }

    // One INSERT per entity in one transaction: all rows or none.
    QCoro::Task<int> InsertRangeAsync(std::vector<TEntity>& entities, CancellationToken cancellationToken = {}) override
    {
        return RunStatement(
            [&entities](SQLiteDatabase& db) {
                return db.RunInTransaction([&] {
                    int rows = 0;
                    for (TEntity& entity : entities) {
                        rows += db.Insert(entity);
                    }
                    return rows;
                });
            },
            cancellationToken);
    }

    QCoro::Task<int> DeleteAsync(TEntity entity, CancellationToken cancellationToken = {}) override
    {
        return RunStatement([entity = std::move(entity)](SQLiteDatabase& db) { return db.Delete(entity); },
                            cancellationToken);
    }

    QCoro::Task<int> UpdateAsync(TEntity entity, CancellationToken cancellationToken = {}) override
    {
        return RunStatement([entity = std::move(entity)](SQLiteDatabase& db) { return db.Update(entity); },
                            cancellationToken);
    }

    // One UPDATE per entity in one transaction: all rows or none.
    QCoro::Task<int> UpdateRangeAsync(std::vector<TEntity> entities, CancellationToken cancellationToken = {}) override
    {
        return RunStatement(
            [entities = std::move(entities)](SQLiteDatabase& db) {
                return db.RunInTransaction([&] {
                    int rows = 0;
                    for (const TEntity& entity : entities) {
                        rows += db.Update(entity);
                    }
                    return rows;
                });
            },
            cancellationToken);
    }

    QCoro::Task<std::optional<TEntity>> FirstOrDefaultAsync(QueryPredicate<TEntity> predicate,
                                                            CancellationToken cancellation = {}) override
    {
        return RunStatement(
            [predicate = std::move(predicate)](SQLiteDatabase& db) { return db.FirstOrDefault(predicate); },
            cancellation);
    }

    // The entities that meet the predicate (all of them for an empty one).
    QCoro::Task<std::vector<TEntity>> QueryAsync(QueryPredicate<TEntity> predicate = {},
                                                 CancellationToken cancellationToken = {})
    {
        return RunStatement([predicate = std::move(predicate)](SQLiteDatabase& db) { return db.Select(predicate); },
                            cancellationToken);
    }

    // How many entities meet the predicate (all of them for an empty one).
    QCoro::Task<int> CountAsync(QueryPredicate<TEntity> predicate = {}, CancellationToken cancellationToken = {})
    {
        return RunStatement([predicate = std::move(predicate)](SQLiteDatabase& db) { return db.Count(predicate); },
                            cancellationToken);
    }

protected:
    using Repository<>::GetDbConnection;

    // Obtains the connection through GetDbConnection(), then runs work(db) there under the retry
    // policy. (work arrives as a parameter rather than as a lambda inside the co_await
    // expression: GCC 12 destroys closures and other aggregate temporaries of a co_await
    // expression twice.)
    template <typename F>
    auto RunStatement(F work, CancellationToken cancellationToken)
        -> QCoro::Task<std::invoke_result_t<F&, SQLiteDatabase&>>
    {
        SQLiteConnection connection = co_await GetDbConnection();
        auto task = RetryOnConnection(std::move(connection), std::move(work), cancellationToken);
        co_return co_await std::move(task);
    }

    // The connection this repository's statements run on, with the table prepared. Override it
    // to keep the entity in another file (GetConnection(path) + GetDbConnection<TEntity>(c)).
    virtual QCoro::Task<SQLiteConnection> GetDbConnection() { return Repository<>::GetDbConnection<TEntity>(); }
};

template <SQLiteEntity TEntity, typename TPrimaryKey>
class Repository<TEntity, TPrimaryKey> : public Repository<TEntity>, public virtual IRepository<TEntity, TPrimaryKey>
{
public:
    using IRepository<TEntity, TPrimaryKey>::DeleteRangeAsync;
    using IRepository<TEntity, TPrimaryKey>::ExistAsync;
    using IRepository<TEntity, TPrimaryKey>::InsertOrUpdateAsync;
    using IRepository<TEntity, TPrimaryKey>::IsDefault;
    using IRepository<TEntity, TPrimaryKey>::LambdaEqualId;

    std::any GetPrimaryKeyUntyped(const TEntity& entity) const override { return this->GetPrimaryKey(entity); }

    // Deletes the row with the entity's key (GetPrimaryKey).
    QCoro::Task<int> DeleteAsync(TEntity entity, CancellationToken cancellationToken = {}) override
    {
        return DeleteAsync(this->GetPrimaryKey(entity), cancellationToken);
    }

    QCoro::Task<int> DeleteAsync(TPrimaryKey primaryKey, CancellationToken cancellationToken = {}) override
    {
        return this->RunStatement(
            [primaryKey = std::move(primaryKey)](SQLiteDatabase& db) { return db.DeleteByKey<TEntity>(primaryKey); },
            cancellationToken);
    }

    // None at once, without touching the database, for a default key.
    QCoro::Task<std::optional<TEntity>> FindAsync(TPrimaryKey primaryKey,
                                                  CancellationToken cancellationToken = {}) override
    {
        if (IsDefault(primaryKey)) {
            return Ready(std::optional<TEntity>());
        }
        return this->RunStatement(
            [primaryKey = std::move(primaryKey)](SQLiteDatabase& db) { return db.Find<TEntity>(primaryKey); },
            cancellationToken);
    }

    // False at once, without touching the database, for a default key; else whether a row has
    // the key.
    QCoro::Task<bool> ExistAsync(TPrimaryKey primaryKey, CancellationToken cancellationToken = {}) override
    {
        if (IsDefault(primaryKey)) {
            return Ready(false);
        }
        return this->RunStatement(
            [predicate = LambdaEqualId(primaryKey)](SQLiteDatabase& db) { return db.Count(predicate) > 0; },
            cancellationToken);
    }

    // A default key: INSERT (Insert; an auto-increment key is written back). Any other key:
    // INSERT OR REPLACE (Update), also when no row had that key.
    QCoro::Task<std::pair<int, DbRowExecResult>> InsertOrUpdateAsync(TEntity& entity,
                                                                     CancellationToken cancellationToken = {}) override
    {
        const bool insert = IsDefault(this->GetPrimaryKey(entity));
        return this->RunStatement(
            [&entity, insert](SQLiteDatabase& db) {
                if (insert) {
                    return std::pair<int, DbRowExecResult>(db.Insert(entity), DbRowExecResult::Insert);
                }
                return std::pair<int, DbRowExecResult>(db.InsertOrReplace(entity), DbRowExecResult::Update);
            },
            cancellationToken);
    }

private:
    template <typename T>
    static QCoro::Task<T> Ready(T value)
    {
        co_return value;
    }
};

} // namespace Veyra::Common
