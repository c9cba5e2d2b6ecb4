// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the SQLite mapping layer itself on real files: the statements built from column
// lists, quoting, bound values, added columns, transactions and value conversions.
#include "TestEntities.h"

#include <QFileInfo>

using namespace Veyra::Common;
using namespace LumoraTest;

namespace {

// Names and values that would break a statement built by pasting text.
struct Hostile : IEntity<QString> {
    QString Id = QStringLiteral("");
    QString Body = QStringLiteral("");

    static constexpr std::string_view SQLiteTableName = "ta\"ble'; DROP TABLE \"5A0C33E1\"; --";
    static constexpr auto SQLiteColumns =
        std::make_tuple(SQLiteColumn("i\"d", &Hostile::Id, SQLitePrimaryKey, SQLiteNotNull),
                        SQLiteColumn("bo\"dy'--", &Hostile::Body, SQLiteNotNull));
};

enum class Colour : std::uint8_t { Red = 1, Blue = 200 };

struct Everything : IEntity<Guid> {
    Guid Id;
    std::int8_t I8 = 0;
    std::uint16_t U16 = 0;
    std::int64_t I64 = 0;
    std::uint64_t U64 = 0;
    float F = 0;
    Colour C = Colour::Red;
    DateTime When;
    TimeSpan Span;
    std::optional<QString> MaybeText;
    QByteArray Blob;

    static constexpr std::string_view SQLiteTableName = "E0E0E0E0";
    static constexpr auto SQLiteColumns = std::make_tuple(
        SQLiteColumn("00000001", &Everything::Id, SQLitePrimaryKey, SQLiteNotNull),
        SQLiteColumn("00000002", &Everything::I8), SQLiteColumn("00000003", &Everything::U16),
        SQLiteColumn("00000004", &Everything::I64), SQLiteColumn("00000005", &Everything::U64),
        SQLiteColumn("00000006", &Everything::F), SQLiteColumn("00000007", &Everything::C),
        SQLiteColumn("00000008", &Everything::When), SQLiteColumn("00000009", &Everything::Span),
        SQLiteColumn("0000000A", &Everything::MaybeText), SQLiteColumn("0000000B", &Everything::Blob, SQLiteNotNull));
};

struct TwoKeys {
    int A = 0;
    int B = 0;
    static constexpr std::string_view SQLiteTableName = "BAD";
    static constexpr auto SQLiteColumns = std::make_tuple(SQLiteColumn("a", &TwoKeys::A, SQLitePrimaryKey),
                                                          SQLiteColumn("b", &TwoKeys::B, SQLitePrimaryKey));
};

struct SameName {
    int A = 0;
    int B = 0;
    static constexpr std::string_view SQLiteTableName = "BAD";
    static constexpr auto SQLiteColumns =
        std::make_tuple(SQLiteColumn("col", &SameName::A), SQLiteColumn("COL", &SameName::B));
};

struct TextAutoIncrement {
    QString A;
    static constexpr std::string_view SQLiteTableName = "BAD";
    static constexpr auto SQLiteColumns =
        std::make_tuple(SQLiteColumn("a", &TextAutoIncrement::A, SQLitePrimaryKey, SQLiteAutoIncrement));
};

struct NoKey {
    int A = 0;
    static constexpr std::string_view SQLiteTableName = "NOKEY";
    static constexpr auto SQLiteColumns = std::make_tuple(SQLiteColumn("a", &NoKey::A));
};

class MappingTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(DataDirectory()));
        m_connection = Repository<>::GetConnection(File());
    }

    QString File() const { return QDir(DataDirectory()).filePath(QStringLiteral("mapping.dbf")); }

    SQLiteConnection m_connection;
};

TEST_F(MappingTest, QuotedNamesAndBoundValuesCannotChangeAStatement)
{
    m_connection.Run([](SQLiteDatabase& db) {
        db.CreateTable<Note>();
        Note keep;
        keep.Text = QStringLiteral("keep");
        db.Insert(keep);
        db.CreateTable<Hostile>();

        const QString evil = QStringLiteral("x'); DELETE FROM \"5A0C33E1\"; --\"");
        Hostile a;
        a.Id = evil;
        a.Body = QStringLiteral("b\"ody' OR '1'='1");
        Hostile b;
        b.Id = QStringLiteral("plain");
        EXPECT_EQ(db.Insert(a), 1);
        EXPECT_EQ(db.Insert(b), 1);

        const std::optional<Hostile> found = db.Find<Hostile>(evil);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->Body, a.Body);
        // A value that looks like a condition matches only itself.
        EXPECT_EQ(db.Count(QueryPredicate<Hostile>::Equal(&Hostile::Body, QStringLiteral("' OR '1'='1"))), 0);
        EXPECT_EQ(db.Count<Hostile>(), 2);
        EXPECT_EQ(db.Count<Note>(), 1);
        EXPECT_EQ(db.DeleteByKey<Hostile>(evil), 1);
        EXPECT_EQ(db.Count<Hostile>(), 1);
    });
    RawDatabase raw(File());
    const auto tables = raw.Tables();
    EXPECT_NE(std::find(tables.begin(), tables.end(), std::string(Hostile::SQLiteTableName)), tables.end());
    EXPECT_EQ(raw.Scalar("SELECT COUNT(*) FROM \"5A0C33E1\""), "1");
}

