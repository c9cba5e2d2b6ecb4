// SPDX-License-Identifier: GPL-3.0-or-later
// The game-save backup services as the game library registers them: the store of save-backup
// settings, the scanner of an app's save folders and the backup service. They hold no data yet;
// the saves page lists nothing until backups exist.
#pragma once

namespace Veyra::Zentrix::Plugins::GameList {

class GameSaveSettingsStore
{
};

class GameSaveScanner
{
};

class GameSaveBackupService
{
};

} // namespace Veyra::Zentrix::Plugins::GameList
