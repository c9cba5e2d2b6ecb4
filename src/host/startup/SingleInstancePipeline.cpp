// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance socket: first-instance test (the instance lock), server thread and client
// send.
#include "host/startup/SingleInstancePipeline.h"

#include "host/startup/ProcessEnvironment.h"
#include "host/startup/Startup.h"

#include "common/core/common/IOPath.h"

#include <QDeadlineTimer>
#include <QDir>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <atomic>

#include <cstdio>
#include <exception>

namespace Veyra::Zentrix::Client {

struct SingleInstancePipeline::Server {
    std::atomic<bool> stop{false};
    // A QThread with an event loop: the local server and its connections are served by socket
    // notifiers, each connection on its own, so that a client that sends nothing holds up no other.
    std::unique_ptr<QThread> thread;
};

namespace {

// Gathers one connection's bytes until the first line ending, the end of the stream, the byte
// limit or the time-out, then hands them on once and closes the connection. Lives on the server
// thread, owned by the connection.
class LineReader final : public QObject
{
public:
    using Done = std::function<void(const QByteArray& bytes)>;

    LineReader(QLocalSocket* socket, Done done) : QObject(socket), socket_(socket), done_(std::move(done))
    {
        connect(socket, &QLocalSocket::readyRead, this, [this] { Read(); });
        connect(socket, &QLocalSocket::disconnected, this, [this] { Finish(); });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { Finish(); });
        timer_.start(SingleInstancePipeline::ReadTimeoutMs);
        Read(); // bytes that came with the connection
    }

private:
    void Read()
    {
        if (finished_) {
            return;
        }
        bytes_.append(socket_->read(SingleInstancePipeline::MaxLineBytes - bytes_.size()));
        if (bytes_.contains('\n') || bytes_.contains('\r') || bytes_.size() >= SingleInstancePipeline::MaxLineBytes ||
            socket_->state() != QLocalSocket::ConnectedState) {
            Finish();
        }
    }

    void Finish()
    {
        if (finished_) {
            return;
        }
        if (bytes_.size() < SingleInstancePipeline::MaxLineBytes) {
            bytes_.append(socket_->read(SingleInstancePipeline::MaxLineBytes - bytes_.size()));
        }
        finished_ = true;
        timer_.stop();
        // A line that has not ended within the limit is dropped whole: a cut sign-in address or
        // request must not be acted on.
        if (bytes_.size() >= SingleInstancePipeline::MaxLineBytes && !bytes_.contains('\n') && !bytes_.contains('\r')) {
            bytes_.clear();
        }
        done_(bytes_);
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }

    QLocalSocket* socket_;
    Done done_;
    QByteArray bytes_;
    QTimer timer_;
    bool finished_ = false;
};

} // namespace

std::uint32_t SingleInstancePipeline::Crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

QString SingleInstancePipeline::GetPipeName(const QString& dataFolder)
{
    return QLatin1String(PipeNamePrefix) +
           QStringLiteral("%1").arg(Crc32(dataFolder.toUtf8()), 8, 16, QLatin1Char('0')).toLower();
}

namespace {
std::mutex pipeNameMutex;
QString pipeNameForTesting;
} // namespace

QString SingleInstancePipeline::GetPipeName()
{
    {
        std::lock_guard lock(pipeNameMutex);
        if (!pipeNameForTesting.isEmpty()) {
            return pipeNameForTesting;
        }
    }
    // One instance per data folder, whichever copy of the program runs on it: the folder's
    // resolved path, so that a link to it or a trailing "/" names the same instance.
    const QString folder = Veyra::Common::IOPath::AppDataDirectory();
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return GetPipeName(canonical.isEmpty() ? QDir::cleanPath(QDir(folder).absolutePath()) : canonical);
}

namespace {
std::atomic<int> unverifiedHolderWaitMs{2000};
} // namespace

void SingleInstancePipeline::SetUnverifiedHolderWaitForTesting(int milliseconds)
{
    unverifiedHolderWaitMs.store(milliseconds);
}

