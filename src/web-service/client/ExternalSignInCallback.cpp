// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/ExternalSignInCallback.h"

#include "common/base/system/Exceptions.h"
#include "common/core/security/AESUtils.h"
#include "common/core/security/RSAUtils.h"
#include "web-service/models/ApiRspExtensions.h"
#include "web-service/models/ApiRspHelper.h"

#include <QDateTime>
#include <QLocale>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace Veyra::Zentrix::WebService {

namespace {

// Limits of one callback request: the page posts one payload of a few kilobytes.
constexpr qsizetype MaxCallbackHeaderBytes = 8 * 1024;
constexpr qsizetype MaxCallbackBodyBytes = 64 * 1024;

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

struct ExternalSignInCallback::Connection {
    QPointer<QTcpSocket> Socket;
    QByteArray Buffer;
    bool Answered = false;
};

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
    if (!server_) {
        auto server = std::make_unique<QTcpServer>();
        // Bound directly on the loopback address with a port the system picks: no window between
        // choosing a free port and taking it.
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            throw Common::IOException("The sign-in callback could not listen on 127.0.0.1: " +
                                      server->errorString().toStdString());
        }
        connect(server.get(), &QTcpServer::newConnection, this, &ExternalSignInCallback::Accept);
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
    QUrl address = options_.ServiceBase.resolved(
        QUrl(QStringLiteral("/identity/v1/externallogin/") + QString::number(static_cast<int>(channel))));
    address.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return address;
}

void ExternalSignInCallback::Stop()
{
    const bool wasPending = cipher_.has_value();
    pendingTimer_.stop();
    cipher_.reset();
    state_.clear();
    if (server_) {
        server_->close();
        server_.reset();
    }
    // Connections that have their answer finish sending it; the others are dropped.
    for (const std::shared_ptr<Connection>& connection : connections_) {
        if (connection->Socket && !connection->Answered) {
            connection->Socket->abort();
        }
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
        outcome.Response = ApiRspHelper::Deserialize<LoginOrRegisterResponse>(bytes);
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
        QTcpSocket* socket = server_->nextPendingConnection();
        // Owned here, not by the listener: an answer still goes out after the listener closed.
        socket->setParent(this);
        auto connection = std::make_shared<Connection>();
        connection->Socket = socket;
        connections_.push_back(connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { Read(connection); });
        connect(socket, &QTcpSocket::disconnected, this, [this, connection] {
            if (connection->Socket) {
                connection->Socket->deleteLater();
            }
            std::erase(connections_, connection);
        });
    }
}

void ExternalSignInCallback::Answer(const std::shared_ptr<Connection>& connection, int status, const QByteArray& body)
{
    connection->Answered = true;
    if (!connection->Socket) {
        return;
    }
    static const std::pair<int, const char*> reasons[] = {{200, "OK"},
                                                          {400, "Bad Request"},
                                                          {403, "Forbidden"},
                                                          {404, "Not Found"},
                                                          {405, "Method Not Allowed"},
                                                          {409, "Conflict"},
                                                          {413, "Payload Too Large"}};
    QByteArray reason = "Error";
    for (const auto& [code, text] : reasons) {
        if (code == status) {
            reason = text;
        }
    }
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    bytes += "Content-Type: application/json; charset=utf-8\r\n";
    const QString origin = OriginOf(options_.ServiceBase);
    if (!origin.isEmpty()) {
        bytes += "Access-Control-Allow-Origin: " + origin.toLatin1() + "\r\nVary: Origin\r\n";
    }
    bytes += "Cache-Control: no-store\r\nContent-Length: " + QByteArray::number(body.size()) +
             "\r\nConnection: close\r\n\r\n" + body;
    connection->Socket->write(bytes);
    connection->Socket->disconnectFromHost();
}

ExternalSignInCallback::CallbackRequest ExternalSignInCallback::ParseCallbackRequest(QByteArrayView buffer)
{
    CallbackRequest request;
    const qsizetype end = buffer.indexOf(QByteArrayView("\r\n\r\n"));
    if (end < 0) {
        request.State =
            buffer.size() > MaxCallbackHeaderBytes ? CallbackRequest::Status::Bad : CallbackRequest::Status::NeedMore;
        return request;
    }
    if (end > MaxCallbackHeaderBytes) {
        request.State = CallbackRequest::Status::Bad;
        return request;
    }
    const QList<QByteArray> lines = buffer.first(end).toByteArray().split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    if (start.size() != 3 || !start[2].startsWith("HTTP/1.")) {
        request.State = CallbackRequest::Status::Bad;
        return request;
    }
    request.Method = start[0];
    request.Target = QUrl(QString::fromLatin1(start[1]), QUrl::StrictMode);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            continue;
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "origin") {
            request.Origin = value;
        } else if (name == "content-length") {
            bool ok = false;
            const qlonglong length = value.toLongLong(&ok);
            if (!ok || length < 0 || length > MaxCallbackBodyBytes || request.ContentLength >= 0) {
                request.State = CallbackRequest::Status::Bad;
                return request;
            }
            request.ContentLength = static_cast<qsizetype>(length);
        }
    }
    const qsizetype bodyStart = end + 4;
    const qsizetype length = std::max<qsizetype>(request.ContentLength, 0);
    if (buffer.size() - bodyStart < length) {
        request.State = CallbackRequest::Status::NeedMore;
        return request;
    }
    request.Body = buffer.sliced(bodyStart, length).toByteArray();
    request.State = CallbackRequest::Status::Complete;
    return request;
}

void ExternalSignInCallback::Read(const std::shared_ptr<Connection>& connection)
{
    if (connection->Answered || !connection->Socket) {
        return;
    }
    connection->Buffer += connection->Socket->readAll();
    const auto refuse = [&](int status, const char* message) {
        Answer(connection, status, QByteArray::fromStdString(WebResponseDTO{false, message}.ToJson()));
    };
    const CallbackRequest request = ParseCallbackRequest(connection->Buffer);
    if (request.State == CallbackRequest::Status::Bad) {
        refuse(400, "The request is malformed or too large.");
        return;
    }
    if (request.State == CallbackRequest::Status::NeedMore) {
        return;
    }
    if (request.Target.path() != QLatin1String("/login")) {
        refuse(404, "Not found.");
        return;
    }
    if (request.Method != "POST") {
        refuse(405, "Only POST is accepted.");
        return;
    }
    const QByteArray expectedOrigin = OriginOf(options_.ServiceBase).toLatin1();
    if (expectedOrigin.isEmpty() || !SameBytesConstantTime(request.Origin.toLower(), expectedOrigin)) {
        refuse(403, "The request does not come from the web service.");
        return;
    }
    if (!cipher_ || state_.isEmpty()) {
        refuse(409, "No sign-in is waiting.");
        return;
    }
    const QByteArray state =
        QUrlQuery(request.Target).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded).toLatin1();
    if (!SameBytesConstantTime(state, state_)) {
        refuse(403, "The request does not belong to this sign-in.");
        return;
    }
    if (request.ContentLength < 0) {
        refuse(400, "The payload's length is missing.");
        return;
    }
    WebResponseDTO reply;
    const Outcome outcome = Process(QString::fromUtf8(request.Body), reply);
    Answer(connection, 200, QByteArray::fromStdString(reply.ToJson()));
    Finish(outcome);
}

} // namespace Veyra::Zentrix::WebService
