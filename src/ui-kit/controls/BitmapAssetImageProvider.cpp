// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/BitmapAssetImageProvider.h"

#include "common/core/common/TaskExtensions.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QQuickTextureFactory>
#include <QUrl>
#include <QUuid>

#include <mutex>

namespace Veyra::Zentrix::Client {

namespace {

// What a request and its load share: the load outlives a cancelled or deleted response.
struct LoadState {
    // Recursive because LoadInto emits finished() while holding it: a directly connected slot that
    // reads the result or deletes the response locks it again on the same thread. A plain mutex
    // would deadlock there.
    std::recursive_mutex Mutex;
    QImage Image;
    // Stays empty on success; Qt Quick takes a non-empty error string as a failed request.
    QString Error;
    QQuickImageResponse* Response = nullptr; // while the response lives
};

// The half of a request that Qt Quick owns. It keeps no result itself but reads the shared state,
// and it registers there for as long as it lives so that the load can reach it.
class BitmapAssetResponse final : public QQuickImageResponse
{
public:
    explicit BitmapAssetResponse(std::shared_ptr<LoadState> state) : state_(std::move(state))
    {
        const std::lock_guard lock(state_->Mutex);
        state_->Response = this;
    }
    ~BitmapAssetResponse() override
    {
        const std::lock_guard lock(state_->Mutex);
        // Under the lock, this either waits for a running emit to end or makes the load find null
        // and skip the signal.
        state_->Response = nullptr;
    }

    QQuickTextureFactory* textureFactory() const override
    {
        const std::lock_guard lock(state_->Mutex);
        return QQuickTextureFactory::textureFactoryForImage(state_->Image);
    }
    QString errorString() const override
    {
        const std::lock_guard lock(state_->Mutex);
        return state_->Error;
    }

private:
    std::shared_ptr<LoadState> state_;
};

// The parameters are taken by value so that they live in the coroutine's frame: loader and state
// stay alive across the await even if the provider and the response are gone. An invalid value
// skips the loader and ends as an error, still with finished().
QCoro::Task<> LoadInto(std::shared_ptr<const ImageLoader> loader, std::shared_ptr<LoadState> state, QVariant value,
                       int decodeWidth)
{
    std::optional<QImage> image;
    if (value.isValid()) {
        image = co_await loader->LoadAsync(std::move(value), decodeWidth);
    }
    // Taken only after the await: a mutex held across a suspension would block the response's
    // methods and might be released on another thread.
    const std::lock_guard lock(state->Mutex);
    if (image) {
        state->Image = std::move(*image);
    } else {
        state->Error = QStringLiteral("No image");
    }
    if (state->Response != nullptr) {
        emit state->Response->finished(); // the response cannot go away while the lock is held
    }
}

// Marks a UUID in the encoded text, where paths and URLs are strings too; SourceOf writes it and
// ValueOf strips it.
const QString IdPrefix = QStringLiteral("id:");

} // namespace

BitmapAssetImageProvider::BitmapAssetImageProvider(ImageLoader loader)
    : loader_(std::make_shared<const ImageLoader>(std::move(loader)))
{
}

BitmapAssetImageProvider::~BitmapAssetImageProvider() = default;

QQuickImageResponse* BitmapAssetImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    auto state = std::make_shared<LoadState>();
    auto* response = new BitmapAssetResponse(state);
    // An unset QSize has width -1, which is passed on as 0. The requested height is not used.
    const int decodeWidth = requestedSize.width() > 0 ? requestedSize.width() : 0;
    // Downloads and the container's services belong to the UI thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [loader = loader_, state, value = ValueOf(id), decodeWidth] {
            Veyra::Common::TaskExtensions::ForgetAndDispose(LoadInto(loader, state, value, decodeWidth));
        },
        Qt::QueuedConnection);
    return response;
}

// A UUID, URL or string becomes text and then one address segment: the string "a" encodes to "YQ",
// its padding dropped. A local file URL is reduced to its path. Other types and empty text give an
// empty source.
QString BitmapAssetImageProvider::SourceOf(const QVariant& value)
{
    QString text;
    if (value.metaType().id() == QMetaType::QUuid) {
        text = IdPrefix + value.toUuid().toString(QUuid::WithoutBraces);
    } else if (value.metaType().id() == QMetaType::QUrl) {
        const QUrl url = value.toUrl();
        text = url.isLocalFile() ? url.toLocalFile() : url.toString();
    } else if (value.metaType().id() == QMetaType::QString) {
        text = value.toString();
    }
    if (text.isEmpty()) {
        return QString();
    }
    // The value travels as base64url, so that no part of it reads as a part of the address.
    return QStringLiteral("image://") + QLatin1String(ProviderId) + u'/' +
           QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QVariant BitmapAssetImageProvider::ValueOf(const QString& id)
{
    // Without the abort flag, Qt would skip stray characters and decode the rest; with it, a
    // malformed id gives an invalid value.
    const auto decoded = QByteArray::fromBase64Encoding(id.toLatin1(), QByteArray::Base64UrlEncoding |
                                                                           QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return QVariant();
    }
    const QString text = QString::fromUtf8(*decoded);
    if (text.startsWith(IdPrefix)) {
        const QUuid uuid(QStringView(text).mid(IdPrefix.size()));
        // QUuid parses bad text to the null UUID, so a null result is accepted only when the text
        // really spells that UUID. "id:xyz" therefore gives an invalid value.
        return uuid.isNull() && text.mid(IdPrefix.size()) != QUuid().toString(QUuid::WithoutBraces)
                   ? QVariant()
                   : QVariant::fromValue(uuid);
    }
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace Veyra::Zentrix::Client
