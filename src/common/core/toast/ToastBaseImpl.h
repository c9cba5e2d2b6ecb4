// SPDX-License-Identifier: GPL-3.0-or-later
// The shared part of every toast service: empty-text filter, the hop to the
// UI thread, interception, the display time and failure logging. A platform
// supplies only PlatformShow.
#pragma once

#include "common/core/toast/IToast.h"
#include "common/core/toast/IToastIntercept.h"

#include <memory>

namespace Veyra::Common {

class IServiceProvider;

class ToastBaseImpl : public IToast, public std::enable_shared_from_this<ToastBaseImpl>
{
public:
    // Throws ArgumentNullException("intercept") for a null interceptor.
    explicit ToastBaseImpl(std::shared_ptr<IToastIntercept> intercept);
    // Takes the registered IToastIntercept from the provider.
    explicit ToastBaseImpl(IServiceProvider& provider);

    // Does nothing for an empty text. Otherwise, on the UI thread (at once
    // when called there, else posted through MainThread at Normal
    // priority): asks the interceptor, and unless it holds the toast back,
    // calls PlatformShow with the given duration or, when absent,
    // CalcDurationByStringLength(text.length()). Never throws: a failure is
    // logged under "Toast" ("ShowToast Error, text: {0}"), also when it
    // happens in the posted step.
    void Show(ToastIcon icon, const QString& text, std::optional<int> duration = std::nullopt) override;
    void Show(ToastIcon icon, const QString& text, ToastLength length) override;

    // 2000 ms for fewer than 8 characters, else 3500 ms.
    static int CalcDurationByStringLength(qsizetype length);

    const std::shared_ptr<IToastIntercept>& Intercept() const { return m_intercept; }

protected:
    // Displays the toast; called on the UI thread.
    virtual void PlatformShow(ToastIcon icon, const QString& text, int duration) = 0;

private:
    void ShowOnMainThread(ToastIcon icon, const QString& text, std::optional<int> duration);
    static void LogShowFailure(std::exception_ptr failure, const QString& text);

    std::shared_ptr<IToastIntercept> m_intercept;
};

} // namespace Veyra::Common
