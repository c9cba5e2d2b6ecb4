// SPDX-License-Identifier: GPL-3.0-or-later
// Log file discovery and tail reading.
#include "client/logging/LogFileReader.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/TaskCompletionSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace Veyra::Zentrix::Client {

using Veyra::Common::CancellationToken;
using Veyra::Common::IOException;
using Veyra::Common::TaskCompletionSource;

namespace {

// Runs the function on the shared thread pool; the task completes with its result or failure.
template <typename T, typename F>
QCoro::Task<T> RunOnThreadPool(F function)
{
    auto source = std::make_shared<TaskCompletionSource<T>>();
    auto task = source->Task();
    QThreadPool::globalInstance()->start([source, function = std::move(function)]() mutable {
        try {
            source->TrySetResult(function());
        } catch (...) {
            source->TrySetException(std::current_exception());
        }
    });
    return task;
}

bool IsAllDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(),
                                          [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString Normalise(const QString& folder)
{
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

struct Discovery {
    LogFileReader::DiscoveryResult result;
    QSet<QString> visited; // lower-cased
    CancellationToken token;

    void Scan(const QString& folder, const QString& prefix, bool lenient)
    {
        token.ThrowIfCancellationRequested();
        const QString path = Normalise(folder);
        const QString key = path.toLower();
        if (visited.contains(key)) {
            return;
        }
        visited.insert(key);
        try {
            if (!LogFileReader::IsPlainDirectory(path)) {
                return;
            }
        } catch (const Veyra::Common::OperationCanceledException&) {
            throw;
        } catch (const Veyra::Common::FileNotFoundException&) {
            return;
        } catch (const Veyra::Common::DirectoryNotFoundException&) {
            return;
        } catch (...) {
            result.IsIncomplete = true;
            return;
        }
        QList<LogFileReader::FolderEntry> entries;
        const auto error = LogFileReader::ListFolder(path, LogFileReader::MaxEntriesPerFolder, entries, token);
        for (const auto& entry : entries) {
            token.ThrowIfCancellationRequested();
            if (!LogFileReader::IsLogName(entry.Name, lenient) || entry.Kind != LogFileReader::EntryKind::PlainFile) {
                continue;
            }
            result.Files.push_back({path + QLatin1Char('/') + entry.Name,
                                    prefix.isEmpty() ? entry.Name : prefix + QLatin1Char('/') + entry.Name,
                                    entry.LastWriteTimeUtc});
        }
        if (error == LogFileReader::ScanError::Incomplete) {
            result.IsIncomplete = true;
        }
    }
};

} // namespace

bool LogFileReader::IsLogName(const QString& name, bool lenient)
{
    if (name.size() >= 4 && name.at(name.size() - 4) == QLatin1Char('.') &&
        name.endsWith(QLatin1String("log"), Qt::CaseInsensitive)) {
        return true;
    }
    if (!lenient) {
        return false;
    }
    if (name.compare(QLatin1String("log.txt"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    return name.size() > 8 && name.startsWith(QLatin1String("log."), Qt::CaseInsensitive) &&
           name.endsWith(QLatin1String(".txt"), Qt::CaseInsensitive) &&
           IsAllDigits(QStringView(name).mid(4, name.size() - 8));
}

LogFileReader::DiscoveryResult LogFileReader::Discover(const QString& logFolder, const QString& botFolder,
                                                       bool includeChildren, CancellationToken cancellationToken)
{
    Discovery discovery;
    discovery.token = cancellationToken;
    if (!logFolder.isEmpty() && QDir::isAbsolutePath(logFolder)) {
        discovery.Scan(logFolder, QString(), false);
        if (includeChildren) {
            discovery.Scan(logFolder + QStringLiteral("/Accelerator"), QStringLiteral("Accelerator"), false);
            discovery.Scan(logFolder + QStringLiteral("/Administrator"), QStringLiteral("Administrator"), false);
        }
    }
    if (!botFolder.trimmed().isEmpty() && QDir::isAbsolutePath(botFolder)) {
        discovery.Scan(botFolder, QStringLiteral("VUZ"), true);
        discovery.Scan(botFolder + QStringLiteral("/logs"), QStringLiteral("VUZ/logs"), true);
    }
    auto& files = discovery.result.Files;
    std::stable_sort(files.begin(), files.end(), [](const LogFile& a, const LogFile& b) {
        if (a.LastWriteTimeUtc != b.LastWriteTimeUtc) {
            return a.LastWriteTimeUtc > b.LastWriteTimeUtc;
        }
        return QString::compare(a.DisplayName, b.DisplayName, Qt::CaseSensitive) < 0;
    });
    if (files.size() > MaxFiles) {
        files.resize(MaxFiles);
    }
    return discovery.result;
}

QCoro::Task<LogFileReader::DiscoveryResult> LogFileReader::DiscoverAsync(QString logFolder, QString botFolder,
                                                                         bool includeChildren,
                                                                         CancellationToken cancellationToken)
{
    return RunOnThreadPool<DiscoveryResult>([logFolder, botFolder, includeChildren, cancellationToken] {
        return Discover(logFolder, botFolder, includeChildren, cancellationToken);
    });
}

QString LogFileReader::DecodeTail(const QByteArray& bytes, qint64 startOffset)
{
    qsizetype skip = 0;
    if (startOffset > 0) {
        while (skip < bytes.size() && (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) {
            ++skip;
        }
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        skip = 3;
    }
    // A stateful decoder keeps an incomplete sequence at the very end (a character still being
    // written) instead of replacing it; the byte-order mark was handled above.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes).sliced(skip));
}

LogFileReader::TailResult LogFileReader::ReadTail(const LogFile& file, CancellationToken cancellationToken)
{
    cancellationToken.ThrowIfCancellationRequested();
    const QString folder = QFileInfo(file.FullPath).absolutePath();
    if (!IsPlainDirectory(folder) || !IsPlainFile(file.FullPath)) {
        throw IOException("The log path is no longer a regular file in a log directory.");
    }
    QFile input(file.FullPath);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (!QFileInfo::exists(file.FullPath)) {
            throw Veyra::Common::FileNotFoundException("Could not find file '" + file.FullPath.toStdString() + "'.");
        }
        throw IOException(input.errorString().toStdString());
    }
    const qint64 length = input.size();
    const qint64 count = std::min(length, MaxTailBytes);
    TailResult result;
    if (count == 0) {
        return result;
    }
    const qint64 start = length - count;
    if (!input.seek(start)) {
        throw IOException(input.errorString().toStdString());
    }
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 read = 0;
    while (read < count) {
        cancellationToken.ThrowIfCancellationRequested();
        const qint64 chunk = input.read(bytes.data() + read, count - read);
        if (chunk < 0) {
            throw IOException(input.errorString().toStdString());
        }
        if (chunk == 0) {
            break;
        }
        read += chunk;
    }
    bytes.truncate(read);
    result.Text = DecodeTail(bytes, start);
    result.IsTruncated = start > 0;
    return result;
}

QCoro::Task<LogFileReader::TailResult> LogFileReader::ReadTailAsync(LogFile file, CancellationToken cancellationToken)
{
    return RunOnThreadPool<TailResult>([file, cancellationToken] { return ReadTail(file, cancellationToken); });
}

} // namespace Veyra::Zentrix::Client
