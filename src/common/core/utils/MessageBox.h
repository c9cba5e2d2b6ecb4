// SPDX-License-Identifier: GPL-3.0-or-later
// The plain message box for start-up errors and crash reports, where the UI may not exist yet.
// Arguments are checked like a dialog API; the box itself is shown by the presenter the UI
// process installs (a Qt dialog), and written to stderr where there is none. Blocks the calling
// thread until answered.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace Veyra::Common {

enum class MessageBoxButton : std::int32_t { OK = 0, OKCancel = 1, YesNoCancel = 3, YesNo = 4 };
enum class MessageBoxImage : std::int32_t { None = 0, Error = 16, Question = 32, Warning = 48, Information = 64 };
enum class MessageBoxResult : std::int32_t { None = 0, OK = 1, Cancel = 2, Yes = 6, No = 7 };
enum class MessageBoxOptions : std::int32_t {
    None = 0,
    DefaultDesktopOnly = 0x20000,
    RightAlign = 0x80000,
    RtlReading = 0x100000,
    ServiceNotification = 0x200000,
};

struct MessageBoxRequest {
    QString Text;
    QString Caption;
    MessageBoxButton Button = MessageBoxButton::OK;
    MessageBoxImage Icon = MessageBoxImage::None;
    // 0, or 0x100 / 0x200 when the second or third button is the default.
    std::int32_t DefaultButtonFlag = 0;
    std::int32_t Options = 0;
};

class MessageBox
{
public:
    MessageBox() = delete;
    // Nothing when it cannot show a box now (no UI any more): the box then goes to stderr.
    using Presenter = std::function<std::optional<MessageBoxResult>(const MessageBoxRequest&)>;

    // ArgumentException ("InvalidEnumArgument") naming "button", "icon", "defaultResult" or
    // "options" for a value outside its set; ArgumentException when a service notification is
    // given an owner.
    static MessageBoxResult ShowCore(bool hasOwner, const QString& text, const QString& caption, std::int32_t button,
                                     std::int32_t icon, std::int32_t defaultResult, std::int32_t options);
    // The default-button flag of a button set for a default result.
    static std::int32_t DefaultButtonFlag(MessageBoxButton button, MessageBoxResult defaultResult);

    // Installed by the UI process; without one the box is written to stderr and answered with
    // the default button (OK for OK and OK/Cancel without a default, Yes for the Yes sets).
    static void SetPresenter(Presenter presenter);
};

} // namespace Veyra::Common
