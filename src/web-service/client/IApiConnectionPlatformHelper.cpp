// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/IApiConnectionPlatformHelper.h"

#include "web-service/models/ApiRspExtensions.h"

namespace Veyra::Zentrix::WebService {

QUrl ServiceAddress(const QUrl& base, const QString& path)
{
    const QUrl given(path);
    if (!given.isRelative()) {
        return given;
    }
    QString below = path;
    while (below.startsWith(QLatin1Char('/'))) {
        below.remove(0, 1);
    }
    QUrl root = base;
    if (!root.path().endsWith(QLatin1Char('/'))) {
        root.setPath(root.path() + QLatin1Char('/'));
    }
    return root.resolved(QUrl(below));
}

std::optional<QByteArray>
IApiConnectionPlatformHelper::GetAuthenticationHeaderValue(const std::optional<Common::JWTEntity>& token)
{
    if (!token || !token->ExplicitHasValue()) {
        return std::nullopt;
    }
    return QByteArrayLiteral("Bearer ") + QByteArray::fromStdString(*token->AccessToken);
}

void IApiConnectionPlatformHelper::ShowResponseErrorMessage(const QString& requestUri, const ApiRsp<>& rsp,
                                                            const std::optional<QString>& errorAppendText,
                                                            bool untypedEnvelope)
{
    if (rsp.Code == ApiRspCode::Canceled) {
        return;
    }
    const std::string append = errorAppendText ? errorAppendText->toStdString() : std::string();
    const QString message = QString::fromStdString(ApiRspExtensions::GetMessage(rsp, append));
    ShowErrorToast(message);
    const QString path = requestUri.trimmed().isEmpty() ? QString() : requestUri.section(QLatin1Char('?'), 0, 0);
    PlatformLogger().Log(Common::LogLevel::Error, {}, untypedEnvelope ? rsp.ClientException : nullptr,
                         QStringLiteral("requestUri: {RequestUri}, message: {Message}"),
                         Common::MakeLogArguments(path, message));
}

} // namespace Veyra::Zentrix::WebService
