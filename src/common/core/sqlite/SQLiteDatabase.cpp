// SPDX-License-Identifier: GPL-3.0-or-later
// The open SQLite file behind a connection.
#include "common/core/sqlite/SQLiteDatabase.h"

#include "common/base/system/Ascii.h"

#include <QStringDecoder>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace Veyra::Common {

namespace Detail {

std::string SQLiteQuote(std::string_view identifier)
{
    if (identifier.empty()) {
        throw ArgumentException("An SQL identifier cannot be empty.", "identifier");
    }
    std::string quoted;
    quoted.reserve(identifier.size() + 2);
    quoted.push_back('"');
    for (const char c : identifier) {
        if (c == '\0') {
            throw ArgumentException("An SQL identifier cannot hold a NUL character.", "identifier");
        }
        if (c == '"') {
            quoted.push_back('"');
        }
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

namespace {

std::string Join(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            text += separator;
        }
        text += parts[i];
    }
    return text;
}

std::string Placeholders(std::size_t count)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += i == 0 ? "?" : ", ?";
    }
    return text;
}

[[noreturn]] void BadMapping(std::string_view entityName, std::string_view problem)
{
    throw InvalidOperationException("The SQLite mapping of " + std::string(entityName) +
                                    " is invalid: " + std::string(problem));
}

} // namespace

SQLiteStatements BuildSQLiteStatements(std::string_view entityName, std::string_view tableName,
                                       const std::vector<SQLiteColumnFacts>& columns,
                                       const std::vector<SQLiteIndexInfo>& indexes)
{
    if (columns.empty()) {
        BadMapping(entityName, "it has no columns.");
    }
    SQLiteStatements s;
    s.TableName = std::string(tableName);
    s.QuotedTable = SQLiteQuote(tableName);

    std::vector<std::string> all;
    std::vector<std::string> insertable;
    std::vector<std::string> assignments;
    std::string key;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const SQLiteColumnFacts& c = columns[i];
        for (std::size_t j = 0; j < i; ++j) {
            if (Ascii::EqualsIgnoreCase(columns[j].Name, c.Name)) {
                BadMapping(entityName, "two columns are named " + std::string(c.Name) + ".");
            }
        }
        const std::string quoted = SQLiteQuote(c.Name);
        s.ColumnNames.emplace_back(c.Name);
        all.push_back(quoted);

        std::string definition = quoted + " " + c.DeclaredType;
        if (c.PrimaryKey) {
            if (s.PrimaryKeyIndex >= 0) {
                BadMapping(entityName, "it has more than one primary key.");
            }
            s.PrimaryKeyIndex = static_cast<int>(i);
            key = quoted;
            definition += " PRIMARY KEY";
            if (c.AutoIncrement) {
                if (!c.Integral) {
                    BadMapping(entityName, "an auto-increment key must be an integer.");
                }
                definition += " AUTOINCREMENT";
                s.AutoIncrementKey = true;
            }
        } else if (c.AutoIncrement) {
            BadMapping(entityName, "auto-increment is only allowed on the primary key.");
        }
        if (c.NotNull) {
            definition += " NOT NULL";
        }
        s.ColumnDefinitions.push_back(definition);

        // SQLite adds a NOT NULL column to existing rows only with a default value.
        std::string added = quoted + " " + c.DeclaredType;
        if (c.NotNull) {
            added += std::string(" NOT NULL DEFAULT ") + c.ZeroLiteral;
        }
        s.AddedColumnDefinitions.push_back(added);

        if (!c.AutoIncrement) {
            insertable.push_back(quoted);
        }
        if (!c.PrimaryKey) {
            assignments.push_back(quoted + " = ?");
        }
    }

    s.CreateTable = "CREATE TABLE IF NOT EXISTS " + s.QuotedTable + " (" + Join(s.ColumnDefinitions, ", ") + ")";
    s.Insert = insertable.empty() ? "INSERT INTO " + s.QuotedTable + " DEFAULT VALUES"
                                  : "INSERT INTO " + s.QuotedTable + " (" + Join(insertable, ", ") + ") VALUES (" +
                                        Placeholders(insertable.size()) + ")";
    s.InsertOrReplace = "INSERT OR REPLACE INTO " + s.QuotedTable + " (" + Join(all, ", ") + ") VALUES (" +
                        Placeholders(all.size()) + ")";
    s.Select = "SELECT " + Join(all, ", ") + " FROM " + s.QuotedTable;
    s.Count = "SELECT COUNT(*) FROM " + s.QuotedTable;
    if (!key.empty()) {
        if (!assignments.empty()) {
            s.Update = "UPDATE " + s.QuotedTable + " SET " + Join(assignments, ", ") + " WHERE " + key + " = ?";
        }
        s.DeleteByKey = "DELETE FROM " + s.QuotedTable + " WHERE " + key + " = ?";
        s.FindByKey = s.Select + " WHERE " + key + " = ? LIMIT 1";
    }

    for (const SQLiteIndexInfo& index : indexes) {
        if (index.ColumnCount == 0) {
            BadMapping(entityName, "an index has no columns.");
        }
        std::vector<std::string> indexColumns;
        for (std::size_t i = 0; i < index.ColumnCount; ++i) {
            const bool known = std::any_of(columns.begin(), columns.end(), [&](const SQLiteColumnFacts& c) {
                return Ascii::EqualsIgnoreCase(c.Name, index.Columns[i]);
            });
            if (!known) {
                BadMapping(entityName, "an index names the unknown column " + std::string(index.Columns[i]) + ".");
            }
            indexColumns.push_back(SQLiteQuote(index.Columns[i]));
        }
        s.CreateIndexes.push_back(std::string(index.Unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") +
                                  " IF NOT EXISTS " + SQLiteQuote(index.Name) + " ON " + s.QuotedTable + " (" +
                                  Join(indexColumns, ", ") + ")");
    }
    return s;
}

} // namespace Detail

