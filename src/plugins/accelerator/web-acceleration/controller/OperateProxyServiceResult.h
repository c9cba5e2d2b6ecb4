// SPDX-License-Identifier: GPL-3.0-or-later
// The outcome of a start or stop of web acceleration: the text to show (none or blank for
// success), the failure behind it and, for certificate failures, the accelerator's code; a
// success may carry a warning for the person (a stop that had to end the accelerator).
#pragma once

#include "plugins/accelerator/web-acceleration/records/AcceleratorEnums.h"

#include <QString>

#include <exception>
#include <optional>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct OperateProxyServiceResult {
    std::optional<QString> Error;
    std::exception_ptr Exception;
    std::optional<StartProxyResultCode> CertificateError;
    // Shown as a warning with a success.
    std::optional<QString> Notice;

    OperateProxyServiceResult() = default;
    // A failure with this text.
    OperateProxyServiceResult(QString error) : Error(std::move(error)) {}
    // A failure with the exception's message.
    static OperateProxyServiceResult FromException(std::exception_ptr exception);
    // A failure with this text and certificate code.
    static OperateProxyServiceResult Certificate(QString error, StartProxyResultCode code);

    bool IsSuccess() const { return !Error || Error->trimmed().isEmpty(); }
    // The exception's message; empty without one.
    QString ExceptionText() const;

    // "OperateProxyServiceResult { Error = ..., Exception = ..., CertificateError = ... }"
    QString ToString() const;

    friend bool operator==(const OperateProxyServiceResult& a, const OperateProxyServiceResult& b)
    {
        return a.Error == b.Error && a.Exception == b.Exception && a.CertificateError == b.CertificateError &&
               a.Notice == b.Notice;
    }
};

// The message of a failure: what() of a standard exception, "Exception" for anything else.
QString ExceptionMessage(const std::exception_ptr& exception);

} // namespace Veyra::Zentrix::Plugins::Accelerator
