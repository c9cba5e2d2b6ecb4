// SPDX-License-Identifier: GPL-3.0-or-later
// The channel inside one process: a real endpoint on a Unix socket and real clients.
#include "common/core/ipc/IpcEndpoint.h"
#include "host/ipc/IPCMainProcessServiceImpl.h"
#include "host/ipc/IPCToastServiceImpl.h"
#include "host/ipc/IpcRemoteInterfaces.h"

#include "common/core/common/TaskCompletionSource.h"

#include "AwaitTask.h"
#include "IpcTestLogs.h"
#include "QtTestSupport.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace Veyra::Zentrix::Client {
namespace {

using LumoraTest::Await;
using LumoraTest::WaitUntil;
using nlohmann::json;

using LumoraTest::IpcLogged;
using LumoraTest::IpcLogs;

// Each test gets a listening endpoint in its own temporary directory and plays the sub-processes
// itself through Connect. runtime_ is declared first so that the directory is removed last, after
// the endpoint is gone.
class IpcChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IpcLogs();
        // Set before the endpoint is created, so that its runtime directory is the temporary one
        // and not the user's.
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        served_ = std::make_shared<IpcServiceTable>();
        // Gives the argument array back unchanged; the tests call it to see that a connection
        // still works.
        served_->Add(QStringLiteral("Main.Echo"), [](json a) -> QCoro::Task<json> { co_return a; });
        endpoint_ = std::make_unique<IpcEndpoint>(QStringLiteral("ipc_test1"), served_);
        QString error;
        ASSERT_TRUE(endpoint_->Listen(&error)) << error.toStdString();
        endpoint_->OnPeerRefused = [this](const QString& reason) { refusals_.push_back(reason); };
    }
    // Runs even when a test stops at a failed ASSERT, so the 50 ms of the stalled-member test
    // cannot reach the tests after it.
    void TearDown() override { SetIpcTimeoutForTesting(std::chrono::milliseconds(0)); }

    // Connects as the sub-process `module` and gives null when the connection fails. An empty
    // `token` stands for the endpoint's own, so a test that wants a refusal must pass a non-empty
    // one.
    std::unique_ptr<IpcPeer> Connect(const QString& module, std::shared_ptr<IpcServiceTable> served,
                                     QByteArray token = {}, QString* error = nullptr)
    {
        IpcConnectOptions options;
        options.SocketPath = endpoint_->SocketPath();
        options.Name = endpoint_->PeerNameOf(module);
        options.Token = token.isEmpty() ? endpoint_->Token() : token;
        // Client and endpoint share this process, so the expected server is the test itself.
        options.ServerPid = QCoreApplication::applicationPid();
        QString ignored;
        return Await(ConnectIpcPeerAsync(options, std::move(served), error ? error : &ignored));
    }

    QTemporaryDir runtime_;
    std::shared_ptr<IpcServiceTable> served_;
    std::unique_ptr<IpcEndpoint> endpoint_;
    // Reasons in the order OnPeerRefused reported them; tests wait on its size to know that a
    // refusal has been handled.
    std::vector<QString> refusals_;
};

