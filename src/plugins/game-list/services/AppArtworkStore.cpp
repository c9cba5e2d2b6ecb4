// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/services/AppArtworkStore.h"

#include "common/base/system/File.h"

#include <QBuffer>
#include <QImageReader>

#include <filesystem>
#include <system_error>

namespace Veyra::Zentrix::Plugins::GameList {

namespace fs = std::filesystem;
using SteamClient::SteamGridItemType;

namespace {

// Keeps one custom picture file per app and kind, named by the app id plus a suffix for the kind.
// Save checks the bytes, backs up an existing picture and then writes; Reset backs up and then
// removes through the same Steam file call, given an empty source. Both stop when BackUp fails, so
// the backup must come before the write. Throughout, an empty optional means success and a text is
// the reason for failure.
const char* SuffixOf(SteamGridItemType kind)
{
    switch (kind) {
    case SteamGridItemType::Grid:
        return "p";
    case SteamGridItemType::Hero:
        return "_hero";
    case SteamGridItemType::Logo:
        return "_logo";
    default:
        return "";
    }
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

AppArtworkStore::AppArtworkStore(std::string steamDir, SteamClient::SteamUser user, std::string backupDir)
    : steamDir_(std::move(steamDir)), user_(std::move(user)), backupDir_(std::move(backupDir))
{
}

std::string AppArtworkStore::CustomImagePath(std::uint32_t appId, SteamGridItemType kind) const
{
    return (fs::path(steamDir_) / user_.UserdataPath() / "config" / "grid" /
            (std::to_string(appId) + SuffixOf(kind) + ".png"))
        .string();
}

bool AppArtworkStore::HasCustomImage(std::uint32_t appId, SteamGridItemType kind) const
{
    std::error_code error;
    // The link itself is examined, not its target, so a symbolic link does not count as a custom
    // picture. A missing file gives false without throwing.
    return fs::is_regular_file(fs::symlink_status(CustomImagePath(appId, kind), error));
}

bool AppArtworkStore::IsDecodableImage(const QByteArray& image)
{
    // QBuffer needs a non-const array; this copy shares the data, so the bytes are not duplicated.
    QByteArray copy = image;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return false;
    QImageReader reader(&buffer);
    // Refuse absurd dimensions before decoding (a small file may claim a huge picture).
    const QSize size = reader.size();
    // The limit is 100 million pixels. The product is taken in 64 bits because 60000 x 60000 would
    // overflow an int.
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > qint64{100} * 1000 * 1000)
        return false;
    return !reader.read().isNull();
}

std::optional<QString> AppArtworkStore::BackUp(const std::string& path, std::uint32_t appId,
                                               SteamGridItemType kind) const
{
    // The limit here is 128 MB, four times that of Save, since the existing picture need not have
    // come from Save.
    const auto bytes = Veyra::Common::ReadRegularFile(path, {.MaxSize = MaxImageBytes * 4});
    if (!bytes)
        return Text(bytes.Error().Message);
    // One folder per account keeps two users' pictures of the same app apart.
    const fs::path folder = fs::path(backupDir_) / std::to_string(user_.AccountId());
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
        return Text("Unable to create the artwork backup folder: " + error.message());
    const std::string stem = std::to_string(appId) + SuffixOf(kind);
    fs::path target = folder / (stem + ".png");
    // Looks for the first free name: 570p.png, then 570p.1.png, then 570p.2.png. Earlier backups
    // are not overwritten.
    for (int n = 1; fs::exists(fs::symlink_status(target, error)); ++n)
        target = folder / (stem + "." + std::to_string(n) + ".png");
    const auto written = Veyra::Common::ReplaceFileAtomically(target.string(), bytes.Value());
    if (!written)
        return Text(written.Error().Message);
    return std::nullopt;
}

std::optional<QString> AppArtworkStore::Save(std::uint32_t appId, SteamGridItemType kind, const QByteArray& image)
{
    // With an empty Steam folder the path would be relative and point into the working directory.
    if (steamDir_.empty() || user_.SteamId64 == 0)
        return QStringLiteral("No Steam user to store the picture for.");
    if (image.isEmpty() || static_cast<std::size_t>(image.size()) > MaxImageBytes)
        return QStringLiteral("The picture is empty or larger than %1 MB.").arg(MaxImageBytes >> 20);
    if (!IsDecodableImage(image))
        return QStringLiteral("The download is not a picture.");
    const std::string path = CustomImagePath(appId, kind);
    if (HasCustomImage(appId, kind)) {
        if (auto failure = BackUp(path, appId, kind))
            return failure;
    }
    const std::string bytes(image.constData(), static_cast<std::size_t>(image.size()));
    if (!SteamClient::SaveAppImageToSteamFile(steamDir_, SteamClient::AppImageSource(bytes), user_, appId, kind))
        return QStringLiteral("The picture could not be written.");
    return std::nullopt;
}

std::optional<QString> AppArtworkStore::Reset(std::uint32_t appId, SteamGridItemType kind)
{
    // Having nothing to remove counts as success, and no backup is made.
    if (!HasCustomImage(appId, kind))
        return std::nullopt;
    if (auto failure = BackUp(CustomImagePath(appId, kind), appId, kind))
        return failure;
    if (!SteamClient::SaveAppImageToSteamFile(steamDir_, SteamClient::AppImageSource(), user_, appId, kind))
        return QStringLiteral("The picture could not be removed.");
    return std::nullopt;
}

} // namespace Veyra::Zentrix::Plugins::GameList
