// SPDX-License-Identifier: GPL-3.0-or-later
// One peer on a real local socket whose other end goes away while a call waits.
#include "common/core/ipc/IpcPeer.h"

#include "QtTestSupport.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::WaitUntil;

class IpcPeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        ASSERT_TRUE(server_.listen(folder_.filePath(QStringLiteral("peer.sock"))))
            << server_.errorString().toStdString();
        auto* socket = new QLocalSocket();
        socket->connectToServer(server_.fullServerName());
        ASSERT_TRUE(WaitUntil(
            [&] { return socket->state() == QLocalSocket::ConnectedState && server_.hasPendingConnections(); }, 10000));
        other_ = server_.nextPendingConnection();
        client_ = socket;
        peer_ = std::make_unique<IpcPeer>(socket, nullptr);
        peer_->Open();
        peer_->Start();
    }

    QTemporaryDir folder_;
    QLocalServer server_;
    QLocalSocket* other_ = nullptr;
    QPointer<QLocalSocket> client_;
    std::unique_ptr<IpcPeer> peer_;
};

// A caller that lets the peer go once its call ends without an answer, as an owner does when
// the other process is gone; it runs inside the socket's own error signal.
QCoro::Task<> CallThenLetGo(std::unique_ptr<IpcPeer>& peer, bool& resumed, bool& answered)
{
    const auto answer =
        co_await peer->CallAsync(QStringLiteral("Other.Wait"), nlohmann::json::array(), std::chrono::seconds(60));
    answered = answer.has_value();
    peer.reset();
    resumed = true;
}

TEST_F(IpcPeerTest, ACallerThatEndsThePeerWhenTheOtherSideGoesLeavesNothingBroken)
{
    bool resumed = false;
    bool answered = true;
    bool broken = false;
    peer_->SetOnBroken([&broken](const QString&) { broken = true; });
    CallThenLetGo(peer_, resumed, answered);
    ASSERT_TRUE(WaitUntil([&] { return other_->bytesAvailable() > 0; }, 10000)) << "the call reached the other side";

    other_->abort(); // the other process ends
    ASSERT_TRUE(WaitUntil([&] { return resumed; }, 10000));
    EXPECT_FALSE(answered) << "no made-up answer";
    EXPECT_EQ(peer_, nullptr);
    EXPECT_FALSE(broken) << "a peer already gone runs no callback of its owner";
    // The socket goes too, once its signal is over.
    EXPECT_TRUE(WaitUntil([&] { return client_.isNull(); }, 10000));
}

} // namespace
} // namespace Veyra::Zentrix::Client
