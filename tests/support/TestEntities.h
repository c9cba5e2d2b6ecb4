// SPDX-License-Identifier: GPL-3.0-or-later
// Entities and helpers shared by the SQLite tests.
#pragma once

#include "common/core/sqlite/Repository.h"

#include "AwaitTask.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace LumoraTest {

using namespace Veyra::Common;

// An integer-keyed entity with an auto-increment key.
struct Note : IEntity<std::int32_t> {
    std::int32_t Id = 0;
    QString Text = QStringLiteral("");
    // Its column is declared without SQLiteNotNull, unlike those of the other non-key members, so
    // a note can be stored with no size.
    std::optional<std::int64_t> Size;
    double Weight = 0;
    bool Pinned = false;

    static constexpr std::string_view SQLiteTableName = "5A0C33E1";
    // Each column ties a stored name to a member. SQL that a test runs through RawDatabase must
    // use the stored names: the text of a note is column 4FC331D7 of table 5A0C33E1.
    static constexpr auto SQLiteColumns = std::make_tuple(
        SQLiteColumn("0F5E4BAA", &Note::Id, SQLitePrimaryKey, SQLiteAutoIncrement),
        SQLiteColumn("4FC331D7", &Note::Text, SQLiteNotNull), SQLiteColumn("F6A739AA", &Note::Size),
        SQLiteColumn("2B1C0D9E", &Note::Weight, SQLiteNotNull), SQLiteColumn("9D00AA17", &Note::Pinned, SQLiteNotNull));
    // Names the column by its stored string, so it has to change together with the entry for Text
    // above.
    static constexpr auto SQLiteIndexes = std::make_tuple(SQLiteIndex("IX_5A0C33E1_4FC331D7", {"4FC331D7"}));
};

// A text-keyed entity.
struct Tag : IEntity<QString> {
    QString Id = QStringLiteral("");
    QByteArray Data;

    static constexpr std::string_view SQLiteTableName = "7C1D2E3F";
    // The key has no auto-increment, so the test chooses each Id itself.
    static constexpr auto SQLiteColumns =
        std::make_tuple(SQLiteColumn("A1B2C3D4", &Tag::Id, SQLitePrimaryKey, SQLiteNotNull),
                        SQLiteColumn("E5F60718", &Tag::Data, SQLiteNotNull));
};

class NoteRepository : public Repository<Note, std::int32_t>
{
public:
    using Repository<>::AttemptAndRetry;
    // Forwards the base class's connection task under a public name; the caller awaits it to get
    // the connection.
    QCoro::Task<SQLiteConnection> Connection() { return GetDbConnection(); }
};

class TagRepository : public Repository<Tag, QString>
{
public:
    QCoro::Task<SQLiteConnection> Connection() { return GetDbConnection(); }
};

// A second handle on a database file, opened by the test itself with the plain C API, to look
// at what the code under test wrote.
class RawDatabase
{
public:
    // A file that cannot be opened is recorded as a test failure without throwing, so the test
    // runs on. SQLite expects the path in UTF-8, and a missing file is created.
    explicit RawDatabase(const QString& path)
    {
        const QByteArray p = path.toUtf8();
        if (sqlite3_open_v2(p.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << p.constData();
        }
        // The code under test may hold a lock on the same file; statements here wait up to two
        // seconds for it before they fail as busy.
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~RawDatabase() { sqlite3_close_v2(m_db); }
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    void Exec(const std::string& sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << (error ? error : "?");
        }
        // On success `error` is still null, which sqlite3_free accepts.
        sqlite3_free(error);
    }

    // Every row of a query, as text.
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The text belongs to the statement and is valid only until the next step, so the
                // row takes a copy. A NULL becomes "<null>", which keeps it apart from an empty
                // text; an integer 5 becomes "5".
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.emplace_back(text ? text : "<null>");
            }
            rows.push_back(std::move(row));
        }
        // An unfinalized statement would keep the connection from closing fully, since
        // sqlite3_close_v2 waits for the last one.
        sqlite3_finalize(statement);
        return rows;
    }

    // The first column of the first row. No rows and an empty text both give an empty string,
    // while NULL gives "<null>".
    std::string Scalar(const std::string& sql)
    {
        const auto rows = Rows(sql);
        return rows.empty() || rows.front().empty() ? std::string() : rows.front().front();
    }

    // The list can include sqlite_sequence, which SQLite itself adds once a table uses
    // AUTOINCREMENT, so a comparison with exact names has to allow for it.
    std::vector<std::string> Tables()
    {
        std::vector<std::string> names;
        for (const auto& row : Rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
            names.push_back(row.front());
        }
        return names;
    }

private:
    sqlite3* m_db = nullptr;
};

// A temp folder as the database directory, with fresh shared connections.
class DatabaseFixture : public ::testing::Test
{
protected:
    // The connections are shared by all repositories, so they are reset before the directory
    // changes; otherwise a test could go on using one opened on the folder of the test before it.
    void SetUp() override
    {
        ASSERT_TRUE(m_temp.isValid());
        Repository<>::ResetConnectionsForTesting();
        Repository<>::SetDataBaseDirectory(DataDirectory());
    }

    // Runs before m_temp is destroyed, so the shared connections are reset while their folder
    // still exists.
    void TearDown() override
    {
        Repository<>::ResetConnectionsForTesting();
        Repository<>::SetDataBaseDirectory(QString());
    }

    // Not created yet: the first repository operation creates it.
    QString DataDirectory() const { return QDir(m_temp.path()).filePath(QStringLiteral("data/db")); }
    QString MainFile() const { return QDir(DataDirectory()).filePath(QStringLiteral("application.dbf")); }

    // GoogleTest makes a new fixture object for each test, so each one gets its own folder,
    // removed with the object.
    QTemporaryDir m_temp;
};

} // namespace LumoraTest
