// SPDX-License-Identifier: GPL-3.0-or-later
// The settings class of the game accelerator, stored as "Settings/GameAcceleratorSettings.json":
// the user's games ("MyGames", game id to its stored entry, in the order the games were added),
// the install folder of the partner client ("ZentraAcceleratorDirPath", blank reads as the
// default) and the partner numbers the partner library is called with (configuration given by
// the partner; 0 and empty until set).
//
// A stored entry holds the game record, the chosen area and server and the last acceleration
// time; the live state of an entry is never stored. Thread: any; every write saves the file.
#pragma once

#include "common/core/settings/SettingsDeclaration.h"
#include "common/core/settings/SettingsJsonCodecs.h"

#include "common/base/system/DateTimeOffset.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct StoredGameServer {
    std::int32_t Id = 0;
    std::optional<QString> Name;

    friend bool operator==(const StoredGameServer&, const StoredGameServer&) = default;

    static constexpr std::string_view TypeName = "XunYouGameServer";
    static constexpr auto Fields =
        std::make_tuple(Veyra::Common::Field("Id", &StoredGameServer::Id, Veyra::Common::JsonName("server_id")),
                        Veyra::Common::Field("Name", &StoredGameServer::Name, Veyra::Common::JsonName("server_name")));
};

struct StoredGameArea {
    std::int32_t Id = 0;
    std::optional<QString> Name;
    std::shared_ptr<std::vector<StoredGameServer>> Servers;

    friend bool operator==(const StoredGameArea& a, const StoredGameArea& b)
    {
        return a.Id == b.Id && a.Name == b.Name && !a.Servers == !b.Servers && (!a.Servers || *a.Servers == *b.Servers);
    }

    static constexpr std::string_view TypeName = "XunYouGameArea";
    static constexpr auto Fields = std::make_tuple(
        Veyra::Common::Field("Id", &StoredGameArea::Id, Veyra::Common::JsonName("area_id")),
        Veyra::Common::Field("Name", &StoredGameArea::Name, Veyra::Common::JsonName("area_name")),
        Veyra::Common::Field("Servers", &StoredGameArea::Servers, Veyra::Common::JsonName("game_server")));
};

struct StoredGame {
    std::int32_t Id = 0;
    std::optional<QString> Name;
    std::optional<QString> IconUrl;
    std::optional<QString> PicUrl;
    std::optional<QString> PicMD5;
    std::optional<QString> LogoUrl;
    std::optional<QString> LogoMD5;

    friend bool operator==(const StoredGame&, const StoredGame&) = default;

    static constexpr std::string_view TypeName = "XunYouGame";
    static constexpr auto Fields = std::make_tuple(
        Veyra::Common::Field("Id", &StoredGame::Id, Veyra::Common::JsonName("game_id")),
        Veyra::Common::Field("Name", &StoredGame::Name, Veyra::Common::JsonName("game_name")),
        Veyra::Common::Field("IconUrl", &StoredGame::IconUrl, Veyra::Common::JsonName("game_icon_url")),
        Veyra::Common::Field("PicUrl", &StoredGame::PicUrl, Veyra::Common::JsonName("game_pic_url")),
        Veyra::Common::Field("PicMD5", &StoredGame::PicMD5, Veyra::Common::JsonName("game_pic_md5_url")),
        Veyra::Common::Field("LogoUrl", &StoredGame::LogoUrl, Veyra::Common::JsonName("game_logo_url")),
        Veyra::Common::Field("LogoMD5", &StoredGame::LogoMD5, Veyra::Common::JsonName("game_logo_md5_url")));
};

// One game of the list as the file holds it: always these four properties.
struct StoredGameEntry {
    std::shared_ptr<StoredGame> Model;
    std::shared_ptr<StoredGameArea> SelectedArea;
    std::shared_ptr<StoredGameServer> SelectedServer;
    std::optional<Veyra::Common::DateTimeOffset> LastAccelerateTime;

