// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/startup/ProcessSetUp.h"
#include "host/startup/VisualStudioAppCenterSDK.h"

#include "HostTestSupport.h"
#include "LocalHttpServer.h"
#include "MemorySecureStorage.h"
#include "QtTestSupport.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"
#include "common/core/repositories/ISecureStorage.h"
#include "telemetry/Analytics.h"

#include <QFile>
#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using namespace HostTest;
using namespace std::chrono_literals;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::WaitUntil;
using Veyra::Zentrix::Client::ProcessSetUp;
using Veyra::Zentrix::Client::TelemetrySettings;
using Veyra::Zentrix::Client::TelemetrySettings_;
using Veyra::Zentrix::Client::VisualStudioAppCenterSDK;

class TelemetryStartTest : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        TelemetrySettings::ResetForTesting();
        Veyra::Telemetry::Analytics::ResetForTesting();
        server_.On("/bigdataanalysis/logs", [](const HttpTestRequest&) { return HttpTestReply{}; });
        options_.OwnThread = false;
        options_.Core.BatchDelay = [this](std::chrono::milliseconds) -> QCoro::Task<> {
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            batchTimers_.push_back(promise);
            co_await promise->future();
        };
        VisualStudioAppCenterSDK::SetOptionsForTesting(options_);
    }
    void TearDown() override
    {
        VisualStudioAppCenterSDK::RaiseApplicationExit();
        // The batch timers that were still armed end; their work finds the run over.
        FireBatchTimers();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        VisualStudioAppCenterSDK::SetOptionsForTesting(std::nullopt);
        Veyra::Telemetry::Analytics::ResetForTesting();
        TelemetrySettings::ResetForTesting();
        HostFixture::TearDown();
    }
    // The telemetry settings as a deployment writes them, loaded as at a start, and a container
    // with them and the secure storage.
    void Configure(const QByteArray& json)
    {
        const QString path = AppData(QStringLiteral("Settings/TelemetrySettings.json"));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
        file.close();
        Veyra::Zentrix::Client::ISettings::ConfigureServices configure;
        std::shared_ptr<Veyra::Zentrix::Client::OptionsMonitor<TelemetrySettings_>> monitor;
        Veyra::Zentrix::Client::ISettings::Load<TelemetrySettings_>(true, configure, monitor);
        Veyra::Common::ServiceCollection services;
        configure(services);
        services.AddSingleton<Veyra::Common::ISecureStorage>(secure_);
        services.AddSingleton<Veyra::Common::IMainThreadPlatformService>(
            std::make_shared<Veyra::Common::MainThreadPlatformServiceImpl>(true));
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    }
    QByteArray Settings(const char* secret, bool switchOn = true) const
    {
        return R"({"TelemetrySettings":{"AnalyticsBaseAddress":")" + server_.Base() + R"(","AppSecret":)" +
               (secret ? QByteArray("\"") + secret + "\"" : QByteArray("null")) + R"(,"SendUsageStatistics":)" +
               (switchOn ? "true" : "false") + "}}";
    }
    void FireBatchTimers()
    {
        auto timers = std::move(batchTimers_);
        batchTimers_.clear();
        for (const auto& timer : timers)
            timer->finish();
    }

    LumoraTest::LocalHttpServer server_;
    Veyra::Telemetry::TelemetryRuntime::Options options_;
    std::shared_ptr<LumoraTest::MemorySecureStorage> secure_ = std::make_shared<LumoraTest::MemorySecureStorage>();
    std::vector<std::shared_ptr<QPromise<void>>> batchTimers_;
};

