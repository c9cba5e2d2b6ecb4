// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/game-tools/window-tool/BorderlessWindowControls.h"
#include "common/core/common/PropertyValue.h"

#include <cmath>
#include <limits>

namespace Veyra::Zentrix::UI::ViewModels {

using Models::NativeWindowBackgroundPriority;
using Models::NativeWindowToolOptions;

// Keeps the editable state of one window and passes option edits through a callback before storing
// them. The option setters copy options_, change one field and hand the copy to ChangeOptions,
// which keeps it only when apply_ returns true. The monitor, the bounds and the auto-apply switch
// skip that callback and are stored directly. Read is the way in for reported state.
BorderlessWindowControls::BorderlessWindowControls(ApplyOptions apply, int monitor, bool autoApply,
                                                   std::optional<QString> fitMonitor, QObject* parent)
    : QObject(parent), apply_(std::move(apply)), monitor_(monitor), autoApply_(autoApply),
      fitMonitor_(std::move(fitMonitor))
{
}

void BorderlessWindowControls::ChangeOptions(const NativeWindowToolOptions& next)
{
    // An equal value ends here with no callback and no signal, so a binding that writes back what
    // it was just told does not start another round.
    if (next == options_)
        return;
    // An empty apply_ counts as a refusal. options_ still holds the old values during the call and
    // changes only after it succeeds.
    if (apply_ && apply_(options_, next))
        options_ = next;
    NotifyOptions(); // also after a refusal: the view returns to the options in force
}

void BorderlessWindowControls::NotifyOptions()
{
    // All six signals go out whichever option changed, so the same call serves one edit and a
    // whole new set in Read.
    emit TopmostChanged();
    emit OpacityChanged();
    emit ClickThroughChanged();
    emit ConfineCursorChanged();
    emit MuteInBackgroundChanged();
    emit PriorityChanged();
}

void BorderlessWindowControls::SetFlag(bool NativeWindowToolOptions::*member, bool value)
{
    auto next = options_;
    next.*member = value;
    ChangeOptions(next);
}

void BorderlessWindowControls::SetTopmost(bool value)
{
    SetFlag(&NativeWindowToolOptions::Topmost, value);
}

void BorderlessWindowControls::SetClickThrough(bool value)
{
    SetFlag(&NativeWindowToolOptions::ClickThrough, value);
}

void BorderlessWindowControls::SetConfineCursor(bool value)
{
    SetFlag(&NativeWindowToolOptions::ConfineCursor, value);
}

void BorderlessWindowControls::SetMuteInBackground(bool value)
{
    SetFlag(&NativeWindowToolOptions::MuteInBackground, value);
}

void BorderlessWindowControls::SetOpacity(double value)
{
    auto next = options_;
    // NaN fails both limit comparisons below, and casting it to an integer is undefined, so it is
    // replaced first.
    if (std::isnan(value))
        next.Opacity = 0;
    else {
        const double rounded = std::nearbyint(value);
        // The limits are tested before the cast because converting a double outside the int32
        // range is undefined: 1e12 becomes 2147483647.
        next.Opacity = rounded >= std::numeric_limits<std::int32_t>::max()   ? std::numeric_limits<std::int32_t>::max()
                       : rounded <= std::numeric_limits<std::int32_t>::min() ? std::numeric_limits<std::int32_t>::min()
                                                                             : static_cast<std::int32_t>(rounded);
    }
    ChangeOptions(next);
}

void BorderlessWindowControls::SetPriority(int index)
{
    // Keeps the cast below within the three listed priorities; an index of -1 is dropped without a
    // signal.
    if (index < 0 || index > 2)
        return;
    auto next = options_;
    next.BackgroundPriority = static_cast<NativeWindowBackgroundPriority>(index);
    ChangeOptions(next);
}

void BorderlessWindowControls::SetMonitor(int index)
{
    if (Veyra::Common::SetProperty(monitor_, index)) {
        emit MonitorChanged();
    }
}

void BorderlessWindowControls::SetOptional(std::optional<double>& field, const QVariant& value,
                                           void (BorderlessWindowControls::*signal)())
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    // Anything that is not a number clears the field: "12" gives 12.0, while "abc" or an invalid
    // variant gives no value.
    const std::optional<double> next = value.isValid() && ok ? std::optional(number) : std::nullopt;
    if (next == field)
        return;
    field = next;
    emit(this->*signal)();
}

void BorderlessWindowControls::SetX(const QVariant& value)
{
    SetOptional(x_, value, &BorderlessWindowControls::XChanged);
}

void BorderlessWindowControls::SetY(const QVariant& value)
{
    SetOptional(y_, value, &BorderlessWindowControls::YChanged);
}

void BorderlessWindowControls::SetWidth(const QVariant& value)
{
    SetOptional(width_, value, &BorderlessWindowControls::WidthChanged);
}

void BorderlessWindowControls::SetHeight(const QVariant& value)
{
    SetOptional(height_, value, &BorderlessWindowControls::HeightChanged);
}

void BorderlessWindowControls::SetAutoApply(bool value)
{
    if (Veyra::Common::SetProperty(autoApply_, value)) {
        emit AutoApplyChanged();
    }
}

void BorderlessWindowControls::Read(const Models::NativeWindowToolInfo& info)
{
    SetX(info.Bounds.X);
    SetY(info.Bounds.Y);
    SetWidth(info.Bounds.Width);
    SetHeight(info.Bounds.Height);
    if (Veyra::Common::SetProperty(wallpaperAttached_, info.WallpaperAttached)) {
        emit WallpaperAttachedChanged();
    }
    if (Veyra::Common::SetProperty(wallpaperPaused_, info.WallpaperPaused)) {
        emit WallpaperPausedChanged();
    }
    if (info.Options != options_) {
        // Assigned directly, because ChangeOptions would send the reported options back through
        // apply_.
        options_ = info.Options;
        NotifyOptions();
    }
}

} // namespace Veyra::Zentrix::UI::ViewModels
