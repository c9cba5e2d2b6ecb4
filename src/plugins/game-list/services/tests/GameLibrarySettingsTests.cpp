// SPDX-License-Identifier: GPL-3.0-or-later
// The game library's settings file: defaults, the layout read by name or number, the app-id maps.
#include "game-list-services/GameLibrarySettings.h"

#include "common/Ioc.h"
#include "common/ServiceCollection.h"
#include "settings/ISettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

using SteamClient::SteamAppType;
using UI::ViewModels::GridLayoutType;

std::shared_ptr<GameLibrarySettings_> Read(const QByteArray& model)
{
    return SettingsExtensions::ReadFromBytes<GameLibrarySettings_>(QByteArrayLiteral("{\"GameLibrarySettings\":") +
                                                                   model + QByteArrayLiteral("}"));
}

TEST(GameLibrarySettings, FileVectors)
{
    const struct {
        QByteArray Text;
        GridLayoutType Layout;
    } layouts[] = {
        {"{\"GameLibraryLayoutType\": 2}", GridLayoutType::CompactGrid},
        {"{\"GameLibraryLayoutType\": \"List\"}", GridLayoutType::List},
        {"{}", GridLayoutType::Grid},
    };
    for (const auto& c : layouts) {
        const auto model = Read(c.Text);
        ASSERT_TRUE(model) << c.Text.constData();
        EXPECT_EQ(model->GameLibraryLayoutType, c.Layout) << c.Text.constData();
    }

    const auto hidden = Read("{\"HideGameList\": {\"10\": \"Ten\"}, \"Unknown\": 1}");
    ASSERT_TRUE(hidden && hidden->HideGameList);
    ASSERT_EQ(hidden->HideGameList->Count(), 1u);
    EXPECT_EQ(*hidden->HideGameList->Find(10u), QStringLiteral("Ten"));
    EXPECT_TRUE(hidden->IsAutoAFKApps);
    ASSERT_TRUE(hidden->GameTypeFiltres);
    EXPECT_EQ(hidden->GameTypeFiltres->Count(), 4u);

    const auto types = Read("{\"GameTypeFiltres\": [\"DLC\", 1]}");
    ASSERT_TRUE(types && types->GameTypeFiltres);
    EXPECT_TRUE(types->GameTypeFiltres->Contains(SteamAppType::DLC));
    EXPECT_TRUE(types->GameTypeFiltres->Contains(SteamAppType::Game));

    EXPECT_THROW(Read("{\"HideGameList\": {\"ten\": \"x\"}}"), SettingsJsonException);
}

TEST(GameLibrarySettings, FirstRunWritesDefaultsAndAHiddenAppSurvivesARestart)
{
    QTemporaryDir dir;
    const auto load = [&](bool existed) {
        GameLibrarySettings::ResetForTesting();
        ISettings::ResetForTesting<GameLibrarySettings_>();
        ISettings::ConfigureServices configure;
        std::shared_ptr<OptionsMonitor<GameLibrarySettings_>> monitor;
        ISettings::Load<GameLibrarySettings_>(existed, configure, monitor, dir.path());
        ASSERT_TRUE(configure);
        Veyra::Common::ServiceCollection services;
        configure(services);
        Veyra::Common::Ioc::SetProvider(services.BuildServiceProvider());
    };
    load(false);
    QFile file(dir.filePath(QStringLiteral("Settings/GameLibrarySettings.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.contains("\"GameLibraryLayoutType\": \"Grid\"")) << text.constData();
    EXPECT_TRUE(text.contains("\"Game\"") && text.contains("\"Beta\"")) << text.constData();
    EXPECT_TRUE(text.contains("\"IsAutoAFKApps\": true")) << text.constData();

    GameLibrarySettings::HideGameList().Add(730u, QStringLiteral("Counter-Strike 2"));
    GameLibrarySettings::GameLibraryLayoutType().SetValue(GridLayoutType::CompactGrid);
    load(true);
    EXPECT_TRUE(GameLibrarySettings::HideGameList().ContainsKey(730u));
    EXPECT_EQ(GameLibrarySettings::GameLibraryLayoutType().Value(), GridLayoutType::CompactGrid);
    EXPECT_EQ(GameLibrarySettings::HiddenApps(), (std::map<std::uint32_t, std::string>{{730, "Counter-Strike 2"}}));
    EXPECT_EQ(GameLibrarySettings::AutoIdleApps()->size(), 0u);

    GameLibrarySettings::ResetForTesting();
    ISettings::ResetForTesting<GameLibrarySettings_>();
    Veyra::Common::Ioc::SetProvider(nullptr);
}

} // namespace
} // namespace Veyra::Zentrix::Client
