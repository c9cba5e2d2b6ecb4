// SPDX-License-Identifier: GPL-3.0-or-later
#include "ipc/IPCMainProcessServiceImpl.h"

#include "ipc/IpcPeerCredentials.h"

#include "common/Log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <ctime>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString MainLogTag = QStringLiteral("IPCMainProcessServiceImpl");

quint64 TickCountMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<quint64>(now.tv_sec) * 1000U + static_cast<quint64>(now.tv_nsec / 1000000);
}

} // namespace

IPCMainProcessServiceImpl::IPCMainProcessServiceImpl(std::shared_ptr<IpcServiceTable> served)
    : served_(std::move(served)), executable_(IpcOwnExecutable())
{
}

IPCMainProcessServiceImpl::~IPCMainProcessServiceImpl()
{
    endpoint_.reset();
    if (administrator_) {
        // Closing our end of the channel ends it; it must not be killed from here (it may be
        // root) nor left waiting on our destructor.
        administrator_->closeWriteChannel();
        administrator_->waitForFinished(3700);
        if (administrator_->state() != QProcess::NotRunning) {
            administrator_->kill();
            administrator_->waitForFinished(1000);
        }
    }
}

QString IPCMainProcessServiceImpl::BuildPipeName(const QString& letters, quint64 tickCount, qint64 pid)
{
    return QStringLiteral("ipc_") + letters + QString::number(tickCount) + QString::number(pid / 3) +
           QString::number(pid % 3);
}

bool IPCMainProcessServiceImpl::Run(QString* error)
{
    QString letters;
    for (int i = 0; i < 6; ++i) {
        letters.append(QChar(u'a' + static_cast<char16_t>(QRandomGenerator::system()->bounded(26))));
    }
    endpoint_ = std::make_unique<IpcEndpoint>(BuildPipeName(letters, TickCountMs(), ::getpid()), served_);
    if (executable_ != IpcOwnExecutable()) {
        endpoint_->AllowPeerExecutableForTesting(executable_);
    }
    if (!endpoint_->Listen(error)) {
        endpoint_.reset();
        return false;
    }
    return true;
}

QCoro::Task<IpcPeer*> IPCMainProcessServiceImpl::GetPeerAsync(QString module, std::chrono::milliseconds timeout)
{
    if (!endpoint_) {
        co_return nullptr;
    }
    co_return co_await endpoint_->WaitForPeerAsync(endpoint_->PeerNameOf(module), timeout);
}

QCoro::Task<IpcPeer*> IPCMainProcessServiceImpl::AdministratorAsync(QString* error)
{
    if (!endpoint_) {
        *error = QStringLiteral("The inter-process channel is not running.");
        co_return nullptr;
    }
    const QString name = endpoint_->PeerNameOf(QStringLiteral("Administrator"));
    if (IpcPeer* peer = endpoint_->Peer(name)) {
        co_return peer;
    }
    const bool running = administrator_ && administrator_->state() != QProcess::NotRunning;
    if (!running && !administratorStarting_) {
        administratorFailure_.reset();
        administratorStarting_ = true;
        QStringList arguments{QStringLiteral("-clt"), QStringLiteral("sudo"), QStringLiteral("-n"),
                              endpoint_->PipeName(),  QStringLiteral("-p"),   QString::number(::getpid())};
        QString program = executable_;
        if (!startDirect_ && ::geteuid() != 0) {
            program = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
            arguments.prepend(executable_);
        }
        administrator_ = std::make_unique<QProcess>();
        administrator_->setProgram(program);
        administrator_->setArguments(arguments);
        administrator_->setProcessChannelMode(QProcess::ForwardedChannels);
        administrator_->setInputChannelMode(QProcess::ManagedInputChannel);
        if (program.isEmpty()) {
            administratorFailure_ =
                QStringLiteral("The administrator service could not be started or elevation was canceled.");
        } else {
            administrator_->start();
            if (!administrator_->waitForStarted(30000)) {
                administratorFailure_ =
                    QStringLiteral("The administrator service could not be started or elevation was canceled.");
            } else {
                endpoint_->ExpectElevatedPeer(administrator_->processId());
                nlohmann::json hello{{"socket", endpoint_->SocketPath().toStdString()},
                                     {"token", endpoint_->Token().toStdString()},
                                     {"appData", AppDataDirectory.toStdString()},
                                     {"cache", CacheDirectory.toStdString()},
                                     {"hosts", HostsPathForTesting.toStdString()}};
                const std::string line = hello.dump() + "\n";
                administrator_->write(line.data(), static_cast<qint64>(line.size()));
                administrator_->closeWriteChannel();
                QProcess* process = administrator_.get();
                QObject::connect(
                    process, &QProcess::finished, process, [this, process](int exitCode, QProcess::ExitStatus) {
                        if (endpoint_ &&
                            endpoint_->Peer(endpoint_->PeerNameOf(QStringLiteral("Administrator"))) == nullptr) {
                            administratorFailure_ =
                                QStringLiteral("The administrator service exited before IPC connected (exit ") +
                                QString::number(exitCode) + QStringLiteral(").");
                            Log::Error(MainLogTag, QStringLiteral("Administrator IPC initialization failed."));
                        }
                        static_cast<void>(process);
                    });
            }
        }
        administratorStarting_ = false;
    }
    if (administratorFailure_) {
        *error = *administratorFailure_;
        Log::Error(MainLogTag, QStringLiteral("Administrator service startup failed. ") + *error);
        co_return nullptr;
    }
    // Waits for the connection or the process's end, whichever comes first.
    auto completion = std::make_shared<Veyra::Common::TaskCompletionSource<bool>>();
    QCoro::Task<bool> done = completion->Task();
    QMetaObject::Connection finished;
    if (administrator_) {
        finished = QObject::connect(administrator_.get(), &QProcess::finished, administrator_.get(),
                                    [completion](int, QProcess::ExitStatus) { completion->TrySetResult(false); });
    }
    auto waiting = [](IpcEndpoint* endpoint, QString peerName, std::chrono::milliseconds timeout,
                      std::shared_ptr<Veyra::Common::TaskCompletionSource<bool>> signal) -> QCoro::Task<> {
        IpcPeer* peer = co_await endpoint->WaitForPeerAsync(peerName, timeout);
        signal->TrySetResult(peer != nullptr);
    };
    waiting(endpoint_.get(), name, connectTimeout_, completion);
    co_await std::move(done);
    QObject::disconnect(finished);
    if (IpcPeer* peer = endpoint_ ? endpoint_->Peer(name) : nullptr) {
        co_return peer;
    }
    *error = administratorFailure_.value_or(QStringLiteral("The administrator service did not connect."));
    co_return nullptr;
}

} // namespace Veyra::Zentrix::Client
