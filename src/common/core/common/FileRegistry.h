// SPDX-License-Identifier: GPL-3.0-or-later
// The file-backed registry behind Registry2.
//
// Each hive and view is one JSON file in the store directory ("HKCU.64.json", "HKCU.32.json",
// ...), so the 64-bit and the 32-bit view are separate namespaces. Key and value names compare
// without regard to letter case and keep the case they were created with; values keep their kind.
// HKCU\Software\Valve\Steam and everything below it, in either view, live in Steam for Linux's
// registry.vdf instead (under "Registry" / "HKCU" / "Software" / "Valve" / "Steam"), where values
// are texts: numbers are written in decimal and read back as strings, binary data and lists of
// texts are refused.
//
// Guarantees: a change is made under an exclusive lock on a lock file beside the target
// ("<file>.lock", flock), to a copy read afresh under that lock, written to a temporary file in
// the same folder, flushed to disk and renamed over the target; so changes from several threads
// and processes are never lost, and a reader (which takes no lock) sees the old or the new file,
// never a mix. Not guaranteed: against programs that ignore the lock (Steam itself rewrites
// registry.vdf when it likes); the folder holding the file surviving a power loss before the
// rename reached the disk beyond what fsync of the folder gives.
//
// Failures throw: IOException (files, locks), InvalidDataException (a file that cannot be read as
// a store; it is left untouched), ArgumentException (a bad key path; a hive file holds keys at
// most 509 levels deep), NotSupportedException (a value that registry.vdf cannot hold),
// TimeoutException (the lock not obtained in 10 seconds).
// No state is kept between calls; any thread.
#pragma once

#include "common/Registry2.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace Veyra::Common {

class FileRegistry {
public:
    FileRegistry(QString storeDirectory, QString steamRegistryFile);

    // Nothing when the subkey or the value does not exist.
    std::optional<RegistryValue> Read(
        RegistryHive hive, RegistryView view, const QString& subKey, const QString& valueName) const;
    // Creates the subkey and the folders as needed.
    void Write(RegistryHive hive, RegistryView view, const QString& subKey, const QString& valueName,
        const RegistryValue& value) const;

    enum class DeleteResult { Deleted, SubKeyMissing, ValueMissing };
    DeleteResult Delete(RegistryHive hive, RegistryView view, const QString& subKey, const QString& valueName) const;

    // The store file of a hive and view (view Default is the 64-bit one).
    QString HiveFilePath(RegistryHive hive, RegistryView view) const;

    // Largest store or registry.vdf file read.
    static constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

    // With true, this process waits for a lock that another holds in the kernel, without a time
    // limit, instead of trying again after growing pauses until the 10 seconds are over: for test
    // processes that contend for the store on purpose and must not spend the contention asleep.
    static void SetBlockingLockWaitForTesting(bool blocking);

private:
    // Platform part (FileRegistry_linux.cpp).
    // The whole file, or nothing when it does not exist.
    static std::optional<QByteArray> ReadFile(const QString& path);
    // Under the lock of `path`: reads the file, calls `change` with its content (nothing when
    // missing) and writes what it returns atomically; when it returns nothing the file is left
    // as it is. Failures of `change` propagate with the file untouched.
    static void RewriteLocked(
        const QString& path, const std::function<std::optional<QByteArray>(const std::optional<QByteArray>&)>& change);

    QString storeDirectory_;
    QString steamRegistryFile_;
};

} // namespace Veyra::Common
