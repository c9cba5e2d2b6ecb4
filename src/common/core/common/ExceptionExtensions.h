// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of failure chains, and log-and-show: log a failure (cancellations excepted) and hand a
// readable text to a display callback (a toast, as a rule). Stateless; any thread. The show
// callback is responsible for reaching the UI thread.
#pragma once

#include "common/core/common/ILogger.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Veyra::Common {

enum class ExceptionKnownType {
    Unknown = 0,
    // 1 and 2 are response codes of the web service client; never produced here.
    OperationCanceled = 3,
    TaskCanceled = 4,
};

class ExceptionExtensions
{
public:
    ExceptionExtensions() = delete;

    // Most failures a chain contributes to a joined message.
    static constexpr int MaxChainLength = 255;

    // Walks the failure and its inner failures (InnerOf: the single inner link, not the lists of
    // aggregates): exactly TaskCanceledException gives TaskCanceled, any other
    // OperationCanceledException (or subclass) OperationCanceled; Unknown at the end of the
    // chain and for null.
    static ExceptionKnownType GetKnownType(const std::exception_ptr& exception);

    // GetAllMessageCore with the message present when it is not empty or white space and the
    // arguments present when there is at least one.
    static QString GetAllMessage(const std::exception_ptr& exception, const QString& message = {},
                                 const std::optional<LogArguments>& args = std::nullopt);

    // Lines joined by CR LF, outer white space trimmed: first the message when present
    // (composite-formatted with positional "{0}" placeholders when arguments are present; when
    // that formatting fails, the message followed by each argument's text after one space), then
    // the message of each failure of the chain (at most MaxChainLength failures) that is not
    // empty or white space.
    static QString GetAllMessageCore(const std::exception_ptr& exception, bool hasMessage, bool hasArgs,
                                     const QString& message, const std::optional<LogArguments>& args);

    using ShowCallback = std::function<void(const QString& text)>;

    // Log-and-show, in this order:
    // 1. An absent (empty or white space) message becomes "<memberName> Error" when memberName is
    //    given.
    // 2. Unless the failure is a cancellation (GetKnownType != Unknown) or level is None: with no
    //    logger but a tag, a logger named by the tag comes from Log::Factory(); with a logger one
    //    entry is written at the level, event id 0, with the failure, the message as template and
    //    the arguments. Neither logger nor tag: nothing is logged.
    // 3. `show`, when given, is called once with: GetAllMessageCore for a failure; else the
    //    empty text without a message; else the message formatted by StringExtensions::Format
    //    with arguments; else the message.
    // Failures of the logger and of the callback are not caught.
    static void LogAndShowCore(const std::exception_ptr& exception, const ShowCallback& show, const QString& tag,
                               const std::shared_ptr<ILogger>& logger, LogLevel level, const QString& memberName,
                               const QString& message, const std::optional<LogArguments>& args);

    // The failure as the logs write it, like .NET's Exception.ToString() without stack traces:
    // "<full type name>: <message>", each inner failure after "\n ---> " and closed by
    // "\n   --- End of inner exception stack trace ---". UTF-8; "" for null. Never throws.
    static std::string ToString(const std::exception_ptr& exception);
};

} // namespace Veyra::Common
