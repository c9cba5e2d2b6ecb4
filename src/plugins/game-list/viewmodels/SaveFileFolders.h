// SPDX-License-Identifier: GPL-3.0-or-later
// Where an app's Steam Cloud save-file rules lie on this machine, for the details and the editor.
#pragma once

#include "steam-client/formats/SteamApp.h"

#include <vector>

namespace Veyra::Zentrix::Plugins::GameList {

// A copy of the app's rules with each one's folder worked out: against the install folder, the
// Proton prefix beside it in the same library ("<library>/steamapps/compatdata/<id>/pfx"), the
// home and XDG folders, and the current Steam user for the id placeholders. A rule whose folder
// cannot be placed (an unknown root, a path that climbs out) gets none, never a relative one.
std::vector<SteamClient::SteamAppSaveFile> ResolvedSaveFiles(const SteamClient::SteamApp& app);

} // namespace Veyra::Zentrix::Plugins::GameList
