// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/common/IOPath.h"

#include "common/base/system/DateTime.h"
#include "common/base/system/RandomText.h"
#include "common/core/common/ProcessExtensions.h"
#include "common/core/common/TaskCompletionSource.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStringDecoder>
#include <QThreadPool>

#include "common/core/common/SignalWait.h"
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace Veyra::Common {

namespace {

// Keeps the two root sources of the process and builds cache-file naming, size formatting and file
// operations on them. One mutex guards the sources, and a second one serialises the creation of
// cache files. A root is read by copying its source under the lock and calling the copy
// afterwards, so sources must be installed before anything asks for a cache path. The Try
// operations turn failures into a result, while the others throw. The asynchronous operations run
// the same synchronous helpers on a pool thread or after an awaited delay.
struct Sources {
    std::mutex mutex;
    IOPath::DirectorySource appData;
    IOPath::DirectorySource cache;
};

// Being a function-local static, the state is built on first use, and the language makes that
// thread-safe, so static initialisers elsewhere may call in too.
Sources& RootSources()
{
    static Sources sources;
    return sources;
}

// Serialises name allocation inside this process; O_EXCL-style creation
// keeps other processes apart.
std::mutex& CacheFileLock()
{
    static std::mutex mutex;
    return mutex;
}

// The 62 characters give 62^4 = 14,776,336 possible four-character endings for one tick value.
constexpr std::string_view kCacheNameAlphabet = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Enough for any realistic collision streak (ticks and four random
// characters change between attempts); a longer streak means the directory
// is unusable, not unlucky.
constexpr int kMaxCacheNameAttempts = 64;

// The member pointer picks the root, so both public getters share the same locking and the same
// failure.
QString ReadRoot(IOPath::DirectorySource Sources::*which)
{
    IOPath::DirectorySource source;
    {
        Sources& sources = RootSources();
        std::lock_guard lock(sources.mutex);
        // Copied so that the call below runs without the lock: a source may then call
        // SetDirectorySources itself, and a replacement on another thread cannot destroy the
        // function while it runs.
        source = sources.*which;
    }
    // A source that was never set and one replaced by an empty function look the same here.
    if (!source) {
        throw IOPath::MustCallFileSystemInitException();
    }
    return source();
}

// Uses the same name encoding as QFile, so that std::filesystem and Qt address the same file.
std::filesystem::path ToFsPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// The encoding announced by a byte-order mark, and the mark's length.
std::optional<QStringConverter::Encoding> EncodingFromBom(const QByteArray& data)
{
    // Plain char may be signed, in which case the byte 0xFF would compare as -1 and no mark would
    // match. The lambda checks no bounds, so each test looks at the size first.
    const auto at = [&](qsizetype i) { return static_cast<unsigned char>(data.at(i)); };
    const qsizetype n = data.size();
    // Must come before the UTF-16 little-endian test, whose two-byte mark is the start of this
    // one. FF FE 00 00 is taken here, while FF FE 41 00 falls through to UTF-16.
    if (n >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00) {
        return QStringConverter::Utf32LE;
    }
    if (n >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) {
        return QStringConverter::Utf32BE;
    }
    if (n >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        return QStringConverter::Utf8;
    }
    if (n >= 2 && at(0) == 0xFF && at(1) == 0xFE) {
        return QStringConverter::Utf16LE;
    }
    if (n >= 2 && at(0) == 0xFE && at(1) == 0xFF) {
        return QStringConverter::Utf16BE;
    }
    return std::nullopt;
}

QString ReadAllText(const QString& path, std::optional<QStringConverter::Encoding> encoding)
{
    std::unique_ptr<QFile> file = IOPath::OpenReadCore(path);
    const QByteArray data = file->readAll();
    // readAll reports no failure of its own, so without this check a read that broke off would
    // pass for a shorter file.
    if (file->error() != QFileDevice::NoError) {
        throw IOException(Utf8(file->errorString()));
    }
    // The mark wins even over an encoding the caller asked for; UTF-8 applies when there is
    // neither.
    const QStringConverter::Encoding chosen = EncodingFromBom(data).value_or(encoding.value_or(QStringConverter::Utf8));
    // The decoder skips a leading byte-order mark of its own encoding.
    QStringDecoder decoder(chosen);
    return decoder.decode(data);
}

// Awaits the exit of the process for up to the given time without blocking
// the thread. True when it has exited (or was never running).
QCoro::Task<bool> WaitForExitAsync(QProcess* process, int milliseconds)
{
    try {
        if (process->state() == QProcess::NotRunning) {
            co_return process->error() != QProcess::FailedToStart;
        }
        co_return co_await WaitForProcessFinished(process, std::chrono::milliseconds(milliseconds));
    } catch (...) {
        // A failed wait counts as "still running", which makes the caller go on to kill the
        // process.
        co_return false;
    }
}

} // namespace

QString IOPath::AppDataDirectory()
{
    return ReadRoot(&Sources::appData);
}

QString IOPath::CacheDirectory()
{
    return ReadRoot(&Sources::cache);
}

NullReferenceException IOPath::MustCallFileSystemInitException()
{
    return NullReferenceException("msut call FileSystemXXX.InitFileSystem(..");
}

void IOPath::SetDirectorySources(DirectorySource appDataDirectory, DirectorySource cacheDirectory)
{
    Sources& sources = RootSources();
    // Both sources change under one lock, but a caller that reads the two roots in separate calls
    // can still get one from before the change and one from after it.
    std::lock_guard lock(sources.mutex);
    sources.appData = std::move(appDataDirectory);
    sources.cache = std::move(cacheDirectory);
}

// Only composes a name and touches no file; GetCacheFilePath is what reserves it.
QString IOPath::GetCacheFileName(const QString& prefix, const QString& extension)
{
    const std::int64_t ticks = DateTime::Now().Ticks();
    const std::string random = RandomText::GenerateRandomString(4, kCacheNameAlphabet);
    return prefix + QLatin1Char('_') + QString::number(ticks) + QString::fromStdString(random) + extension;
}

QString IOPath::GetCacheFilePath(const QString& dirName, const QString& prefix, const QString& extension)
{
    // Stays held while the cache source runs. The mutex is not recursive, so a source must not
    // call GetCacheFilePath.
    std::lock_guard lock(CacheFileLock());
    const QString dirPath = QDir(CacheDirectory()).filePath(dirName);
    if (!QDir().mkpath(dirPath)) {
        throw IOException("Could not create the cache directory '" + Utf8(dirPath) + "'.");
    }
    const QDir dir(dirPath);
    for (int attempt = 0; attempt < kMaxCacheNameAttempts; ++attempt) {
        const QString path = dir.filePath(GetCacheFileName(prefix, extension));
        QFile file(path);
        // NewOnly makes the existence check and the creation one step, so a name taken by another
        // process fails here instead of being shared.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return path;
        }
        // exists() follows links and is false for a dangling one, yet such a link still blocks the
        // name. The extra test makes it count as a clash and leads to another attempt.
        const QFileInfo existing(path);
        if (!existing.exists() && !existing.isSymLink()) {
            // Not a name clash: the directory refuses new files.
            throw IOException("Could not create the cache file '" + Utf8(path) + "': " + Utf8(file.errorString()));
        }
    }
    throw IOException("Could not find a free cache file name in '" + Utf8(dirPath) + "'.");
}

void IOPath::TryDeleteCacheSubDir(const QString& dirName)
{
    // Also covers a cache root that is not installed yet, since CacheDirectory() throws inside the
    // block.
    try {
        DirTryDelete(QDir(CacheDirectory()).filePath(dirName));
    } catch (...) {
        // Ignored by contract: a cache clean-up never fails its caller.
    }
}

const QStringList& IOPath::SizeUnits()
{
    static const QStringList units{
        QStringLiteral("B"),  QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB"),
        QStringLiteral("PB"), QStringLiteral("EB"), QStringLiteral("ZB"), QStringLiteral("YB"), QStringLiteral("BB"),
    };
    return units;
}

const QStringList& IOPath::SizeUnitsIEC()
{
    static const QStringList units{
        QStringLiteral("B"),   QStringLiteral("KiB"), QStringLiteral("MiB"), QStringLiteral("GiB"),
        QStringLiteral("TiB"), QStringLiteral("PiB"), QStringLiteral("EiB"), QStringLiteral("ZiB"),
        QStringLiteral("YiB"), QStringLiteral("BiB"),
    };
    return units;
}

std::pair<double, QString> IOPath::GetDisplayFileSize(double length, double step, const QStringList* units)
{
    const QStringList& table = units != nullptr ? *units : SizeUnits();
    if (table.isEmpty()) {
        throw InvalidOperationException("Sequence contains no elements");
    }
    // Written as a negation so that NaN, for which every comparison is false, ends here as well.
    if (!(length > 0)) {
        return {0.0, table.first()};
    }
    double value = length;
    for (qsizetype i = 0; i < table.size(); ++i) {
        if (i > 0) {
            value /= step;
        }
        // Equality moves on to the next unit: 1048576 with step 1024 becomes 1024, then 1, and
        // returns (1, "MB").
        if (step > value) {
            return {value, table.at(i)};
        }
    }
    // Reached when the value is still not below the step at the last unit. Ten units mean nine
    // divisions, and the number may then be of any size.
    return {value, table.last()};
}

QString IOPath::GetDisplayFileSizeString(double length, double step, const QStringList* units)
{
    const auto [value, unit] = GetDisplayFileSize(length, step, units);
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // Rounding comes after the unit was chosen, so 1048575 bytes, about 1023.999 KB, is shown as
    // 1024.00 KB in an English locale.
    return locale.toString(value, 'f', 2) + QLatin1Char(' ') + unit;
}

bool IOPath::FileTryDelete(const QString& path)
{
    try {
        if (path.trimmed().isEmpty()) {
            return false;
        }
        const QFileInfo info(path);
        // Tested before exists(), which follows the link: a dangling link would otherwise be
        // reported as already gone and stay on disk.
        if (info.isSymLink()) {
            return QFile::remove(path);
        }
        if (!info.exists()) {
            return true;
        }
        if (info.isDir()) {
            return false;
        }
        return QFile::remove(path);
    } catch (...) {
        return false;
    }
}

bool IOPath::DirTryDelete(const QString& path, bool noRecursive)
{
    try {
        if (path.trimmed().isEmpty()) {
            return false;
        }
        const QFileInfo info(path);
        // isDir() looks at the link's target, so a link to a file, or a dangling one, gives false
        // and is kept.
        if (info.isSymLink()) {
            // Never recurse through a link into a tree that lives elsewhere.
            return info.isDir() && QFile::remove(path);
        }
        if (!info.isDir()) {
            return false;
        }
        if (noRecursive) {
            return QDir().rmdir(path);
        }
        return QDir(path).removeRecursively();
    } catch (...) {
        return false;
    }
}

bool IOPath::PathIsDirectoryEmpty(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir()) {
        return false;
    }
    // Hidden and System are named so that dot files, sockets and broken links count as content
    // too.
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

void IOPath::CopyFile(const QString& source, const QString& target, bool overwrite)
{
    // A directory as source is skipped silently as well, because isFile() is false for it.
    if (!QFileInfo(source).isFile()) {
        return;
    }
    if (!overwrite && QFileInfo(target).isFile()) {
        return;
    }
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    // A bare file name gives -1 and a file directly under the root gives 0; neither has a folder
    // to create.
    if (slash > 0) {
        const QString directory = target.left(slash);
        if (!directory.trimmed().isEmpty() && !QDir().mkpath(directory)) {
            throw IOException("Could not create the directory '" + Utf8(directory) + "'.");
        }
    }
    // POSIX has no sharing violations: a file open elsewhere can always be
    // read, so the plain copy is the only path.
    std::error_code error;
    const auto options =
        overwrite ? std::filesystem::copy_options::overwrite_existing : std::filesystem::copy_options::none;
    // Without overwrite, a target that appears after the check above makes the copy fail and
    // throw. The error_code overload lets that surface as IOException instead of a std::filesystem
    // exception.
    std::filesystem::copy_file(ToFsPath(source), ToFsPath(target), options, error);
    if (error) {
        throw IOException("Could not copy '" + Utf8(source) + "' to '" + Utf8(target) + "': " + error.message());
    }
}

std::unique_ptr<QFile> IOPath::OpenReadCore(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        const QFileInfo info(path);
        // Looked up only after the open has failed, to choose the exception type. A dangling link
        // counts as not found.
        if (!info.exists()) {
            throw FileNotFoundException("Could not find file '" + Utf8(path) + "'.", Utf8(path));
        }
        throw IOException("Could not open '" + Utf8(path) + "': " + Utf8(file->errorString()));
    }
    return file;
}

