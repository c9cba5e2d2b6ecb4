// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui-kit/view-models/AppCommands.h"

#include "common/core/common/Ioc.h"
#include "common/core/toast/IToast.h"
#include "common/core/toast/Toast.h"
#include "common/core/utils/Browser.h"
#include "ui-kit/texts/Strings.h"

namespace Veyra::Zentrix::Client {

namespace {
QString CommandText(const char16_t* key, const char* english)
{
    return Resources::Strings::GetString(QStringView(key)).value_or(QString::fromUtf8(english));
}

void LogAndShowFailure(const std::exception_ptr& failure, const char* member)
{
    try {
        Veyra::Common::Toast::LogAndShow(failure, QStringLiteral("App"), QString::fromUtf8(member));
    } catch (...) {
        // No toast service in this process: the failure was logged before the show failed.
    }
}
} // namespace

AppCommands::ShowToast AppCommands::ContainerToast()
{
    return [](Veyra::Common::ToastIcon icon, const QString& text) {
        if (const auto toast = Veyra::Common::Ioc::Get_Nullable<Veyra::Common::IToast>()) {
            toast->Show(icon, text);
        }
    };
}

QCoro::Task<> AppCommands::OpenBrowserCommandCore(QString argument, ShowToast toast)
{
    if (argument.isEmpty()) {
        if (toast) {
            toast(Veyra::Common::ToastIcon::Warning, CommandText(u"L10nApp_OpenLinkFailed", "Failed to open link"));
        }
        co_return;
    }
    try {
        co_await Veyra::Common::Browser::OpenAsync(argument);
    } catch (...) {
        LogAndShowFailure(std::current_exception(), "OpenBrowserCommandCore");
    }
}

QCoro::Task<> AppCommands::CopyToClipboardCommandCore(QString argument, ShowToast toast)
{
    if (argument.isEmpty()) {
        if (toast) {
            toast(Veyra::Common::ToastIcon::Warning, CommandText(u"L10nApp_CopyFailed", "Failed to copy content"));
        }
        co_return;
    }
    try {
        co_await Veyra::Common::Clipboard::SetTextAsync(argument);
        if (toast) {
            toast(Veyra::Common::ToastIcon::Success, CommandText(u"CopyToClipboard", "Copied to the clipboard"));
        }
    } catch (...) {
        LogAndShowFailure(std::current_exception(), "CopyToClipboardCommandCore");
    }
}

} // namespace Veyra::Zentrix::Client
