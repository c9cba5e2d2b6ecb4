// SPDX-License-Identifier: GPL-3.0-or-later
// The game library's settings file: defaults, the layout read by name or number, the app-id maps;
// the model's MessagePack and compact forms byte by byte.
#include "plugins/game-list/services/GameLibrarySettings.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/settings/ISettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

using SteamClient::SteamAppType;
using UI::ViewModels::GridLayoutType;

// Puts the model under the file's root key, so a test only spells out the inner object: "{}" is
// read as {"GameLibrarySettings":{}}. A SettingsJsonException passes through to the caller.
std::shared_ptr<GameLibrarySettings_> Read(const QByteArray& model)
{
    return SettingsExtensions::ReadFromBytes<GameLibrarySettings_>(QByteArrayLiteral("{\"GameLibrarySettings\":") +
                                                                   model + QByteArrayLiteral("}"));
}

TEST(GameLibrarySettings, FileVectors)
{
    // The layout may be stored as a number or as a name: 2 is CompactGrid and "List" is List. An
    // absent member gives the default, Grid.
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

    // App ids are JSON member names and so arrive as text: "10" must be found under the number 10.
    // The unknown member is passed over without an error.
    const auto hidden = Read("{\"HideGameList\": {\"10\": \"Ten\"}, \"Unknown\": 1}");
    ASSERT_TRUE(hidden && hidden->HideGameList);
    ASSERT_EQ(hidden->HideGameList->Count(), 1u);
    EXPECT_EQ(*hidden->HideGameList->Find(10u), QStringLiteral("Ten"));
    // Members the file leaves out keep their defaults: idling switched on and four app types in
    // the filter.
    EXPECT_TRUE(hidden->IsAutoAFKApps);
    ASSERT_TRUE(hidden->GameTypeFiltres);
    EXPECT_EQ(hidden->GameTypeFiltres->Count(), 4u);

    // Names and numbers may be mixed within one list; the 1 stands for Game.
    const auto types = Read("{\"GameTypeFiltres\": [\"DLC\", 1]}");
    ASSERT_TRUE(types && types->GameTypeFiltres);
    EXPECT_TRUE(types->GameTypeFiltres->Contains(SteamAppType::DLC));
    EXPECT_TRUE(types->GameTypeFiltres->Contains(SteamAppType::Game));

    // A key that is no number refuses the whole file; the entry is not silently dropped.
    EXPECT_THROW(Read("{\"HideGameList\": {\"ten\": \"x\"}}"), SettingsJsonException);
}

TEST(GameLibrarySettings, FirstRunWritesDefaultsAndAHiddenAppSurvivesARestart)
{
    QTemporaryDir dir;
    // Plays one program start: the static state is dropped first, so the values seen afterwards
    // come from the folder or from the defaults. The flag tells Load whether a settings file was
    // there before.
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
    // Nothing has been changed yet, so the file holds just what the first load wrote by itself.
    // The layout must appear by name, although numbers are read as well.
    QFile file(dir.filePath(QStringLiteral("Settings/GameLibrarySettings.json")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    file.close();
    EXPECT_TRUE(text.contains("\"GameLibraryLayoutType\": \"Grid\"")) << text.constData();
    EXPECT_TRUE(text.contains("\"Game\"") && text.contains("\"Beta\"")) << text.constData();
    EXPECT_TRUE(text.contains("\"IsAutoAFKApps\": true")) << text.constData();

    // No explicit save follows these two changes. The next load starts from cleared state, so
    // finding them again proves that they reached the file on their own.
    GameLibrarySettings::HideGameList().Add(730u, QStringLiteral("Counter-Strike 2"));
    GameLibrarySettings::GameLibraryLayoutType().SetValue(GridLayoutType::CompactGrid);
    load(true);
    EXPECT_TRUE(GameLibrarySettings::HideGameList().ContainsKey(730u));
    EXPECT_EQ(GameLibrarySettings::GameLibraryLayoutType().Value(), GridLayoutType::CompactGrid);
    EXPECT_EQ(GameLibrarySettings::HiddenApps(), (std::map<std::uint32_t, std::string>{{730, "Counter-Strike 2"}}));
    EXPECT_EQ(GameLibrarySettings::AutoIdleApps()->size(), 0u);

    // The settings and the provider are static and outlive the test. Without this, later tests in
    // the same process would go on with values from a folder that is about to be deleted.
    GameLibrarySettings::ResetForTesting();
    ISettings::ResetForTesting<GameLibrarySettings_>();
    Veyra::Common::Ioc::SetProvider(nullptr);
}

// std::byte does not convert from int implicitly. Taking ints lets the tables below mix
// hexadecimal values, decimal values and characters without a cast at each one.
std::vector<std::byte> Bytes(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<std::byte>(value));
    }
    return bytes;
}

