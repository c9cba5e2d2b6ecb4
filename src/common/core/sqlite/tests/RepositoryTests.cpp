// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the repository bases on real SQLite files in a temp folder: file and table
// creation, the entity operations, the retry policy and the shared connections.
#include "TestEntities.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

using namespace Veyra::Common;
using namespace LumoraTest;

namespace {

// The waits before retries are recorded and end at once, unless a test puts another delay in.
class RepositoryTest : public DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        Repository<>::SetRetryDelayForTesting(
            [this](std::chrono::milliseconds wait, CancellationToken token) -> QCoro::Task<> {
                token.ThrowIfCancellationRequested();
                m_delays.push_back(wait.count());
                co_return;
            });
    }

    std::vector<std::int64_t> m_delays;
};

Note MakeNote(const char* text, std::optional<std::int64_t> size = std::nullopt)
{
    Note note;
    note.Text = QString::fromUtf8(text);
    note.Size = size;
    return note;
}

TEST_F(RepositoryTest, FirstUseCreatesDirectoryFileWalAndTablesOfEachEntity)
{
    ASSERT_FALSE(QFileInfo::exists(DataDirectory()));
    NoteRepository notes;
    Note note = MakeNote("first");
    EXPECT_EQ(Await(notes.InsertAsync(note)), 1);
    ASSERT_TRUE(QFileInfo::exists(MainFile()));

    TagRepository tags;
    Tag tag;
    tag.Id = QStringLiteral("t");
    EXPECT_EQ(Await(tags.InsertAsync(tag)), 1);

    RawDatabase raw(MainFile());
    const auto tables = raw.Tables();
    EXPECT_NE(std::find(tables.begin(), tables.end(), "5A0C33E1"), tables.end());
    EXPECT_NE(std::find(tables.begin(), tables.end(), "7C1D2E3F"), tables.end());
    EXPECT_EQ(raw.Scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(raw.Scalar("SELECT name FROM sqlite_master WHERE type = 'index'"), "IX_5A0C33E1_4FC331D7");

    // Both repositories share the one connection to the file.
    EXPECT_TRUE(Await(notes.Connection()) == Await(tags.Connection()));
}

TEST_F(RepositoryTest, UnsetDirectoryFailsWithoutCreatingAFileAndIsNotRemembered)
{
    Repository<>::SetDataBaseDirectory(QStringLiteral("  "));
    NoteRepository notes;
    Note note = MakeNote("x");
    try {
        Await(notes.InsertAsync(note));
        FAIL() << "expected a failure";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName(), "dataBaseDirectory");
    }
    EXPECT_THROW(Repository<>::DataBaseDirectory(), ArgumentNullException);
    EXPECT_FALSE(QFileInfo::exists(DataDirectory()));

    // Once the directory is set, the same process connects.
    Repository<>::SetDataBaseDirectory(DataDirectory());
    EXPECT_EQ(Await(notes.InsertAsync(note)), 1);
    EXPECT_TRUE(QFileInfo::exists(MainFile()));
}

TEST_F(RepositoryTest, FailedOpenIsTriedAgainOnTheNextStatement)
{
    // A directory where the database file should be makes the open fail.
    ASSERT_TRUE(QDir().mkpath(MainFile()));
    NoteRepository notes;
    Note note = MakeNote("x");
    EXPECT_THROW(Await(notes.InsertAsync(note)), SQLiteException);

    ASSERT_TRUE(QDir(MainFile()).removeRecursively());
    EXPECT_EQ(Await(notes.InsertAsync(note)), 1);
    EXPECT_EQ(Await(notes.CountAsync()), 1);
}

