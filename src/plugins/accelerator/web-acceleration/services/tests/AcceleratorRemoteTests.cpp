// SPDX-License-Identifier: GPL-3.0-or-later
// Both ends of the accelerator's contract over a real channel in one process: the endpoint of
// the main process, and a connecting peer that serves a scripted accelerator.
#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"

#include "plugins/accelerator/web-acceleration/records/ReverseProxySettings.h"

#include "common/core/common/TaskCompletionSource.h"
#include "common/core/ipc/IpcEndpoint.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

using LumoraTest::Await;
using LumoraTest::WaitUntil;

// A scripted accelerator: records what it is asked and answers from its fields; a member whose
// gate is set waits until the gate opens.
class ScriptedAccelerator final : public IReverseProxyService, public ICertificateManager
{
public:
    std::vector<std::string> Calls;
    Bytes ReceivedSettings;
    ScriptList StoredScripts;
    std::optional<Bytes> Flow;
    std::optional<ProxyLogUpdate> Log;
    std::shared_ptr<Common::TaskCompletionSource<bool>> LogGate;

    void Dispose() override { Calls.push_back("Dispose"); }
    QCoro::Task<bool> ProxyRunning() override { co_return !ReceivedSettings.empty(); }
    QCoro::Task<ScriptList> Scripts() override { co_return StoredScripts; }
    QCoro::Task<> SetScripts(ScriptList scripts) override
    {
        StoredScripts = std::move(scripts);
        co_return;
    }
    QCoro::Task<StartProxyResult> StartProxyAsync(Bytes settings) override
    {
        ReceivedSettings = std::move(settings);
        try {
            (void)ReverseProxySettings::Decode(ReceivedSettings);
        } catch (const std::exception& e) {
            co_return StartProxyResult{StartProxyResultCode::DeserializeReverseProxySettingsFail, e.what()};
        }
        co_return StartProxyResult{StartProxyResultCode::Ok, std::nullopt};
    }
    void Exit() override { Calls.push_back("Exit"); }
    QCoro::Task<> StopProxyAsync() override
    {
        Calls.push_back("StopProxyAsync");
        co_return;
    }
    QCoro::Task<bool> WirtePemCertificateToGoGSteamPlugins() override { co_return false; }
    QCoro::Task<std::optional<Bytes>> GetFlowStatistics_Bytes() override { co_return Flow; }
    QCoro::Task<std::optional<ProxyLogUpdate>> GetLogUpdateAsync(Common::Guid, std::int64_t offset) override
    {
        Calls.push_back("GetLogUpdateAsync " + std::to_string(offset));
        if (LogGate)
            co_await LogGate->Task();
        co_return Log;
    }

    QCoro::Task<std::optional<Bytes>> PfxPassword() override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::string>> PfxFilePath() override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::string>> CerFilePath() override { co_return std::string("/data/ca.crt"); }
    QCoro::Task<std::optional<Bytes>> RootCertificatePackable() override { co_return Bytes{std::byte{0x30}}; }
    QCoro::Task<std::optional<std::string>> GetCerFilePathGeneratedWhenNoFileExists() override
    {
        co_return std::string("/data/ca.crt");
    }
    void TrustRootCertificate() override { Calls.push_back("TrustRootCertificate"); }
    QCoro::Task<StartProxyResultCode> TrustRootCertificateWithResult() override
    {
        co_return StartProxyResultCode::TrustRootCertificateCanceled;
    }
    QCoro::Task<bool> SetupRootCertificate() override { co_return true; }
    QCoro::Task<StartProxyResultCode> SetupRootCertificateWithResult() override { co_return StartProxyResultCode::Ok; }
    QCoro::Task<bool> DeleteRootCertificate() override { co_return true; }
    QCoro::Task<StartProxyResultCode> DeleteRootCertificateWithResult() override
    {
        co_return StartProxyResultCode::CertificateOperationFailed;
    }
    QCoro::Task<bool> IsRootCertificateInstalled() override { co_return true; }
    QCoro::Task<std::optional<bool>> IsRootCertificateInstalled2() override { co_return std::nullopt; }
    QCoro::Task<std::optional<bool>> GenerateCertificate() override { co_return false; }
    QCoro::Task<std::optional<std::string>> GetCertificateInfo() override { co_return std::string("CN=Lumora"); }
};

class AcceleratorRemoteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        endpoint_ = std::make_unique<Client::IpcEndpoint>(QStringLiteral("accel_test"), nullptr);
        QString error;
        ASSERT_TRUE(endpoint_->Listen(&error)) << error.toStdString();
        accelerator_ = std::make_shared<ScriptedAccelerator>();
        Client::IpcConnectOptions options;
        options.SocketPath = endpoint_->SocketPath();
        options.Name = endpoint_->PeerNameOf(QStringLiteral("Accelerator"));
        options.Token = endpoint_->Token();
        options.ServerPid = QCoreApplication::applicationPid();
        QString connectError;
        client_ = Await(
            Client::ConnectIpcPeerAsync(options, AcceleratorServiceTable(accelerator_, accelerator_), &connectError));
        ASSERT_TRUE(client_) << connectError.toStdString();
        const QString name = options.Name;
        ASSERT_TRUE(WaitUntil([&] { return endpoint_->Peer(name) != nullptr; }));
        auto source = [this, name] { return endpoint_->Peer(name); };
        proxy_ = MakeReverseProxyServiceProxy(source);
        certificates_ = MakeCertificateManagerProxy(source);
    }
    void TearDown() override { SetAcceleratorTimeoutForTesting(std::chrono::milliseconds(0)); }

    QTemporaryDir runtime_;
    std::unique_ptr<Client::IpcEndpoint> endpoint_;
    std::shared_ptr<ScriptedAccelerator> accelerator_;
    std::unique_ptr<Client::IpcPeer> client_;
    std::shared_ptr<IReverseProxyService> proxy_;
    std::shared_ptr<ICertificateManager> certificates_;
};

TEST_F(AcceleratorRemoteTest, StartSettingsScriptsAndCountersCrossTheChannel)
{
    ReverseProxySettings settings;
    settings.ProxyMode = ProxyMode::Hosts;
    settings.TwoLevelAgentPassword = "hunter2";
    const Bytes bytes = settings.Encode();
    const StartProxyResult result = Await(proxy_->StartProxyAsync(bytes));
    EXPECT_EQ(result, (StartProxyResult{StartProxyResultCode::Ok, std::nullopt}));
    EXPECT_EQ(accelerator_->ReceivedSettings, bytes);
    EXPECT_EQ(ReverseProxySettings::Decode(accelerator_->ReceivedSettings), settings);
    EXPECT_TRUE(Await(proxy_->ProxyRunning()));
    const auto broken = Await(proxy_->StartProxyAsync(Bytes{std::byte{3}}));
    EXPECT_EQ(broken.Code, StartProxyResultCode::DeserializeReverseProxySettingsFail);

    WebService::ScriptIPCDTO script;
    script.LocalId = 4;
    script.CachePath = "/c/4.js";
    Await(proxy_->SetScripts(ScriptList{{script}}));
    const auto scripts = Await(proxy_->Scripts());
    ASSERT_TRUE(scripts && scripts->size() == 1);
    EXPECT_EQ(scripts->at(0).LocalId, 4);
    Await(proxy_->SetScripts(std::nullopt));
    EXPECT_FALSE(Await(proxy_->Scripts()).has_value());

    EXPECT_FALSE(Await(ReverseProxyServiceExtensions::GetFlowStatistics(*proxy_)).has_value());
    accelerator_->Flow = Bytes{std::byte{0xFF}};
    EXPECT_FALSE(Await(ReverseProxyServiceExtensions::GetFlowStatistics(*proxy_)).has_value());
    accelerator_->Flow = FlowStatistics::Encode(FlowStatistics{10, 20, 0.5, 1.5});
    EXPECT_EQ(Await(ReverseProxyServiceExtensions::GetFlowStatistics(*proxy_)), (FlowStatistics{10, 20, 0.5, 1.5}));
    accelerator_->Flow = Bytes{std::byte{9}};
    EXPECT_ANY_THROW((void)Await(ReverseProxyServiceExtensions::GetFlowStatistics(*proxy_)));

    Await(proxy_->StopProxyAsync());
    EXPECT_EQ(accelerator_->Calls.back(), "StopProxyAsync");
}