TEST_F(MappingTest, OlderTableGetsItsMissingColumnsAndKeepsItsRows)
{
    {
        RawDatabase raw(File());
        raw.Exec(
            "CREATE TABLE \"5A0C33E1\" (\"0F5E4BAA\" INTEGER PRIMARY KEY AUTOINCREMENT, \"4FC331D7\" TEXT NOT NULL)");
        raw.Exec("INSERT INTO \"5A0C33E1\" VALUES (7, 'old row')");
    }
    m_connection.Run([](SQLiteDatabase& db) {
        db.CreateTable<Note>();
        const std::vector<QString> columns = db.TableColumns("5A0C33E1");
        EXPECT_EQ(columns, (std::vector<QString>{QStringLiteral("0F5E4BAA"), QStringLiteral("4FC331D7"),
                                                 QStringLiteral("F6A739AA"), QStringLiteral("2B1C0D9E"),
                                                 QStringLiteral("9D00AA17")}));
        const std::optional<Note> old = db.Find<Note>(7);
        ASSERT_TRUE(old.has_value());
        EXPECT_EQ(old->Text, QStringLiteral("old row"));
        EXPECT_EQ(old->Size, std::nullopt);
        EXPECT_EQ(old->Weight, 0.0);
        EXPECT_FALSE(old->Pinned);

        Note added;
        added.Text = QStringLiteral("new");
        added.Weight = 2;
        db.Insert(added);
        EXPECT_EQ(added.Id, 8);
        // Preparing again changes nothing.
        db.CreateTable<Note>();
        EXPECT_EQ(db.Count<Note>(), 2);
    });
}

TEST_F(MappingTest, TableWithoutItsKeyColumnIsRefused)
{
    {
        RawDatabase raw(File());
        raw.Exec("CREATE TABLE \"7C1D2E3F\" (\"E5F60718\" BLOB)");
    }
    EXPECT_THROW(m_connection.Run([](SQLiteDatabase& db) { db.CreateTable<Tag>(); }), InvalidOperationException);
    EXPECT_FALSE(m_connection.HasMapping<Tag>());
}

TEST_F(MappingTest, ValuesOfEveryMemberTypeRoundTrip)
{
    Everything e;
    e.Id = Guid::NewGuid();
    e.I8 = -5;
    e.U16 = 65535;
    e.I64 = -9'000'000'000'000'000'000LL;
    e.U64 = 18'446'744'073'709'551'615ULL;
    e.F = 0.25f;
    e.C = Colour::Blue;
    e.When = DateTime(638'000'000'000'000'123LL);
    e.Span = TimeSpan(-42);
    e.MaybeText = QStringLiteral("é ü 中");
    e.Blob = QByteArray("\x00\x01\xff", 3);

    Everything empty;
    empty.Id = Guid::NewGuid();

    m_connection.Run([&](SQLiteDatabase& db) {
        db.CreateTable<Everything>();
        db.Insert(e);
        db.Insert(empty);
        const std::optional<Everything> back = db.Find<Everything>(e.Id);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->Id, e.Id);
        EXPECT_EQ(back->I8, e.I8);
        EXPECT_EQ(back->U16, e.U16);
        EXPECT_EQ(back->I64, e.I64);
        EXPECT_EQ(back->U64, e.U64);
        EXPECT_EQ(back->F, e.F);
        EXPECT_EQ(back->C, e.C);
        EXPECT_EQ(back->When.Ticks(), e.When.Ticks());
        EXPECT_EQ(back->Span.Ticks(), e.Span.Ticks());
        EXPECT_EQ(back->MaybeText, e.MaybeText);
        EXPECT_EQ(back->Blob, e.Blob);

        // An empty array is an empty blob, not NULL; an empty optional is NULL.
        const std::optional<Everything> none = db.Find<Everything>(empty.Id);
        ASSERT_TRUE(none.has_value());
        EXPECT_EQ(none->MaybeText, std::nullopt);
        EXPECT_TRUE(none->Blob.isEmpty());
        EXPECT_EQ(db.Count(QueryPredicate<Everything>::Equal(&Everything::MaybeText, std::nullopt)), 1);
        EXPECT_EQ(db.Count(QueryPredicate<Everything>::Compare(&Everything::MaybeText, QueryOperator::NotEqual,
                                                               QStringLiteral("other"))),
                  2);
    });
    RawDatabase raw(File());
    EXPECT_EQ(raw.Scalar("SELECT typeof(\"0000000B\") FROM \"E0E0E0E0\" WHERE \"0000000A\" IS NULL"), "blob");
    EXPECT_EQ(raw.Scalar("SELECT \"00000001\" FROM \"E0E0E0E0\" WHERE \"00000002\" = -5"), e.Id.ToString('D'));
}

