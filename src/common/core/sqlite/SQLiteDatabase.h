// SPDX-License-Identifier: GPL-3.0-or-later
// The open SQLite file behind a connection: statements with bound values, transactions, and the
// entity operations built from an entity's column list (SQLiteTable.h).
//
// Thread contract: an SQLiteDatabase is only used inside SQLiteConnection::Run / RunAsync,
// which hold the file's lock; it is never touched by two threads at once. HasMapping() is the
// exception and may be asked from any thread.
//
// Safety contract: identifiers (table, column and index names from the column lists) enter
// statements quoted; every value is a bound parameter. Statement texts come from this code and
// from the column lists, never from values.
#pragma once

#include "common/core/sqlite/SQLiteException.h"
#include "common/core/sqlite/SQLiteTable.h"
#include "common/core/sqlite/SQLiteValue.h"

#include "common/core/repositories/QueryPredicate.h"

#include "common/base/system/Exceptions.h"

#include <QString>

#include <any>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

struct sqlite3;

namespace Veyra::Common {

namespace Detail {

// "name" with every quote doubled. An empty name or one with a NUL character raises
// ArgumentException.
std::string SQLiteQuote(std::string_view identifier);

// The statements of one entity type, built once from its column list. Building checks the
// list (names present and distinct, at most one primary key, auto-increment only on an
// integer primary key) and raises InvalidOperationException for a bad one.
struct SQLiteStatements {
    std::string TableName;
    std::string QuotedTable;
    std::string CreateTable;
    std::string Insert; // every column but an auto-increment key
    std::string InsertOrReplace; // every column
    std::string Update; // non-key columns, then the key
    std::string DeleteByKey;
    std::string Select; // SELECT <columns> FROM <table>
    std::string FindByKey;
    std::string Count; // SELECT COUNT(*) FROM <table>
    std::vector<std::string> ColumnNames;
    std::vector<std::string> ColumnDefinitions; // for CREATE TABLE
    std::vector<std::string> AddedColumnDefinitions; // for ALTER TABLE ... ADD COLUMN
    std::vector<std::string> CreateIndexes;
    int PrimaryKeyIndex = -1;
    bool AutoIncrementKey = false;
};

struct SQLiteColumnFacts {
    std::string_view Name;
    const char* DeclaredType;
    const char* ZeroLiteral;
    bool PrimaryKey;
    bool AutoIncrement;
    bool NotNull;
    bool Integral;
};

SQLiteStatements BuildSQLiteStatements(std::string_view entityName, std::string_view tableName,
                                       const std::vector<SQLiteColumnFacts>& columns,
                                       const std::vector<SQLiteIndexInfo>& indexes);

template <SQLiteEntity T>
const SQLiteStatements& StatementsOf()
{
    static const SQLiteStatements statements = [] {
        std::vector<SQLiteColumnFacts> columns;
        ForEachSQLiteColumn<T>([&](const auto& column) {
            using M = typename std::remove_cvref_t<decltype(column)>::MemberType;
            using Traits = SQLiteValueTraits<M>;
            columns.push_back({column.Name, Traits::DeclaredType, Traits::ZeroLiteral, column.PrimaryKey,
                               column.AutoIncrement, column.NotNull,
                               std::is_integral_v<M> && !std::is_same_v<M, bool>});
        });
        std::vector<SQLiteIndexInfo> indexes;
        ForEachSQLiteIndex<T>([&](const SQLiteIndexInfo& index) { indexes.push_back(index); });
        return BuildSQLiteStatements(typeid(T).name(), T::SQLiteTableName, columns, indexes);
    }();
    return statements;
}

} // namespace Detail

class SQLiteDatabase
{
public:
    // SQLite open flags: read-write, create, shared cache.
    static constexpr int OpenFlags = 0x20006;
    static constexpr int BusyTimeoutMilliseconds = 1000;

    explicit SQLiteDatabase(QString path);
    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    const QString& Path() const noexcept { return m_path; }
    bool IsOpen() const noexcept { return m_db != nullptr; }

