// SPDX-License-Identifier: GPL-3.0-or-later
// The game library's views (QML module Lumora.GameList, compiled ahead): the library frame with
// its five sections, the list page with its three layouts, the details, the editor, the edited
// apps, idle play, downloads, hidden apps, the saves page and the per-app window. The view models
// are QML types of Lumora.GameList.ViewModels, so each page makes its own.
#pragma once

namespace Veyra::Zentrix::Plugins::GameList {

// Registers the view-model types; once per process, before a view is loaded.
void RegisterGameListTypes();

} // namespace Veyra::Zentrix::Plugins::GameList
