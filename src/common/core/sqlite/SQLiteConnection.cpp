// SPDX-License-Identifier: GPL-3.0-or-later
// Connections to SQLite files: the per-file handle pool, its worker thread and the hand-back of
// results to the awaiting thread.
#include "common/core/sqlite/SQLiteConnection.h"

#include "common/base/system/SecretTraces.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <thread>

namespace Veyra::Common {

namespace Detail {

struct SQLiteWorker::State {
    std::mutex Mutex;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Jobs;
    bool Stop = false;
    std::thread Thread;
};

SQLiteWorker::SQLiteWorker() : m_state(std::make_shared<State>()) {}

SQLiteWorker::~SQLiteWorker()
{
    std::thread thread;
    {
        std::lock_guard lock(m_state->Mutex);
        m_state->Stop = true;
        thread = std::move(m_state->Thread);
    }
    m_state->Wake.notify_all();
    if (!thread.joinable()) {
        return;
    }
    if (thread.get_id() == std::this_thread::get_id()) {
        // The last user of the file let go from inside a job; the thread ends after that job.
        thread.detach();
    } else {
        thread.join();
    }
}

void SQLiteWorker::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(m_state->Mutex);
        m_state->Jobs.push_back(std::move(job));
        if (!m_state->Thread.joinable()) {
            m_state->Thread = std::thread([state = m_state] {
                std::unique_lock lock(state->Mutex);
                for (;;) {
                    state->Wake.wait(lock, [&] { return state->Stop || !state->Jobs.empty(); });
                    if (state->Jobs.empty()) {
                        return;
                    }
                    std::function<void()> next = std::move(state->Jobs.front());
                    state->Jobs.pop_front();
                    lock.unlock();
                    next();
                    next = nullptr;
                    // A job may have copied secrets of the file (the token vault's): the last of
                    // those copies would stay in the unused part of this thread's stack (a
                    // cipher's blocks) and in its vector registers while the thread waits.
                    WipeStackBelow();
                    ClearVectorRegisters();
                    lock.lock();
                }
            });
        }
    }
    m_state->Wake.notify_one();
}

void SQLiteWorker::Drain()
{
    {
        std::lock_guard lock(m_state->Mutex);
        if (!m_state->Thread.joinable() || m_state->Thread.get_id() == std::this_thread::get_id()) {
            return;
        }
    }
    std::promise<void> ran;
    std::future<void> done = ran.get_future();
    Post([&ran] { ran.set_value(); });
    done.wait();
}

SQLiteResumer SQLiteResumer::Capture(std::coroutine_handle<> handle)
{
    SQLiteResumer resumer;
    resumer.m_handle = handle;
    QThread* current = QThread::currentThread();
    const QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app != nullptr && app->thread() == current;
    if (current != nullptr && (mainThread || current->loopLevel() > 0)) {
        resumer.m_dispatcher = current->eventDispatcher();
    }
    return resumer;
}

void SQLiteResumer::Resume() const
{
    if (QObject* dispatcher = m_dispatcher.data()) {
        const std::coroutine_handle<> handle = m_handle;
        if (QMetaObject::invokeMethod(
                dispatcher, [handle] { handle.resume(); }, Qt::QueuedConnection)) {
            return;
        }
    }
    m_handle.resume();
}

} // namespace Detail

namespace {

std::mutex& PoolMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, std::weak_ptr<Detail::SQLiteSharedHandle>>& Pool()
{
    static std::map<QString, std::weak_ptr<Detail::SQLiteSharedHandle>> pool;
    return pool;
}

} // namespace

SQLiteConnection SQLiteConnection::Open(const QString& databasePath)
{
    if (databasePath.trimmed().isEmpty()) {
        throw ArgumentNullException("databasePath");
    }
    const QString path = QFileInfo(databasePath).absoluteFilePath();
    std::lock_guard lock(PoolMutex());
    auto& pool = Pool();
    for (auto it = pool.begin(); it != pool.end();) {
        it = it->second.expired() ? pool.erase(it) : std::next(it);
    }
    if (auto existing = pool[path].lock()) {
        return SQLiteConnection(std::move(existing));
    }
    auto handle = std::make_shared<Detail::SQLiteSharedHandle>(path);
    pool[path] = handle;
    return SQLiteConnection(std::move(handle));
}

QString SQLiteConnection::DatabasePath() const
{
    return Handle()->Database.Path();
}

void SQLiteConnection::WaitForStartedWork() const
{
    if (m_handle) {
        m_handle->Worker.Drain();
    }
}

const std::shared_ptr<Detail::SQLiteSharedHandle>& SQLiteConnection::Handle() const
{
    if (!m_handle) {
        throw InvalidOperationException("The SQLite connection has no database file.");
    }
    return m_handle;
}

void SQLiteConnection::InjectFailuresForTesting(int extendedResult, int count) const
{
    Handle()->Database.InjectFailuresForTesting(extendedResult, count);
}

int SQLiteConnection::InjectedFailuresRaisedForTesting() const
{
    return Handle()->Database.InjectedFailuresRaisedForTesting();
}

} // namespace Veyra::Common