// One connection carries calls in both directions: the client calls Main.Echo, then the endpoint's
// end of it calls Sub.Twice. Afterwards the same name connects a second time.
TEST_F(IpcChannelTest, CallsGoBothWaysAndReconnectionsAreTold)
{
    std::vector<std::pair<QString, bool>> connected;
    endpoint_->OnPeerConnected = [&](IpcPeer& peer, bool again) { connected.emplace_back(peer.Name, again); };
    auto clientServes = std::make_shared<IpcServiceTable>();
    clientServes->Add(QStringLiteral("Sub.Twice"),
                      [](json a) -> QCoro::Task<json> { co_return a.at(0).get<int>() * 2; });
    std::unique_ptr<IpcPeer> client = Connect(QStringLiteral("Administrator"), clientServes);
    ASSERT_TRUE(client);

    const auto echoed =
        Await(client->CallAsync(QStringLiteral("Main.Echo"), json::array({"x", 1}), std::chrono::seconds(10)));
    ASSERT_TRUE(echoed);
    EXPECT_EQ(*echoed, json::array({"x", 1}));

    // The endpoint's end of the connection made above. It is waited for because the client's end
    // being ready does not prove that the endpoint has registered the peer.
    IpcPeer* fromMain = Await(
        endpoint_->WaitForPeerAsync(endpoint_->PeerNameOf(QStringLiteral("Administrator")), std::chrono::seconds(10)));
    ASSERT_NE(fromMain, nullptr);
    const auto twice =
        Await(fromMain->CallAsync(QStringLiteral("Sub.Twice"), json::array({21}), std::chrono::seconds(10)));
    ASSERT_TRUE(twice);
    EXPECT_EQ(*twice, 42);
    EXPECT_FALSE(Await(fromMain->CallAsync(QStringLiteral("Sub.Missing"), json::array(), std::chrono::seconds(10))))
        << "an unknown member is a failed call, not an answer";

    client.reset();
    // The endpoint must have forgotten the first connection before the name is used again;
    // otherwise the second client could meet a peer still registered under it. `fromMain` is not
    // used from here on.
    ASSERT_TRUE(
        WaitUntil([&] { return endpoint_->Peer(endpoint_->PeerNameOf(QStringLiteral("Administrator"))) == nullptr; }));
    client = Connect(QStringLiteral("Administrator"), clientServes);
    ASSERT_TRUE(client);
    // The callback runs from the event loop, so both entries are waited for before they are read.
    // Only the second may carry `again`.
    ASSERT_TRUE(WaitUntil([&] { return connected.size() == 2; }));
    EXPECT_FALSE(connected[0].second);
    EXPECT_TRUE(connected[1].second);
    EXPECT_EQ(connected[1].first, QStringLiteral("ipc_test1_Administrator"));
}

// A sub-process acts for the main process as the kernel reported it when it connected, and what
// it serves for that process is in place before the main process can call.
TEST_F(IpcChannelTest, TheServingProcessIsTakenAsTheKernelReportedItAtConnect)
{
    auto served = std::make_shared<IpcServiceTable>();
    std::vector<IpcPeerCredentials> checked;
    IpcConnectOptions options;
    options.SocketPath = endpoint_->SocketPath();
    options.Name = endpoint_->PeerNameOf(QStringLiteral("Administrator"));
    options.Token = endpoint_->Token();
    options.ServerPid = QCoreApplication::applicationPid();
    options.ServerUid = ::getuid();
    // Adds to the same table that was handed to ConnectIpcPeerAsync, which is why the member is
    // found later. The uid is copied because the handler runs after this callback and its
    // reference are gone.
    options.OnServerChecked = [&](const IpcPeerCredentials& server) {
        checked.push_back(server);
        const unsigned uid = server.Uid;
        served->Add(QStringLiteral("Sub.Owner"), [uid](json) -> QCoro::Task<json> { co_return uid; });
    };
    QString error;
    std::unique_ptr<IpcPeer> client = Await(ConnectIpcPeerAsync(options, served, &error));
    ASSERT_TRUE(client) << error.toStdString();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0].Pid, QCoreApplication::applicationPid());
    EXPECT_EQ(checked[0].Uid, ::getuid());
    IpcPeer* fromMain = Await(
        endpoint_->WaitForPeerAsync(endpoint_->PeerNameOf(QStringLiteral("Administrator")), std::chrono::seconds(10)));
    ASSERT_NE(fromMain, nullptr);
    const auto owner = Await(fromMain->CallAsync(QStringLiteral("Sub.Owner"), json::array(), std::chrono::seconds(10)));
    ASSERT_TRUE(owner);
    EXPECT_EQ(*owner, ::getuid());

    // A main process of another user than the one required is refused before anything is set up.
    client.reset();
    // The pid still matches, so the user alone causes this refusal. `checked` is cleared first, so
    // that an entry in it could only come from this attempt.
    options.ServerUid = ::getuid() + 1;
    checked.clear();
    EXPECT_FALSE(Await(ConnectIpcPeerAsync(options, served, &error)));
    EXPECT_TRUE(error.contains(QStringLiteral("not the expected main process"))) << error.toStdString();
    EXPECT_TRUE(checked.empty());
}