    // Opens the file when it is not open (creating it, not its directory). A failure raises
    // SQLiteException and keeps nothing: the next call tries again.
    void Open();

    // ---- statements ----

    // Runs one statement with its bound values and returns the rows it changed.
    int Execute(std::string_view sql, std::span<const SQLiteValue> values = {});
    int Execute(std::string_view sql, std::initializer_list<SQLiteValue> values)
    {
        return Execute(sql, std::span<const SQLiteValue>(values.begin(), values.size()));
    }

    // Runs one statement and calls onRow with the values of each result row.
    void Query(std::string_view sql, std::span<const SQLiteValue> values,
               const std::function<void(std::span<const SQLiteValue>)>& onRow);

    // The first column of the first row, NULL when there is no row.
    SQLiteValue ExecuteScalar(std::string_view sql, std::span<const SQLiteValue> values = {});
    SQLiteValue ExecuteScalar(std::string_view sql, std::initializer_list<SQLiteValue> values)
    {
        return ExecuteScalar(sql, std::span<const SQLiteValue>(values.begin(), values.size()));
    }

    std::int64_t LastInsertRowId() const;
    bool InTransaction() const;

    // Runs work() in a transaction (BEGIN IMMEDIATE, or a savepoint inside an open one): commits
    // when it returns, rolls everything back and rethrows when it raises.
    template <typename F>
    auto RunInTransaction(F&& work) -> std::invoke_result_t<F&>
    {
        const std::string savepoint = BeginTransaction();
        try {
            if constexpr (std::is_void_v<std::invoke_result_t<F&>>) {
                work();
                CommitTransaction(savepoint);
            } else {
                auto result = work();
                CommitTransaction(savepoint);
                return result;
            }
        } catch (...) {
            RollbackTransaction(savepoint);
            throw;
        }
    }

    // ---- file settings ----

    // PRAGMA journal_mode=WAL; returns the mode now in force ("wal" unless the file cannot use it).
    QString SetJournalModeWal();
    QString JournalMode();
    // The column names of a table, in table order; empty when there is no such table.
    std::vector<QString> TableColumns(std::string_view table);

    // ---- entities ----

    // Whether CreateTable<T>() has run on this file. Any thread.
    template <SQLiteEntity T>
    bool HasMapping() const
    {
        std::lock_guard lock(m_mappedMutex);
        return m_mapped.count(std::type_index(typeid(T))) != 0;
    }

    // CREATE TABLE IF NOT EXISTS with the column list, then ALTER TABLE ADD COLUMN for each
    // column an older table lacks (a NOT NULL one with its type's zero value as default), then
    // CREATE INDEX IF NOT EXISTS for each declared index. A missing key column cannot be added
    // and raises InvalidOperationException.
    template <SQLiteEntity T>
    void CreateTable()
    {
        CreateTableCore(Detail::StatementsOf<T>());
        std::lock_guard lock(m_mappedMutex);
        m_mapped.insert(std::type_index(typeid(T)));
    }

    // INSERT of every column but an auto-increment key, whose assigned value is written back.
    template <SQLiteEntity T>
    int Insert(T& entity)
    {
        const auto& s = Detail::StatementsOf<T>();
        const int rows = Execute(s.Insert, ValuesOf(entity, !s.AutoIncrementKey));
        WriteBackKey(entity, s);
        return rows;
    }

    // INSERT OR REPLACE of every column: a row with the same key is replaced whole.
    template <SQLiteEntity T>
    int InsertOrReplace(T& entity)
    {
        const auto& s = Detail::StatementsOf<T>();
        const int rows = Execute(s.InsertOrReplace, ValuesOf(entity, true));
        WriteBackKey(entity, s);
        return rows;
    }