TEST_F(RepositoryTest, EntityOperationsRoundTrip)
{
    NoteRepository notes;
    Note a = MakeNote("alpha", 10);
    a.Weight = 1.5;
    a.Pinned = true;
    Note b = MakeNote("beta");
    EXPECT_EQ(Await(notes.InsertAsync(a)), 1);
    EXPECT_EQ(Await(notes.InsertAsync(b)), 1);
    EXPECT_GT(a.Id, 0);
    EXPECT_EQ(b.Id, a.Id + 1);

    const std::optional<Note> found = Await(notes.FindAsync(a.Id));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->Text, QStringLiteral("alpha"));
    EXPECT_EQ(found->Size, std::optional<std::int64_t>(10));
    EXPECT_EQ(found->Weight, 1.5);
    EXPECT_TRUE(found->Pinned);
    EXPECT_EQ(Await(notes.FindAsync(b.Id))->Size, std::nullopt);

    b.Text = QStringLiteral("beta 2");
    b.Size = 7;
    EXPECT_EQ(Await(notes.UpdateAsync(b)), 1);
    EXPECT_EQ(Await(notes.FindAsync(b.Id))->Text, QStringLiteral("beta 2"));

    const auto byText =
        Await(notes.FirstOrDefaultAsync(QueryPredicate<Note>::Equal(&Note::Text, QStringLiteral("beta 2"))));
    ASSERT_TRUE(byText.has_value());
    EXPECT_EQ(byText->Id, b.Id);
    EXPECT_FALSE(Await(notes.FirstOrDefaultAsync(QueryPredicate<Note>::Equal(&Note::Text, QStringLiteral("none")))));
    EXPECT_EQ(Await(notes.CountAsync(QueryPredicate<Note>::Compare(&Note::Size, QueryOperator::Greater, 8))), 1);
    EXPECT_EQ(Await(notes.QueryAsync()).size(), 2u);

    EXPECT_TRUE(Await(notes.ExistAsync(a.Id)));
    EXPECT_EQ(Await(notes.DeleteAsync(a.Id)), 1);
    EXPECT_FALSE(Await(notes.ExistAsync(a.Id)));
    EXPECT_FALSE(Await(notes.FindAsync(a.Id)).has_value());
    // Missing rows are no failure.
    EXPECT_EQ(Await(notes.DeleteAsync(a.Id)), 0);
    EXPECT_EQ(Await(notes.UpdateAsync(a)), 0);
    EXPECT_EQ(Await(notes.DeleteAsync(b)), 1);
    EXPECT_EQ(Await(notes.CountAsync()), 0);
}

TEST_F(RepositoryTest, InsertOrUpdateInsertsForADefaultKeyAndReplacesOtherwise)
{
    NoteRepository notes;
    Note fresh = MakeNote("fresh");
    const auto inserted = Await(notes.InsertOrUpdateAsync(fresh));
    EXPECT_EQ(inserted, std::make_pair(1, DbRowExecResult::Insert));
    EXPECT_GT(fresh.Id, 0);

    fresh.Text = QStringLiteral("changed");
    EXPECT_EQ(Await(notes.InsertOrUpdateAsync(fresh)), std::make_pair(1, DbRowExecResult::Update));
    EXPECT_EQ(Await(notes.FindAsync(fresh.Id))->Text, QStringLiteral("changed"));

    // A key that no row has yet is written through the replace path and reported as Update.
    Note chosen = MakeNote("chosen");
    chosen.Id = 500;
    EXPECT_EQ(Await(notes.InsertOrUpdateAsync(chosen)), std::make_pair(1, DbRowExecResult::Update));
    EXPECT_TRUE(Await(notes.ExistAsync(500)));
    EXPECT_EQ(Await(notes.CountAsync()), 2);

    // An empty text key is a real key: replace path.
    TagRepository tags;
    Tag empty;
    empty.Id = QStringLiteral("");
    EXPECT_EQ(Await(tags.InsertOrUpdateAsync(empty)), std::make_pair(1, DbRowExecResult::Update));
    EXPECT_TRUE(Await(tags.ExistAsync(QStringLiteral(""))));
}

TEST_F(RepositoryTest, DefaultKeysAnswerWithoutTouchingTheDatabase)
{
    // With no directory any database access would fail.
    Repository<>::SetDataBaseDirectory(QString());
    NoteRepository notes;
    TagRepository tags;
    EXPECT_FALSE(Await(notes.FindAsync(0)).has_value());
    EXPECT_FALSE(Await(notes.ExistAsync(0)));
    EXPECT_FALSE(Await(tags.FindAsync(QString())).has_value());
    EXPECT_FALSE(Await(tags.ExistAsync(QString())));
    EXPECT_THROW(Await(tags.ExistAsync(QStringLiteral(""))), ArgumentNullException);
}

