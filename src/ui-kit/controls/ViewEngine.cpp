// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/controls/ViewEngine.h"

#include "common/core/common/Log.h"
#include "ui-kit/controls/BitmapAssetImageProvider.h"
#include "ui-kit/controls/ImageLoader.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QQuickStyle>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Veyra::Zentrix::Client {

namespace {

// Fails as soon as the caller listens: nothing is sent anywhere.
class RefusedReply final : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(ContentAccessDenied, QStringLiteral("The views fetch nothing by themselves"));
        setFinished(true);
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(ContentAccessDenied);
                emit finished();
            },
            Qt::QueuedConnection);
    }

    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class RefusingFactory final : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override { return new RefusingNetworkAccess(parent); }
};

RefusingFactory& Factory()
{
    static RefusingFactory factory; // outlives every engine
    return factory;
}

// A picture's address given as a URL or as text; none for any other value (an image id).
std::optional<QString> AddressOf(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QUrl) {
        return value.toUrl().toString();
    }
    if (value.metaType().id() == QMetaType::QString) {
        return value.toString();
    }
    return std::nullopt;
}

} // namespace

QNetworkReply* RefusingNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                    QIODevice* outgoing)
{
    if (request.url().scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) == 0) {
        return QNetworkAccessManager::createRequest(operation, request, outgoing);
    }
    Veyra::Common::Log::Warn(
        QStringLiteral("ViewEngine"),
        QStringLiteral("A view asked for %1; the views fetch nothing by themselves")
            .arg(request.url().toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)));
    return new RefusedReply(operation, request, this);
}

void PrepareViewEngine(QQmlEngine& engine)
{
    const QString root = QStringLiteral("qrc:/");
    if (!engine.importPathList().contains(root)) {
        engine.addImportPath(root);
    }
    if (engine.networkAccessManagerFactory() != &Factory()) {
        engine.setNetworkAccessManagerFactory(&Factory());
    }
    const QString id = QString::fromLatin1(BitmapAssetImageProvider::ProviderId);
    if (engine.imageProvider(id) == nullptr) {
        engine.addImageProvider(id, new BitmapAssetImageProvider()); // the engine owns it
    }
}

void UseControlsStyle()
{
    QQuickStyle::setStyle(QStringLiteral("Lumora.Controls.Style"));
}

QString ViewPictures::source(const QVariant& value)
{
    const std::optional<QString> address = AddressOf(value);
    if (!address) {
        return BitmapAssetImageProvider::SourceOf(value); // an image id of the web service, or nothing
    }
    const QString& text = *address;
    if (text.isEmpty() || ImageLoader::IsWebAddress(text)) {
        return BitmapAssetImageProvider::SourceOf(text);
    }
    const QString scheme = QUrl(text).scheme().toLower();
    if (scheme.isEmpty()) {
        return BitmapAssetImageProvider::SourceOf(text); // a file or resource path, read by the provider
    }
    // What Qt reads without the network stays as it is; any other address is nothing to show.
    static const QStringList local{QStringLiteral("file"), QStringLiteral("qrc"), QStringLiteral("data"),
                                   QStringLiteral("image")};
    return local.contains(scheme) ? text : QString();
}

QString ViewPictures::remote(const QVariant& value)
{
    const std::optional<QString> address = AddressOf(value);
    if (!address) {
        return BitmapAssetImageProvider::SourceOf(value); // an image id of the web service, or nothing
    }
    const QString& text = *address;
    if (ImageLoader::IsWebAddress(text)) {
        return BitmapAssetImageProvider::SourceOf(text);
    }
    return text.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) ? text : QString();
}

} // namespace Veyra::Zentrix::Client
