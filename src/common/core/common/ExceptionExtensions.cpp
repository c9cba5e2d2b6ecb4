// SPDX-License-Identifier: GPL-3.0-or-later
// Failure chain texts and log-and-show.
#include "common/core/common/ExceptionExtensions.h"

#include "common/core/common/Log.h"
#include "common/core/common/QStringExtensions.h"

#include "common/base/system/Exceptions.h"

#include <typeinfo>

namespace Veyra::Common {

namespace {

// Walks exception chains from the outermost failure inwards through InnerOf, to classify them, to
// gather their messages or to print them. LogAndShowCore combines the parts: it settles on a text,
// logs it unless the chain holds a cancellation, and then hands a text to the callback, built by
// GetAllMessageCore when there is an exception. Each walk has a depth limit, so a chain that loops
// still ends.
bool IsNullOrWhiteSpace(const QString& text)
{
    return text.trimmed().isEmpty();
}

// An empty list counts as no arguments, so the message is then used as it stands and not
// formatted.
bool HasArgs(const std::optional<LogArguments>& args)
{
    return args.has_value() && !args->isEmpty();
}

const QString kCrLf = QStringLiteral("\r\n");

} // namespace

// Finds a cancellation at any depth within the limit, so one wrapped in another failure still
// counts; the outermost one decides.
ExceptionKnownType ExceptionExtensions::GetKnownType(const std::exception_ptr& exception)
{
    std::exception_ptr current = exception;
    // Bounded like every other walk of a chain, against a chain that loops back on itself.
    for (int depth = 0; current && depth < 4096; ++depth) {
        // An exception_ptr does not reveal its type directly, so it is rethrown and caught; other
        // types are swallowed and the walk goes on.
        try {
            std::rethrow_exception(current);
        } catch (const OperationCanceledException& e) {
            // typeid compares the exact type, so a class derived from TaskCanceledException is
            // reported as OperationCanceled.
            return typeid(e) == typeid(TaskCanceledException) ? ExceptionKnownType::TaskCanceled
                                                              : ExceptionKnownType::OperationCanceled;
        } catch (...) {
        }
        current = InnerOf(current);
    }
    return ExceptionKnownType::Unknown;
}

QString ExceptionExtensions::GetAllMessage(const std::exception_ptr& exception, const QString& message,
                                           const std::optional<LogArguments>& args)
{
    return GetAllMessageCore(exception, !IsNullOrWhiteSpace(message), HasArgs(args), message, args);
}

QString ExceptionExtensions::GetAllMessageCore(const std::exception_ptr& exception, bool hasMessage, bool hasArgs,
                                               const QString& message, const std::optional<LogArguments>& args)
{
    QString text;
    if (hasMessage) {
        if (hasArgs && args) {
            // Formatting that fails gives the message and each argument after one space.
            text += QStringExtensions::Format(message, *args);
        } else {
            text += message;
        }
        text += kCrLf;
    }
    std::exception_ptr current = exception;
    for (int i = 0; current && i < MaxChainLength; ++i) {
        const QString itemMessage = QString::fromStdString(ExceptionMessage(current));
        // Blank messages leave no empty line: the message "Load failed" with a chain of "A", ""
        // and "B" gives three lines.
        if (!IsNullOrWhiteSpace(itemMessage)) {
            text += itemMessage;
            text += kCrLf;
        }
        current = InnerOf(current);
    }
    // Removes the last line break, and also any white space at the start of the first line.
    return text.trimmed();
}

void ExceptionExtensions::LogAndShowCore(const std::exception_ptr& exception, const ShowCallback& show,
                                         const QString& tag, const std::shared_ptr<ILogger>& logger, LogLevel level,
                                         const QString& memberName, const QString& message,
                                         const std::optional<LogArguments>& args)
{
    QString text = message;
    bool hasMessage = !IsNullOrWhiteSpace(text);
    // Without a message the member name stands in, so "Save" gives "Save Error".
    if (!hasMessage && !IsNullOrWhiteSpace(memberName)) {
        text = memberName + QStringLiteral(" Error");
        hasMessage = true;
    }
    const bool hasArgs = HasArgs(args);

    // A cancellation is kept out of the log only; the callback below still runs for it.
    const bool cancelled = exception && GetKnownType(exception) != ExceptionKnownType::Unknown;
    if (!cancelled && level < LogLevel::None) {
        std::shared_ptr<ILogger> target = logger;
        // The tag matters only when no logger was passed. With neither, nothing is logged.
        if (!target && !IsNullOrWhiteSpace(tag)) {
            target = Log::Factory()->CreateLogger(tag);
        }
        if (target) {
            // The text goes to the logger unformatted, with its arguments beside it.
            target->Log(level, EventId{}, exception, text, hasArgs ? *args : LogArguments{});
        }
    }

    if (show) {
        QString shown;
        if (exception) {
            shown = GetAllMessageCore(exception, hasMessage, hasArgs, text, args);
        } else if (!hasMessage) {
            // The callback is called even when there is nothing to say, with an empty text.
            shown = QString();
        } else if (hasArgs) {
            shown = QStringExtensions::Format(text, *args);
        } else {
            shown = text;
        }
        show(shown);
    }
}

// Writes the types and messages from the outside in, then one closing marker for each inner
// exception. A with message "x" around B with message "y" gives "A: x", " ---> B: y" and one end
// marker, each on its own line.
std::string ExceptionExtensions::ToString(const std::exception_ptr& exception)
{
    std::string text;
    int inner = 0;
    std::exception_ptr current = exception;
    for (int depth = 0; current && depth < MaxChainLength; ++depth) {
        if (depth > 0) {
            text += "\n ---> ";
            ++inner;
        }
        text += ExceptionTypeFullName(current);
        const std::string message = ExceptionMessage(current);
        if (!message.empty()) {
            text += ": ";
            text += message;
        }
        current = InnerOf(current);
    }
    for (int i = 0; i < inner; ++i) {
        text += "\n   --- End of inner exception stack trace ---";
    }
    return text;
}

} // namespace Veyra::Common
