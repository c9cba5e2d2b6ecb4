// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/OperateProxyServiceResult.h"

#include <stdexcept>

namespace Veyra::Zentrix::Plugins::Accelerator {

QString ExceptionMessage(const std::exception_ptr& exception)
{
    if (!exception) {
        return {};
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Exception");
    }
}

OperateProxyServiceResult OperateProxyServiceResult::FromException(std::exception_ptr exception)
{
    OperateProxyServiceResult result(ExceptionMessage(exception));
    result.Exception = std::move(exception);
    return result;
}

OperateProxyServiceResult OperateProxyServiceResult::Certificate(QString error, StartProxyResultCode code)
{
    OperateProxyServiceResult result(std::move(error));
    result.CertificateError = code;
    return result;
}

QString OperateProxyServiceResult::ExceptionText() const
{
    return ExceptionMessage(Exception);
}

QString OperateProxyServiceResult::ToString() const
{
    QString code;
    if (CertificateError) {
        code = QString::fromStdString(Accelerator::ToString(*CertificateError));
    }
    return QStringLiteral("OperateProxyServiceResult { Error = ") + Error.value_or(QString()) +
           QStringLiteral(", Exception = ") + ExceptionText() + QStringLiteral(", CertificateError = ") + code +
           (Notice ? QStringLiteral(", Notice = ") + *Notice : QString()) + QStringLiteral(" }");
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
