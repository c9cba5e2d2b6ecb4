// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/ExternalSignInCallback.h"

#include "web-service/client/DisplayText.h"

#include "common/base/system/Exceptions.h"
#include "common/core/security/AESUtils.h"
#include "common/core/security/RSAUtils.h"
#include "web-service/models/ApiRspExtensions.h"
#include "web-service/models/ApiRspHelper.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <algorithm>
#include <array>

namespace Veyra::Zentrix::WebService {

namespace {

bool SameBytesConstantTime(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return difference == 0;
}

QByteArray RandomState()
{
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), static_cast<qsizetype>(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), static_cast<qsizetype>(sizeof(words))).toHex();
}

QByteArray CallbackEncoded(const QString& value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

ExternalSignInCallback::ExternalSignInCallback(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options))
{
    pendingTimer_.setSingleShot(true);
    connect(&pendingTimer_, &QTimer::timeout, this, &ExternalSignInCallback::Stop);
}

ExternalSignInCallback::~ExternalSignInCallback()
{
    blockSignals(true);
    Stop();
}

quint16 ExternalSignInCallback::Port() const
{
    return server_ ? server_->serverPort() : 0;
}

QString ExternalSignInCallback::OriginOf(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return {};
    }
    QString origin = url.scheme().toLower() + QStringLiteral("://") + url.host().toLower();
    const int port = url.port();
    const bool defaultPort = port < 0 || (url.scheme() == QLatin1String("https") && port == 443) ||
                             (url.scheme() == QLatin1String("http") && port == 80);
    if (!defaultPort) {
        origin += QLatin1Char(':') + QString::number(port);
    }
    return origin;
}

QUrl ExternalSignInCallback::Start(ExternalLoginChannel channel, bool binding,
                                   std::optional<QByteArray> authorizationHeader)
{
    if (!options_.ServiceBase.isValid() || options_.ServiceBase.isRelative()) {
        throw Common::InvalidOperationException("The web service's address is not configured.");
    }
    if (!server_ || !server_->isListening()) {
        server_.reset();
        auto server =
            std::make_unique<QWebSocketServer>(QStringLiteral("lumora-sign-in"), QWebSocketServer::NonSecureMode);
        // Only the web service's own pages get through the handshake.
        const QString expectedOrigin = OriginOf(options_.ServiceBase);
        connect(
            server.get(), &QWebSocketServer::originAuthenticationRequired, this,
            [expectedOrigin](QWebSocketCorsAuthenticator* authenticator) {
                authenticator->setAllowed(!expectedOrigin.isEmpty() &&
                                          authenticator->origin().compare(expectedOrigin, Qt::CaseInsensitive) == 0);
            },
            Qt::DirectConnection);
        server->setHandshakeTimeout(10000);
        // Bound directly on the loopback address with a port the system picks: no window between
        // choosing a free port and taking it.
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            throw Common::IOException("The sign-in callback could not listen on 127.0.0.1: " +
                                      server->errorString().toStdString());
        }
        connect(server.get(), &QWebSocketServer::newConnection, this, &ExternalSignInCallback::Accept);
        server_ = std::move(server);
    }
    const bool wasPending = cipher_.has_value();
    if (!cipher_) {
        cipher_ = Common::AESUtils::Create(256, Common::PaddingMode::PKCS7, Common::CipherMode::CBC);
    }
    binding_ = binding;
    state_ = RandomState();
    pendingTimer_.start(options_.PendingTimeout);
    if (!wasPending) {
        Q_EMIT PendingChanged(true);
    }

    const QByteArray block = Common::AESUtils::Parameters::FromCipher(*cipher_).ToByteArray();
    const RsaPublicKey key = options_.Rsa ? options_.Rsa() : RsaPublicKey();
    const QByteArray sKeyHex = Common::RSAUtils::Encrypt(key.Modulus, key.Exponent, block).toHex().toUpper();

    QByteArray tokenHex;
    QByteArray expiresHex;
    if (binding && authorizationHeader && !authorizationHeader->isEmpty()) {
        tokenHex = cipher_->Encrypt(*authorizationHeader).toHex().toUpper();
        const QString now =
            QLocale::c().toString(QDateTime::currentDateTimeUtc(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss")) +
            QStringLiteral(" GMT");
        expiresHex = cipher_->Encrypt(now.toUtf8()).toHex().toUpper();
    }
    const std::optional<DeviceIdentifiers> ids = options_.DeviceIds ? options_.DeviceIds() : std::nullopt;
    const QString deviceG = ids ? QString::fromStdString(ids->G.ToString('N')) : QString();

    const std::pair<const char*, QString> pairs[] = {
        {"port", QString::number(Port())},
        {"sKeyHex", QString::fromLatin1(sKeyHex)},
        {"sKeyPadding", QStringLiteral("SHA256")},
        {"ver", QString::fromLatin1(options_.ClientVersion.toUtf8().toBase64())},
        {"isBind", binding ? QStringLiteral("True") : QStringLiteral("False")},
        {"access_token_expires_hex", QString::fromLatin1(expiresHex)},
        {"access_token_hex", QString::fromLatin1(tokenHex)},
        {"dg", deviceG},
        {"dr", ids ? QString::fromStdString(ids->R) : QString()},
        {"dn", ids ? QString::fromStdString(ids->N) : QString()},
        {"state", QString::fromLatin1(state_)},
    };
    QByteArray query;
    for (const auto& [name, value] : pairs) {
        if (!query.isEmpty()) {
            query += '&';
        }
        query += QByteArray(name) + '=' + CallbackEncoded(value);
    }
    QUrl address = ServiceAddress(options_.ServiceBase, QStringLiteral("/identity/v1/externallogin/") +
                                                            QString::number(static_cast<int>(channel)));
    address.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return address;
}

void ExternalSignInCallback::Stop()
{
    const bool wasPending = cipher_.has_value();
    pendingTimer_.stop();
    cipher_.reset();
    state_.clear();
    // The listener only stops listening: the page's connection hangs on it (its socket is the
    // listener's child) and must be able to take the answer to its last payload.
    if (server_) {
        server_->close();
    }
    // A connection that has its answer finishes sending it before its close frame; it closes
    // once the event loop has it again, as this may run inside one of its own signals.
    if (QWebSocket* connection = connection_.data()) {
        QMetaObject::invokeMethod(
            connection, [connection] { connection->close(QWebSocketProtocol::CloseCodeNormal); }, Qt::QueuedConnection);
        connection_.clear();
    }
    if (wasPending) {
        Q_EMIT PendingChanged(false);
    }
}

void ExternalSignInCallback::ExpireForTesting()
{
    if (pendingTimer_.isActive()) {
        pendingTimer_.stop();
        Stop();
    }
}

ExternalSignInCallback::Outcome ExternalSignInCallback::Process(const QString& text, WebResponseDTO& reply)
{
    Outcome outcome;
    outcome.Binding = binding_;
    reply = WebResponseDTO{false, std::string()};
    if (!cipher_ || text.trimmed().isEmpty()) {
        return outcome;
    }
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        outcome.Kind = OutcomeKind::Failed;
        outcome.Response = ApiRsp<LoginOrRegisterResponse>(ApiRspCode::ClientException);
        outcome.Response.ClientException =
            std::make_exception_ptr(Common::FormatException("The sign-in payload is not Base64."));
        reply.Msg = ApiRspExtensions::GetMessage(outcome.Response);
        return outcome;
    }
    QByteArray plain;
    try {
        plain = cipher_->Decrypt(*decoded);
    } catch (...) {
        outcome.Kind = OutcomeKind::DecryptFailed;
        reply.Msg = options_.DecryptFailedText.toStdString();
        return outcome;
    }
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(plain.constData()),
                                           static_cast<std::size_t>(plain.size()));
    try {
        // The profile in it reaches the views bounded, as a profile from the service does.
        outcome.Response = BoundAnswerTexts(ApiRspHelper::Deserialize<LoginOrRegisterResponse>(bytes));
    } catch (...) {
        outcome.Response = ApiRsp<LoginOrRegisterResponse>(ApiRspCode::ClientException);
        outcome.Response.ClientException = std::current_exception();
    }
    if (outcome.Response.IsSuccess() && !outcome.Response.Content) {
        outcome.Kind = OutcomeKind::NoContent;
        reply.Msg = ApiRspExtensions::GetMessage(ApiRspCode::NoResponseContent);
        return outcome;
    }
    reply.State = outcome.Response.IsSuccess();
    if (!outcome.Response.IsSuccess()) {
        outcome.Kind = OutcomeKind::Failed;
        reply.Msg = ApiRspExtensions::GetMessage(outcome.Response);
        return outcome;
    }
    outcome.Kind = OutcomeKind::Completed;
    return outcome;
}

