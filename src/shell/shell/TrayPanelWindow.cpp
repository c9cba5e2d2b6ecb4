// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/TrayPanelWindow.h"
#include "shell/shell/ShellQmlTypes.h"
#include "shell/shell/TrayPanel.h"

#include "common/core/common/Log.h"
#include "plugin-api/TrayMenus.h"

#include <QEvent>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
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
    InstallShellQml(engine); // the main window's engine, readied already; a test's own too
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
    // Size limits from the screen; the start position.
    if (QScreen* screen = ScreenFor(anchor_)) {
        const QRect area = screen->availableGeometry();
        window_->setWidth(std::min(window_->width(), area.width()));
        window_->setMaximumHeight(std::min(window_->maximumHeight(), area.height()));
        if (anchor_) {
            window_->setPosition(*anchor_);
        }
    }
    UpdatePosition();
    connect(window_, &QWindow::heightChanged, this, &TrayPanelWindow::UpdatePosition);
    connect(window_, &QWindow::widthChanged, this, &TrayPanelWindow::UpdatePosition);
    // Closed by other means than the panel's own (the window manager's close): ended all the same.
    window_->installEventFilter(this);
    connect(window_, &QWindow::activeChanged, this, [this] {
        if (window_ != nullptr && !window_->isActive() && window_->isVisible()) {
            dismiss(false);
        }
    });
}

TrayPanelWindow::~TrayPanelWindow()
{
    viewModel_->Dispose();
    if (window_ != nullptr) {
        window_->removeEventFilter(this); // it goes with its own events
    }
    delete window_.data();
}

bool TrayPanelWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Installed on the panel's window only.
    if (event->type() == QEvent::Close && !closed_) {
        closed_ = true;
        viewModel_->Dispose();
        emit Closed();
    }
    return QObject::eventFilter(watched, event);
}

namespace {
// Lays the items out now, innermost first, instead of with the first frame: the window's height
// follows its content's, and the panel is placed for the height it opens with.
void SettleLayout(QQuickItem& item)
{
    for (QQuickItem* child : item.childItems()) {
        SettleLayout(*child);
    }
    item.ensurePolished();
}
} // namespace

void TrayPanelWindow::Show()
{
    if (window_ == nullptr || closed_) {
        return;
    }
    if (!placed_) {
        // Twice: a layout's new size may ask its parent's layout to run again.
        SettleLayout(*window_->contentItem());
        SettleLayout(*window_->contentItem());
        UpdatePosition();
        placed_ = true;
    } else {
        UpdatePosition();
    }
    window_->show();
    window_->raise();
    window_->requestActivate();
}

void TrayPanelWindow::UpdatePosition()
{
    if (window_ == nullptr || window_->width() <= 0 || window_->height() <= 0) {
        return;
    }
    QScreen* screen = ScreenFor(anchor_);
    if (screen == nullptr) {
        return;
    }
    if (!anchor_) {
        if (!placed_) {
            const QRect area = screen->availableGeometry();
            window_->setPosition(area.x() + (area.width() - window_->width()) / 2,
                                 area.y() + (area.height() - window_->height()) / 2);
        }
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

void TrayPanelWindow::runAction(int id)
{
    if (closed_) {
        return;
    }
    viewModel_->RunAction(id);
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
