// SPDX-License-Identifier: GPL-3.0-or-later
// Paths of the card-farming bot program, computed on each read from the executable-path setting,
// and the folder kinds of its installation ("config", "plugins", "www", "logs").
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace ArchiSteamFarm {

class SharedInfo
{
public:
    // The setting's value; empty when unset.
    static QString VUZSettingsExecuteFilePath();
    // The setting's value when a file exists there, else empty.
    static QString VUZExecuteFilePath();
    // The folder of the configured executable; empty when none is set.
    static QString HomeDirectory();
    // Creates the folder when it is missing; returns the path.
    static QString DirCreateByNotExists(const QString& path);
};

} // namespace ArchiSteamFarm

namespace Veyra::Zentrix {

enum class EPathFolder : std::uint8_t { VUZ = 0, Config = 1, Plugin = 2, WWW = 3, Logs = 4 };

// "config" and "plugins" are created when missing; the others never. Other values give home.
QString GetFolderPath(EPathFolder folder);
// A member name in any letter case, or a number.
std::optional<EPathFolder> ParsePathFolder(const QString& text);

} // namespace Veyra::Zentrix
