// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/ReactiveAppWindow.h"
#include "shell/shell/WindowPlacement.h"

#include "host/settings/UISettings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <vector>

namespace Veyra::Zentrix::Client {

// Carries a window's size and position from one run to the next through a pair of read and write
// functions. The constructor reads the saved record and begins to watch the window's events; the
// first Show applies the record, and a close event writes the current placement back. Both
// directions share the record in saved_, which a save updates before it reaches the store.
// Restoring may fail without harm to the showing: if the saved point or size does not suit the
// present screens, the window appears with the placement it already has.
WindowPlacementStore WindowPlacementStore::UISettingsStore()
{
    return {[](const QString& windowName) -> std::optional<SizePosition> {
                const auto map = UISettings::WindowSizePositions().Value();
                if (map == nullptr) {
                    return std::nullopt;
                }
                const auto* entry = map->Find(windowName);
                // A name can be present with a null record; that counts as nothing saved.
                if (entry == nullptr || *entry == nullptr) {
                    return std::nullopt;
                }
                return SizePosition(**entry);
            },
            [](const QString& windowName, const SizePosition& placement) {
                auto& property = UISettings::WindowSizePositions();
                const auto current = property.Value();
                // The change is made on a copy, so code still holding the current map does not see
                // it alter, and the entries of other windows are carried over.
                auto map = current ? std::make_shared<UISettings::WindowSizePositionMap>(*current)
                                   : std::make_shared<UISettings::WindowSizePositionMap>();
                map->Set(windowName, std::make_shared<SizePosition>(placement));
                property.SetValue(std::move(map));
            }};
}

ReactiveAppWindow::ReactiveAppWindow(QWindow* window, QString windowName, bool isSaveWindowSize,
                                     WindowPlacementStore store)
    : QObject(window), window_(window), windowName_(std::move(windowName)), isSaveWindowSize_(isSaveWindowSize),
      store_(std::move(store))
{
    // Calling an empty std::function throws, so it is tested first; a store may leave out either
    // function.
    if (isSaveWindowSize_ && store_.Read) {
        saved_ = store_.Read(windowName_);
    }
    if (window_ != nullptr) {
        window_->installEventFilter(this);
    }
}

ReactiveAppWindow::~ReactiveAppWindow() = default;

QString ReactiveAppWindow::NameOf(const QWindow& window)
{
    const QString name = window.property("windowName").toString();
    return name.isEmpty() ? window.objectName() : name;
}

void ReactiveAppWindow::Show()
{
    if (window_ == nullptr) {
        return;
    }
    if (!placementApplied_ && !window_->isVisible()) {
        // Set even when nothing gets restored, so a window hidden and shown again stays where the
        // user left it.
        placementApplied_ = true;
        if (isSaveWindowSize_ && CanResize && saved_) {
            RestoreWindowPlacement(*saved_);
        }
    }
    window_->show();
}

bool ReactiveAppWindow::RestoreWindowPlacement(const SizePosition& saved)
{
    if (window_ == nullptr) {
        return false;
    }
    const QPoint position(saved.X(), saved.Y());
    QScreen* screen = QGuiApplication::screenAt(position);
    if (screen == nullptr) {
        return false;
    }
    const QRect bounds = screen->geometry();
    // QRect::contains leaves out the right and bottom edges; the saved point may lie on them.
    if (position.x() < bounds.x() || position.y() < bounds.y() || position.x() > bounds.x() + bounds.width() ||
        position.y() > bounds.y() + bounds.height()) {
        return false;
    }
    const QRect frame = window_->frameGeometry();
    const QRect client = window_->geometry();
    // What the frame adds around the client area: a frame of 816 by 639 around a client of 800 by
    // 600 gives 16 by 39. Without a valid frame it counts as zero.
    const QSizeF decoration =
        frame.isValid() ? QSizeF(frame.width() - client.width(), frame.height() - client.height()) : QSizeF(0, 0);
    std::vector<QRect> others;
    for (QScreen* other : QGuiApplication::screens()) {
        // Screens are told apart by rectangle, so one that mirrors the target is left out as well.
        if (other != nullptr && other->geometry() != bounds) {
            others.push_back(other->availableGeometry());
        }
    }
    const auto placement =
        WindowPlacement::Restore(position, QSizeF(saved.Width(), saved.Height()), screen->availableGeometry(), 1.0,
                                 decoration, QSizeF(window_->minimumWidth(), window_->minimumHeight()),
                                 QSizeF(window_->maximumWidth(), window_->maximumHeight()), others);
    if (!placement) {
        return false;
    }
    window_->setScreen(screen);
    // The position is that of the frame but the size is that of the client area, the same pairing
    // SaveWindowPlacement records; mixing them would shift or grow the window by its decoration at
    // each run.
    window_->setFramePosition(placement->Position);
    window_->resize(qRound(placement->ClientSize.width()), qRound(placement->ClientSize.height()));
    return true;
}

bool ReactiveAppWindow::SaveWindowPlacement()
{
    if (window_ == nullptr || !isSaveWindowSize_ || window_->windowStates() != Qt::WindowNoState) {
        return false;
    }
    if (!saved_) {
        saved_.emplace();
    }
    const QPoint position = window_->framePosition();
    saved_->SetX(position.x());
    saved_->SetY(position.y());
    saved_->SetWidth(window_->width());
    saved_->SetHeight(window_->height());
    if (store_.Write) {
        store_.Write(windowName_, *saved_);
    }
    return true;
}

bool ReactiveAppWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Before the window decides whether it closes or only hides: both keep the placement.
    if (watched == window_ && event->type() == QEvent::Close) {
        SaveWindowPlacement();
    }
    // The base filter returns false, so the window still receives its close event.
    return QObject::eventFilter(watched, event);
}

} // namespace Veyra::Zentrix::Client
