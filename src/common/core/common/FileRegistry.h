// SPDX-License-Identifier: GPL-3.0-or-later
// The file-backed registry behind Registry.
//
// Each hive and view is one JSON file in the store directory ("HKCU.64.json", "HKCU.32.json",
// ...), so the 64-bit and the 32-bit view are separate namespaces. Key and value names compare
// without regard to letter case and keep the case they were created with; values keep their kind.
// HKCU\Software\Valve\Steam and everything below it, in either view, live in Steam for Linux's
// registry.vdf instead (under "Registry" / "HKCU" / "Software" / "Valve" / "Steam"), where values
// are texts: numbers are written in decimal and read back as strings, binary data and lists of
// texts are refused.
//
// registry.vdf is Steam's file, and people edit it too: a change there is made in place, to the
// values it sets and the lines it must add, and every other byte (comments, blank lines, layout,
// quoting, CR LF or LF line ends, a byte-order mark) stays as it was; a change that would leave
// the file as it is does not rewrite it. Steam keeps a key that occurs twice at one level (names
// compared without regard to ASCII letter case) and reads the first; a value is written to
// every occurrence of it in every duplicate of the keys on the way, so no reader finds an old
// value beside the new one, and a missing value or key is added under the first of each name. A
// delete removes every occurrence the same way.
//
// Guarantees: a change is made under an exclusive lock (flock), to a copy read afresh under that
// lock, written to a temporary file in the same folder, flushed to disk and renamed over the
// target; so changes from several threads and processes are never lost, and a reader (which
// takes no lock) sees the old or the new file, never a mix. The lock of a store file is
// "<file>.lock" beside it, in the store directory; the lock of registry.vdf is kept out of
// Steam's folder, in this user's private runtime folder under a name derived from the file's
// canonical path (LockPathFor in system/RuntimeFolder.h), so processes of this user that change
// the same registry.vdf, by whatever path, contend for one lock. After a change only the target
// is left in its folder (a temporary file remains only after a crash).
// Not guaranteed: against programs that ignore the lock (Steam itself rewrites registry.vdf when
// it likes), nor between processes of different users or with different runtime folders; the
// folder holding the file surviving a power loss before the rename reached the disk beyond what
// fsync of the folder gives.
//
// Failures throw: IOException (files, locks), InvalidDataException (a file that cannot be read as
// a store; it is left untouched), ArgumentException (a bad key path; a hive file holds keys at
// most 509 levels deep), NotSupportedException (a value that registry.vdf cannot hold),
// TimeoutException (the lock not obtained in 10 seconds).
// No state is kept between calls; any thread.
#pragma once

#include "common/core/common/Registry.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace Veyra::Common {

class FileRegistry
{
public:
    FileRegistry(QString storeDirectory, QString steamRegistryFile);

    // Nothing when the subkey or the value does not exist.
    std::optional<RegistryValue> Read(RegistryHive hive, RegistryView view, const QString& subKey,
                                      const QString& valueName) const;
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
    // Where the lock of a file is: beside it (a folder of ours), or in the private runtime folder
    // (a folder that others own).
    enum class LockPlace { Beside, RuntimeFolder };

    // Platform part (FileRegistry_linux.cpp).
    // The whole file, or nothing when it does not exist.
    static std::optional<QByteArray> ReadFile(const QString& path);
    // Under the lock of `path`: reads the file, calls `change` with its content (nothing when
    // missing) and writes what it returns atomically; when it returns nothing the file is left
    // as it is. Failures of `change` propagate with the file untouched.
    static void RewriteLocked(const QString& path, LockPlace lockPlace,
                              const std::function<std::optional<QByteArray>(const std::optional<QByteArray>&)>& change);

    QString storeDirectory_;
    QString steamRegistryFile_;
};

} // namespace Veyra::Common
