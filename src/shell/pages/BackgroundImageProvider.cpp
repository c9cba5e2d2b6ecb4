// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/pages/BackgroundImageProvider.h"

#include "common/base/system/File.h"
#include "common/core/common/Log.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace Veyra::Zentrix::Client::Pages {

BackgroundImageProvider::BackgroundImageProvider()
    : QQuickImageProvider(QQmlImageProviderBase::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QString BackgroundImageProvider::SourceOf(const QString& path)
{
    if (path.isEmpty()) {
        return QString();
    }
    return QStringLiteral("image://") + QLatin1String(ProviderId) + u'/' +
           QString::fromLatin1(path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString BackgroundImageProvider::PathOf(const QString& id)
{
    const auto decoded = QByteArray::fromBase64Encoding(id.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                           QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? QString::fromUtf8(*decoded) : QString();
}

QImage BackgroundImageProvider::Load(const QString& path, const QSize& cover)
{
    if (path.isEmpty()) {
        return QImage();
    }
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = MaxFileBytes;
    const auto read = Veyra::Common::ReadRegularFile(QFile::encodeName(path).toStdString(), options);
    if (!read) {
        Veyra::Common::Log::Warn(QStringLiteral("OpenRead"), QStringLiteral("OpenRead Error, filePath: ") + path +
                                                                 QStringLiteral(", ") +
                                                                 QString::fromStdString(read.Error().Message));
        return QImage();
    }
    QByteArray bytes = QByteArray::fromStdString(read.Value());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (cover.isValid() && full.isValid() && (full.width() > cover.width() || full.height() > cover.height())) {
        // Large enough to fill the window at the fitting that crops; never enlarged.
        reader.setScaledSize(full.scaled(cover, Qt::KeepAspectRatioByExpanding).boundedTo(full));
    }
    return reader.read();
}

QImage BackgroundImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    QImage image = Load(PathOf(id), requestedSize);
    if (size != nullptr) {
        *size = image.size();
    }
    return image;
}

} // namespace Veyra::Zentrix::Client::Pages