bool IOPath::TryOpen(const QString& path, QIODevice::OpenMode mode, std::unique_ptr<QFile>& stream,
                     std::exception_ptr& failure)
{
    // TryCall resets the stream first, so a file the caller still held in it is closed even when
    // the new open fails.
    return TryCall(
        path,
        [mode](const QString& p) {
            auto file = std::make_unique<QFile>(p);
            if (!file->open(mode)) {
                throw IOException("Could not open '" + Utf8(p) + "': " + Utf8(file->errorString()));
            }
            return file;
        },
        stream, failure);
}

QCoro::Task<QString> IOPath::ReadAllTextAsync(QString path, std::optional<QStringConverter::Encoding> encoding,
                                              CancellationToken cancellationToken)
{
    // The only look at the token: a cancellation that arrives once the read is queued has no
    // effect.
    cancellationToken.ThrowIfCancellationRequested();
    auto source = std::make_shared<TaskCompletionSource<QString>>();
    QCoro::Task<QString> read = source->Task();
    // The worker shares ownership of the source and has its own copy of the path, so it depends on
    // nothing in the coroutine's frame.
    QThreadPool::globalInstance()->start([source, path, encoding] {
        try {
            source->SetResult(ReadAllText(path, encoding));
        } catch (...) {
            // An exception must not leave a pool function, so it is stored for the awaiting
            // coroutine to rethrow.
            source->TrySetException(std::current_exception());
        }
    });
    co_return co_await std::move(read);
}

QCoro::Task<bool> IOPath::TryDeleteInDelayAsync(QString path, int millisecondsDelay)
{
    // A negative delay is treated as zero.
    co_await QCoro::sleepFor(std::chrono::milliseconds(std::max(millisecondsDelay, 0)));
    co_return FileTryDelete(path);
}

QCoro::Task<bool> IOPath::TryDeleteInDelayAsync(QProcess* process, QString path, int millisecondsDelay,
                                                int millisecondsWait)
{
    // Kept out of the condition: GCC 12 miscompiles co_await inside a
    // short-circuit expression.
    bool exited = process == nullptr;
    if (!exited) {
        // The raw pointer is used again after this suspension, so the process object must stay
        // alive until the task completes.
        exited = co_await WaitForExitAsync(process, millisecondsWait);
    }
    if (exited) {
        co_return FileTryDelete(path);
    }
    // Never reached with a null process, which counted as exited above.
    ProcessExtensions::KillEntireProcessTree(process);
    co_return co_await TryDeleteInDelayAsync(std::move(path), millisecondsDelay);
}

} // namespace Veyra::Common
