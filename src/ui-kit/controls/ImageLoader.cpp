// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/ImageLoader.h"

#include "common/base/system/File.h"
#include "common/base/system/Guid.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/Log.h"
#include "common/core/http/ImageHttpClientService.h"
#include "web-service/client/ApiConstants.h"
#include "web-service/client/MicroServiceClient.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace Veyra::Zentrix::Client {

namespace {
// Images larger than this are not read into memory.
constexpr std::size_t MaxImageFileBytes = 32 * 1024 * 1024;

std::optional<QImage> DecodeFrom(QIODevice& device, int decodeWidth)
{
    QImageReader reader(&device);
    if (decodeWidth > 0) {
        const QSize size = reader.size();
        if (size.isValid() && size.width() > 0) {
            const int height = qMax(1, qRound(static_cast<double>(size.height()) * decodeWidth / size.width()));
            reader.setScaledSize(QSize(decodeWidth, height));
        }
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return std::nullopt;
    }
    if (decodeWidth > 0 && image.width() != decodeWidth) {
        image = image.scaledToWidth(decodeWidth, Qt::SmoothTransformation);
    }
    return image;
}

std::optional<QImage> LoadFile(const QString& path, int decodeWidth)
{
    Veyra::Common::RegularFileOptions options;
    options.MaxSize = MaxImageFileBytes;
    Veyra::Common::FileResult<std::string> read = Veyra::Common::ReadRegularFile(path.toStdString(), options);
    if (!read) {
        Veyra::Common::Log::Error(QStringLiteral("OpenRead"), QStringLiteral("OpenRead Error, filePath: ") + path +
                                                                  QStringLiteral(", ") +
                                                                  QString::fromStdString(read.Error().Message));
        return std::nullopt;
    }
    return ImageLoader::Decode(QByteArray::fromStdString(read.Value()), decodeWidth);
}
} // namespace

bool ImageLoader::IsWebAddress(const QString& text)
{
    return text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) ||
           text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QString ImageLoader::ResourcePathOf(const QString& text)
{
    if (text.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive)) {
        return QLatin1Char(':') + text.mid(4);
    }
    if (text.startsWith(QLatin1String(":/"))) {
        return text;
    }
    if (text.startsWith(QLatin1Char('/'))) {
        return QLatin1Char(':') + text;
    }
    return QStringLiteral(":/") + text;
}

std::optional<QImage> ImageLoader::Decode(const QByteArray& bytes, int decodeWidth)
{
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DecodeFrom(buffer, decodeWidth);
}

std::optional<QImage> ImageLoader::Decode(QIODevice& stream, int decodeWidth)
{
    if (!stream.isOpen()) {
        return std::nullopt;
    }
    if (!stream.isSequential() && stream.pos() > 0) {
        stream.seek(0);
    }
    return DecodeFrom(stream, decodeWidth);
}

std::optional<QImage> ImageLoader::Load(const QVariant& value, int decodeWidth)
{
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return Decode(value.toByteArray(), decodeWidth);
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.isEmpty() || IsWebAddress(text)) {
            return std::nullopt;
        }
        if (!text.startsWith(QLatin1String(":/")) && !text.startsWith(QLatin1String("qrc:"), Qt::CaseInsensitive) &&
            QFileInfo::exists(text)) {
            return LoadFile(text, decodeWidth);
        }
        QFile resource(ResourcePathOf(text));
        if (!resource.exists() || !resource.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return DecodeFrom(resource, decodeWidth);
    }
    case QMetaType::QUrl: {
        const QUrl url = value.toUrl();
        return url.isLocalFile() ? Load(QVariant(url.toLocalFile()), decodeWidth)
                                 : Load(QVariant(url.toString()), decodeWidth);
    }
    default:
        break;
    }
    if (auto* stream = value.value<QIODevice*>()) {
        return Decode(*stream, decodeWidth);
    }
    return std::nullopt;
}

// The web service's image address of an id, when the program talks to a web service.
std::optional<QUrl> ImageLoader::DefaultImageApiUrl(const QUuid& id)
{
    const auto client = Veyra::Common::Ioc::Get_Nullable<Veyra::Zentrix::WebService::MicroServiceClient>();
    if (!client) {
        return std::nullopt;
    }
    const std::string text = id.toString(QUuid::WithoutBraces).toStdString();
    Veyra::Common::Guid guid;
    if (!Veyra::Common::Guid::TryParse(text, guid)) {
        return std::nullopt;
    }
    const std::optional<QString> address =
        Veyra::Zentrix::WebService::ImageUrlHelper::GetImageApiUrlById(guid, client->BaseAddress());
    if (!address) {
        return std::nullopt;
    }
    return QUrl(*address);
}

QCoro::Task<std::optional<QImage>> ImageLoader::LoadAsync(QVariant value, int decodeWidth) const
{
    QString address;
    if (value.metaType().id() == QMetaType::QUuid) {
        const QUuid id = value.toUuid();
        std::optional<QUrl> url;
        if (!id.isNull()) {
            url = options_.ImageApiUrl ? options_.ImageApiUrl(id) : DefaultImageApiUrl(id);
        }
        if (!url) {
            co_return std::nullopt;
        }
        address = url->toString();
    } else if (value.metaType().id() == QMetaType::QString && IsWebAddress(value.toString())) {
        address = value.toString();
    } else if (value.metaType().id() == QMetaType::QUrl && IsWebAddress(value.toUrl().toString())) {
        address = value.toUrl().toString();
    } else {
        co_return Load(value, decodeWidth);
    }
    std::optional<QByteArray> bytes;
    if (options_.Download) {
        const auto download = options_.Download;
        bytes = co_await download(address);
    } else if (const auto images = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IImageHttpClientService>()) {
        bytes = co_await images->GetImageMemoryStreamAsync(address, true, false, false,
                                                           Veyra::Common::HttpHandlerCategory::UserInitiated);
    }
    if (!bytes) {
        co_return std::nullopt;
    }
    std::optional<QImage> image = Decode(*bytes, decodeWidth);
    co_return image;
}

} // namespace Veyra::Zentrix::Client
