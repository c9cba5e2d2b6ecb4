// SPDX-License-Identifier: GPL-3.0-or-later
// The person's window background picture as an image provider
// ("image://windowbackground/<the path in base64url>"). Every request opens the file anew without
// waiting and only as a regular file, so that a named pipe or a device put at the path while the
// program runs never holds an image reader (and the quit with it); a path that no longer opens so
// gives no image. The picture is decoded to cover the requested size.
//
// Threads: requests come from Qt's image reader threads.
#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

#include <cstddef>

namespace Veyra::Zentrix::Client::Pages {

class BackgroundImageProvider : public QQuickImageProvider
{
public:
    static constexpr const char* ProviderId = "windowbackground";
    // The largest picture file read.
    static constexpr std::size_t MaxFileBytes = 64 * 1024 * 1024;

    BackgroundImageProvider();

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The provider's address of a file path; the path behind an address's id (empty for an id
    // that no address of SourceOf has).
    static QString SourceOf(const QString& path);
    static QString PathOf(const QString& id);
    // The picture at the path, opened as above; a null image when it cannot be read or is none.
    static QImage Load(const QString& path, const QSize& cover = QSize());
};

} // namespace Veyra::Zentrix::Client::Pages