TEST_F(MappingTest, AbsentAndEmptyTextStayDistinct)
{
    m_connection.Run([](SQLiteDatabase& db) {
        db.CreateTable<Tag>();
        Tag empty;
        empty.Id = QStringLiteral("");
        db.Insert(empty);
        const std::optional<Tag> back = db.Find<Tag>(QStringLiteral(""));
        ASSERT_TRUE(back.has_value());
        EXPECT_FALSE(back->Id.isNull());
        EXPECT_TRUE(back->Id.isEmpty());
        EXPECT_EQ(db.Count(QueryPredicate<Tag>::Equal(&Tag::Id, QString())), 0);
        // A null text in a NOT NULL column is refused, not stored as "".
        Tag absent;
        absent.Id = QString();
        EXPECT_THROW(db.Insert(absent), NotNullConstraintViolationException);
    });
}

TEST_F(MappingTest, TextsComeBackCharacterForCharacter)
{
    const QString texts[] = {
        QStringLiteral("\uFEFFleading byte-order mark"),
        QStringLiteral("\uFEFF\uFEFF"),
        QStringLiteral("inner \uFEFF mark"),
        QStringLiteral("nul\u0000inside"),
    };
    m_connection.Run([&](SQLiteDatabase& db) {
        db.CreateTable<Tag>();
        for (const QString& text : texts) {
            SCOPED_TRACE(text.toStdString());
            Tag tag;
            tag.Id = text;
            db.Insert(tag);
            const std::optional<Tag> back = db.Find<Tag>(text);
            ASSERT_TRUE(back.has_value());
            EXPECT_EQ(back->Id, text);
        }
    });
}

TEST_F(MappingTest, TransactionsRollBackEverythingAndNest)
{
    m_connection.Run([](SQLiteDatabase& db) {
        db.CreateTable<Note>();
        Note a;
        a.Text = QStringLiteral("a");
        EXPECT_THROW(db.RunInTransaction([&] {
            db.Insert(a);
            throw InvalidOperationException("stop");
        }),
                     InvalidOperationException);
        EXPECT_FALSE(db.InTransaction());
        EXPECT_EQ(db.Count<Note>(), 0);

        db.RunInTransaction([&] {
            Note outer;
            outer.Text = QStringLiteral("outer");
            db.Insert(outer);
            EXPECT_THROW(db.RunInTransaction([&] {
                Note inner;
                inner.Text = QStringLiteral("inner");
                db.Insert(inner);
                throw InvalidOperationException("inner");
            }),
                         InvalidOperationException);
            EXPECT_TRUE(db.InTransaction());
        });
        EXPECT_EQ(db.Count<Note>(), 1);
        EXPECT_EQ(db.FirstOrDefault<Note>()->Text, QStringLiteral("outer"));
    });
}

TEST_F(MappingTest, BadMappingsAndStatementsAreRefused)
{
    m_connection.Run([](SQLiteDatabase& db) {
        EXPECT_THROW(db.CreateTable<TwoKeys>(), InvalidOperationException);
        EXPECT_THROW(db.CreateTable<SameName>(), InvalidOperationException);
        EXPECT_THROW(db.CreateTable<TextAutoIncrement>(), InvalidOperationException);

        db.CreateTable<NoKey>();
        NoKey row;
        EXPECT_EQ(db.Insert(row), 1);
        EXPECT_THROW(db.Update(row), NotSupportedException);
        EXPECT_THROW(db.Delete(row), NotSupportedException);

        // One statement per call; the value count must match the parameters.
        EXPECT_THROW(db.Execute("SELECT 1; SELECT 2"), ArgumentException);
        EXPECT_THROW(db.Execute("SELECT ?"), ArgumentException);
        EXPECT_THROW(db.Execute("SELEKT"), SQLiteException);
        EXPECT_EQ(Detail::SQLiteQuote("a\"b"), "\"a\"\"b\"");
        EXPECT_THROW(Detail::SQLiteQuote(std::string_view("a\0b", 3)), ArgumentException);
    });
}

} // namespace