// Follows one refusal to each place where it shows: no client, the callback's reason, the log
// entry, and no peer under the name.
TEST_F(IpcChannelTest, WrongTokenIsRefusedAndLogged)
{
    QString error;
    const auto client = Connect(QStringLiteral("Administrator"), nullptr, QByteArray(64, 'a'), &error);
    EXPECT_FALSE(client);
    // Connect may return before the endpoint's callback has run, so the reason is waited for and
    // not read at once.
    ASSERT_TRUE(WaitUntil([&] { return !refusals_.empty(); }));
    EXPECT_EQ(refusals_[0], QStringLiteral("the client presented a wrong token"));
    EXPECT_TRUE(IpcLogged(QStringLiteral("IPC client refused: the client presented a wrong token")));
    EXPECT_EQ(endpoint_->Peer(endpoint_->PeerNameOf(QStringLiteral("Administrator"))), nullptr);
}

// Starting a second endpoint cleans the shared directory. The test puts a dead socket beside the
// live one and expects only the dead one, with its lock file, to go.
TEST_F(IpcChannelTest, ASocketLeftByAKilledRunIsRemovedAndALiveOneIsKept)
{
    // A socket whose process is gone: bound, never listened on, never removed.
    const QString stale = QFileInfo(endpoint_->SocketPath()).absolutePath() + QStringLiteral("/ipc_stale12345");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(stale);
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    // Closing a bound Unix socket leaves its file behind. Without this check the later
    // EXPECT_FALSE would also pass if the file had never existed.
    ASSERT_TRUE(QFileInfo::exists(stale));
    // Its lock file, held by nobody now.
    QFile lock(stale + QStringLiteral(".lock"));
    // Opening for writing creates the empty file; no lock is ever taken on it.
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.close();

    // The test's own endpoint listens: it stays, whoever starts next.
    IpcEndpoint next(QStringLiteral("ipc_test2"), served_);
    QString error;
    ASSERT_TRUE(next.Listen(&error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(stale + QStringLiteral(".lock")));
    EXPECT_TRUE(QFileInfo::exists(endpoint_->SocketPath()));
    EXPECT_TRUE(QFileInfo::exists(endpoint_->SocketPath() + QStringLiteral(".lock")));
    // The files being there does not prove that the endpoint still answers, so a client connects
    // to it as well.
    EXPECT_TRUE(Connect(QStringLiteral("Still"), nullptr));
}

TEST_F(IpcChannelTest, EachRefusedPeerProcessIsLoggedOnceAtTheLevelTheLogKeeps)
{
    // One process (this test) sends garbage before its hello three times.
    const auto entriesOf = [](const QString& reason, std::size_t from) {
        std::vector<Veyra::Common::LogLevel> levels;
        const auto entries = IpcLogs()->Entries();
        for (std::size_t i = from; i < entries.size(); ++i) {
            if (entries[i].rendered.contains(QStringLiteral("IPC client refused: ") + reason)) {
                levels.push_back(entries[i].level);
            }
        }
        return levels;
    };
    const std::size_t before = IpcLogs()->Entries().size();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        QLocalSocket garbage;
        garbage.connectToServer(endpoint_->SocketPath());
        ASSERT_TRUE(garbage.waitForConnected(5000));
        garbage.write(QByteArray("\xFF\xFF\xFF\x7F", 4));
        garbage.flush();
        // Each refusal is waited for before the next attempt, so the three come one after another
        // and refusals_ ends with three entries while the log gets one.
        ASSERT_TRUE(WaitUntil([&] { return refusals_.size() == static_cast<std::size_t>(attempt); }));
    }
    // The reasons must be equal: were they different, counting the entries of the first would not
    // show that the repeats were left out.
    ASSERT_EQ(refusals_[0], refusals_[2]);
    const auto levels = entriesOf(refusals_[0], before);
    ASSERT_EQ(levels.size(), 1u) << "one entry for the one process that tried three times";
    EXPECT_EQ(levels.front(), Veyra::Common::LogLevel::Error);
}

