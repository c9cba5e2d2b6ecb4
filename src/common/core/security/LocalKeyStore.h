// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user secret behind local data protection: a random key file, private to the user and
// kept outside the data folder, from which keys bound to this user and this machine are derived.
// Sealed values and derived keys therefore differ for another user or machine, and a copy of the
// key file or of a value to another user or machine does not open.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>

namespace Veyra::Common {

struct LocalKeyStoreOptions {
    // The folder of the key file; empty means DefaultDirectory(). Created 0700 when missing.
    QString Directory;
    // The file whose contents identify this machine; empty means "/etc/machine-id".
    QString MachineIdPath;
    // The user the keys are bound to, in place of the process's effective user; tests only.
    std::optional<std::uint32_t> UidForTesting;

    // "$XDG_STATE_HOME/lumora" when XDG_STATE_HOME is an absolute path, else
    // "~/.local/state/lumora".
    static QString DefaultDirectory();
};

// The key file "local-protection.key" holds 32 random bytes, mode 0600, created on first use
// (a racing process that creates it first wins; both then use its key). A key file or folder
// owned by another user is refused; looser permissions on one we own are tightened.
//
// Keys are HKDF-SHA256 of the file's key with the machine identity as salt and a purpose label
// plus the user id as info. They are derived once per instance, on first use, and kept.
// Thread-safe. Failures (no machine identity, an unusable key file) raise CryptographicException
// and are retried on the next call.
class LocalKeyStore
{
public:
    explicit LocalKeyStore(LocalKeyStoreOptions options = {});

    // AES-256-GCM under the user's and machine's key: 1 version byte (1), 12-byte random nonce,
    // cipher text, 16-byte tag.
    QByteArray Seal(QByteArrayView plain);
    // Raises CryptographicException for a value sealed for another user or machine, an altered
    // value or one too short.
    QByteArray Open(QByteArrayView sealed);

    // A 32-byte key and a 16-byte IV, the same on every run for this user and machine.
    QByteArray DeviceSecretKey();
    QByteArray DeviceSecretIV();

    QString KeyFilePath() const;

private:
    struct Keys {
        QByteArray sealKey;
        QByteArray deviceKey;
        QByteArray deviceIv;
    };
    const Keys& LoadedKeys();

    LocalKeyStoreOptions options_;
    std::mutex mutex_;
    std::optional<Keys> keys_;
};

} // namespace Veyra::Common
