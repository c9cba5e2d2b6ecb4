// SPDX-License-Identifier: GPL-3.0-or-later
// The bindable option state of one picked window on the game window page. It holds the options
// last known to be in force and never talks to the engine itself: the page's view model gives it
// a callback that applies new options (true on success) and one that is told when a wallpaper
// input switch changed. A refused change keeps the old options and notifies them again, so that
// a switch the window refused falls back. UI thread.
#pragma once

#include "common/core/window-tools/NativeWindowRecords.h"

#include <QObject>
#include <QVariant>

#include <functional>
#include <optional>

namespace Veyra::Zentrix::UI::ViewModels {

class BorderlessWindowControls : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool topmost READ Topmost WRITE SetTopmost NOTIFY TopmostChanged)
    Q_PROPERTY(bool clickThrough READ ClickThrough WRITE SetClickThrough NOTIFY ClickThroughChanged)
    Q_PROPERTY(bool confineCursor READ ConfineCursor WRITE SetConfineCursor NOTIFY ConfineCursorChanged)
    Q_PROPERTY(bool muteInBackground READ MuteInBackground WRITE SetMuteInBackground NOTIFY MuteInBackgroundChanged)
    Q_PROPERTY(double opacity READ Opacity WRITE SetOpacity NOTIFY OpacityChanged)
    Q_PROPERTY(int priority READ Priority WRITE SetPriority NOTIFY PriorityChanged)
    Q_PROPERTY(int monitor READ Monitor WRITE SetMonitor NOTIFY MonitorChanged)
    Q_PROPERTY(QVariant x READ X WRITE SetX NOTIFY XChanged)
    Q_PROPERTY(QVariant y READ Y WRITE SetY NOTIFY YChanged)
    Q_PROPERTY(QVariant width READ Width WRITE SetWidth NOTIFY WidthChanged)
    Q_PROPERTY(QVariant height READ Height WRITE SetHeight NOTIFY HeightChanged)
    Q_PROPERTY(bool autoApply READ AutoApply WRITE SetAutoApply NOTIFY AutoApplyChanged)
    Q_PROPERTY(bool wallpaperAttached READ WallpaperAttached NOTIFY WallpaperAttachedChanged)
    Q_PROPERTY(bool wallpaperPaused READ WallpaperPaused NOTIFY WallpaperPausedChanged)

public:
    using ApplyOptions = std::function<bool(const Models::NativeWindowToolOptions& current,
                                            const Models::NativeWindowToolOptions& next)>;

    BorderlessWindowControls(ApplyOptions apply, int monitor, bool autoApply, std::optional<QString> fitMonitor,
                             QObject* parent = nullptr);

    bool Topmost() const { return options_.Topmost; }
    bool ClickThrough() const { return options_.ClickThrough; }
    bool ConfineCursor() const { return options_.ConfineCursor; }
    bool MuteInBackground() const { return options_.MuteInBackground; }
    double Opacity() const { return options_.Opacity; }
    // Index into the priority list: 0 unchanged, 1 below normal, 2 idle.
    int Priority() const { return static_cast<int>(options_.BackgroundPriority); }
    int Monitor() const { return monitor_; }
    QVariant X() const { return Optional(x_); }
    QVariant Y() const { return Optional(y_); }
    QVariant Width() const { return Optional(width_); }
    QVariant Height() const { return Optional(height_); }
    bool AutoApply() const { return autoApply_; }
    bool WallpaperAttached() const { return wallpaperAttached_; }
    bool WallpaperPaused() const { return wallpaperPaused_; }
    const Models::NativeWindowToolOptions& Options() const { return options_; }
    const std::optional<QString>& FitMonitor() const { return fitMonitor_; }
    void SetFitMonitor(std::optional<QString> name) { fitMonitor_ = std::move(name); }
    std::optional<double> XValue() const { return x_; }
    std::optional<double> YValue() const { return y_; }
    std::optional<double> WidthValue() const { return width_; }
    std::optional<double> HeightValue() const { return height_; }

    void SetTopmost(bool value);
    void SetClickThrough(bool value);
    void SetConfineCursor(bool value);
    void SetMuteInBackground(bool value);
    // Rounded to the nearest integer, halves to even; the engine then keeps 20..100.
    void SetOpacity(double value);
    void SetPriority(int index);
    void SetMonitor(int index);
    void SetX(const QVariant& value);
    void SetY(const QVariant& value);
    void SetWidth(const QVariant& value);
    void SetHeight(const QVariant& value);
    void SetAutoApply(bool value);

    // Takes what the engine reports; the apply callback is not called.
    void Read(const Models::NativeWindowToolInfo& info);

signals:
    void TopmostChanged();
    void ClickThroughChanged();
    void ConfineCursorChanged();
    void MuteInBackgroundChanged();
    void OpacityChanged();
    void PriorityChanged();
    void MonitorChanged();
    void XChanged();
    void YChanged();
    void WidthChanged();
    void HeightChanged();
    void AutoApplyChanged();
    void WallpaperAttachedChanged();
    void WallpaperPausedChanged();

private:
    static QVariant Optional(const std::optional<double>& v) { return v ? QVariant(*v) : QVariant(); }
    void ChangeOptions(const Models::NativeWindowToolOptions& next);
    void SetFlag(bool Models::NativeWindowToolOptions::*member, bool value);
    void NotifyOptions();
    void SetOptional(std::optional<double>& field, const QVariant& value, void (BorderlessWindowControls::*signal)());

    ApplyOptions apply_;
    Models::NativeWindowToolOptions options_;
    int monitor_ = -1;
    std::optional<double> x_, y_, width_, height_;
    bool autoApply_ = false;
    bool wallpaperAttached_ = false;
    bool wallpaperPaused_ = false;
    std::optional<QString> fitMonitor_;
};

} // namespace Veyra::Zentrix::UI::ViewModels
