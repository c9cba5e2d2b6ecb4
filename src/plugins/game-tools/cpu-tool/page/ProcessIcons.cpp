// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/cpu-tool/page/ProcessIcons.h"

#include "common/base/system/File.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QQmlEngine>
#include <QUrl>

namespace Veyra::Zentrix::UI::ViewModels {

namespace {

// Upper limit, 8 MiB, passed to the file read when an icon is given as an image path.
constexpr std::size_t MaxImageFileSize = 8 * 1024 * 1024;

// The icon engine's theme lookups keep shared state: one lookup at a time.
std::mutex& IconLock()
{
    static std::mutex lock;
    return lock;
}

// Keeps the proportions, so a 64x32 image at extent 32 becomes 32x16, not a square. Smaller images
// are enlarged.
QImage Fitted(const QImage& image, int extent)
{
    if (image.isNull())
        return {};
    return image.scaled(extent, extent, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage FromTheme(const QString& name, int extent)
{
    const QIcon icon = QIcon::fromTheme(name);
    // A theme pixmap can come back smaller than asked for, hence the second scaling.
    return icon.isNull() ? QImage() : Fitted(icon.pixmap(QSize(extent, extent)).toImage(), extent);
}

// A plain program window: a frame with a title bar, in neutral greys that read on light and
// dark backgrounds.
QImage Drawn(int extent)
{
    QImage image(extent, extent, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 16-unit grid: at extent 32 a unit is 2, and the frame starts at (2,
    // 4) and measures 28x24.
    const qreal unit = extent / 16.0;
    const QRectF frame(unit, 2 * unit, 14 * unit, 12 * unit);
    painter.setPen(QPen(QColor(0x80, 0x80, 0x80), unit));
    painter.setBrush(QColor(0xd8, 0xd8, 0xd8));
    painter.drawRoundedRect(frame, 1.5 * unit, 1.5 * unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x60, 0x70, 0x90));
    // Inset by half a unit because half of the frame's outline lies inside its rectangle and would
    // otherwise be painted over.
    painter.drawRect(QRectF(frame.left() + unit / 2, frame.top() + unit / 2, frame.width() - unit, 3 * unit));
    return image;
}

} // namespace

QImage ProcessIconProvider::Draw(const QString& icon, int extent)
{
    // Bounds the image whatever size a view asks for: 0 becomes 8, 1000 becomes 256.
    extent = std::clamp(extent, 8, 256);
    std::lock_guard lock(IconLock());
    QImage image;
    if (icon.startsWith(u'/')) {
        const auto bytes = Veyra::Common::ReadRegularFile(icon.toStdString(), {false, MaxImageFileSize, nullptr});
        if (bytes) {
            image.loadFromData(QByteArray::fromStdString(bytes.Value()));
            image = Fitted(image, extent);
        }
    } else if (!icon.isEmpty()) {
        image = FromTheme(icon, extent);
    }
    // Reached for an empty icon, an unreadable or undecodable file and an unknown theme name
    // alike.
    if (image.isNull())
        image = FromTheme(QStringLiteral("application-x-executable"), extent);
    return image.isNull() ? Drawn(extent) : image;
}

QImage ProcessIconProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize)
{
    const int extent =
        requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : DefaultExtent;
    QImage image = Draw(QUrl::fromPercentEncoding(id.toUtf8()), extent);
    if (size)
        *size = image.size();
    return image;
}

QString ProcessIconProvider::Url(const QString& icon)
{
    if (icon.isEmpty())
        return {};
    // Encoding turns the slashes of a path into %2F, keeping it one id, which requestImage
    // decodes.
    return QStringLiteral("image://%1/%2")
        .arg(QLatin1String(ProviderId), QString::fromLatin1(QUrl::toPercentEncoding(icon)));
}

void ProcessIconProvider::Install(QQmlEngine& engine)
{
    const QString id = QString::fromLatin1(ProviderId);
    if (!engine.imageProvider(id))
        engine.addImageProvider(id, new ProcessIconProvider()); // the engine owns it
}

} // namespace Veyra::Zentrix::UI::ViewModels