TEST_F(RepositoryTest, RangeFormsRunInOneTransaction)
{
    NoteRepository notes;
    std::vector<Note> batch{MakeNote("a"), MakeNote("b"), MakeNote("c")};
    EXPECT_EQ(Await(notes.InsertRangeAsync(batch)), 3);
    EXPECT_GT(batch[0].Id, 0);
    EXPECT_EQ(batch[2].Id, batch[0].Id + 2);

    for (Note& note : batch) {
        note.Text += QStringLiteral("!");
    }
    EXPECT_EQ(Await(notes.UpdateRangeAsync(batch)), 3);
    EXPECT_EQ(Await(notes.FindAsync(batch[1].Id))->Text, QStringLiteral("b!"));

    // One entity breaks the NOT NULL constraint: none of the batch is written, and a
    // constraint violation is not retried.
    int retries = 0;
    Repository<>::SetRetryObserverForTesting([&](int, std::chrono::milliseconds) { ++retries; });
    std::vector<Note> broken{MakeNote("d"), MakeNote("e"), MakeNote("f")};
    broken[1].Text = QString();
    EXPECT_THROW(Await(notes.InsertRangeAsync(broken)), NotNullConstraintViolationException);
    EXPECT_EQ(Await(notes.CountAsync()), 3);
    EXPECT_EQ(retries, 0);

    std::vector<Note> updates = batch;
    updates[0].Text = QStringLiteral("changed");
    updates[2].Text = QString();
    EXPECT_THROW(Await(notes.UpdateRangeAsync(updates)), NotNullConstraintViolationException);
    EXPECT_EQ(Await(notes.FindAsync(batch[0].Id))->Text, QStringLiteral("a!"));

    // The item-by-item default keeps what was deleted before a failure; here nothing fails.
    EXPECT_EQ(Await(notes.DeleteRangeAsync(std::vector<std::int32_t>{batch[0].Id, batch[1].Id, 9999})), 2);
    EXPECT_EQ(Await(notes.DeleteRangeAsync(std::vector<Note>{batch[2]})), 1);
    EXPECT_EQ(Await(notes.CountAsync()), 0);
}

TEST_F(RepositoryTest, InsertOrUpdateOverASequenceYieldsOneTriplePerEntity)
{
    NoteRepository notes;
    Note existing = MakeNote("old");
    Await(notes.InsertAsync(existing));
    existing.Text = QStringLiteral("new");

    std::vector<std::tuple<int, DbRowExecResult, Note>> seen;
    Await([&]() -> QCoro::Task<> {
        auto sequence = notes.InsertOrUpdateAsync(std::vector<Note>{existing, MakeNote("added")});
        QCORO_FOREACH(const auto& triple, sequence)
        {
            seen.push_back(triple);
        }
    }());
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<1>(seen[0]), DbRowExecResult::Update);
    EXPECT_EQ(std::get<1>(seen[1]), DbRowExecResult::Insert);
    EXPECT_GT(std::get<2>(seen[1]).Id, existing.Id);
    EXPECT_EQ(Await(notes.FindAsync(existing.Id))->Text, QStringLiteral("new"));
}

