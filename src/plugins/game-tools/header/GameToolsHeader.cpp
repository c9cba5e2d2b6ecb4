// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/header/GameToolsHeader.h"

namespace Veyra::Zentrix::UI {

namespace {

// Keeps one source for the whole process in a function-local static, so SetSource works before any
// header object exists; a getter whose function is not set gives an empty text.
GameToolsHeader::Source& Installed()
{
    static GameToolsHeader::Source source;
    return source;
}

} // namespace

void GameToolsHeader::SetSource(Source source)
{
    Installed() = std::move(source);
}

QString GameToolsHeader::Author() const
{
    return Installed().Author ? Installed().Author() : QString();
}

QString GameToolsHeader::Version() const
{
    return Installed().Version ? Installed().Version() : QString();
}

} // namespace Veyra::Zentrix::UI