    friend bool operator==(const StoredGameEntry& a, const StoredGameEntry& b)
    {
        const auto same = [](const auto& x, const auto& y) { return !x == !y && (!x || *x == *y); };
        return same(a.Model, b.Model) && same(a.SelectedArea, b.SelectedArea) &&
               same(a.SelectedServer, b.SelectedServer) && a.LastAccelerateTime == b.LastAccelerateTime;
    }

    static constexpr std::string_view TypeName = "XunYouGameViewModel";
    static constexpr auto Fields =
        std::make_tuple(Veyra::Common::Field("Model", &StoredGameEntry::Model),
                        Veyra::Common::Field("SelectedArea", &StoredGameEntry::SelectedArea),
                        Veyra::Common::Field("SelectedServer", &StoredGameEntry::SelectedServer),
                        Veyra::Common::Field("LastAccelerateTime", &StoredGameEntry::LastAccelerateTime));
};

namespace GameAcceleratorSettingsDetail {
using MyGamesMap = Client::OrderedMap<std::int32_t, std::shared_ptr<StoredGameEntry>>;
using MyGamesValue = std::shared_ptr<MyGamesMap>;
// "ZentraAccelerator" under the user's data folder (XDG_DATA_HOME), fixed at first use.
QString DefaultInstallFolder();
} // namespace GameAcceleratorSettingsDetail

// clang-format off
#define VEYRA_GAME_ACCELERATOR_SETTINGS(X)                                                                            \
    X(MyGames, GameAcceleratorSettingsDetail::MyGamesValue, nullptr)                                                  \
    X(ZentraAcceleratorDirPath, std::optional<QString>, GameAcceleratorSettingsDetail::DefaultInstallFolder())        \
    X(XunYouPartnerId, std::int32_t, 0)                                                                               \
    X(XunYouStartNumber, std::int32_t, 0)                                                                             \
    X(XunYouChannelWord, std::optional<QString>, std::nullopt)
// clang-format on

struct GameAcceleratorSettings_ {
    static constexpr std::string_view Name = "GameAcceleratorSettings";
    static constexpr std::string_view TypeName = "GameAcceleratorSettings_";

    VEYRA_SETTINGS_MODEL(GameAcceleratorSettings_, VEYRA_GAME_ACCELERATOR_SETTINGS)
};

class GameAcceleratorSettings
{
public:
    GameAcceleratorSettings() = delete;

    template <typename T>
    using Property = Client::SettingsPropertyOf<T, GameAcceleratorSettings_>;

    VEYRA_SETTINGS_ACCESSORS(VEYRA_GAME_ACCELERATOR_SETTINGS)

    // Tests only: drops the properties so that the next use creates them again.
    static void ResetForTesting();
};

} // namespace Veyra::Zentrix::Plugins::Accelerator

namespace Veyra::Zentrix::Client {

// Game ids as the decimal names of the "MyGames" object.
template <>
struct SettingsJsonKey<std::int32_t> {
    static std::string Expected() { return "a 32-bit game id"; }
    static std::string Key(std::int32_t key) { return std::to_string(key); }
    static std::int32_t FromKey(const std::string& key);
};

// An optional date-time: its ISO 8601 text, or null.
template <>
struct SettingsJsonCodec<std::optional<Veyra::Common::DateTimeOffset>> {
    static std::string Expected() { return "an ISO 8601 date-time string or null"; }
    static void Write(SettingsJsonWriter& writer, const std::optional<Veyra::Common::DateTimeOffset>& value)
    {
        if (value) {
            SettingsJsonCodec<Veyra::Common::DateTimeOffset>::Write(writer, *value);
        } else {
            writer.Null();
        }
    }
    static std::optional<Veyra::Common::DateTimeOffset> Read(const SettingsJsonDocument& json)
    {
        if (json.is_null()) {
            return std::nullopt;
        }
        return SettingsJsonCodec<Veyra::Common::DateTimeOffset>::Read(json);
    }
};

VEYRA_EXTERN_SETTINGS_STORE(Veyra::Zentrix::Plugins::Accelerator::GameAcceleratorSettings_)
} // namespace Veyra::Zentrix::Client

LUMORA_DECLARE_RECORD_CODEC(Veyra::Zentrix::Plugins::Accelerator::GameAcceleratorSettings_);