void SingleInstancePipeline::SetPipeNameForTesting(const QString& name)
{
    std::lock_guard lock(pipeNameMutex);
    pipeNameForTesting = name;
}

std::optional<QString> SingleInstancePipeline::ReadFirstLine(const QByteArray& bytes)
{
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF")) {
        view = view.sliced(3);
    }
    qsizetype end = 0;
    while (end < view.size() && view[end] != '\r' && view[end] != '\n') {
        ++end;
    }
    return QString::fromUtf8(view.first(end));
}

SingleInstancePipeline::SingleInstancePipeline(Mode mode)
{
    const QString pipeName = GetPipeName();
    const QString lockPath = GetLockPath(pipeName);
    if (lockPath.isEmpty()) {
        problem_ = SocketPathProblem(pipeName);
        Start(false);
        return;
    }
    try {
        // A lock held by no verified process is a passing state, tried again for a moment
        // (bounded): a holder that has only just taken it records its id right after, and one
        // that was killed lets go of it once its last thread has ended.
        QDeadlineTimer deadline(unverifiedHolderWaitMs.load());
        while ((lockDescriptor_ = AcquireInstanceLock(lockPath)) < 0 &&
               (runningInstance_ = VerifiedLockHolder(lockPath)) == 0 && !deadline.hasExpired()) {
            QThread::msleep(10);
        }
    } catch (const std::exception& failure) {
        problem_ = QString::fromStdString(failure.what());
        Start(false);
        return;
    }
    if (lockDescriptor_ >= 0 && mode == Mode::HandOverOnly) {
        // No instance runs, and this start does not become one.
        ReleaseInstanceLock(lockDescriptor_);
        lockDescriptor_ = -1;
        isFirstInstance_ = true;
        return;
    }
    Start(lockDescriptor_ >= 0);
}

SingleInstancePipeline::SingleInstancePipeline(ForTesting options)
{
    Start(options.IsFirstInstance);
}

void SingleInstancePipeline::Start(bool isFirstInstance)
{
    isFirstInstance_ = isFirstInstance;
    if (isFirstInstance_) {
        server_ = std::make_shared<Server>();
        server_->thread.reset(QThread::create([this] { RunServer(); }));
        server_->thread->setObjectName(QStringLiteral("SingleInstancePipeServer"));
        server_->thread->start();
    }
}

void SingleInstancePipeline::ReportProblem() const
{
    const QByteArray text = (QStringLiteral("lumora: cannot tell whether lumora already runs, so this start ends "
                                            "(no other process was touched): ") +
                             problem_ + QLatin1Char('\n'))
                                .toUtf8();
    std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stderr);
    std::fflush(stderr);
}

SingleInstancePipeline::~SingleInstancePipeline()
{
    Dispose();
}

void SingleInstancePipeline::AddMessageReceived(Subscriber subscriber)
{
    std::lock_guard lock(subscribersMutex_);
    if (!disposed_.load()) {
        subscribers_.push_back(std::move(subscriber));
    }
}

void SingleInstancePipeline::ClearMessageReceived()
{
    std::lock_guard lock(subscribersMutex_);
    subscribers_.clear();
}

void SingleInstancePipeline::Dispose()
{
    if (disposed_.exchange(true)) {
        return;
    }
    ClearMessageReceived();
    if (server_) {
        server_->stop.store(true);
        if (server_->thread) {
            server_->thread->quit();
            server_->thread->wait();
        }
    }
    // The socket is gone by now; the next start may become the instance.
    ReleaseInstanceLock(lockDescriptor_);
    lockDescriptor_ = -1;
}

void SingleInstancePipeline::Raise(const QString& line)
{
    std::vector<Subscriber> subscribers;
    {
        std::lock_guard lock(subscribersMutex_);
        subscribers = subscribers_;
    }
    for (const auto& subscriber : subscribers) {
        try {
            subscriber(line);
        } catch (...) {
            Startup::GlobalExceptionHandler::Handler(std::current_exception(),
                                                     QStringLiteral("RunSingleInstancePipeServer"));
        }
    }
}

