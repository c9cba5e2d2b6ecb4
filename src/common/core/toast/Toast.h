// SPDX-License-Identifier: GPL-3.0-or-later
// Static toast operations over the registered IToast, and the log-and-show
// wrapper that failure paths across the system use.
#pragma once

#include "common/core/common/ILogger.h"

#include <QString>

#include "common/base/system/SourceLocation.h"
#include <exception>

namespace Veyra::Common {

class ServiceCollection;

class Toast
{
public:
    Toast() = delete;

    // Shows the text as an error toast for ToastLength::Long, whatever its
    // length, on the IToast resolved with Ioc::Get (which throws before the
    // container is installed). The show callback of LogAndShow.
    static void ShowLongError(const QString& text);

    // Logs the failure under the tag ("Toast" when the tag is empty or white
    // space) at error level, cancellations excepted, and shows its messages
    // (or "<member> Error") with ShowLongError. See
    // ExceptionExtensions::LogAndShowCore for the texts.
    // The member name is the calling function's, taken from the caller's
    // source location unless given.
    static void LogAndShow(const std::exception_ptr& exception, const QString& tag = {}, const LogArguments& args = {},
                           SourceLocation caller = SourceLocation::current());
    static void LogAndShow(const std::exception_ptr& exception, const QString& tag, const QString& memberName,
                           const LogArguments& args = {});

    // The bare function name of a source location ("Save" for
    // "void Ns::Page::Save(int)"; lambdas give their enclosing function).
    static QString MemberName(const SourceLocation& location);

    // Registers NoneToastIntercept as IToastIntercept unless one is
    // registered already (the host registers its own first).
    static void TryAddToastIntercept(ServiceCollection& services);
};

} // namespace Veyra::Common
