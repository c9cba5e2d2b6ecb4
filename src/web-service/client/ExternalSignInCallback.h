// SPDX-License-Identifier: GPL-3.0-or-later
// External-account sign-in through the system browser: the web service's external-login page
// runs the other platform's sign-in and hands the result back as one encrypted text, the sign-in
// payload, which only this client can read. The payload is encrypted with a session AES key that
// the client made and sent to the service wrapped for the service's RSA key (in the page's
// address, like the pipeline's "App-SKey-Hex").
//
// The page posts the payload to a loopback HTTP listener: bound to 127.0.0.1 on a port the system
// picks, it takes "POST /login?state=<s>" with the payload as the body and answers the callback's
// JSON record ({"State":..,"Msg":..}). A post is refused unless a sign-in is pending, its state
// equals the random state of the running sign-in, and its Origin is the web service's own origin
// (a page anywhere else in the user's browser cannot reach it). The listener closes after a
// completed sign-in and when the pending sign-in times out; a payload after that is refused. The
// same payload may come through the "lmr://login/" URL or be pasted by hand (LoginForStr); it is
// then taken only while a sign-in is pending as well.
//
// Nothing here logs the payload, the session key or a token.
//
// Threads: the UI thread; the listener's sockets live on it.
#pragma once

#ifndef Q_MOC_RUN
#include "web-service/client/IApiConnectionPlatformHelper.h"
#include "web-service/client/WebResponseDTO.h"

#include "common/core/security/AesCipher.h"
#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiRsp.h"
#endif

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpSocket;

namespace Veyra::Zentrix::WebService {

class ExternalSignInCallback final : public QObject
{
    Q_OBJECT

public:
    // What a payload came to.
    enum class OutcomeKind {
        // No sign-in pending, or a blank payload: nothing happens.
        Ignored,
        // The payload does not decrypt with the session key ("Data decryption failed").
        DecryptFailed,
        // The payload is not Base64 or not an envelope (1006), or the service's envelope failed.
        Failed,
        // A successful envelope without content (1000); the sign-in stays pending.
        NoContent,
        // A sign-in (or a link in binding mode) completed; the listener is closed.
        Completed,
    };
    struct Outcome {
        OutcomeKind Kind = OutcomeKind::Ignored;
        ApiRsp<LoginOrRegisterResponse> Response;
        bool Binding = false;
    };

    struct Options {
        // The web service's base address: the page's address and the only origin allowed to post.
        QUrl ServiceBase;
        std::function<RsaPublicKey()> Rsa;
        std::function<std::optional<DeviceIdentifiers>()> DeviceIds;
        QString ClientVersion = QStringLiteral("3.4.0");
        // How long a started sign-in waits for its payload.
        std::chrono::milliseconds PendingTimeout = std::chrono::minutes(10);
        // Called with every outcome but Ignored, after the page has had its answer.
        std::function<void(const Outcome&)> OnOutcome;
        // The texts of the page's answers.
        QString DecryptFailedText = QStringLiteral("Data decryption failed, make sure the data is retryed correctly.");
    };

    explicit ExternalSignInCallback(Options options, QObject* parent = nullptr);
    ~ExternalSignInCallback() override;

    // Starts a sign-in for the channel (or, with binding, the link of an account to the signed-in
    // user, whose authorization header value is sent encrypted) and returns the page's address to
    // open in the browser. A running sign-in keeps its listener, port and session key and gets a
    // new state. Throws when the listener cannot be bound or the service's key is unusable.
    QUrl Start(ExternalLoginChannel channel, bool binding = false,
               std::optional<QByteArray> authorizationHeader = std::nullopt);
    // Ends the pending sign-in: closes the listener and forgets the session key.
    void Stop();

    bool IsPending() const noexcept { return cipher_.has_value(); }
    quint16 Port() const;
    const QByteArray& StateForTesting() const noexcept { return state_; }
    const Common::AesCipher* SessionCipherForTesting() const { return cipher_ ? &*cipher_ : nullptr; }
    // Lets the pending time-out fire now.
    void ExpireForTesting();

    // A payload from the "lmr://login/" URL or the manual dialog.
    Outcome LoginForStr(const QString& text);

    // The origin ("scheme://host[:port]") of an address.
    static QString OriginOf(const QUrl& url);

    // One callback request as far as it has arrived: the request line, the Origin and the
    // Content-Length of its head, where its body starts. Bounded: a head above 8 KiB or a body
    // above 64 KiB is Bad.
    struct CallbackRequest {
        enum class Status { NeedMore, Bad, Complete };
        Status State = Status::NeedMore;
        QByteArray Method;
        QUrl Target;
        QByteArray Origin;
        // -1 when the head has none.
        qsizetype ContentLength = -1;
        // The body, once the head and all of the body have arrived.
        QByteArray Body;
    };
    static CallbackRequest ParseCallbackRequest(QByteArrayView buffer);

Q_SIGNALS:
    // The callback began or stopped waiting for a payload (IsPending changed); not raised by the
    // destructor.
    void PendingChanged(bool pending);

private:
    struct Connection;
    Outcome Process(const QString& text, WebResponseDTO& reply);
    void Accept();
    void Read(const std::shared_ptr<Connection>& connection);
    void Answer(const std::shared_ptr<Connection>& connection, int status, const QByteArray& body);
    void Finish(const Outcome& outcome);

    Options options_;
    std::unique_ptr<QTcpServer> server_;
    std::optional<Common::AesCipher> cipher_;
    QByteArray state_;
    bool binding_ = false;
    QTimer pendingTimer_;
    std::vector<std::shared_ptr<Connection>> connections_;
};

} // namespace Veyra::Zentrix::WebService
