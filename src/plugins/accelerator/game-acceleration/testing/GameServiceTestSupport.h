// SPDX-License-Identifier: GPL-3.0-or-later
// The game accelerator's settings in a temporary folder, the stand-in partner library behind
// the binding and a service built over the real back-end.
#pragma once

#include "plugins/accelerator/game-acceleration/services/BackendAcceleratorServiceImpl.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorService.h"
#include "plugins/accelerator/game-acceleration/services/GameAcceleratorSettings.h"
#include "web-service/models/CatalogueRecords.h"

#include "plugins/accelerator/game-acceleration/fake-partner/FakePartnerControl.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "RecordingToast.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/essentials/MainThread.h"
#include "common/core/essentials/MainThreadPlatformServiceImpl.h"
#include "common/core/settings/ISettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace GameServiceTest {

using namespace Veyra::Zentrix::Plugins::Accelerator;
using Veyra::Zentrix::Testing::FakePartner;

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainThread_ = std::make_shared<Veyra::Common::MainThreadPlatformServiceImpl>(true);
        LoadSettings();
        Tessaly::XunYouSDK::SetResolver([] { return FakePartner::Handle(); });
        Tessaly::XunYouSDK::SetIdentity({123456789, 456, QStringLiteral("channelword")});
        Tessaly::XunYouSDK::ResetForTesting();
    }

    void TearDown() override
    {
        // The library's thread stops reaching the service before it goes.
        if (backend_) {
            backend_->Dispose();
        }
        FakePartner::Idle();
        service_.reset();
        backend_.reset();
        FakePartner::Idle();
        QCoreApplication::processEvents();
        GameAcceleratorSettings::ResetForTesting();
        Veyra::Common::Ioc::SetProvider(nullptr);
        Veyra::Common::MainThread::ResetForTesting();
    }

    void LoadSettings()
    {
        using Veyra::Zentrix::Client::ISettings;
        GameAcceleratorSettings::ResetForTesting();
        ISettings::ResetForTesting<GameAcceleratorSettings_>();
        ISettings::ConfigureServices configure;
        std::shared_ptr<Veyra::Zentrix::Client::OptionsMonitor<GameAcceleratorSettings_>> monitor;
        ISettings::Load<GameAcceleratorSettings_>(true, configure, monitor, dir_.path());
        Veyra::Common::ServiceCollection services;
        configure(services);
        services.AddSingleton<Veyra::Common::IMainThreadPlatformService>(mainThread_);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
        Veyra::Common::MainThread::ResetForTesting();
    }

    QByteArray SettingsFile() const
    {
        QFile file(dir_.filePath(QStringLiteral("Settings/GameAcceleratorSettings.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A service over the real back-end and the stand-in library with this script.
    GameAcceleratorService& Start(const std::string& script, bool signedIn = true)
    {
        // A service made before stops being reached by the library before it goes.
        if (backend_) {
            backend_->Dispose();
        }
        FakePartner::Idle();
        service_.reset();
        fake_.Script(script);
        BackendAcceleratorServiceImpl::Options options;
        options.CacheDirectory = QStringLiteral("/cache");
        options.Frontend = [] { return std::make_shared<XunYouAccelStateToFrontendCallbackImpl>(); };
        backend_ = std::make_shared<BackendAcceleratorServiceImpl>(options);
        GameAcceleratorService::Dependencies deps;
        deps.Backend = backend_;
        deps.Toast = toast_;
        if (signedIn) {
            deps.CurrentUser = [] {
                return GameAcceleratorService::User{QStringLiteral("open-1"), QStringLiteral("Player")};
            };
        } else {
            deps.CurrentUser = [] { return std::optional<GameAcceleratorService::User>(); };
        }
        deps.ShowSignIn = [this] { ++signInShown_; };
        deps.Track = [this](const QString& name, const QVariantMap&) { events_.append(name); };
        deps.Now = [this] { return now_; };
        deps.AutoShowWindow = [this] { return autoShow_; };
        deps.GetVipEndTime = vipEndTime_;
        deps.QueryGameInfo = queryGameInfo_;
        deps.QueryPicInfo = queryPicInfo_;
        // The back-end forwards to the current service; it must exist before the first report.
        service_.reset();
        service_ = std::make_unique<GameAcceleratorService>(std::move(deps));
        GameAcceleratorService::SetCurrent(service_.get());
        // The start-up catalogue load runs on the thread pool.
        EXPECT_TRUE(LumoraTest::WaitUntil([this] { return !service_->IsLoadingCatalog(); }));
        Settle();
        return *service_;
    }

    // Lets the library's thread deliver everything and the UI thread handle it.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            FakePartner::Idle();
            QCoreApplication::processEvents();
        }
    }

    bool Toasted(const QString& text) const
    {
        for (const auto& [icon, shown] : toast_->shown)
            if (shown == text)
                return true;
        return false;
    }

    QTemporaryDir dir_;
    std::shared_ptr<Veyra::Common::MainThreadPlatformServiceImpl> mainThread_;
    FakePartner fake_;
    std::shared_ptr<LumoraTest::RecordingToast> toast_ = std::make_shared<LumoraTest::RecordingToast>();
    std::shared_ptr<BackendAcceleratorServiceImpl> backend_;
    std::unique_ptr<GameAcceleratorService> service_;
    QStringList events_;
    int signInShown_ = 0;
    bool autoShow_ = true;
    // The web service's membership answer; none: no web service.
    std::function<QCoro::Task<std::optional<ApiRsp<Veyra::Zentrix::WebService::XunYouVipEndTimeResponse>>>()>
        vipEndTime_;
    // The partner's game information and pictures as the service asks for them; none: from the
    // stand-in library on the thread pool.
    std::function<QFuture<std::optional<Tessaly::Models::XunYouGameInfo>>(int)> queryGameInfo_;
    std::function<QFuture<std::optional<Tessaly::Models::XunYouPicInfo>>(int)> queryPicInfo_;
    Veyra::Common::DateTimeOffset now_{2026, 12, 28, 8, 0, 0, Veyra::Common::TimeSpan::FromMinutes(60)};
};

} // namespace GameServiceTest