void SingleInstancePipeline::RunServer()
{
    const auto server = server_;
    const QString path = GetSocketPath(GetPipeName());
    if (path.isEmpty()) {
        return;
    }
    QLocalServer listener;
    listener.setSocketOptions(QLocalServer::UserAccessOption);
    // Connections are taken as they come; the queues only bridge a burst.
    listener.setMaxPendingConnections(1024);
    listener.setListenBacklogSize(1024);
    if (!listener.listen(path)) {
        // This process holds the instance lock (or a test stands in for it), so a socket file
        // left there belongs to an instance that ended.
        QLocalServer::removeServer(path);
        if (!listener.listen(path)) {
            return;
        }
    }
    const std::uint32_t ownUser = CurrentUserId();
    QEventLoop loop;
    try {
        QObject::connect(&listener, &QLocalServer::newConnection, &listener, [&] {
            while (QLocalSocket* socket = listener.nextPendingConnection()) {
                const auto peer = PeerUserId(socket->socketDescriptor());
                if (!peer || *peer != ownUser) {
                    socket->abort();
                    socket->deleteLater();
                    continue;
                }
                new LineReader(socket, [this](const QByteArray& bytes) {
                    const auto line = ReadFirstLine(bytes);
                    if (line && !disposed_.load()) {
                        Raise(*line);
                    }
                });
            }
        });
        // Dispose quits this thread's loops; the flag covers a quit that came before exec.
        QTimer stopCheck;
        QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
            if (server->stop.load()) {
                loop.quit();
            }
        });
        stopCheck.start(200);
        if (!server->stop.load()) {
            loop.exec();
        }
    } catch (...) {
        Startup::GlobalExceptionHandler::Handler(std::current_exception(),
                                                 QStringLiteral("RunSingleInstancePipeServer"));
    }
    listener.close();
}

qsizetype SingleInstancePipeline::WireSize(const QString& line)
{
    return line.toUtf8().size() + 2;
}

SingleInstancePipeline::Handover SingleInstancePipeline::SendMessage(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + QByteArrayLiteral("\r\n");
    if (bytes.size() > MaxLineBytes) {
        return Handover::TooLong;
    }
    const QString path = GetSocketPath(GetPipeName());
    if (path.isEmpty()) {
        return Handover::NoAnswer;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    const auto remaining = [&elapsed] { return ConnectTimeoutMs - elapsed.elapsed(); };
    QLocalSocket socket;
    // Like a pipe client's connect with a time-out: an instance that is still starting may not
    // serve its socket yet, so a missing or refusing socket is tried again until the time-out.
    for (;;) {
        socket.connectToServer(path, QIODevice::ReadWrite);
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, remaining())))) {
            break;
        }
        socket.abort();
        if (remaining() <= 0) {
            return Handover::NoAnswer;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(50, remaining())));
    }
    // The running instance closes the connection once it has read the line: a live instance
    // answers that way within the time-out, a hung one does not (and is then taken over). A
    // close that comes before every byte was written is an answer as well.
    const auto closed = [&socket] { return socket.state() != QLocalSocket::ConnectedState; };
    socket.write(bytes);
    while (socket.bytesToWrite() > 0 && !closed()) {
        if (remaining() <= 0) {
            return Handover::NoAnswer;
        }
        if (!socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, remaining()))) && !closed()) {
            return Handover::NoAnswer; // the time-out passed: the instance does not read
        }
    }
    while (!closed()) {
        if (remaining() <= 0) {
            return Handover::NoAnswer;
        }
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, remaining())))) {
            if (!closed()) {
                return Handover::NoAnswer;
            }
            break;
        }
        socket.readAll();
    }
    return Handover::Answered;
}

bool SingleInstancePipeline::RunningInstanceLeft() const
{
    if (isFirstInstance_ || !problem_.isEmpty() || runningInstance_ == 0) {
        return false;
    }
    return VerifiedLockHolder(GetLockPath(GetPipeName())) != runningInstance_;
}

} // namespace Veyra::Zentrix::Client
