// SPDX-License-Identifier: GPL-3.0-or-later
// The window base of the program's own windows (the main window, content windows): it keeps
// the window's size and position per window kind in the UI settings. The saved placement is
// read once, at construction; restored at most once, on the first Show() while the window is
// hidden; and written back on every close request made while the window is in its normal state
// (a window closed maximised, minimised or full screen keeps the placement of its last normal
// close). Positions and sizes are in Qt's device-independent coordinates of the virtual
// desktop, in which screens and windows share one scale.
//
// Threads: UI thread.
#pragma once

#include "host/settings/SizePosition.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWindow>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::Client {

// Where the placements live (the UI settings by default; tests give their own).
struct WindowPlacementStore {
    std::function<std::optional<SizePosition>(const QString& windowName)> Read;
    std::function<void(const QString& windowName, const SizePosition& placement)> Write;
    static WindowPlacementStore UISettingsStore();
};

class ReactiveAppWindow : public QObject
{
    Q_OBJECT

public:
    // Watches `window` (its close requests); `windowName` is the key of its saved placement
    // ("MainWindow", "ContentWindow"). With `isSaveWindowSize` false nothing is read or written.
    ReactiveAppWindow(QWindow* window, QString windowName, bool isSaveWindowSize = true,
                      WindowPlacementStore store = WindowPlacementStore::UISettingsStore());
    ~ReactiveAppWindow() override;

    QWindow* Window() const { return window_; }
    const QString& WindowName() const noexcept { return windowName_; }
    bool IsSaveWindowSize() const noexcept { return isSaveWindowSize_; }
    const std::optional<SizePosition>& SavedPlacement() const noexcept { return saved_; }

    // Whether the user may resize the window; a window that may not keeps its own size.
    bool CanResize = true;

    // Shows the window; the first call while it is hidden restores the saved placement first.
    void Show();
    // Moves and sizes the window as the saved record allows on the screens there are now;
    // false (window untouched) when the position lies on no screen or nothing fits.
    bool RestoreWindowPlacement(const SizePosition& saved);
    // Writes the window's placement when it is in its normal state; false otherwise.
    bool SaveWindowPlacement();

    // The kind of a window for the placement key: its "windowName" property when set, else its
    // object name.
    static QString NameOf(const QWindow& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWindow> window_;
    QString windowName_;
    bool isSaveWindowSize_;
    WindowPlacementStore store_;
    std::optional<SizePosition> saved_;
    bool placementApplied_ = false;
};

} // namespace Veyra::Zentrix::Client
