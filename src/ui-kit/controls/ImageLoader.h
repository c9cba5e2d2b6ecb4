// SPDX-License-Identifier: GPL-3.0-or-later
// The images the views show from what a view model holds: a local file, an address on the web,
// a resource of the program, image bytes, an open stream, or the id of an image held by the web
// service. A missing file, a missing resource or a failed download gives no image; nothing here
// throws for them. Files are opened non-blocking and must be regular files; a file that cannot be
// opened is logged under "OpenRead" ("OpenRead Error, filePath: <path>").
//
// Threads: Load runs on the UI thread (it only decodes); LoadAsync may wait for a download.
#pragma once

#include <QIODevice>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::Client {

class ImageLoader
{
public:
    struct Options {
        // Downloads an image's bytes (none when the download fails); empty: the container's image
        // HTTP service, with retries, without the request cache.
        std::function<QCoro::Task<std::optional<QByteArray>>(QString url)> Download;
        // The address of an image the web service holds by its id; empty: the container's
        // web-service client's image address (none without a client).
        std::function<std::optional<QUrl>(const QUuid& id)> ImageApiUrl;
    };

    ImageLoader() = default;
    explicit ImageLoader(Options options) : options_(std::move(options)) {}

    // Decodes at `decodeWidth` pixels wide (the height in proportion) when it is above 0, else at
    // full size. Nothing for no value, an empty text, a missing file or resource, bytes that are
    // no image, the all-zero id and any other kind of value. A stream is read from its start and
    // left open. Web addresses (and ids) are not fetched here: see LoadAsync.
    static std::optional<QImage> Load(const QVariant& value, int decodeWidth = 0);
    // As Load, and web addresses ("http://", "https://", any case) and ids are downloaded first.
    QCoro::Task<std::optional<QImage>> LoadAsync(QVariant value, int decodeWidth = 0) const;

    static bool IsWebAddress(const QString& text);
    // The resource path of a text that is neither a file nor a web address: "qrc:" and ":/" paths
    // as they are, any other text under the program's resources (":" followed by the text).
    static QString ResourcePathOf(const QString& text);
    static std::optional<QImage> Decode(const QByteArray& bytes, int decodeWidth);
    static std::optional<QImage> Decode(QIODevice& stream, int decodeWidth);
    // The image address of a web-service id through the container's web-service client (none
    // without one).
    static std::optional<QUrl> DefaultImageApiUrl(const QUuid& id);

private:
    Options options_;
};

} // namespace Veyra::Zentrix::Client
