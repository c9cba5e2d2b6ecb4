// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/AccountAvatar.h"

#include "common/base/system/File.h"
#include "common/core/common/IOPath.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace Veyra::Zentrix::Client {

// Turns picture bytes into a local file path, caching the last answer in memory. PathFor probes
// the bytes for an image format, writes them under a hash-based name, then has RemoveOthers clear
// the folder's other files, so the folder must hold nothing else worth keeping.
AccountAvatarFile::AccountAvatarFile(QString folder) : folder_(std::move(folder)) {}

QString AccountAvatarFile::DefaultFolder()
{
    return QDir(Veyra::Common::IOPath::CacheDirectory()).filePath(QStringLiteral("Avatar"));
}

QString AccountAvatarFile::PathFor(const QByteArray& image)
{
    // hasShown_ lets a first call with empty bytes get past this test and clear the folder,
    // although shownBytes_ starts out empty too.
    if (hasShown_ && image == shownBytes_) {
        return shownPath_;
    }
    // Recorded before the work, so an empty result is also repeated for the same bytes until
    // different ones arrive.
    hasShown_ = true;
    shownBytes_ = image;
    shownPath_.clear();
    QByteArray format;
    if (!image.isEmpty()) {
        QBuffer buffer;
        buffer.setData(image);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        if (reader.canRead()) {
            format = reader.format();
        }
    }
    if (format.isEmpty()) {
        RemoveOthers(QString());
        return shownPath_;
    }
    // 32 hex digits plus the format, so a PNG gets a 36-character name.
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex().left(32)) +
        QLatin1Char('.') + QString::fromLatin1(format.toLower());
    QDir folder(folder_);
    if (!folder.mkpath(QStringLiteral("."))) {
        return shownPath_;
    }
    const QString path = folder.filePath(name);
    if (!Veyra::Common::ReplaceFileAtomically(
            QFile::encodeName(path).toStdString(),
            std::string_view(image.constData(), static_cast<std::size_t>(image.size())))) {
        return shownPath_;
    }
    shownPath_ = QFileInfo(path).absoluteFilePath();
    // Runs only after the write succeeded; a failed write leaves the older files on disk.
    RemoveOthers(name);
    return shownPath_;
}

void AccountAvatarFile::RemoveOthers(const QString& keep) const
{
    const QDir folder(folder_);
    if (!folder.exists()) {
        return;
    }
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        // An empty keep matches no name, so every listed file goes; subfolders are not listed.
        if (name != keep) {
            QFile::remove(folder.filePath(name));
        }
    }
}

} // namespace Veyra::Zentrix::Client
