// SPDX-License-Identifier: GPL-3.0-or-later
// Custom artwork in Steam's grid folder: only decodable pictures within the cap are written, and
// a replaced or reset picture is kept in the backup folder.
#include "FakeSteamTree.h"

#include "plugins/game-list/services/AppArtworkStore.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Veyra::Zentrix::Plugins::GameList;
using Veyra::SteamClient::SteamGridItemType;
namespace fs = std::filesystem;

namespace {

QByteArray Png(QColor color)
{
    QImage image(4, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::string Contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

TEST(AppArtworkStore, WritesPicturesKeepsBackupsAndRefusesWhatIsNoPicture)
{
    GameListTest::FakeSteamTree tree;
    Veyra::SteamClient::SteamUser user;
    user.SteamId64 = 76561197960287930LL;
    const fs::path backups = tree.Root() / "backups";
    AppArtworkStore store(tree.SteamDir(), user, backups.string());
    const fs::path grid = fs::path(tree.SteamDir()) / "userdata" / std::to_string(user.AccountId()) / "config" / "grid";
    EXPECT_EQ(store.CustomImagePath(730, SteamGridItemType::Grid), (grid / "730p.png").string());
    EXPECT_EQ(store.CustomImagePath(730, SteamGridItemType::Hero), (grid / "730_hero.png").string());
    EXPECT_EQ(store.CustomImagePath(730, SteamGridItemType::Header), (grid / "730.png").string());

    const QByteArray red = Png(Qt::red);
    const QByteArray blue = Png(Qt::blue);
    EXPECT_FALSE(store.Save(730, SteamGridItemType::Grid, red));
    EXPECT_EQ(Contents(grid / "730p.png"), red.toStdString());
    EXPECT_FALSE(fs::exists(backups)); // nothing was replaced yet

    // Not a picture, or too large: nothing changes.
    EXPECT_TRUE(store.Save(730, SteamGridItemType::Grid, QByteArray("<html>not found</html>")));
    EXPECT_TRUE(store.Save(730, SteamGridItemType::Grid, QByteArray(int(AppArtworkStore::MaxImageBytes) + 1, 'x')));
    EXPECT_EQ(Contents(grid / "730p.png"), red.toStdString());

    // Replacing keeps the old picture; a second replace does not overwrite the first backup.
    EXPECT_FALSE(store.Save(730, SteamGridItemType::Grid, blue));
    EXPECT_EQ(Contents(grid / "730p.png"), blue.toStdString());
    const fs::path userBackups = backups / std::to_string(user.AccountId());
    EXPECT_EQ(Contents(userBackups / "730p.png"), red.toStdString());

    EXPECT_FALSE(store.Reset(730, SteamGridItemType::Grid));
    EXPECT_FALSE(fs::exists(grid / "730p.png"));
    EXPECT_EQ(Contents(userBackups / "730p.1.png"), blue.toStdString());
    EXPECT_FALSE(store.Reset(730, SteamGridItemType::Grid)); // nothing left: nothing to do

    // Without a Steam user nothing is written.
    AppArtworkStore nobody(tree.SteamDir(), Veyra::SteamClient::SteamUser{}, backups.string());
    EXPECT_TRUE(nobody.Save(730, SteamGridItemType::Logo, red));
}
