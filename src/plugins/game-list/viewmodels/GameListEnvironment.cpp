// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-list/viewmodels/GameListEnvironment.h"

#include "plugins/game-list/services/GameListTexts.h"

namespace Veyra::Zentrix::Plugins::GameList {

// Keeps one process-wide environment, built on the first call, whose callbacks stay empty until
// assigned. The helpers therefore test a callback or the author before use and otherwise do
// nothing, answer "english" or return an empty line.
GameListEnvironment& GameListEnvironment::Current()
{
    static GameListEnvironment environment;
    return environment;
}

void GameListEnvironment::ShowToast(ToastKind kind, const QString& text) const
{
    if (Toast && !text.isEmpty())
        Toast(kind, text);
}

std::string GameListEnvironment::Language() const
{
    return SteamLanguage ? SteamLanguage() : std::string("english");
}

QString GameListEnvironment::AuthorLine() const
{
    if (PluginAuthor.isEmpty())
        return {};
    return GameListTexts::Format(u"Plugin_Author", u"Author: {0}", {PluginAuthor});
}

} // namespace Veyra::Zentrix::Plugins::GameList
