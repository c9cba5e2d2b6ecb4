// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TrayIcon.h"

#include "plugin-api/TrayMenus.h"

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
// Draws the icon in code, so no image file is needed: a plate from 2 to 62 on a canvas of 64,
// which leaves a margin of 2 on each side, with a centred letter.
QIcon ProductIcon()
{
    QPixmap pixmap(64, 64);
    // A new pixmap's content is undefined; without this the area outside the rounded corners could
    // show garbage.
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
    // Painting has to end before the pixmap is handed on to the icon.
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
    // Gives the icon a usable menu, with opening the window and exit, before SetEntries() is ever
    // called.
    BuildMenu(nullptr, {});
    // The icon does not take ownership of the menu. Later rebuilds refill this same QMenu, so it
    // is set only once.
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click may also report a single one first, so the restore callback has to cope
        // with being called twice.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            Activate();
        } else if (reason == QSystemTrayIcon::MiddleClick && quickActions_) {
            // The click passes the cursor's position; the menu item in BuildMenu() passes none.
            quickActions_(QCursor::pos());
        }
    });
}

TrayIcon::~TrayIcon() = default;

namespace {
// One entry as a menu item: its command, or a sub-menu of its sub-entries.
void AddEntry(QMenu& menu, const TrayMenuItem& entry)
{
    const QString name = TrayMenus::ItemName(entry);
    // Sub-entries take precedence: an entry that has them becomes a sub-menu and its own command
    // is not connected.
    if (!entry.Items.empty()) {
        QMenu* sub = menu.addMenu(name);
        for (const auto& item : entry.Items) {
            if (item) {
                AddEntry(*sub, *item);
            }
        }
        return;
    }
    QAction* action = menu.addAction(name);
    if (entry.Command) {
        // The command is copied, so the item works after the entry is gone, and the connection
        // ends with the action.
        QObject::connect(action, &QAction::triggered, action, [command = entry.Command] { command(); });
    } else {
        // An entry with neither sub-entries nor a command stays visible but cannot be chosen.
        action->setEnabled(false);
    }
}

// Lists one level only: a separator gives "-", and a sub-menu named "Tools" gives "Tools >"
// without its items.
void DescribeMenu(const QMenu& menu, QStringList& texts)
{
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            texts.append(QStringLiteral("-"));
        } else if (action->menu() != nullptr) {
            texts.append(action->text() + QStringLiteral(" >"));
        } else {
            texts.append(action->text());
        }
    }
}
} // namespace

void TrayIcon::BuildMenu(const std::shared_ptr<TrayMenuItem>& accelerator,
                         const std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>>& others)
{
    // The menu is rebuilt from nothing each time, so entries of an earlier call do not linger.
    menu_->clear();
    // The item exists only when there is a callback, which is why its handler calls it unchecked.
    if (quickActions_) {
        menu_->addAction(Resources::Strings::GetString(u"Tray_QuickActions").value_or(QString()), this,
                         [this] { quickActions_(std::nullopt); });
        menu_->addSeparator();
    }
    if (accelerator) {
        AddEntry(*menu_, *accelerator);
    }
    // The order of the list is the order in the menu; the keys are not used, and null entries are
    // skipped.
    for (const auto& [key, entry] : others) {
        if (entry) {
            AddEntry(*menu_, *entry);
        }
    }
    menu_->addAction(Resources::Strings::GetString(u"OpenMainWindow").value_or(QString()), this,
                     [this] { Activate(); });
    menu_->addSeparator();
    menu_->addAction(Resources::Strings::Exit(), this, [this] {
        if (exit_) {
            exit_();
        }
    });
}

void TrayIcon::SetEntries(std::shared_ptr<TrayMenuItem> accelerator,
                          const std::vector<std::pair<QString, std::shared_ptr<TrayMenuItem>>>& others)
{
    BuildMenu(accelerator, others);
}

QStringList TrayIcon::MenuTexts() const
{
    QStringList texts;
    DescribeMenu(*menu_, texts);
    return texts;
}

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
    // Shared by the icon's clicks and the menu's open item; without a callback both do nothing.
    if (restore_) {
        restore_();
    }
}

} // namespace Veyra::Zentrix::Client