void ExternalSignInCallback::Finish(const Outcome& outcome)
{
    if (outcome.Kind == OutcomeKind::Completed) {
        // One completed sign-in per start: a second payload finds nothing pending.
        Stop();
    }
    if (outcome.Kind != OutcomeKind::Ignored && options_.OnOutcome) {
        options_.OnOutcome(outcome);
    }
}

ExternalSignInCallback::Outcome ExternalSignInCallback::LoginForStr(const QString& text)
{
    WebResponseDTO reply;
    Outcome outcome = Process(text, reply);
    Finish(outcome);
    return outcome;
}

void ExternalSignInCallback::Accept()
{
    while (server_ && server_->hasPendingConnections()) {
        QWebSocket* socket = server_->nextPendingConnection();
        // Owned here, not by the listener: an answer still goes out after the listener closed.
        socket->setParent(this);
        connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
        const auto refuse = [socket](const char* reason) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QString::fromLatin1(reason));
        };
        // The handshake checked the origin already; a page that sent none is refused here.
        const QString expectedOrigin = OriginOf(options_.ServiceBase);
        if (expectedOrigin.isEmpty() || socket->origin().compare(expectedOrigin, Qt::CaseInsensitive) != 0) {
            refuse("The connection does not come from the web service.");
            continue;
        }
        if (!cipher_ || state_.isEmpty()) {
            refuse("No sign-in is waiting.");
            continue;
        }
        const QByteArray state =
            QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1();
        if (!SameBytesConstantTime(state, state_)) {
            refuse("The connection does not belong to this sign-in.");
            continue;
        }
        if (connection_ && connection_->state() == QAbstractSocket::ConnectedState) {
            refuse("Another page is connected.");
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(MaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(MaxMessageBytes);
        connection_ = socket;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { Receive(socket, text); });
        connect(socket, &QWebSocket::binaryMessageReceived, socket,
                [socket](const QByteArray&) { socket->close(QWebSocketProtocol::CloseCodeDatatypeNotSupported); });
    }
}

void ExternalSignInCallback::Receive(QWebSocket* socket, const QString& text)
{
    if (socket != connection_.data()) {
        return;
    }
    WebResponseDTO reply;
    const Outcome outcome = Process(text, reply);
    socket->sendTextMessage(QString::fromStdString(reply.ToJson()));
    Finish(outcome);
}

} // namespace Veyra::Zentrix::WebService
