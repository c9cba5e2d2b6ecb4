// SPDX-License-Identifier: GPL-3.0-or-later
// The two writable roots of the process (application data and cache) and
// small, failure-tolerant file operations on top of them.
//
// The roots are installed once at start-up by a file-system initialiser
// (FileSystem::InitFileSystem or the host's own) through
// SetDirectorySources; reading a root before that throws
// NullReferenceException. Everything here may be called from any thread.
#pragma once

#include "common/base/system/Exceptions.h"
#include "common/core/common/CancellationToken.h"

#include <QFile>
#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QProcess;

namespace Veyra::Common {

class IOPath
{
public:
    IOPath() = delete;

    using DirectorySource = std::function<QString()>;

    // --- roots ---

    // Calls the installed source on every read. Throws the exception of
    // MustCallFileSystemInitException() when no source is installed.
    static QString AppDataDirectory();
    static QString CacheDirectory();

    // The failure of reading a root before initialisation.
    static NullReferenceException MustCallFileSystemInitException();

    // Installs both sources; a later call replaces both. Empty functions
    // uninstall (the roots fail again).
    static void SetDirectorySources(DirectorySource appDataDirectory, DirectorySource cacheDirectory);

    // --- cache files ---

    // Returns the full path of a new, empty file under
    // CacheDirectory()/dirName, named prefix + "_" + local-time ticks + four
    // random characters + extension (passed with its dot, e.g. ".reg").
    // The directory is created when missing. The file is created
    // exclusively before the path is returned, so no two callers (threads
    // or processes) ever receive the same path; the caller opens it for
    // writing (truncating) and owns it from then on.
    // Throws NullReferenceException before initialisation and IOException
    // when the directory or the file cannot be created.
    static QString GetCacheFilePath(const QString& dirName, const QString& prefix, const QString& extension);

    // prefix + "_" + DateTime::Now() ticks + 4 characters of
    // [0-9a-zA-Z] from a cryptographic source + extension.
    static QString GetCacheFileName(const QString& prefix, const QString& extension);

    // Deletes CacheDirectory()/dirName with all its content; failures are
    // ignored.
    static void TryDeleteCacheSubDir(const QString& dirName);

    // --- file sizes ---

    // "B", "KB", "MB", … "BB" (ten entries); the default table.
    static const QStringList& SizeUnits();
    // "B", "KiB", "MiB", … "BiB" (ten entries).
    static const QStringList& SizeUnitsIEC();

    // (value, unit) for a length in bytes: divides by step until the value is
    // below the step or the table's last unit is reached. A length that is not
    // above zero (including NaN) gives (0, first unit). units == nullptr
    // selects SizeUnits(); an empty table throws InvalidOperationException.
    static std::pair<double, QString> GetDisplayFileSize(double length, double step = 1024,
                                                         const QStringList* units = nullptr);

    // The value with two decimals in the current locale (no group
    // separators), one space, the unit: 1536 gives "1.50 KB".
    static QString GetDisplayFileSizeString(double length, double step = 1024, const QStringList* units = nullptr);

    // --- tolerant file operations ---

    // Deletes the file. True also when there is nothing at the path; false on
    // any failure (including a directory at the path). Never throws.
    static bool FileTryDelete(const QString& path);

    // Deletes the directory, with its content unless noRecursive is set (then
    // only an empty directory is removed). A symbolic link is removed as a
    // link; its target is left alone. False on any failure, including a
    // directory that does not exist. Never throws.
    static bool DirTryDelete(const QString& path, bool noRecursive = false);

    // True when the path is a directory with no entries at all (hidden ones
    // count). False for anything else, including a missing path.
    static bool PathIsDirectoryEmpty(const QString& path);

    // Copies source to target. Does nothing when the source file does not
    // exist, or when the target file exists and overwrite is false. Creates
    // the target's directory when missing. Failures throw IOException.
    static void CopyFile(const QString& source, const QString& target, bool overwrite);

    // Opens an existing file for reading. Others may read, write and delete
    // it meanwhile (POSIX has no sharing modes). Throws FileNotFoundException
    // when it does not exist and IOException for other failures.
    static std::unique_ptr<QFile> OpenReadCore(const QString& path);

    // Calls func(path). On success stores its result and returns true; on
    // any failure stores the failure and returns false. Both outputs are
    // reset first; an empty or white-space path returns false at once.
    // Nothing is logged.
    template <typename T, typename F>
    static bool TryCall(const QString& path, F&& func, T& result, std::exception_ptr& failure)
    {
        result = T{};
        failure = nullptr;
        if (path.trimmed().isEmpty()) {
            return false;
        }
        try {
            result = std::invoke(std::forward<F>(func), path);
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    }

    // TryCall over opening the file with the given mode (QIODevice flags such
    // as ReadOnly, WriteOnly | NewOnly, Append).
    static bool TryOpen(const QString& path, QIODevice::OpenMode mode, std::unique_ptr<QFile>& stream,
                        std::exception_ptr& failure);

    template <typename T>
    struct TryCallResult {
        std::optional<T> Result;
        bool Success = false;
        std::exception_ptr Exception;
    };

    // Awaits func(path, cancellationToken) and returns (result, true, null),
    // or (nothing, false, failure) on any failure, cancellation included. A
    // result that is "nothing" (a null pointer or an empty optional) counts
    // as ArgumentNullException("data"). An empty or white-space path gives
    // (nothing, false, null) without calling func. Nothing is logged.
    template <typename F, typename Task = std::invoke_result_t<F&, const QString&, CancellationToken>,
              typename T = typename Task::value_type>
    static QCoro::Task<TryCallResult<T>> TryCallAsync(QString path, F func, CancellationToken cancellationToken = {})
    {
        TryCallResult<T> outcome;
        if (path.trimmed().isEmpty()) {
            co_return outcome;
        }
        try {
            T value = co_await std::invoke(func, std::as_const(path), cancellationToken);
            if (IsNothing(value)) {
                throw ArgumentNullException("data");
            }
            outcome.Result.emplace(std::move(value));
            outcome.Success = true;
        } catch (...) {
            outcome.Result.reset();
            outcome.Exception = std::current_exception();
        }
        co_return outcome;
    }

    // Reads the whole file as text (on a pool thread, so the awaiting thread
    // is not blocked by the disk). A byte-order mark selects its encoding;
    // otherwise the given encoding, UTF-8 when none. Failures propagate
    // (FileNotFoundException, IOException, OperationCanceledException when
    // the token was cancelled before the read).
    static QCoro::Task<QString> ReadAllTextAsync(QString path,
                                                 std::optional<QStringConverter::Encoding> encoding = std::nullopt,
                                                 CancellationToken cancellationToken = {});

    // Waits the delay (a timer of the calling thread's event loop), then
    // FileTryDelete.
    static QCoro::Task<bool> TryDeleteInDelayAsync(QString path, int millisecondsDelay);

    // Deletes the path at once when there is no process or the process exits
    // within millisecondsWait (awaited, not blocking); otherwise kills the
    // process with its whole tree, waits millisecondsDelay and deletes. The
    // process must belong to the calling thread.
    static QCoro::Task<bool> TryDeleteInDelayAsync(QProcess* process, QString path, int millisecondsDelay,
                                                   int millisecondsWait);

private:
    template <typename T>
    static bool IsNothing(const T& value)
    {
        if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>) {
            return value == nullptr;
        } else if constexpr (requires { value.has_value(); }) {
            return !value.has_value();
        } else if constexpr (requires { value == nullptr; }) {
            return value == nullptr;
        } else {
            return false;
        }
    }
};

} // namespace Veyra::Common
