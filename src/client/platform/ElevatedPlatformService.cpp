// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ElevatedPlatformService.h"

#include "common/Log.h"
#include "system/File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <unistd.h>

namespace Veyra::Zentrix::Client {

using Veyra::Common::Log;

namespace {

const QString ElevatedLogTag = QStringLiteral("IPCPlatformService");

bool Inside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

} // namespace

ElevatedPlatformService::ElevatedPlatformService(QStringList roots, unsigned ownerUid)
{
    for (const QString& root : roots) {
        if (root.isEmpty() || !QDir::isAbsolutePath(root)) {
            continue;
        }
        const QString canonical = QFileInfo(root).canonicalFilePath();
        struct stat owner = {};
        if (!canonical.isEmpty() && canonical != QLatin1String("/") &&
            ::stat(QFile::encodeName(canonical).constData(), &owner) == 0 && S_ISDIR(owner.st_mode) &&
            owner.st_uid == ownerUid) {
            roots_.append(canonical);
        }
    }
}

std::optional<QString> ElevatedPlatformService::Admit(const QString& path, unsigned* ownerUid, unsigned* ownerGid) const
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(u'\0'))) {
        return std::nullopt;
    }
    const QFileInfo info(QDir::cleanPath(path));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || info.fileName().isEmpty()) {
        return std::nullopt;
    }
    const QString resolved = folder + QLatin1Char('/') + info.fileName();
    for (const QString& root : roots_) {
        if (Inside(resolved, root) && resolved != root) {
            struct stat owner = {};
            if (::stat(QFile::encodeName(root).constData(), &owner) != 0) {
                return std::nullopt;
            }
            *ownerUid = owner.st_uid;
            *ownerGid = owner.st_gid;
            return resolved;
        }
    }
    return std::nullopt;
}

bool ElevatedPlatformService::RunInside(const QString& path, const char* operation,
                                        const std::function<bool(const QByteArray& resolved)>& work) const
{
    unsigned uid = 0;
    unsigned gid = 0;
    const auto admitted = Admit(path, &uid, &gid);
    if (!admitted) {
        Log::Warn(ElevatedLogTag,
                  QLatin1String(operation) + QStringLiteral(" refused outside the program's folders: ") + path);
        return false;
    }
    const QByteArray native = QFile::encodeName(*admitted);
    return RunWithFileSystemIdentity(uid, gid, [&] { return work(native); });
}

QCoro::Task<std::optional<QString>> ElevatedPlatformService::ReadAllText(QString path)
{
    std::optional<QString> text;
    RunInside(path, "ReadAllText", [&](const QByteArray& resolved) {
        Veyra::Common::RegularFileOptions options;
        options.NoFollow = true;
        auto bytes = Veyra::Common::ReadRegularFile(resolved.toStdString(), options);
        if (bytes) {
            text = QString::fromStdString(bytes.Value());
        }
        return bytes.Ok();
    });
    co_return text;
}

QCoro::Task<bool> ElevatedPlatformService::FileTryDelete(QString path)
{
    co_return RunInside(path, "FileTryDelete", [](const QByteArray& resolved) {
        return ::unlink(resolved.constData()) == 0 || errno == ENOENT;
    });
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllBytes(QString path, QByteArray contents)
{
    co_return RunInside(path, "WriteAllBytes", [&](const QByteArray& resolved) {
        const auto written = Veyra::Common::ReplaceFileAtomically(
            resolved.toStdString(), std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
        if (!written) {
            Log::Warn(ElevatedLogTag, QString::fromStdString(written.Error().Message));
        }
        return written.Ok();
    });
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllText(QString path, QString contents)
{
    co_return co_await WriteAllBytes(std::move(path), contents.toUtf8());
}

} // namespace Veyra::Zentrix::Client
