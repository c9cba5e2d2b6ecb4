// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/toast/Toast.h"

#include "common/core/common/ExceptionExtensions.h"
#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"
#include "common/core/toast/IToast.h"
#include "common/core/toast/IToastIntercept.h"

#include <string_view>

namespace Veyra::Common {

void Toast::ShowLongError(const QString& text)
{
    Ioc::Get<IToast>()->Show(ToastIcon::Error, text, ToastLength::Long);
}

void Toast::LogAndShow(const std::exception_ptr& exception, const QString& tag, const LogArguments& args,
                       SourceLocation caller)
{
    LogAndShow(exception, tag, MemberName(caller), args);
}

void Toast::LogAndShow(const std::exception_ptr& exception, const QString& tag, const QString& memberName,
                       const LogArguments& args)
{
    const QString effectiveTag = tag.trimmed().isEmpty() ? QStringLiteral("Toast") : tag;
    ExceptionExtensions::LogAndShowCore(exception, &Toast::ShowLongError, effectiveTag, nullptr, LogLevel::Error,
                                        memberName, QString(), args);
}

QString Toast::MemberName(const SourceLocation& location)
{
    std::string_view name = location.function_name();
    // GCC writes "R Ns::Type::Member(args) const [with T = ...]"; a lambda
    // appends "::<lambda(args)>" to its enclosing function.
    if (const auto with = name.find(" [with "); with != std::string_view::npos) {
        name = name.substr(0, with);
    }
    // clang writes a lambda as "R Ns::Type::Member(args)::(anonymous class)::operator()() const"
    // (or "(lambda at file:line:col)"): the enclosing function ends before the first of them.
    for (const std::string_view clangLambda :
         {std::string_view("::(anonymous class)"), std::string_view("::(lambda at ")}) {
        if (const auto at = name.find(clangLambda); at != std::string_view::npos) {
            name = name.substr(0, at);
        }
    }
    for (;;) {
        const auto lambda = name.rfind("::<lambda");
        if (lambda == std::string_view::npos || name.back() != '>') {
            break;
        }
        name = name.substr(0, lambda);
    }
    // Cut the parameter list (and any qualifiers after it) of the function.
    if (const auto close = name.rfind(')'); close != std::string_view::npos) {
        int depth = 0;
        for (std::size_t i = close + 1; i-- > 0;) {
            if (name[i] == ')') {
                ++depth;
            } else if (name[i] == '(' && --depth == 0) {
                name = name.substr(0, i);
                break;
            }
        }
    }
    // Drop the template arguments of a function template ("Load<std::vector<int> >").
    if (!name.empty() && name.back() == '>') {
        int depth = 0;
        for (std::size_t i = name.size(); i-- > 0;) {
            if (name[i] == '>') {
                ++depth;
            } else if (name[i] == '<' && --depth == 0) {
                name = name.substr(0, i);
                break;
            }
        }
    }
    if (const auto scope = name.rfind("::"); scope != std::string_view::npos) {
        name = name.substr(scope + 2);
    }
    if (const auto space = name.rfind(' '); space != std::string_view::npos) {
        name = name.substr(space + 1);
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void Toast::TryAddToastIntercept(ServiceCollection& services)
{
    services.TryAddSingleton<IToastIntercept, NoneToastIntercept>();
}

} // namespace Veyra::Common
