// SPDX-License-Identifier: GPL-3.0-or-later
// The images of the views as an image provider ("image://bitmapasset/..."): what a view model
// holds - a file path, a resource path, a web address, the id of an image held by the web
// service - loaded by an ImageLoader on the UI thread (downloads through its options). A view
// builds the address with ValueConverters.bitmapAsset(value) and may ask for a decode width with
// the image's sourceSize.width. Nothing to show ends the request with an error (the Image's
// status then tells it).
//
// Threads: requests come from Qt's image reader threads; loading runs on the UI thread.
#pragma once

#include "ui-kit/controls/ImageLoader.h"

#include <QQuickAsyncImageProvider>
#include <QString>
#include <QVariant>

#include <memory>

namespace Veyra::Zentrix::Client {

class BitmapAssetImageProvider : public QQuickAsyncImageProvider
{
public:
    static constexpr const char* ProviderId = "bitmapasset";

    explicit BitmapAssetImageProvider(ImageLoader loader = ImageLoader());
    ~BitmapAssetImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

    // The provider's address of a value: none (the empty text) for no value and the empty text.
    static QString SourceOf(const QVariant& value);
    // The value behind an address's id: a text or an id of the web service; nothing for an id
    // that no address of SourceOf has.
    static QVariant ValueOf(const QString& id);

private:
    std::shared_ptr<const ImageLoader> loader_;
};

} // namespace Veyra::Zentrix::Client