TEST_F(AcceleratorRemoteTest, CertificateMembersAnswerTheirKinds)
{
    EXPECT_EQ(Await(certificates_->CerFilePath()), std::optional<std::string>("/data/ca.crt"));
    EXPECT_FALSE(Await(certificates_->PfxFilePath()).has_value());
    EXPECT_EQ(Await(certificates_->TrustRootCertificateWithResult()),
              StartProxyResultCode::TrustRootCertificateCanceled);
    EXPECT_EQ(Await(certificates_->DeleteRootCertificateWithResult()),
              StartProxyResultCode::CertificateOperationFailed);
    EXPECT_TRUE(Await(certificates_->IsRootCertificateInstalled()));
    EXPECT_FALSE(Await(certificates_->IsRootCertificateInstalled2()).has_value());
    EXPECT_EQ(Await(certificates_->GenerateCertificate()), std::optional<bool>(false));
    EXPECT_EQ(Await(certificates_->RootCertificatePackable()), std::optional<Bytes>(Bytes{std::byte{0x30}}));
    certificates_->TrustRootCertificate();
    ASSERT_TRUE(WaitUntil([&] {
        return std::find(accelerator_->Calls.begin(), accelerator_->Calls.end(), "TrustRootCertificate") !=
               accelerator_->Calls.end();
    }));
}

TEST_F(AcceleratorRemoteTest, LateRepliesTimeOutAndFireAndForgetReturnsAtOnce)
{
    accelerator_->LogGate = std::make_shared<Common::TaskCompletionSource<bool>>();
    accelerator_->Log = ProxyLogUpdate{Common::Guid::NewGuid(), 3, true, Bytes(3, std::byte{'a'})};
    SetAcceleratorTimeoutForTesting(std::chrono::milliseconds(100));
    try {
        (void)Await(proxy_->GetLogUpdateAsync(Common::Guid(), 0));
        FAIL() << "a reply that never came was taken as an answer";
    } catch (const Common::TimeoutException& e) {
        EXPECT_NE(std::string(e.what()).find("IReverseProxyService.GetLogUpdateAsync"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("100 ms"), std::string::npos);
    }
    // The late reply arrives after the caller gave up, and is discarded.
    accelerator_->LogGate->SetResult(true);
    SetAcceleratorTimeoutForTesting(std::chrono::milliseconds(0));
    accelerator_->LogGate.reset();
    const auto update = Await(proxy_->GetLogUpdateAsync(Common::Guid(), 7));
    ASSERT_TRUE(update);
    EXPECT_EQ(update->End, 3);
    EXPECT_EQ(accelerator_->Calls.back(), "GetLogUpdateAsync 7");

    proxy_->Exit();
    proxy_->Dispose();
    ASSERT_TRUE(WaitUntil([&] {
        return std::count(accelerator_->Calls.begin(), accelerator_->Calls.end(), "Exit") == 1 &&
               std::count(accelerator_->Calls.begin(), accelerator_->Calls.end(), "Dispose") == 1;
    }));

    client_.reset();
    ASSERT_TRUE(
        WaitUntil([&] { return endpoint_->Peer(endpoint_->PeerNameOf(QStringLiteral("Accelerator"))) == nullptr; }));
    EXPECT_THROW((void)Await(proxy_->ProxyRunning()), Common::InvalidOperationException);
    proxy_->Exit();
}

TEST(AcceleratorMembersTest, TableHoldsTheFixedIdsAndLimits)
{
    EXPECT_EQ(AcceleratorMembers::StartProxyAsync.ChannelName(),
              QStringLiteral("IReverseProxyService.StartProxyAsync@c381ade116ca989b"));
    EXPECT_EQ(AcceleratorMembers::ScriptsGet.ChannelName(),
              QStringLiteral("IReverseProxyService.Scripts@020a9e6542ddafee"));
    EXPECT_NE(AcceleratorMembers::ScriptsGet.ChannelName(), AcceleratorMembers::ScriptsSet.ChannelName());
    EXPECT_EQ(AcceleratorMembers::GetLogUpdateAsync.Limit, std::chrono::milliseconds(2000));
    EXPECT_EQ(AcceleratorMembers::GetFlowStatistics_Bytes.Limit, std::chrono::milliseconds(2000));
    EXPECT_EQ(AcceleratorMembers::SetupRootCertificateWithResult.Limit, std::chrono::milliseconds(330000));
    EXPECT_EQ(AcceleratorMembers::GenerateCertificate.Limit, std::chrono::milliseconds(8000));
}

} // namespace
} // namespace Veyra::Zentrix::Plugins::Accelerator
