// SPDX-License-Identifier: GPL-3.0-or-later
// External-account sign-in through the system browser: the web service's external-login page
// runs the other platform's sign-in and hands the result back as one encrypted text, the sign-in
// payload, which only this client can read. The payload is encrypted with a session AES key that
// the client made and sent to the service wrapped for the service's RSA key (in the page's
// address, like the pipeline's "App-SKey-Hex").
//
// The page hands the payload over a WebSocket on ws://127.0.0.1:{port}, the port of the page's
// address: the callback listens on 127.0.0.1 only, with a port the system picks, and takes one
// connection at a time. A connection is refused unless a sign-in is pending, its address carries
// the random state of the running sign-in ("ws://127.0.0.1:{port}/?state=<s>") and its Origin is
// the web service's own origin (a page anywhere else in the user's browser cannot use it). Each
// text message is one payload; the answer is the callback's JSON record ({"State":..,"Msg":..})
// as a text message. The listener closes after a completed sign-in and when the pending sign-in
// times out; a payload after that is refused. The same payload may come through the
// "lmr://login/" URL or be pasted by hand (LoginForStr); it is then taken only while a sign-in is
// pending as well.
//
// Nothing here logs the payload, the session key or a token.
//
// Threads: the UI thread; the listener and its connection live on it.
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
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;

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

    // The largest payload message taken.
    static constexpr qint64 MaxMessageBytes = 64 * 1024;

Q_SIGNALS:
    // The callback began or stopped waiting for a payload (IsPending changed); not raised by the
    // destructor.
    void PendingChanged(bool pending);

private:
    Outcome Process(const QString& text, WebResponseDTO& reply);
    void Accept();
    void Receive(QWebSocket* socket, const QString& text);
    void Finish(const Outcome& outcome);

    Options options_;
    std::unique_ptr<QWebSocketServer> server_;
    // The one connection of the page.
    QPointer<QWebSocket> connection_;
    std::optional<Common::AesCipher> cipher_;
    QByteArray state_;
    bool binding_ = false;
    QTimer pendingTimer_;
};

} // namespace Veyra::Zentrix::WebService
