// SPDX-License-Identifier: GPL-3.0-or-later
// The user's custom artwork of an app in Steam's grid folder
// ("<steam>/userdata/<account id>/config/grid/<app id><suffix>.png"): storing a picture and
// removing one. A picture is stored only when it is within the size cap and decodes as an image;
// the file is replaced atomically. A custom picture that is replaced or removed is first copied
// into the backup folder ("<backups>/<account id>/<file name>", a number added before ".png" when
// that name is taken), so nothing the user had is lost. Any thread (one call per file at a time).
#pragma once

#include "steam-client/local/SteamLocalFiles.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Veyra::Zentrix::Plugins::GameList {

class AppArtworkStore
{
public:
    // The largest picture stored (and downloaded for storing).
    static constexpr std::size_t MaxImageBytes = std::size_t{32} << 20;

    AppArtworkStore(std::string steamDir, SteamClient::SteamUser user, std::string backupDir);

    // The custom picture file of the kind, whether or not it exists.
    std::string CustomImagePath(std::uint32_t appId, SteamClient::SteamGridItemType kind) const;
    bool HasCustomImage(std::uint32_t appId, SteamClient::SteamGridItemType kind) const;

    // Stores the picture; the error text on failure (too large, not an image, backup or write
    // failed), in which case the old picture stays as it was.
    std::optional<QString> Save(std::uint32_t appId, SteamClient::SteamGridItemType kind, const QByteArray& image);
    // Removes the custom picture after backing it up; the error text on failure. No picture: nothing.
    std::optional<QString> Reset(std::uint32_t appId, SteamClient::SteamGridItemType kind);

    // Whether the bytes decode as a picture.
    static bool IsDecodableImage(const QByteArray& image);

private:
    std::optional<QString> BackUp(const std::string& path, std::uint32_t appId,
                                  SteamClient::SteamGridItemType kind) const;

    std::string steamDir_;
    SteamClient::SteamUser user_;
    std::string backupDir_;
};

} // namespace Veyra::Zentrix::Plugins::GameList
