// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/MessageBox.h"

#include "common/base/system/Exceptions.h"

#include <QTextStream>

#include <mutex>

namespace Veyra::Common {

namespace {

// Checks the raw numbers of a message box call, packs them into a request and obtains an answer.
// ShowCore offers the request to the installed presenter first and falls back to WriteToStderr
// when there is none or it gives no answer. The presenter is process-wide state guarded by the
// mutex.
std::mutex presenterMutex;
MessageBox::Presenter presenter;

[[noreturn]] void InvalidEnum(const char* name, std::int32_t value, const char* enumeration)
{
    throw ArgumentException("The value of argument '" + std::string(name) + "' (" + std::to_string(value) +
                                ") is invalid for Enum type '" + enumeration + "'.",
                            name);
}

MessageBoxResult WriteToStderr(const MessageBoxRequest& request)
{
    QTextStream err(stderr);
    err << "---------------------------\n"
        << request.Caption << "\n---------------------------\n"
        << request.Text << "\n---------------------------\n";
    err.flush();
    // Maps the flag back to a button, the reverse of DefaultButtonFlag: YesNoCancel with default
    // No gives 0x100, which is answered here with No. Nobody is asked, so the default counts as
    // the answer.
    const bool second = request.DefaultButtonFlag == 0x100;
    const bool third = request.DefaultButtonFlag == 0x200;
    switch (request.Button) {
    case MessageBoxButton::OKCancel:
        return second ? MessageBoxResult::Cancel : MessageBoxResult::OK;
    case MessageBoxButton::YesNoCancel:
        return third ? MessageBoxResult::Cancel : second ? MessageBoxResult::No : MessageBoxResult::Yes;
    case MessageBoxButton::YesNo:
        return second ? MessageBoxResult::No : MessageBoxResult::Yes;
    case MessageBoxButton::OK:
        break;
    }
    return MessageBoxResult::OK;
}

} // namespace

void MessageBox::SetPresenter(Presenter show)
{
    std::lock_guard lock(presenterMutex);
    presenter = std::move(show);
}

// A default result that the button set does not contain gives 0, the first button: YesNo with
// Cancel is treated like Yes.
std::int32_t MessageBox::DefaultButtonFlag(MessageBoxButton button, MessageBoxResult defaultResult)
{
    switch (button) {
    case MessageBoxButton::OKCancel:
        return defaultResult == MessageBoxResult::Cancel ? 0x100 : 0;
    case MessageBoxButton::YesNoCancel:
        return defaultResult == MessageBoxResult::Cancel ? 0x200 : defaultResult == MessageBoxResult::No ? 0x100 : 0;
    case MessageBoxButton::YesNo:
        return defaultResult == MessageBoxResult::No ? 0x100 : 0;
    case MessageBoxButton::OK:
        break;
    }
    return 0;
}

MessageBoxResult MessageBox::ShowCore(bool hasOwner, const QString& text, const QString& caption, std::int32_t button,
                                      std::int32_t icon, std::int32_t defaultResult, std::int32_t options)
{
    // The numbers must be checked before the casts below, since a cast would accept a value with
    // no enumerator, such as 2 for the button.
    if (button != 0 && button != 1 && button != 3 && button != 4) {
        InvalidEnum("button", button, "MessageBoxButton");
    }
    if (icon != 0 && icon != 16 && icon != 32 && icon != 48 && icon != 64) {
        InvalidEnum("icon", icon, "MessageBoxImage");
    }
    if (defaultResult != 0 && defaultResult != 1 && defaultResult != 2 && defaultResult != 6 && defaultResult != 7) {
        InvalidEnum("defaultResult", defaultResult, "MessageBoxResult");
    }
    // Options are flags and may be combined, so the test is for bits outside the mask 0x3A0000:
    // 0x180000 passes, 0x40000 is refused.
    constexpr std::int32_t known = 0x20000 | 0x80000 | 0x100000 | 0x200000;
    if ((options & ~known) != 0) {
        InvalidEnum("options", options, "MessageBoxOptions");
    }
    // Either of these two flags is enough to rule out an owner.
    if ((options & (0x200000 | 0x20000)) != 0 && hasOwner) {
        throw ArgumentException("Showing a service notification message box with an owner window is not a valid "
                                "operation. Use the Show method that does not take an owner.");
    }
    MessageBoxRequest request;
    request.Text = text;
    request.Caption = caption;
    request.Button = static_cast<MessageBoxButton>(button);
    request.Icon = static_cast<MessageBoxImage>(icon);
    request.DefaultButtonFlag =
        defaultResult == 0 ? 0 : DefaultButtonFlag(request.Button, static_cast<MessageBoxResult>(defaultResult));
    request.Options = options;
    Presenter show;
    {
        // The presenter is copied under the lock and called after it is released. Calling it under
        // the lock would block SetPresenter until the box is answered, and deadlock if the
        // presenter opened another box.
        std::lock_guard lock(presenterMutex);
        show = presenter;
    }
    if (show) {
        if (const std::optional<MessageBoxResult> answer = show(request)) {
            return *answer;
        }
    }
    return WriteToStderr(request);
}

} // namespace Veyra::Common
