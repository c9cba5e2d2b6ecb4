// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/TrayPanelWindow.h"
#include "shell/TrayPanel.h"

#include "common/Log.h"
#include "plugin-api/TrayMenus.h"
#include "resources/Strings.h"

#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

namespace Veyra::Zentrix::Client {

namespace {
QScreen* ScreenFor(const std::optional<QPoint>& anchor)
{
    QScreen* screen = anchor ? QGuiApplication::screenAt(*anchor) : nullptr;
    return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}
} // namespace

TrayPanelWindow::TrayPanelWindow(QQmlEngine& engine, std::unique_ptr<TrayPanelViewModel> viewModel,
                                 std::optional<QPoint> anchor, Actions actions, QObject* parent)
    : QObject(parent), viewModel_(std::move(viewModel)), anchor_(anchor), actions_(std::move(actions))
{
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Lumora/Shell/TrayPanelView.qml")));
    QObject* created = component.createWithInitialProperties(
        {{QStringLiteral("panel"), QVariant::fromValue(static_cast<QObject*>(this))},
         {QStringLiteral("model"), QVariant::fromValue(static_cast<QObject*>(viewModel_.get()))}});
    window_ = qobject_cast<QQuickWindow*>(created);
    if (window_ == nullptr) {
        delete created;
        Veyra::Common::Log::Error(QStringLiteral("TrayPanelWindow"),
                                  QStringLiteral("The tray panel could not be created: ") + component.errorString());
        return;
    }
    window_->setParent(nullptr);
    // Size limits from the screen; without an anchor the panel stays centred on it.
    if (QScreen* screen = ScreenFor(anchor_)) {
        const QRect area = screen->availableGeometry();
        window_->setWidth(std::min(window_->width(), area.width()));
        window_->setMaximumHeight(std::min(window_->maximumHeight(), area.height()));
        if (!anchor_) {
            window_->setPosition(area.x() + (area.width() - window_->width()) / 2,
                                 area.y() + (area.height() - window_->height()) / 2);
        } else {
            window_->setPosition(*anchor_);
        }
    }
    connect(window_, &QWindow::heightChanged, this, &TrayPanelWindow::UpdatePosition);
    connect(window_, &QWindow::widthChanged, this, &TrayPanelWindow::UpdatePosition);
    connect(window_, &QWindow::activeChanged, this, [this] {
        if (window_ != nullptr && !window_->isActive() && window_->isVisible()) {
            dismiss(false);
        }
    });
}

TrayPanelWindow::~TrayPanelWindow()
{
    viewModel_->Dispose();
    delete window_.data();
}

void TrayPanelWindow::Show()
{
    if (window_ == nullptr || closed_) {
        return;
    }
    UpdatePosition();
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void TrayPanelWindow::UpdatePosition()
{
    if (window_ == nullptr || !anchor_ || window_->width() <= 0 || window_->height() <= 0) {
        return;
    }
    QScreen* screen = ScreenFor(anchor_);
    if (screen == nullptr) {
        return;
    }
    // Qt's coordinates are device-independent across the desktop: one scale for all.
    const QPoint position =
        TrayPanelLayout::Position(*anchor_, QSizeF(window_->size()), 1.0, screen->availableGeometry());
    if (position != window_->position()) {
        window_->setPosition(position);
    }
}

void TrayPanelWindow::dismiss(bool restoreFocus)
{
    if (closed_) {
        return;
    }
    closed_ = true;
    if (window_ != nullptr) {
        window_->close();
    }
    viewModel_->Dispose();
    if (restoreFocus && actions_.ReturnFocusToTray) {
        actions_.ReturnFocusToTray();
    }
    emit Closed();
}

void TrayPanelWindow::openMainPanel()
{
    dismiss(false);
    if (actions_.RestoreMainWindow) {
        actions_.RestoreMainWindow();
    }
}

void TrayPanelWindow::exitProgram()
{
    if (actions_.Exit) {
        actions_.Exit();
    }
}

QString TrayPanelWindow::text(const QString& key) const
{
    return Resources::Strings::GetString(key).value_or(key);
}

void TrayPanelWindow::SetOtherActions(const std::shared_ptr<TrayMenuItem>& authenticator, const KeyedEntries& others)
{
    menuActions_.clear();
    tokenActions_ =
        MenuEntries(authenticator ? authenticator->Items : std::vector<std::shared_ptr<TrayMenuItem>>{}, true);
    std::vector<std::shared_ptr<TrayMenuItem>> plain;
    plain.reserve(others.size());
    for (const auto& [key, entry] : others) {
        plain.push_back(entry);
    }
    pluginActions_ = MenuEntries(plain, true);
    emit otherActionsChanged();
}

// The menu maps of `entries`; at the menu's top (`skipEmpty`) an entry that would do nothing is
// left out, below it every entry shows.
QVariantList TrayPanelWindow::MenuEntries(const std::vector<std::shared_ptr<TrayMenuItem>>& entries, bool skipEmpty)
{
    QVariantList list;
    for (const auto& entry : entries) {
        if (!entry || (skipEmpty && !entry->Command && entry->Items.empty())) {
            continue;
        }
        QVariantMap map;
        map.insert(QStringLiteral("name"), TrayMenus::ItemName(*entry));
        if (entry->Items.empty()) {
            map.insert(QStringLiteral("id"), static_cast<int>(menuActions_.size()));
            menuActions_.push_back(entry);
            map.insert(QStringLiteral("children"), QVariantList());
        } else {
            map.insert(QStringLiteral("id"), -1);
            map.insert(QStringLiteral("children"), MenuEntries(entry->Items, false));
        }
        list.append(map);
    }
    return list;
}

QString TrayPanelWindow::TokenCount() const
{
    return QLocale().toString(static_cast<int>(tokenActions_.size()));
}

void TrayPanelWindow::runAction(int id)
{
    if (closed_) {
        return;
    }
    if (id >= 0 && static_cast<std::size_t>(id) < menuActions_.size()) {
        // A copy: the command may replace the entries, and with them this list.
        const std::shared_ptr<TrayMenuItem> entry = menuActions_[static_cast<std::size_t>(id)];
        if (entry->Command) {
            entry->Command();
        }
    }
    // After the click has been handled.
    QTimer::singleShot(0, this, [this] { dismiss(false); });
}

void TrayPanelWindow::runAndDismiss(const QString& action)
{
    if (action == QLatin1String("steam")) {
        viewModel_->runSteamAction();
    } else if (action == QLatin1String("acceleration")) {
        viewModel_->toggleAcceleration();
        return; // the switch keeps the panel open: its state arrives there
    }
    // After the click has been handled.
    QTimer::singleShot(0, this, [this] { dismiss(false); });
}

} // namespace Veyra::Zentrix::Client