namespace {

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The text of UTF-8 bytes, character for character: QString::fromUtf8 would drop a leading
// U+FEFF as a byte-order mark.
QString TextOfUtf8(const char* text, int length)
{
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text, length));
}

SQLiteValue ReadColumn(sqlite3_stmt* statement, int index)
{
    switch (sqlite3_column_type(statement, index)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, index));
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, index);
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
        const int length = sqlite3_column_bytes(statement, index);
        if (text == nullptr || length == 0) {
            return Detail::SQLiteEmptyText();
        }
        return TextOfUtf8(text, length);
    }
    case SQLITE_BLOB: {
        const void* blob = sqlite3_column_blob(statement, index);
        const int length = sqlite3_column_bytes(statement, index);
        if (blob == nullptr || length == 0) {
            return QByteArray("", 0);
        }
        return QByteArray(static_cast<const char*>(blob), length);
    }
    default:
        return nullptr;
    }
}

} // namespace

SQLiteDatabase::SQLiteDatabase(QString path) : m_path(std::move(path)) {}

SQLiteDatabase::~SQLiteDatabase()
{
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
    }
}

void SQLiteDatabase::Open()
{
    if (m_db != nullptr) {
        return;
    }
    const QByteArray path = m_path.toUtf8();
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(path.constData(), &db, OpenFlags, nullptr);
    if (result != SQLITE_OK) {
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(result);
        const int extended = db != nullptr ? sqlite3_extended_errcode(db) : result;
        sqlite3_close_v2(db);
        ThrowSQLiteException(extended, "Could not open database file: " + path.toStdString() + " (" + message + ")");
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, BusyTimeoutMilliseconds);
    m_db = db;
}

void SQLiteDatabase::ThrowLastError(int result) const
{
    const int extended = m_db != nullptr ? sqlite3_extended_errcode(m_db) : result;
    std::string message = m_db != nullptr ? sqlite3_errmsg(m_db) : sqlite3_errstr(result);
    ThrowSQLiteException((extended & 0xff) == (result & 0xff) ? extended : result, std::move(message));
}

void SQLiteDatabase::RaiseInjectedFailure()
{
    if (m_suppressInjection) {
        return;
    }
    int remaining = m_injectedRemaining.load();
    while (remaining > 0) {
        if (m_injectedRemaining.compare_exchange_weak(remaining, remaining - 1)) {
            m_injectedRaised.fetch_add(1);
            const int code = m_injectedCode.load();
            ThrowSQLiteException(code, std::string("Injected failure: ") + sqlite3_errstr(code));
        }
    }
}

