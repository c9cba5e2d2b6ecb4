// SPDX-License-Identifier: GPL-3.0-or-later
// The single-instance socket: first-instance test, server thread and client send.
#include "startup/SingleInstancePipeline.h"

#include "startup/ProcessEnvironment.h"
#include "startup/Startup.h"

#include "common/ProcessExtensions.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>


namespace Veyra::Zentrix::Client {

struct SingleInstancePipeline::Server {
    std::atomic<bool> stop{false};
    // A QThread: the socket notifiers of the local server need one.
    std::unique_ptr<QThread> thread;
};

namespace {

// Reads until the first line ending, the end of the stream, the byte limit or the time-out.
QByteArray ReadLineBytes(QLocalSocket& socket)
{
    QByteArray bytes;
    QDeadlineTimer deadline(SingleInstancePipeline::ReadTimeoutMs);
    while (bytes.size() < SingleInstancePipeline::MaxLineBytes) {
        if (socket.bytesAvailable() == 0) {
            if (socket.state() != QLocalSocket::ConnectedState ||
                !socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
                bytes.append(socket.readAll());
                break;
            }
        }
        bytes.append(socket.read(SingleInstancePipeline::MaxLineBytes - bytes.size()));
        if (bytes.contains('\n') || bytes.contains('\r') || deadline.hasExpired()) {
            break;
        }
    }
    return bytes;
}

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

QString SingleInstancePipeline::GetPipeName(const QString& executablePath)
{
    return QLatin1String(PipeNamePrefix) +
           QStringLiteral("%1").arg(Crc32(executablePath.toUtf8()), 8, 16, QLatin1Char('0')).toLower();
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
    return GetPipeName(ProcessEnvironment::ExecutablePath());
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

SingleInstancePipeline::SingleInstancePipeline()
{
    Start(GetCurrentAllProcess().empty());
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
            server_->thread->wait();
        }
    }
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
    listener.setMaxPendingConnections(5);
    if (!listener.listen(path)) {
        // This is the only instance, so a socket file left there belongs to one that ended.
        QLocalServer::removeServer(path);
        if (!listener.listen(path)) {
            return;
        }
    }
    const std::uint32_t ownUser = CurrentUserId();
    try {
        while (!server->stop.load()) {
            bool timedOut = false;
            if (!listener.waitForNewConnection(200, &timedOut)) {
                if (timedOut) {
                    continue;
                }
                throw std::runtime_error(listener.errorString().toStdString());
            }
            std::unique_ptr<QLocalSocket> socket(listener.nextPendingConnection());
            if (!socket) {
                continue;
            }
            socket->setParent(nullptr);
            const auto peer = PeerUserId(socket->socketDescriptor());
            if (peer && *peer == ownUser) {
                const auto line = ReadFirstLine(ReadLineBytes(*socket));
                if (line && !disposed_.load()) {
                    Raise(*line);
                }
            }
            socket->disconnectFromServer();
            socket->close();
        }
    } catch (...) {
        Startup::GlobalExceptionHandler::Handler(std::current_exception(),
                                                 QStringLiteral("RunSingleInstancePipeServer"));
    }
    listener.close();
}

bool SingleInstancePipeline::SendMessage(const QString& line)
{
    const QString path = GetSocketPath(GetPipeName());
    if (path.isEmpty()) {
        return false;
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
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(50, remaining())));
    }
    const QByteArray bytes = line.toUtf8() + QByteArrayLiteral("\r\n");
    if (socket.write(bytes) != bytes.size()) {
        return false;
    }
    while (socket.bytesToWrite() > 0) {
        if (remaining() <= 0 || !socket.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, remaining())))) {
            return false;
        }
    }
    // The running instance closes the connection once it has read the line: a live instance
    // answers that way within the time-out, a hung one does not (and is then taken over).
    while (socket.state() == QLocalSocket::ConnectedState) {
        if (remaining() <= 0) {
            return false;
        }
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(1, remaining())))) {
            if (socket.state() == QLocalSocket::ConnectedState) {
                return false;
            }
            break;
        }
        socket.readAll();
    }
    return true;
}

bool SingleInstancePipeline::TryKillCurrentAllProcess()
{
    for (const qint64 processId : GetCurrentAllProcess()) {
        Veyra::Common::ProcessExtensions::KillEntireProcessTree(processId);
        QDeadlineTimer deadline(KillWaitMs);
        while (IsProcessAlive(processId) && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
    }
    return GetCurrentAllProcess().empty();
}

} // namespace Veyra::Zentrix::Client