TEST_F(IpcChannelTest, GarbageAndSilentPeersAreDroppedWithoutHarmingOthers)
{
    std::unique_ptr<IpcPeer> good = Connect(QStringLiteral("Good"), nullptr);
    ASSERT_TRUE(good);

    // Garbage before the handshake, garbage after it, and a client that never says hello.
    QLocalSocket before;
    before.connectToServer(endpoint_->SocketPath());
    ASSERT_TRUE(before.waitForConnected(5000));
    // The explicit sizes here and for the rogue's bytes matter: a QByteArray made from a plain
    // literal ends at the first zero byte, which would cut the nine bytes below to one.
    before.write(QByteArray("\xFF\xFF\xFF\x7F", 4));
    before.flush();

    std::unique_ptr<IpcPeer> rogue = Connect(QStringLiteral("Rogue"), nullptr);
    ASSERT_TRUE(rogue);
    // Written straight to the socket, past the IpcPeer. The first four bytes are a little-endian
    // 5, the length of the text [1,2], so this is readable JSON that is no message of the channel.
    rogue->Socket()->write(QByteArray("\x05\x00\x00\x00[1,2]", 9));
    rogue->Socket()->flush();

    // Shortened only after Good and Rogue have connected, so that their handshakes are not held to
    // 50 ms; only the silent client is meant to run out of time.
    endpoint_->SetHandshakeTimeoutForTesting(std::chrono::milliseconds(50));
    QLocalSocket silent;
    silent.connectToServer(endpoint_->SocketPath());
    ASSERT_TRUE(silent.waitForConnected(5000));

    // Waits for all three to be cut off, in whatever order that happens.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return before.state() == QLocalSocket::UnconnectedState && rogue->IsBroken() &&
                   silent.state() == QLocalSocket::UnconnectedState;
        },
        10000));
    EXPECT_EQ(endpoint_->Peer(endpoint_->PeerNameOf(QStringLiteral("Rogue"))), nullptr);
    const auto still = Await(good->CallAsync(QStringLiteral("Main.Echo"), json::array({7}), std::chrono::seconds(10)));
    ASSERT_TRUE(still) << "the well-behaved peer keeps working";
    EXPECT_EQ(*still, json::array({7}));
    EXPECT_TRUE(IpcLogged(QStringLiteral("no hello within the handshake time-out")));
}

// Both members are served but held open by completion sources, so the proxy has to give up by
// itself. The sources are completed afterwards to see what an answer that comes too late does.
TEST_F(IpcChannelTest, StalledMemberGivesItsDefaultAfterItsTimeOut)
{
    auto never = std::make_shared<Veyra::Common::TaskCompletionSource<json>>();
    auto neverReset = std::make_shared<Veyra::Common::TaskCompletionSource<json>>();
    auto clientServes = std::make_shared<IpcServiceTable>();
    // A hosts service whose members never answer.
    clientServes->Add(QStringLiteral("IHostsFileService.UpdateHosts#1"),
                      [never](json) -> QCoro::Task<json> { co_return co_await never->Task(); });
    clientServes->Add(QStringLiteral("IHostsFileService.ResetFile"),
                      [neverReset](json) -> QCoro::Task<json> { co_return co_await neverReset->Task(); });
    std::unique_ptr<IpcPeer> client = Connect(QStringLiteral("Administrator"), clientServes);
    ASSERT_TRUE(client);
    IpcEndpoint* endpoint = endpoint_.get();
    auto proxy = MakeHostsFileServiceProxy(
        [endpoint] { return endpoint->Peer(endpoint->PeerNameOf(QStringLiteral("Administrator"))); });
    // Without a registered peer the proxy would fail for want of a connection, again with the
    // results expected below.
    ASSERT_TRUE(WaitUntil([&] { return endpoint->Peer(endpoint->PeerNameOf(QStringLiteral("Administrator"))); }));

    // Set after the connection is up, so that it shortens the proxy's two calls and not the
    // handshake.
    SetIpcTimeoutForTesting(std::chrono::milliseconds(50));
    const OperationResult result = Await(proxy->UpdateHosts(QStringLiteral("127.0.0.1"), QStringLiteral("a.example")));
    EXPECT_EQ(result.ResultType, OperationResultType::Error);
    EXPECT_EQ(result.Message, QStringLiteral("Ipc call error"));
    EXPECT_FALSE(Await(proxy->ResetFile()));

    // The late answer is dropped; the channel goes on.
    never->TrySetResult(IpcJson::FromResult(OperationResult(OperationResultType::Success, QStringLiteral("late"))));
    neverReset->TrySetResult(json(true));
    SetIpcTimeoutForTesting(std::chrono::milliseconds(0));
    const auto echoed =
        Await(client->CallAsync(QStringLiteral("Main.Echo"), json::array({1}), std::chrono::seconds(10)));
    EXPECT_TRUE(echoed);
}

