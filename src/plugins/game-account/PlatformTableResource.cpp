// SPDX-License-Identifier: GPL-3.0-or-later
// The embedded copy of the platform table, read through Qt's resource system.
#include "plugins/game-account/PlatformTable.h"

#include <QFile>

namespace Veyra::Zentrix::Plugins::GameAccount {

std::vector<PlatformAccount> LoadEmbeddedPlatforms()
{
    QFile file(QStringLiteral(":/UI/Assets/Platforms.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    return ParsePlatformTable(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace Veyra::Zentrix::Plugins::GameAccount
