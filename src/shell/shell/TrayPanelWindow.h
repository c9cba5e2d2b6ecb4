// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel: a small frameless pop-up window of quick actions beside the notification-area
// icon (the acceleration switch and figures, the saved accounts, "open the main panel", the
// Steam action, the authenticator's codes and the plugins' further actions, quit). It is placed beside its anchor
// within the screen's work area (centred on the screen without one) and ends itself: when it loses activation, on
// Escape (focus then goes back to the tray) and after an action. A closed panel is never shown again.
//
// Threads: UI thread.
#pragma once

#include "plugin-api/TrayMenuItem.h"
#include "shell/shell/TrayPanelViewModel.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QQmlEngine;

namespace Veyra::Zentrix::Client {

class TrayPanelWindow : public QObject
{
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> RestoreMainWindow;
        std::function<void()> Exit;
        std::function<void()> ReturnFocusToTray; // after Escape only
    };

    // `anchor`: where the tray was clicked (none: centred on the screen).
    TrayPanelWindow(QQmlEngine& engine, std::unique_ptr<TrayPanelViewModel> viewModel, std::optional<QPoint> anchor,
                    Actions actions, QObject* parent = nullptr);
    ~TrayPanelWindow() override;

    // The window; null when the view could not be built.
    QQuickWindow* Window() const { return window_; }
    TrayPanelViewModel& ViewModel() const { return *viewModel_; }
    bool IsClosed() const noexcept { return closed_; }

    // Fills the two action menus (the view model keeps them): a button without entries stays
    // hidden, and so does the separator above them when both do.
    using KeyedEntries = TrayPanelViewModel::KeyedEntries;
    void SetOtherActions(const std::shared_ptr<TrayMenuItem>& authenticator, const KeyedEntries& others)
    {
        viewModel_->SetOtherActions(authenticator, others);
    }
    // Runs an action menu's entry, then closes the panel once the click is done.
    Q_INVOKABLE void runAction(int id);

    void Show();
    // Closes the panel once; with `restoreFocus` the tray gets the keyboard focus back.
    Q_INVOKABLE void dismiss(bool restoreFocus);
    Q_INVOKABLE void openMainPanel();
    Q_INVOKABLE void exitProgram();
    // Runs the action, then closes the panel once the click is done.
    Q_INVOKABLE void runAndDismiss(const QString& action);

    // Where the panel goes for its size (device-independent): beside the anchor within the
    // work area of the anchor's screen; without an anchor centred on the screen for the size it
    // opens with (its content may come after the window), and never moved after.
    void UpdatePosition();

signals:
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<TrayPanelViewModel> viewModel_;
    std::optional<QPoint> anchor_;
    Actions actions_;
    QPointer<QQuickWindow> window_;
    bool closed_ = false;
    bool placed_ = false; // opened: an unanchored panel keeps its place
};

} // namespace Veyra::Zentrix::Client