TEST_F(RepositoryTest, InjectedBusyFailureIsTriedElevenTimesWithDoublingWaits)
{
    NoteRepository notes;
    SQLiteConnection connection = Await(notes.Connection());
    std::vector<std::int64_t> waits;
    Repository<>::SetRetryObserverForTesting([&](int retry, std::chrono::milliseconds wait) {
        EXPECT_EQ(retry, static_cast<int>(waits.size()) + 1);
        waits.push_back(wait.count());
    });
    // Each wait comes after the failure it follows and before the next run.
    std::vector<int> failuresBeforeWait;
    Repository<>::SetRetryDelayForTesting([&](std::chrono::milliseconds wait, CancellationToken) -> QCoro::Task<> {
        failuresBeforeWait.push_back(connection.InjectedFailuresRaisedForTesting());
        m_delays.push_back(wait.count());
        co_return;
    });
    connection.InjectFailuresForTesting(SQLITE_BUSY, 100);

    Note note = MakeNote("busy");
    try {
        Await(notes.InsertAsync(note));
        FAIL() << "expected the busy failure";
    } catch (const SQLiteException& e) {
        EXPECT_EQ(e.Result(), SQLITE_BUSY);
    }

    const std::vector<std::int64_t> doubling{2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};
    EXPECT_EQ(connection.InjectedFailuresRaisedForTesting(), 11);
    EXPECT_EQ(waits, doubling);
    // The delay was asked for every announced wait: 2046 ms in all.
    EXPECT_EQ(m_delays, doubling);
    EXPECT_EQ(std::accumulate(m_delays.begin(), m_delays.end(), std::int64_t{0}), 2046);
    EXPECT_EQ(failuresBeforeWait, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    // Fewer failures than retries: the operation succeeds in the end.
    Repository<>::SetRetryObserverForTesting(nullptr);
    m_delays.clear();
    connection.InjectFailuresForTesting(SQLITE_IOERR_WRITE, 3);
    EXPECT_EQ(Await(notes.InsertAsync(note)), 1);
    EXPECT_EQ(connection.InjectedFailuresRaisedForTesting(), 3);
    EXPECT_EQ(m_delays, (std::vector<std::int64_t>{2, 4, 8}));
    connection.InjectFailuresForTesting(0, 0);
}

TEST_F(RepositoryTest, DeterministicFailuresAreNotRetried)
{
    NoteRepository notes;
    SQLiteConnection connection = Await(notes.Connection());
    int retries = 0;
    Repository<>::SetRetryObserverForTesting([&](int, std::chrono::milliseconds) { ++retries; });

    for (const int code : {SQLITE_CONSTRAINT_UNIQUE, SQLITE_CONSTRAINT_NOTNULL, SQLITE_CORRUPT, SQLITE_MISUSE}) {
        connection.InjectFailuresForTesting(code, 100);
        Note note = MakeNote("x");
        EXPECT_THROW(Await(notes.InsertAsync(note)), SQLiteException) << code;
        EXPECT_EQ(connection.InjectedFailuresRaisedForTesting(), 1) << code;
    }
    connection.InjectFailuresForTesting(0, 0);

    // A real violation: a duplicate key through plain INSERT.
    TagRepository tags;
    Tag tag;
    tag.Id = QStringLiteral("k");
    Await(tags.InsertAsync(tag));
    try {
        Await(tags.InsertAsync(tag));
        FAIL() << "expected a unique-constraint failure";
    } catch (const SQLiteException& e) {
        EXPECT_EQ(e.Result(), SQLITE_CONSTRAINT);
        EXPECT_FALSE(e.IsTransient());
    }
    EXPECT_EQ(retries, 0);
}

TEST_F(RepositoryTest, CancellingDuringTheRetryWaitsStopsTheOperation)
{
    NoteRepository notes;
    SQLiteConnection connection = Await(notes.Connection());
    connection.InjectFailuresForTesting(SQLITE_LOCKED, 100);

    // The token is cancelled while the third wait runs; the real delay must end there.
    CancellationTokenSource source;
    Repository<>::SetRetryDelayForTesting(
        [&](std::chrono::milliseconds wait, CancellationToken token) -> QCoro::Task<> {
            m_delays.push_back(wait.count());
            if (m_delays.size() == 3) {
                source.Cancel();
                auto delay = Detail::SQLiteRetryDelayAsync(wait, token);
                co_await std::move(delay);
            }
        });
    Note note = MakeNote("x");
    EXPECT_THROW(Await(notes.InsertAsync(note, source.Token())), OperationCanceledException);
    EXPECT_LT(connection.InjectedFailuresRaisedForTesting(), 11);
    EXPECT_EQ(connection.InjectedFailuresRaisedForTesting(), 3);
    EXPECT_EQ(m_delays, (std::vector<std::int64_t>{2, 4, 8}));
    connection.InjectFailuresForTesting(0, 0);

    // A token cancelled up front runs nothing.
    EXPECT_THROW(Await(notes.InsertAsync(note, CancellationToken::Canceled())), OperationCanceledException);
    EXPECT_EQ(Await(notes.CountAsync()), 0);
}

TEST_F(RepositoryTest, RetryDelayWaitsItsTimeAndEndsWhenTheTokenIsCancelled)
{
    // On the event loop the delay runs on timers: a short one is waited out in full.
    const auto started = std::chrono::steady_clock::now();
    Await(Detail::SQLiteRetryDelayAsync(std::chrono::milliseconds(16), {}));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(16));

    // An hour-long wait ends as soon as the token is cancelled (else the await times out).
    CancellationTokenSource source;
    QTimer::singleShot(0, [&] { source.Cancel(); });
    EXPECT_THROW(Await(Detail::SQLiteRetryDelayAsync(std::chrono::hours(1), source.Token()), 10000),
                 OperationCanceledException);
}

