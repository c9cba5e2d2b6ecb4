// SPDX-License-Identifier: GPL-3.0-or-later
// The static services of the SQLite repository bases.
#include "common/core/sqlite/Repository.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace Veyra::Common {

namespace {

struct SharedState {
    std::mutex Mutex;
    QString DataBaseDirectory;
    std::optional<SQLiteConnection> DbConnection;
    std::optional<SQLiteConnection> ConnectionSync;
    std::function<void(int, std::chrono::milliseconds)> RetryObserver;
    Repository<>::RetryDelay RetryDelay;
};

SharedState& State()
{
    static SharedState state;
    return state;
}

QString DirectoryLocked(const SharedState& state)
{
    if (state.DataBaseDirectory.trimmed().isEmpty()) {
        throw ArgumentNullException("dataBaseDirectory");
    }
    return state.DataBaseDirectory;
}

// The directory (created when missing) joined with the file name.
QString FilePathLocked(const SharedState& state, const char* fileName)
{
    const QString directory = DirectoryLocked(state);
    if (!QDir().mkpath(directory)) {
        throw IOException("Could not create the database directory: " + directory.toStdString());
    }
    return QDir(directory).filePath(QString::fromLatin1(fileName));
}

bool CanWaitOnEventLoop()
{
    QThread* current = QThread::currentThread();
    const QCoreApplication* app = QCoreApplication::instance();
    if (current == nullptr || current->eventDispatcher() == nullptr) {
        return false;
    }
    return (app != nullptr && app->thread() == current) || current->loopLevel() > 0;
}

} // namespace

namespace Detail {

QCoro::Task<> SQLiteRetryDelayAsync(std::chrono::milliseconds delay, CancellationToken cancellationToken)
{
    // Short slices, so that a cancellation ends the wait promptly without a callback on the token.
    constexpr std::chrono::milliseconds slice(10);
    const auto deadline = std::chrono::steady_clock::now() + delay;
    for (;;) {
        cancellationToken.ThrowIfCancellationRequested();
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            co_return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        const auto step = std::max(std::chrono::milliseconds(1), std::min(slice, left));
        if (CanWaitOnEventLoop()) {
            co_await QCoro::sleepFor(step);
        } else {
            std::this_thread::sleep_for(step);
        }
    }
}

} // namespace Detail

QString Repository<>::DataBaseDirectory()
{
    SharedState& state = State();
    std::lock_guard lock(state.Mutex);
    return DirectoryLocked(state);
}

void Repository<>::SetDataBaseDirectory(const QString& dataBaseDirectory)
{
    SharedState& state = State();
    std::lock_guard lock(state.Mutex);
    state.DataBaseDirectory = dataBaseDirectory;
}

SQLiteConnection Repository<>::GetConnection(const QString& dbPath)
{
    return SQLiteConnection::Open(dbPath);
}

SQLiteConnection Repository<>::DbConnection()
{
    // Made once; a failure (directory unset or not creatable) is not kept, so a later call
    // succeeds once the cause is gone.
    SharedState& state = State();
    std::lock_guard lock(state.Mutex);
    if (!state.DbConnection) {
        state.DbConnection = SQLiteConnection::Open(FilePathLocked(state, DataBaseFileName));
    }
    return *state.DbConnection;
}

SQLiteConnection Repository<>::ConnectionSync()
{
    SharedState& state = State();
    std::lock_guard lock(state.Mutex);
    if (!state.ConnectionSync) {
        state.ConnectionSync = SQLiteConnection::Open(FilePathLocked(state, DataBaseFileName2));
    }
    return *state.ConnectionSync;
}

void Repository<>::ResetConnectionsForTesting()
{
    SharedState& state = State();
    std::lock_guard lock(state.Mutex);
    state.DbConnection.reset();
    state.ConnectionSync.reset();
    state.RetryObserver = nullptr;
    state.RetryDelay = nullptr;
}

void Repository<>::SetRetryObserverForTesting(std::function<void(int, std::chrono::milliseconds)> observer)
{
    SharedState& state = State();
    std::lock_guard lock(state.Mutex);
    state.RetryObserver = std::move(observer);
}

void Repository<>::NotifyRetry(int retry, std::chrono::milliseconds wait)
{
    std::function<void(int, std::chrono::milliseconds)> observer;
    {
        SharedState& state = State();
        std::lock_guard lock(state.Mutex);
        observer = state.RetryObserver;
    }
    if (observer) {
        observer(retry, wait);
    }
}

void Repository<>::SetRetryDelayForTesting(RetryDelay delay)
{
    SharedState& state = State();
    std::lock_guard lock(state.Mutex);
    state.RetryDelay = std::move(delay);
}

QCoro::Task<> Repository<>::WaitBeforeRetry(std::chrono::milliseconds wait, CancellationToken cancellationToken)
{
    RetryDelay delay;
    {
        SharedState& state = State();
        std::lock_guard lock(state.Mutex);
        delay = state.RetryDelay;
    }
    // The copy lives in this frame for as long as the delay it made runs.
    auto task = delay ? delay(wait, cancellationToken) : Detail::SQLiteRetryDelayAsync(wait, cancellationToken);
    co_await std::move(task);
}

} // namespace Veyra::Common