TEST(GameLibrarySettings, MessagePackForm)
{
    using Veyra::Common::MessagePackSerializer;
    // Seven elements in the model's order; the type filter as small unsigned numbers, the maps
    // nil while unset.
    EXPECT_EQ(MessagePackSerializer::Serialize(GameLibrarySettings_()),
              Bytes({0x97, 0xC2, 0x01, 0xC2, 0x94, 0x01, 0x02, 0x04, 0x13, 0xC0, 0xC0, 0xC3}));

    // Only one member differs from the defaults, and the test looks for the bytes of its map
    // anywhere in the output. The layout of the whole model is already pinned by the comparison
    // above.
    GameLibrarySettings_ hidden;
    hidden.HideGameList = std::make_shared<GameLibrarySettingsDetail::AppNameMap>();
    hidden.HideGameList->Set(730u, QStringLiteral("CS"));
    const auto bytes = MessagePackSerializer::Serialize(hidden);
    const auto map = Bytes({0x81, 0xCD, 0x02, 0xDA, 0xA2, 'C', 'S'});
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), map.begin(), map.end()), bytes.end());
    const auto back = MessagePackSerializer::Deserialize<GameLibrarySettings_>(bytes);
    // Asserted before the map is used, since the pointer is null while the map is unset.
    ASSERT_TRUE(back.HideGameList);
    EXPECT_EQ(*back.HideGameList->Find(730u), QStringLiteral("CS"));

    // A short array fills the leading values; the rest keep their defaults.
    const auto shortForm = MessagePackSerializer::Deserialize<GameLibrarySettings_>(Bytes({0x92, 0xC3, 0x00}));
    EXPECT_TRUE(shortForm.GameInstalledFilter);
    EXPECT_EQ(shortForm.GameLibraryLayoutType, GridLayoutType::List);
    EXPECT_TRUE(shortForm.IsAutoAFKApps);
    ASSERT_TRUE(shortForm.GameTypeFiltres);
    EXPECT_EQ(shortForm.GameTypeFiltres->Count(), 4u);
}

TEST(GameLibrarySettings, CompactForm)
{
    using Veyra::Common::CompactSerializer;
    // Count 7; the filter, the layout as four bytes and the cloud filter; the type list; both maps
    // absent; the automatic idling.
    const auto expected =
        Bytes({7, 0, 1, 0, 0, 0, 0, 4, 0, 0, 0, 1, 2, 4, 19, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1});
    EXPECT_EQ(CompactSerializer::Serialize(GameLibrarySettings_()), expected);
    // Comparing the bytes after a round trip covers every serialized member without needing an
    // equality operator on the model.
    EXPECT_EQ(CompactSerializer::Serialize(CompactSerializer::Deserialize<GameLibrarySettings_>(expected)), expected);

    // The first byte is the member count. One more than the model's seven is refused with an
    // exception, not skipped, while a smaller count is accepted, as the last case shows.
    auto tooMany = expected;
    tooMany[0] = std::byte{8};
    EXPECT_THROW(CompactSerializer::Deserialize<GameLibrarySettings_>(tooMany),
                 Veyra::Common::CompactSerializationException);

    // Two members: the rest take zero values in a new model.
    const auto two = CompactSerializer::Deserialize<GameLibrarySettings_>(Bytes({2, 1, 2, 0, 0, 0}));
    EXPECT_TRUE(two.GameInstalledFilter);
    EXPECT_EQ(two.GameLibraryLayoutType, GridLayoutType::CompactGrid);
    // This form differs from MessagePack here: a missing member becomes false, although the
    // model's default is true. The short MessagePack array above leaves the same member true.
    EXPECT_FALSE(two.IsAutoAFKApps);
}

} // namespace
} // namespace Veyra::Zentrix::Client
