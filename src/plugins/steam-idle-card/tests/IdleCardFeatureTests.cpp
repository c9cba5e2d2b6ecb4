// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling feature as the host builds it from the service container: the sign-in form's
// saved-account list comes from the saved-account provider that another plugin registered, and
// says that the authenticator is unavailable when none is; the page header carries the plugin's
// author and picture.
#include "plugins/steam-idle-card/IdleCardFeature.h"
#include "plugins/steam-idle-card/Plugin.h"

#include "steam-client/web/SteamAccountService.h"
#include "steam-client/web/SteamSessionService.h"
#include "ui-kit/steam-login/SteamLoginViewModel.h"
#include "ui-kit/steam-login/SteamSavedAccountProvider.h"

#include "common/core/common/ServiceCollection.h"

#include "AwaitTask.h"
#include "IdleSettingsFixture.h"
#include "NoSteamSessions.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace Veyra::Zentrix::Plugins::SteamIdleCard;
using Veyra::SteamClient::ISteamSessionService;
using Veyra::Zentrix::UI::ViewModels::ISteamSavedAccountProvider;
using Veyra::Zentrix::UI::ViewModels::SteamLoginViewModel;
using Veyra::Zentrix::UI::ViewModels::SteamSavedLoginAccount;

class TwoSavedAccounts final : public ISteamSavedAccountProvider
{
public:
    QCoro::Task<std::vector<SteamSavedLoginAccount>> LoadAsync(Veyra::Common::CancellationToken) override
    {
        ++loads;
        std::vector<SteamSavedLoginAccount> accounts(2);
        accounts[0].AccountName = QStringLiteral("alice");
        accounts[0].SteamId = 76561198000000001;
        accounts[1].AccountName = QStringLiteral("bob");
        accounts[1].SteamId = 76561198000000002;
        co_return accounts;
    }
    int loads = 0;
};

class IdleCardFeatureFromContainer : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    IdleCardTest::LoadedIdleSettings settings{dir.path()};
    Veyra::Common::ServiceCollection services;

    std::shared_ptr<Veyra::Common::ServiceProvider> Build()
    {
        auto sessions = std::make_shared<IdleCardTest::NoSessions>();
        services.AddSingleton<ISteamSessionService>(sessions);
        services.AddSingleton<Veyra::SteamClient::SteamAccountService>(
            std::make_shared<Veyra::SteamClient::SteamAccountService>(
                sessions, Veyra::SteamClient::SteamAccountService::Options{}));
        return services.BuildServiceProvider();
    }

    static SteamLoginViewModel& SignInForm(IdleCardFeature& feature)
    {
        feature.ViewModel().ShowLoginForm();
        EXPECT_EQ(feature.ViewModel().ViewState(), 0);
        return feature.ViewModel().LoginViewModel()->Login();
    }
};

TEST_F(IdleCardFeatureFromContainer, TheSavedAccountListComesFromTheRegisteredProvider)
{
    auto saved = std::make_shared<TwoSavedAccounts>();
    services.AddSingleton<ISteamSavedAccountProvider>(saved);
    const auto provider = Build();
    IdleCardFeature feature(*provider);
    SteamLoginViewModel& login = SignInForm(feature);

    LumoraTest::Await(login.LoadSavedAccountsAsync());
    EXPECT_EQ(saved->loads, 1);
    EXPECT_EQ(login.SavedAccountNames(), (QStringList{u"alice (76561198000000001)"_qs, u"bob (76561198000000002)"_qs}));
    EXPECT_TRUE(login.StatusMessage().isEmpty()) << login.StatusMessage().toStdString();
}

TEST_F(IdleCardFeatureFromContainer, WithoutTheAuthenticatorTheListSaysItIsUnavailable)
{
    const auto provider = Build();
    IdleCardFeature feature(*provider);
    SteamLoginViewModel& login = SignInForm(feature);

    LumoraTest::Await(login.LoadSavedAccountsAsync());
    EXPECT_TRUE(login.SavedAccounts().empty());
    EXPECT_TRUE(login.StatusMessage().contains(u"The Authenticator plugin is unavailable"_qs))
        << login.StatusMessage().toStdString();
}

TEST_F(IdleCardFeatureFromContainer, TheHeaderShowsThePluginsAuthorAndPicture)
{
    const auto provider = Build();
    {
        IdleCardFeature feature(*provider);
        EXPECT_TRUE(feature.ViewModel().PluginSubtitle().isEmpty()) << "no plugin object, no author line";
        EXPECT_TRUE(feature.ViewModel().PluginIconUrl().isEmpty());
    }
    const Plugin plugin;
    const std::optional<QByteArray> icon = plugin.Icon();
    ASSERT_TRUE(icon) << "the picture is in the plugin's resources";
    EXPECT_FALSE(QImage::fromData(*icon).isNull());
    IdleCardFeature feature(*provider);
    EXPECT_EQ(feature.ViewModel().PluginSubtitle(), u"Author: "_qs + plugin.Author());
    EXPECT_FALSE(plugin.Author().isEmpty());
    const QString url = feature.ViewModel().PluginIconUrl();
    const QString prefix = u"data:image/png;base64,"_qs;
    ASSERT_TRUE(url.startsWith(prefix));
    EXPECT_EQ(QByteArray::fromBase64(url.mid(prefix.size()).toLatin1()), *icon);
}

} // namespace
