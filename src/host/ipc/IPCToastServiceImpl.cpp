// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/ipc/IPCToastServiceImpl.h"

#include "common/core/common/QStringExtensions.h"

namespace Veyra::Zentrix::Client {

// Either function may be empty: an empty `texts` makes each text empty, and an empty `show` makes
// both show methods do nothing.
IPCToastServiceImpl::IPCToastServiceImpl(TextSource texts, ShowFunction show)
    : texts_(std::move(texts)), show_(std::move(show))
{
}

QString IPCToastServiceImpl::TextOf(ToastText text) const
{
    const auto value = static_cast<std::int32_t>(text);
    // Callers cast numbers off the channel to ToastText unchecked, so this is where an unknown one
    // is caught: 0 or anything above HostsWatchGivenUp gives empty text. A text numbered after
    // HostsWatchGivenUp stays empty until this bound moves with it.
    if (value < 1 || value > static_cast<std::int32_t>(ToastText::HostsWatchGivenUp) || !texts_) {
        return QString();
    }
    return texts_(text);
}

QCoro::Task<QString> IPCToastServiceImpl::GetTextAsync(ToastText text)
{
    co_return TextOf(text);
}

void IPCToastServiceImpl::Show(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
                               QStringList formatArguments)
{
    QString shown = TextOf(text);
    // Without arguments the text skips Format and is shown exactly as stored.
    if (!formatArguments.isEmpty()) {
        Veyra::Common::LogArguments arguments;
        for (const QString& argument : formatArguments) {
            arguments.append(argument);
        }
        shown = Veyra::Common::QStringExtensions::Format(shown, arguments);
    }
    if (show_) {
        show_(icon, shown, durationMs);
    }
}

void IPCToastServiceImpl::ShowAppend(std::int32_t icon, ToastText text, std::optional<std::int32_t> durationMs,
                                     QString appended)
{
    if (show_) {
        // The appended part is joined after the lookup and never formatted, so placeholders in it
        // stay literal. With an unknown text number it is shown alone.
        show_(icon, TextOf(text) + appended, durationMs);
    }
}

} // namespace Veyra::Zentrix::Client