    // UPDATE of every non-key column of the row with the entity's key.
    template <SQLiteEntity T>
    int Update(const T& entity)
    {
        const auto& s = Detail::StatementsOf<T>();
        RequireKey<T>(s, "update");
        if (s.Update.empty()) {
            return 0;
        }
        std::vector<SQLiteValue> values;
        SQLiteValue key;
        ForEachSQLiteColumn<T>([&](const auto& column) {
            if (column.PrimaryKey) {
                key = column.Get(entity);
            } else {
                values.push_back(column.Get(entity));
            }
        });
        values.push_back(std::move(key));
        return Execute(s.Update, values);
    }

    template <SQLiteEntity T>
    int Delete(const T& entity)
    {
        const auto& s = Detail::StatementsOf<T>();
        RequireKey<T>(s, "delete");
        const SQLiteValue key = KeyValueOfEntity(entity);
        return Execute(s.DeleteByKey, std::span<const SQLiteValue>(&key, 1));
    }

    template <SQLiteEntity T, typename K>
    int DeleteByKey(const K& primaryKey)
    {
        const auto& s = Detail::StatementsOf<T>();
        RequireKey<T>(s, "delete");
        const SQLiteValue key = KeyValue<T>(primaryKey);
        return Execute(s.DeleteByKey, std::span<const SQLiteValue>(&key, 1));
    }

    template <SQLiteEntity T, typename K>
    std::optional<T> Find(const K& primaryKey)
    {
        const auto& s = Detail::StatementsOf<T>();
        RequireKey<T>(s, "find");
        const SQLiteValue key = KeyValue<T>(primaryKey);
        std::optional<T> found;
        Query(s.FindByKey, std::span<const SQLiteValue>(&key, 1),
              [&](std::span<const SQLiteValue> row) { found.emplace(FromRow<T>(row)); });
        return found;
    }

    // The entities that meet the predicate, in the table's order; at most limit when limit >= 0.
    template <SQLiteEntity T>
    std::vector<T> Select(const QueryPredicate<T>& predicate = {}, int limit = -1)
    {
        std::vector<SQLiteValue> values;
        std::string sql = Detail::StatementsOf<T>().Select + WhereClause(predicate, values);
        if (limit >= 0) {
            sql += " LIMIT " + std::to_string(limit);
        }
        std::vector<T> rows;
        Query(sql, values, [&](std::span<const SQLiteValue> row) { rows.push_back(FromRow<T>(row)); });
        return rows;
    }

    template <SQLiteEntity T>
    std::optional<T> FirstOrDefault(const QueryPredicate<T>& predicate = {})
    {
        std::vector<T> rows = Select(predicate, 1);
        if (rows.empty()) {
            return std::nullopt;
        }
        return std::move(rows.front());
    }

    template <SQLiteEntity T>
    int Count(const QueryPredicate<T>& predicate = {})
    {
        std::vector<SQLiteValue> values;
        const std::string sql = Detail::StatementsOf<T>().Count + WhereClause(predicate, values);
        return static_cast<int>(Detail::SQLiteToInt64(ExecuteScalar(sql, values)));
    }

    // ---- test seam ----

    // The next `count` statements fail with SQLiteException(extendedResult) before they reach
    // SQLite (a rollback after a failure is exempt). 0 clears it.
    void InjectFailuresForTesting(int extendedResult, int count);
    // How many injected failures were raised so far.
    int InjectedFailuresRaisedForTesting() const;

private:
    void CreateTableCore(const Detail::SQLiteStatements& statements);
    std::string BeginTransaction();
    void CommitTransaction(const std::string& savepoint);
    void RollbackTransaction(const std::string& savepoint) noexcept;
    [[noreturn]] void ThrowLastError(int result) const;
    void RaiseInjectedFailure();

    template <SQLiteEntity T>
    static std::vector<SQLiteValue> ValuesOf(const T& entity, bool withAutoIncrementKey)
    {
        std::vector<SQLiteValue> values;
        ForEachSQLiteColumn<T>([&](const auto& column) {
            if (withAutoIncrementKey || !column.AutoIncrement) {
                values.push_back(column.Get(entity));
            }
        });
        return values;
    }

