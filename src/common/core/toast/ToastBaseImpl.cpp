// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/toast/ToastBaseImpl.h"

#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"
#include "common/core/common/ServiceProvider.h"
#include "common/core/essentials/MainThread.h"

namespace Veyra::Common {

namespace {

const QString& ToastTag()
{
    static const QString tag = QStringLiteral("Toast");
    return tag;
}

} // namespace

ToastBaseImpl::ToastBaseImpl(std::shared_ptr<IToastIntercept> intercept) : m_intercept(std::move(intercept))
{
    if (!m_intercept) {
        throw ArgumentNullException("intercept");
    }
}

ToastBaseImpl::ToastBaseImpl(IServiceProvider& provider) : ToastBaseImpl(provider.GetRequiredService<IToastIntercept>())
{
}

int ToastBaseImpl::CalcDurationByStringLength(qsizetype length)
{
    return length < 8 ? static_cast<int>(ToastLength::Short) : static_cast<int>(ToastLength::Long);
}

void ToastBaseImpl::Show(ToastIcon icon, const QString& text, ToastLength length)
{
    Show(icon, text, std::optional<int>(static_cast<int>(length)));
}

void ToastBaseImpl::Show(ToastIcon icon, const QString& text, std::optional<int> duration)
{
    if (text.isEmpty()) {
        return;
    }
    try {
        const auto mainThread = MainThread::Interface();
        if (mainThread->PlatformIsMainThread()) {
            ShowOnMainThread(icon, text, duration);
            return;
        }
        // Keeps the service alive until the posted step has run when it is
        // owned by a shared_ptr (as every registered service is).
        std::shared_ptr<ToastBaseImpl> keepAlive = weak_from_this().lock();
        mainThread->BeginInvokeOnMainThread(
            [this, keepAlive, icon, text, duration] {
                try {
                    ShowOnMainThread(icon, text, duration);
                } catch (...) {
                    // Qt's event loop cannot carry a failure; it would end
                    // the process.
                    LogShowFailure(std::current_exception(), text);
                }
            },
            ThreadingDispatcherPriority::Normal);
    } catch (...) {
        LogShowFailure(std::current_exception(), text);
    }
}

void ToastBaseImpl::ShowOnMainThread(ToastIcon icon, const QString& text, std::optional<int> duration)
{
    if (m_intercept->OnShowExecuting(icon, text, duration)) {
        return;
    }
    PlatformShow(icon, text, duration.value_or(CalcDurationByStringLength(text.length())));
}

void ToastBaseImpl::LogShowFailure(std::exception_ptr failure, const QString& text)
{
    try {
        Log::Error(ToastTag(), failure, QStringLiteral("ShowToast Error, text: {0}"), text);
    } catch (...) {
        // Showing a toast never fails its caller, not even through logging.
    }
}

} // namespace Veyra::Common