TEST_F(RepositoryTest, AttemptAndRetryPassesOtherFailuresThroughAtOnce)
{
    int runs = 0;
    EXPECT_THROW(Await(NoteRepository::AttemptAndRetry<int>([&](CancellationToken) -> QCoro::Task<int> {
                     ++runs;
                     throw InvalidOperationException("mapping");
                     co_return 0;
                 })),
                 InvalidOperationException);
    EXPECT_EQ(runs, 1);

    runs = 0;
    const int value = Await(NoteRepository::AttemptAndRetry<int>(
        [&](CancellationToken) -> QCoro::Task<int> {
            if (++runs < 3) {
                throw SQLiteException(SQLITE_BUSY, "busy");
            }
            co_return 42;
        },
        2));
    EXPECT_EQ(value, 42);
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(m_delays, (std::vector<std::int64_t>{2, 4}));

    runs = 0;
    EXPECT_THROW(Await(NoteRepository::AttemptAndRetry<int>(
                     [&](CancellationToken) -> QCoro::Task<int> {
                         ++runs;
                         throw SQLiteException(SQLITE_BUSY, "busy");
                         co_return 0;
                     },
                     1)),
                 SQLiteException);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(m_delays, (std::vector<std::int64_t>{2, 4, 2}));
}

TEST_F(RepositoryTest, StatementsRunOffTheCallingThreadAndResultsComeBackToIt)
{
    NoteRepository notes;
    SQLiteConnection connection = Await(notes.Connection());
    QThread* const caller = QThread::currentThread();
    QThread* worker = nullptr;
    QThread* resumedOn = nullptr;
    Await([&]() -> QCoro::Task<> {
        // The statement is made outside the co_await expression: GCC 12 destroys a closure
        // written inside one twice.
        auto statement = connection.RunAsync([&](SQLiteDatabase&) { worker = QThread::currentThread(); });
        co_await std::move(statement);
        resumedOn = QThread::currentThread();
    }());
    EXPECT_NE(worker, caller);
    EXPECT_EQ(resumedOn, caller);

    // Statements submitted at once run one after another, in order.
    std::vector<int> order;
    std::vector<QCoro::Task<int>> tasks;
    for (int i = 0; i < 20; ++i) {
        tasks.push_back(connection.RunAsync([&order, i](SQLiteDatabase& db) {
            order.push_back(i);
            return static_cast<int>(Detail::SQLiteToInt64(db.ExecuteScalar("SELECT ?", {std::int64_t{i}})));
        }));
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(Await(std::move(tasks[static_cast<std::size_t>(i)])), i);
    }
    std::vector<int> expected(20);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
}

TEST_F(RepositoryTest, ConcurrentFirstUsesFromPlainThreadsMakeOneConnectionAndOneTable)
{
    NoteRepository notes;
    constexpr int kThreads = 8;
    std::vector<SQLiteConnection> got(kThreads);
    std::atomic<int> done{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            // These threads run no event loop: the coroutines finish on the file's worker.
            [](NoteRepository& repo, SQLiteConnection& out, std::atomic<int>& finished,
               std::atomic<int>& failures) -> QCoro::Task<> {
                try {
                    out = co_await repo.Connection();
                } catch (...) {
                    ++failures;
                }
                ++finished;
            }(notes, got[static_cast<std::size_t>(i)], done, failed);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    ASSERT_TRUE(WaitUntil([&] { return done.load() == kThreads; }, 10000));
    EXPECT_EQ(failed.load(), 0);
    for (const SQLiteConnection& connection : got) {
        EXPECT_TRUE(connection == got.front());
    }
    EXPECT_TRUE(got.front().HasMapping<Note>());
    RawDatabase raw(MainFile());
    EXPECT_EQ(raw.Tables(), (std::vector<std::string>{"5A0C33E1", "sqlite_sequence"}));
}

TEST_F(RepositoryTest, ConnectionsToOneFileShareTheirHandleAndTheSyncFileIsSeparate)
{
    const QString path = QDir(m_temp.path()).filePath(QStringLiteral("other.dbf"));
    const SQLiteConnection a = Repository<>::GetConnection(path);
    const SQLiteConnection b = Repository<>::GetConnection(QDir(m_temp.path()).filePath(QStringLiteral("./other.dbf")));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(QFileInfo::exists(path)); // not touched before the first statement

    const SQLiteConnection sync = Repository<>::GetDbConnectionSync<Tag>();
    EXPECT_TRUE(sync.HasMapping<Tag>());
    EXPECT_FALSE(sync.HasMapping<Note>());
    const QString second = QDir(DataDirectory()).filePath(QStringLiteral("application2.dbf"));
    EXPECT_EQ(sync.DatabasePath(), second);
    RawDatabase raw(second);
    EXPECT_EQ(raw.Tables(), std::vector<std::string>{"7C1D2E3F"});
    EXPECT_EQ(raw.Scalar("PRAGMA journal_mode"), "wal");
    EXPECT_TRUE(Repository<>::GetDbConnectionSync<Tag>() == sync);
}

} // namespace