TEST_F(TelemetryStartTest, APlainStartWithTheConfigurationSendsAndTheSwitchStopsIt)
{
    Configure(Settings("7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b"));
    TestStartup startup;
    startup.StartedWithoutArguments = true;
    // The start page shows before the start-up step: its activation waits for the telemetry.
    VisualStudioAppCenterSDK::HoldEventsUntilInit(startup);
    Veyra::Telemetry::Analytics::TrackEvent("PageActivation", Veyra::Telemetry::Properties{{"PageName", "Welcome"}});
    ProcessSetUp::OnStartup(startup);
    ASSERT_TRUE(VisualStudioAppCenterSDK::Runtime());
    EXPECT_TRUE(Veyra::Zentrix::Client::Startup::GlobalExceptionHandler::CrashHook);

    Veyra::Telemetry::Analytics::TrackEvent("PageActivation", Veyra::Telemetry::Properties{{"PageName", "About"}});
    ASSERT_TRUE(WaitUntil([&] { return batchTimers_.size() == 2; }));
    FireBatchTimers();
    ASSERT_TRUE(WaitUntil([&] { return server_.Requests().size() == 2; }));
    std::vector<std::string> pages;
    for (const auto& request : server_.Requests()) {
        EXPECT_EQ(request.Header("App-Secret"), "7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b");
        const auto body = nlohmann::json::parse(request.body.toStdString());
        for (const auto& log : body["logs"]) {
            if (log["type"] == "event")
                pages.push_back(log["properties"]["PageName"]);
        }
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"Welcome", "About"}));
    // The data root holds the store.
    const QByteArray installId = secure_->values[QStringLiteral("AppCenterInstallId")];
    EXPECT_TRUE(QFile::exists(AppData(QStringLiteral("Microsoft/AppCenter/") + QString::fromLatin1(installId) +
                                      QStringLiteral("/Veyra_Logs.db"))));

    // The user's switch: off is stored for the telemetry and nothing more is recorded.
    TelemetrySettings::SendUsageStatistics().SetValue(false);
    ASSERT_TRUE(WaitUntil([&] { return secure_->values[QStringLiteral("AppCenterEnabled")] == "False"; }));
    Veyra::Telemetry::Analytics::TrackEvent("Ignored");
    FireBatchTimers();
    EXPECT_EQ(server_.Requests().size(), 2u);

    VisualStudioAppCenterSDK::RaiseApplicationExit();
    EXPECT_FALSE(VisualStudioAppCenterSDK::Runtime());
    EXPECT_FALSE(Veyra::Zentrix::Client::Startup::GlobalExceptionHandler::CrashHook);
    ProcessSetUp::ResetStartupForTesting();
}

TEST_F(TelemetryStartTest, NothingStartsWithArgumentsWithoutASecretOrSwitchedOff)
{
    struct Case {
        bool withoutArguments;
        const char* secret;
        bool switchOn;
    };
    for (Case c : {Case{false, "7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b", true}, Case{true, nullptr, true},
                   Case{true, "   ", true}, Case{true, "7a2b9c05-3d81-4e6f-b2a7-51c9d0e8f36b", false}}) {
        Veyra::Zentrix::Client::ISettings::ResetForTesting<TelemetrySettings_>();
        TelemetrySettings::ResetForTesting();
        Configure(Settings(c.secret, c.switchOn));
        TestStartup startup;
        startup.StartedWithoutArguments = c.withoutArguments;
        VisualStudioAppCenterSDK::HoldEventsUntilInit(startup);
        Veyra::Telemetry::Analytics::TrackEvent("Ignored");
        VisualStudioAppCenterSDK::Init(startup);
        EXPECT_FALSE(VisualStudioAppCenterSDK::Runtime()) << c.withoutArguments << " " << (c.secret ? c.secret : "");
        Veyra::Telemetry::Analytics::TrackEvent("Ignored");
        VisualStudioAppCenterSDK::RaiseApplicationExit();
        VisualStudioAppCenterSDK::SetOptionsForTesting(options_);
    }
    EXPECT_TRUE(secure_->values.empty());
    EXPECT_FALSE(QDir(AppData(QStringLiteral("Microsoft"))).exists());
    EXPECT_TRUE(server_.Requests().empty());
}

} // namespace