// The last argument is divided by 3 and written as quotient then remainder, with no separator:
// 12345 gives 4115 and 0, so "41150"; 12 gives "40" and 10 gives "31".
TEST(IpcPipeNameTest, EndsWithQuotientThenRemainder)
{
    EXPECT_EQ(IPCMainProcessServiceImpl::BuildPipeName(QStringLiteral("abcdef"), 987654, 12345),
              QStringLiteral("ipc_abcdef98765441150"));
    EXPECT_TRUE(
        IPCMainProcessServiceImpl::BuildPipeName(QStringLiteral("abcdef"), 1, 12).endsWith(QStringLiteral("40")));
    EXPECT_TRUE(
        IPCMainProcessServiceImpl::BuildPipeName(QStringLiteral("abcdef"), 1, 10).endsWith(QStringLiteral("31")));
}

TEST_F(IpcChannelTest, SubProcessShowsOnlyTheMainProcessesFixedTexts)
{
    // What the display function below was handed, after the service had looked up and formatted
    // the text.
    struct Shown {
        std::int32_t icon;
        QString text;
        std::optional<std::int32_t> duration;
    };
    std::vector<Shown> shown;
    auto toasts = std::make_shared<IPCToastServiceImpl>(
        [](ToastText text) {
            switch (text) {
            case ToastText::CommunityFix_DnsPollutionResponse:
                return QStringLiteral("The domain {0} may be hit.");
            case ToastText::HostsWatchGivenUp:
                return QStringLiteral("Another program keeps rewriting {0}.");
            // Any other value gets a text here, 0 and 77 included. The empty texts expected for
            // those two therefore show that the service turns unknown numbers away without using
            // this answer.
            default:
                return QStringLiteral("Failed to start");
            }
        },
        [&](std::int32_t icon, const QString& text, std::optional<std::int32_t> duration) {
            shown.push_back({icon, text, duration});
        });
    // Added to the table the endpoint already serves, before the client connects.
    ServeIPCToastService(*served_, toasts);
    std::unique_ptr<IpcPeer> client = Connect(QStringLiteral("Accelerator"), std::make_shared<IpcServiceTable>());
    ASSERT_TRUE(client);
    IpcPeer* raw = client.get();
    // The proxy borrows the peer; `client` owns it and is declared earlier, so it outlives the
    // proxy.
    auto proxy = MakeIPCToastServiceProxy([raw] { return raw; });

    EXPECT_EQ(Await(proxy->GetTextAsync(ToastText::CommunityFix_OnRunCatch)), QStringLiteral("Failed to start"));
    EXPECT_EQ(Await(proxy->GetTextAsync(static_cast<ToastText>(0))), QString()) << "unknown numbers are empty text";
    EXPECT_EQ(Await(proxy->GetTextAsync(static_cast<ToastText>(77))), QString());
    proxy->Show(3, ToastText::CommunityFix_DnsPollutionResponse, 2000, {QStringLiteral("example.com")});
    proxy->ShowAppend(1, ToastText::CommunityFix_OnRunCatch, std::nullopt, QStringLiteral(": timeout"));
    // An unknown text is still shown, as empty text, and so counts as one of the four toasts
    // awaited below.
    proxy->Show(2, static_cast<ToastText>(0), std::nullopt, {});
    // The elevated helper's word that its hosts watcher gave up.
    proxy->Show(3, ToastText::HostsWatchGivenUp, std::nullopt, {QStringLiteral("/etc/hosts")});
    // Show and ShowAppend return nothing to wait for, so the test waits for the effect. The
    // entries are then read by position, in the order of the calls.
    ASSERT_TRUE(WaitUntil([&] { return shown.size() == 4; }));
    EXPECT_EQ(shown[3].text, QStringLiteral("Another program keeps rewriting /etc/hosts."));
    EXPECT_EQ(shown[0].icon, 3);
    EXPECT_EQ(shown[0].text, QStringLiteral("The domain example.com may be hit."));
    EXPECT_EQ(shown[0].duration, 2000);
    EXPECT_EQ(shown[1].text, QStringLiteral("Failed to start: timeout"));
    EXPECT_EQ(shown[1].duration, std::nullopt);
    EXPECT_EQ(shown[2].text, QString());

    // Without a peer the text is empty, not an answer.
    auto orphan = MakeIPCToastServiceProxy([] { return nullptr; });
    EXPECT_EQ(Await(orphan->GetTextAsync(ToastText::CommunityFix_OnRunCatch)), QString());
}

} // namespace
} // namespace Veyra::Zentrix::Client