    template <SQLiteEntity T>
    void WriteBackKey(T& entity, const Detail::SQLiteStatements& s) const
    {
        if (!s.AutoIncrementKey) {
            return;
        }
        const std::int64_t rowId = LastInsertRowId();
        ForEachSQLiteColumn<T>([&](const auto& column) {
            if (column.AutoIncrement) {
                column.Set(entity, SQLiteValue(rowId));
            }
        });
    }

    template <SQLiteEntity T>
    static void RequireKey(const Detail::SQLiteStatements& s, const char* operation)
    {
        if (s.PrimaryKeyIndex < 0) {
            throw NotSupportedException(std::string("Cannot ") + operation + " " + std::string(T::SQLiteTableName) +
                                        ": it has no primary key.");
        }
    }

    template <SQLiteEntity T>
    static SQLiteValue KeyValueOfEntity(const T& entity)
    {
        SQLiteValue key;
        ForEachSQLiteColumn<T>([&](const auto& column) {
            if (column.PrimaryKey) {
                key = column.Get(entity);
            }
        });
        return key;
    }

    template <SQLiteEntity T, typename K>
    static SQLiteValue KeyValue(const K& primaryKey)
    {
        SQLiteValue key;
        ForEachSQLiteColumn<T>([&](const auto& column) {
            using M = typename std::remove_cvref_t<decltype(column)>::MemberType;
            if (column.PrimaryKey) {
                if constexpr (std::is_convertible_v<const K&, M>) {
                    key = SQLiteValueTraits<M>::ToValue(static_cast<M>(primaryKey));
                } else {
                    throw InvalidCastException("The key's type does not match the primary key column.");
                }
            }
        });
        return key;
    }

    template <SQLiteEntity T>
    static T FromRow(std::span<const SQLiteValue> row)
    {
        T entity{};
        std::size_t i = 0;
        ForEachSQLiteColumn<T>([&](const auto& column) {
            if (i < row.size()) {
                column.Set(entity, row[i]);
            }
            ++i;
        });
        return entity;
    }

    // " WHERE <c> <op> ? AND ..." (empty for no terms); the values are appended to `values`.
    template <SQLiteEntity T>
    static std::string WhereClause(const QueryPredicate<T>& predicate, std::vector<SQLiteValue>& values)
    {
        std::string sql;
        for (const auto& term : predicate.Terms()) {
            bool found = false;
            std::string condition;
            ForEachSQLiteColumn<T>([&](const auto& column) {
                using C = std::remove_cvref_t<decltype(column)>;
                using M = typename C::MemberType;
                using Pointer = M C::OwnerType::*;
                if (found) {
                    return;
                }
                const Pointer* member = std::any_cast<Pointer>(&term.Member);
                if (member == nullptr || *member != column.Pointer) {
                    return;
                }
                found = true;
                SQLiteValue value = SQLiteValueTraits<M>::ToValue(std::any_cast<const M&>(term.Value));
                condition = Condition(Detail::SQLiteQuote(column.Name), term.Operator, std::move(value), values);
            });
            if (!found) {
                throw NotSupportedException("The predicate compares a member that is not a column of " +
                                            std::string(T::SQLiteTableName) + ".");
            }
            sql += sql.empty() ? " WHERE " : " AND ";
            sql += condition;
        }
        return sql;
    }

    static std::string Condition(const std::string& quotedColumn, QueryOperator op, SQLiteValue value,
                                 std::vector<SQLiteValue>& values);

    QString m_path;
    sqlite3* m_db = nullptr;
    int m_savepointDepth = 0;
    std::atomic<int> m_injectedRemaining{0};
    std::atomic<int> m_injectedCode{0};
    std::atomic<int> m_injectedRaised{0};
    bool m_suppressInjection = false;
    mutable std::mutex m_mappedMutex;
    std::set<std::type_index> m_mapped;
};

} // namespace Veyra::Common
