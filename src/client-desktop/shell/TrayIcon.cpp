// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TrayIcon.h"

#include "resources/Strings.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace Veyra::Zentrix::Client {

namespace {
QIcon ProductIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x00, 0x5F, 0xB8));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14);
    QFont font;
    font.setBold(true);
    font.setPixelSize(40);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, 64, 64), Qt::AlignCenter, QStringLiteral("Z"));
    painter.end();
    return QIcon(pixmap);
}
} // namespace

TrayIcon::TrayIcon(std::function<void()> restore, std::function<void()> exit, QObject* parent,
                   std::function<void(std::optional<QPoint>)> quickActions)
    : QObject(parent), restore_(std::move(restore)), exit_(std::move(exit)), quickActions_(std::move(quickActions)),
      menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>(ProductIcon()))
{
    icon_->setToolTip(QStringLiteral("Zentra Dadodev"));
    if (quickActions_) {
        menu_->addAction(Resources::Strings::GetString(u"Tray_QuickActions").value_or(QString()), this,
                         [this] { quickActions_(std::nullopt); });
    }
    menu_->addAction(Resources::Strings::Exit(), this, [this] {
        if (exit_) {
            exit_();
        }
    });
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            Activate();
        } else if (reason == QSystemTrayIcon::MiddleClick && quickActions_) {
            quickActions_(QCursor::pos());
        }
    });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::IsAvailable()
{
    // The platforms without a desktop (offscreen rendering, the minimal one) have no tray; asking
    // would only open a session-bus connection for nothing.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        return false;
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetVisible(bool visible)
{
    icon_->setVisible(visible);
}

bool TrayIcon::IsVisible() const
{
    return icon_->isVisible();
}

void TrayIcon::Activate()
{
    if (restore_) {
        restore_();
    }
}

} // namespace Veyra::Zentrix::Client
