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

QCoro::Task<std::optional<QString>> ElevatedPlatformService::ReadAllText(QString path)
{
    unsigned uid = 0;
    unsigned gid = 0;
    const auto admitted = Admit(path, &uid, &gid);
    if (!admitted) {
        Log::Warn(ElevatedLogTag, QStringLiteral("ReadAllText refused outside the program's folders: ") + path);
        co_return std::nullopt;
    }
    std::optional<QString> text;
    RunWithFileSystemIdentity(uid, gid, [&] {
        Veyra::Common::RegularFileOptions options;
        options.NoFollow = true;
        auto bytes = Veyra::Common::ReadRegularFile(QFile::encodeName(*admitted).toStdString(), options);
        if (!bytes) {
            return false;
        }
        text = QString::fromStdString(bytes.Value());
        return true;
    });
    co_return text;
}

QCoro::Task<bool> ElevatedPlatformService::FileTryDelete(QString path)
{
    unsigned uid = 0;
    unsigned gid = 0;
    const auto admitted = Admit(path, &uid, &gid);
    if (!admitted) {
        Log::Warn(ElevatedLogTag, QStringLiteral("FileTryDelete refused outside the program's folders: ") + path);
        co_return false;
    }
    co_return RunWithFileSystemIdentity(uid, gid, [&] {
        const QByteArray native = QFile::encodeName(*admitted);
        return ::unlink(native.constData()) == 0 || errno == ENOENT;
    });
}

QCoro::Task<bool> ElevatedPlatformService::WriteAllBytes(QString path, QByteArray contents)
{
    unsigned uid = 0;
    unsigned gid = 0;
    const auto admitted = Admit(path, &uid, &gid);
    if (!admitted) {
        Log::Warn(ElevatedLogTag, QStringLiteral("Write refused outside the program's folders: ") + path);
        co_return false;
    }
    co_return RunWithFileSystemIdentity(uid, gid, [&] {
        const auto written = Veyra::Common::ReplaceFileAtomically(
            QFile::encodeName(*admitted).toStdString(),
            std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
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
