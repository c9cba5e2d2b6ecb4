// SPDX-License-Identifier: GPL-3.0-or-later
// The vault key: 32 random bytes in a file of the user's own, mode 0600, beside the database
// ("<database>.key"). A vault without password or current-user binding seals its fields under
// it, so the database never holds a secret in the clear; the data folder moved as a whole still
// opens. Created on first use (a racing process that creates it first wins; both use its key).
#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace Veyra::Zentrix::Plugins::Authenticator {

class VaultKeyFile
{
public:
    using Key = std::array<std::uint8_t, 32>;

    // The key file of a database: its path with ".key" appended.
    static QString PathFor(const QString& databasePath);

    // Reads the key, creating the file when it does not exist. A file that is not regular, not
    // ours or not 32 bytes raises CryptographicException (nothing is overwritten); looser
    // permissions on our own file are tightened to 0600. A new file that cannot be written raises
    // VaultFileWriteException with the system's error (nothing is left behind).
    static Key LoadOrCreate(const QString& path);

    // Makes the database file and its journal files private to the user (0600), where they exist.
    static void MakePrivate(const QString& databasePath);
};

} // namespace Veyra::Zentrix::Plugins::Authenticator