void SQLiteDatabase::InjectFailuresForTesting(int extendedResult, int count)
{
    m_injectedCode.store(extendedResult);
    m_injectedRaised.store(0);
    m_injectedRemaining.store(count);
}

int SQLiteDatabase::InjectedFailuresRaisedForTesting() const
{
    return m_injectedRaised.load();
}

void SQLiteDatabase::Query(std::string_view sql, std::span<const SQLiteValue> values,
                           const std::function<void(std::span<const SQLiteValue>)>& onRow)
{
    RaiseInjectedFailure();
    Open();

    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int result = sqlite3_prepare_v2(m_db, sql.data(), static_cast<int>(sql.size()), &raw, &tail);
    Statement statement(raw);
    if (result != SQLITE_OK) {
        ThrowLastError(result);
    }
    if (!statement) {
        throw ArgumentException("The statement text holds no statement.", "sql");
    }
    const char* end = sql.data() + sql.size();
    if (tail != nullptr &&
        std::any_of(tail, end, [](char c) { return !std::isspace(static_cast<unsigned char>(c)); })) {
        throw ArgumentException("The statement text holds more than one statement.", "sql");
    }
    if (sqlite3_bind_parameter_count(statement.get()) != static_cast<int>(values.size())) {
        throw ArgumentException("The statement's parameters and the values given do not match.", "values");
    }

    for (std::size_t i = 0; i < values.size(); ++i) {
        const int index = static_cast<int>(i) + 1;
        const SQLiteValue& value = values[i];
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            result = sqlite3_bind_int64(statement.get(), index, *n);
        } else if (const auto* d = std::get_if<double>(&value)) {
            result = sqlite3_bind_double(statement.get(), index, *d);
        } else if (const auto* s = std::get_if<QString>(&value)) {
            if (s->isNull()) {
                result = sqlite3_bind_null(statement.get(), index);
            } else {
                const QByteArray utf8 = s->toUtf8();
                result = sqlite3_bind_text64(statement.get(), index, utf8.constData(),
                                             static_cast<sqlite3_uint64>(utf8.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            }
        } else if (const auto* b = std::get_if<QByteArray>(&value)) {
            if (b->isEmpty()) {
                result = sqlite3_bind_zeroblob(statement.get(), index, 0);
            } else {
                result = sqlite3_bind_blob64(statement.get(), index, b->constData(),
                                             static_cast<sqlite3_uint64>(b->size()), SQLITE_TRANSIENT);
            }
        } else {
            result = sqlite3_bind_null(statement.get(), index);
        }
        if (result != SQLITE_OK) {
            ThrowLastError(result);
        }
    }

    const int columnCount = sqlite3_column_count(statement.get());
    std::vector<SQLiteValue> row(static_cast<std::size_t>(columnCount));
    for (;;) {
        result = sqlite3_step(statement.get());
        if (result == SQLITE_DONE) {
            break;
        }
        if (result != SQLITE_ROW) {
            ThrowLastError(result);
        }
        if (onRow) {
            for (int i = 0; i < columnCount; ++i) {
                row[static_cast<std::size_t>(i)] = ReadColumn(statement.get(), i);
            }
            onRow(row);
        }
    }
}

int SQLiteDatabase::Execute(std::string_view sql, std::span<const SQLiteValue> values)
{
    Query(sql, values, {});
    return sqlite3_changes(m_db);
}

SQLiteValue SQLiteDatabase::ExecuteScalar(std::string_view sql, std::span<const SQLiteValue> values)
{
    SQLiteValue first;
    bool seen = false;
    Query(sql, values, [&](std::span<const SQLiteValue> row) {
        if (!seen && !row.empty()) {
            first = row.front();
        }
        seen = true;
    });
    return first;
}

std::int64_t SQLiteDatabase::LastInsertRowId() const
{
    return m_db != nullptr ? sqlite3_last_insert_rowid(m_db) : 0;
}

bool SQLiteDatabase::InTransaction() const
{
    return m_db != nullptr && sqlite3_get_autocommit(m_db) == 0;
}

std::string SQLiteDatabase::BeginTransaction()
{
    if (!InTransaction()) {
        Execute("BEGIN IMMEDIATE");
        m_savepointDepth = 0;
        return {};
    }
    std::string savepoint = "S" + std::to_string(++m_savepointDepth);
    try {
        Execute("SAVEPOINT " + Detail::SQLiteQuote(savepoint));
    } catch (...) {
        --m_savepointDepth;
        throw;
    }
    return savepoint;
}

void SQLiteDatabase::CommitTransaction(const std::string& savepoint)
{
    if (savepoint.empty()) {
        Execute("COMMIT");
    } else {
        Execute("RELEASE " + Detail::SQLiteQuote(savepoint));
        --m_savepointDepth;
    }
}

void SQLiteDatabase::RollbackTransaction(const std::string& savepoint) noexcept
{
    if (!InTransaction()) {
        // Nothing began, or SQLite rolled the transaction back itself.
        if (!savepoint.empty()) {
            --m_savepointDepth;
        }
        return;
    }
    m_suppressInjection = true;
    try {
        if (savepoint.empty()) {
            Execute("ROLLBACK");
        } else {
            const std::string quoted = Detail::SQLiteQuote(savepoint);
            Execute("ROLLBACK TO " + quoted);
            Execute("RELEASE " + quoted);
            --m_savepointDepth;
        }
    } catch (...) {
        // The original failure is the one worth reporting.
    }
    m_suppressInjection = false;
}

QString SQLiteDatabase::SetJournalModeWal()
{
    const SQLiteValue mode = ExecuteScalar("PRAGMA journal_mode=WAL");
    return SQLiteValueTraits<QString>::FromValue(mode);
}

QString SQLiteDatabase::JournalMode()
{
    return SQLiteValueTraits<QString>::FromValue(ExecuteScalar("PRAGMA journal_mode"));
}

std::vector<QString> SQLiteDatabase::TableColumns(std::string_view table)
{
    std::vector<QString> names;
    const SQLiteValue name = QString::fromUtf8(table.data(), static_cast<qsizetype>(table.size()));
    Query("SELECT \"name\" FROM pragma_table_info(?)", std::span<const SQLiteValue>(&name, 1),
          [&](std::span<const SQLiteValue> row) { names.push_back(SQLiteValueTraits<QString>::FromValue(row[0])); });
    return names;
}

void SQLiteDatabase::CreateTableCore(const Detail::SQLiteStatements& s)
{
    Execute(s.CreateTable);

    const std::string& table = s.TableName;
    const std::vector<QString> existing = TableColumns(table);
    for (std::size_t i = 0; i < s.ColumnNames.size(); ++i) {
        const QString name = QString::fromStdString(s.ColumnNames[i]);
        const bool present = std::any_of(existing.begin(), existing.end(), [&](const QString& column) {
            return column.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (present) {
            continue;
        }
        if (static_cast<int>(i) == s.PrimaryKeyIndex) {
            throw InvalidOperationException("The table " + table + " exists without its key column " +
                                            s.ColumnNames[i] + ".");
        }
        Execute("ALTER TABLE " + s.QuotedTable + " ADD COLUMN " + s.AddedColumnDefinitions[i]);
    }
    for (const std::string& createIndex : s.CreateIndexes) {
        Execute(createIndex);
    }
}

std::string SQLiteDatabase::Condition(const std::string& quotedColumn, QueryOperator op, SQLiteValue value,
                                      std::vector<SQLiteValue>& values)
{
    if (SQLiteIsNull(value)) {
        switch (op) {
        case QueryOperator::Equal:
            return quotedColumn + " IS NULL";
        case QueryOperator::NotEqual:
            return quotedColumn + " IS NOT NULL";
        default:
            return "0";
        }
    }
    values.push_back(std::move(value));
    switch (op) {
    case QueryOperator::Equal:
        return quotedColumn + " = ?";
    case QueryOperator::NotEqual:
        // Null-safe: a NULL column differs from every present value.
        return quotedColumn + " IS NOT ?";
    case QueryOperator::Less:
        return quotedColumn + " < ?";
    case QueryOperator::LessOrEqual:
        return quotedColumn + " <= ?";
    case QueryOperator::Greater:
        return quotedColumn + " > ?";
    case QueryOperator::GreaterOrEqual:
        return quotedColumn + " >= ?";
    }
    throw ArgumentOutOfRangeException("op");
}

} // namespace Veyra::Common
