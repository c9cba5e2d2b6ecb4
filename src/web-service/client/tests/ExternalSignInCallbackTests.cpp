// SPDX-License-Identifier: GPL-3.0-or-later
// The external sign-in's loopback callback with a real WebSocket client sending payloads that
// the stand-in service encrypted with the session key it unwrapped from the page's address.
#include "web-service/client/DisplayText.h"
#include "web-service/client/ExternalSignInCallback.h"

#include "AwaitTask.h"
#include "QtTestSupport.h"
#include "StandInService.h"

#include "common/base/serialization/MessagePackSerializer.h"
#include "common/core/security/CryptographicException.h"
#include "web-service/models/ApiMessagePack.h"

#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

namespace {

// Drives a sign-in that starts with a page address and ends when an encrypted payload comes back,
// over a local WebSocket or as pasted text. Start yields the address, from which the tests unwrap
// the session key as the service would; Payload encrypts an answer with it, and Page or
// LoginForStr delivers it. The callback reports through OnOutcome, and the fixture collects these
// reports in outcomes. Start must come first, because the port, the key and the state all come
// from it. A completed sign-in or a time-out ends the pending state, while a bad payload leaves it
// open.
const QUrl ServiceBase(QStringLiteral("https://api.example.test/"));

// Plays both the service and the web page around one callback. Each test gets a fresh callback, an
// empty list of outcomes and port 0 until StartSteam has run.
class ExternalSignInCallbackTest : public ::testing::Test
{
protected:
    ExternalSignInCallbackTest()
    {
        ExternalSignInCallback::Options options;
        options.ServiceBase = ServiceBase;
        options.Rsa = [] { return LumoraTest::ServiceKey::Instance().Public(); };
        options.DeviceIds = [] {
            // Every part of the Guid differs, so a swapped or dropped byte would show in the
            // address: 1, 2, 3 and then 4 to 11 become 00000001 0002 0003 and 04 to 0b.
            return DeviceIdentifiers{Guid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), "r7chars", "machine-n"};
        };
        options.OnOutcome = [this](const ExternalSignInCallback::Outcome& outcome) { outcomes.push_back(outcome); };
        callback = std::make_unique<ExternalSignInCallback>(std::move(options));
    }

    // The session cipher as the service reads it from the page's address.
    static AesCipher ServiceSide(const QUrl& address)
    {
        // The key is taken from the address and not from the callback, so a payload can be read
        // only if the wrapped key in the address is correct.
        return LumoraTest::ServiceKey::Instance().Unwrap(
            QUrlQuery(address).queryItemValue(QStringLiteral("sKeyHex")).toLatin1());
    }

    // Packs the answer as MessagePack, encrypts the bytes and writes them as Base64. The callback
    // has to undo these steps in reverse, which is why a fault at each stage can have an outcome
    // of its own.
    static QString Payload(const AesCipher& cipher, const ApiRsp<LoginOrRegisterResponse>& rsp)
    {
        const std::vector<std::byte> packed =
            MessagePackSerializer::Serialize(std::optional(rsp), ApiMessagePack::Options());
        return QString::fromLatin1(cipher.Encrypt(LumoraTest::ToQBytes(packed)).toBase64());
    }

    // A successful answer with just enough in it to recognise: tokens, the sign-in flag and a
    // nickname the tests look for.
    static ApiRsp<LoginOrRegisterResponse> SignedIn()
    {
        LoginOrRegisterResponse response;
        response.AuthToken = LumoraTest::Token("access", "refresh");
        response.IsLoginOrRegister = true;
        IdentityUserInfoDTO user;
        user.NickName = "Ayla";
        response.User = user;
        return ApiRsp<LoginOrRegisterResponse>(response);
    }

    // The answers the page got to its payloads.
    struct PageSide {
        std::vector<std::string> Answers;
    };
    // Connects as the web page does and sends the payloads one by one, each after the answer to
    // the one before; ends when the callback closes the connection or the last answer arrived.
    PageSide Page(const QStringList& payloads, const QString& origin, const QByteArray& state)
    {
        PageSide page;
        // The constructor's argument is the Origin header sent with the handshake. An empty one
        // stands for a client that names no origin.
        QWebSocket socket(origin);
        bool done = false;
        qsizetype sent = 0;
        // The first payload goes out as soon as the connection stands, so the list must hold at
        // least one.
        QObject::connect(&socket, &QWebSocket::connected, [&] { socket.sendTextMessage(payloads[sent++]); });
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
            page.Answers.push_back(text.toStdString());
            // With two payloads, the first answer triggers the second send and the second answer
            // ends the wait. If the connection closes in between, Answers holds just one entry.
            if (sent < payloads.size()) {
                socket.sendTextMessage(payloads[sent++]);
            } else {
                done = true;
            }
        });
        // A refused or closed connection ends the wait through this signal or the error below.
        // Without them each refusal would run into the 20-second limit and fail.
        QObject::connect(&socket, &QWebSocket::disconnected, [&] { done = true; });
        QObject::connect(&socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         [&](QAbstractSocket::SocketError) { done = true; });
        // Dials the port StartSteam stored. The state travels in the query, so the callback can
        // judge origin and state before any payload arrives.
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?state=%2").arg(port).arg(QString::fromLatin1(state))));
        EXPECT_TRUE(LumoraTest::WaitUntil([&] { return done; }, 20000));
        return page;
    }

    // Keeps the port in the fixture. It stays there after the listener has closed, which lets a
    // test dial the old port and find nobody.
    QUrl StartSteam()
    {
        const QUrl address = callback->Start(ExternalLoginChannel::Steam);
        port = callback->Port();
        return address;
    }

    std::unique_ptr<ExternalSignInCallback> callback;
    std::vector<ExternalSignInCallback::Outcome> outcomes;
    quint16 port = 0;
};

TEST_F(ExternalSignInCallbackTest, ThePageAddressCarriesThePortTheWrappedKeyAndTheState)
{
    const QUrl address = StartSteam();
    EXPECT_EQ(address.host(), QStringLiteral("api.example.test"));
    // The last part of the path is the number of the login channel: 0 for Steam here, 2 for QQ
    // below.
    EXPECT_EQ(address.path(), QStringLiteral("/identity/v1/externallogin/0"));
    // The raw query is checked because the port has to come first, an order that a lookup by name
    // would not show.
    EXPECT_TRUE(address.query().startsWith(QStringLiteral("port=%1&").arg(port)));
    const QUrlQuery query(address);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("isBind")), QStringLiteral("False"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("ver")), QStringLiteral("My40LjA="));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("dg")), QStringLiteral("00000001000200030405060708090a0b"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("access_token_hex")), QString());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")).toLatin1(), callback->StateForTesting());
    // Unwrapping the address gives back the very key the callback holds, so both ends can use the
    // same cipher.
    EXPECT_EQ(ServiceSide(address).Key(), callback->SessionCipherForTesting()->Key());

    // A second start keeps the listener and the key, with a new state.
    const QByteArray firstState = callback->StateForTesting();
    const QUrl again = callback->Start(ExternalLoginChannel::QQ);
    EXPECT_EQ(callback->Port(), port);
    EXPECT_EQ(again.path(), QStringLiteral("/identity/v1/externallogin/2"));
    // The unwrapped keys are compared and not the wrapped text, since RSA encryption with random
    // padding may give different text for the same key.
    EXPECT_EQ(ServiceSide(again).Key(), ServiceSide(address).Key());
    EXPECT_NE(callback->StateForTesting(), firstState);
}

TEST_F(ExternalSignInCallbackTest, APayloadFromTheServiceCompletesOnceAndTheListenerCloses)
{
    const QUrl address = StartSteam();
    const QByteArray state = callback->StateForTesting();
    const QString payload = Payload(ServiceSide(address), SignedIn());

    const PageSide page = Page({payload}, QStringLiteral("https://api.example.test"), state);
    ASSERT_EQ(page.Answers.size(), 1u);
    EXPECT_EQ(page.Answers[0], R"({"State":true,"Msg":""})");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].Kind, ExternalSignInCallback::OutcomeKind::Completed);
    // An assertion that stops the test, because the next line reads through the optional.
    ASSERT_TRUE(outcomes[0].Response.Content);
    EXPECT_EQ(outcomes[0].Response.Content->User->NickName, "Ayla");
    EXPECT_FALSE(callback->IsPending());

    // The same payload again: nobody listens any more, and the pasted form is ignored too.
    EXPECT_TRUE(Page({payload}, QStringLiteral("https://api.example.test"), state).Answers.empty());
    // Pasted text needs no connection, so this shows that the finished sign-in itself turns the
    // payload away, not just the closed port.
    EXPECT_EQ(callback->LoginForStr(payload).Kind, ExternalSignInCallback::OutcomeKind::Ignored);
    EXPECT_EQ(outcomes.size(), 1u);
}

// The profile a payload carries reaches the views bounded, as one from the service's answers
// does, with the texts the program acts on whole.
TEST_F(ExternalSignInCallbackTest, AnOversizedProfileInAPayloadArrivesBounded)
{
    const QUrl address = StartSteam();
    ApiRsp<LoginOrRegisterResponse> rsp = SignedIn();
    // The nickname is four times the limit and the id just 10 bytes over it. Both are too long for
    // display text, yet only the nickname may be cut.
    rsp.Content->User->NickName = std::string(4 * MaxDisplayTextBytes, 'n');
    rsp.Content->User->ZentraOpenId = std::string(MaxDisplayTextBytes + 10, 'o');
    const PageSide page = Page({Payload(ServiceSide(address), rsp)}, QStringLiteral("https://api.example.test"),
                               callback->StateForTesting());
    ASSERT_EQ(page.Answers.size(), 1u);
    ASSERT_EQ(outcomes.size(), 1u);
    ASSERT_TRUE(outcomes[0].Response.Content && outcomes[0].Response.Content->User);
    const IdentityUserInfoDTO& user = *outcomes[0].Response.Content->User;
    EXPECT_LE(user.NickName->size(), MaxDisplayTextBytes);
    // These three bytes are the ellipsis in UTF-8. They count towards the limit, so the text kept
    // before them must be shorter by at least as much.
    EXPECT_TRUE(user.NickName->ends_with("\xE2\x80\xA6"));
    EXPECT_EQ(user.ZentraOpenId, rsp.Content->User->ZentraOpenId);
}

TEST_F(ExternalSignInCallbackTest, ConnectionsFromElsewhereForAnotherSignInOrASecondPageAreRefused)
{
    const QUrl address = StartSteam();
    const QByteArray state = callback->StateForTesting();
    const QString payload = Payload(ServiceSide(address), SignedIn());
    struct Case {
        QString origin;
        QByteArray state;
    };
    // Each case spoils one thing and keeps the other right: a foreign origin, none at all, the
    // service's host as the mere beginning of a longer one, http instead of https, a wrong state
    // and an empty one. Origins must therefore match whole, scheme included.
    for (const Case& c : {Case{QStringLiteral("https://evil.example"), state}, Case{QString(), state},
                          Case{QStringLiteral("https://api.example.test.evil.example"), state},
                          Case{QStringLiteral("http://api.example.test"), state},
                          Case{QStringLiteral("https://api.example.test"), "0123456789abcdef0123456789abcdef"},
                          Case{QStringLiteral("https://api.example.test"), ""}}) {
        const PageSide page = Page({payload}, c.origin, c.state);
        EXPECT_TRUE(page.Answers.empty()) << c.origin.toStdString() << " " << c.state.toStdString();
    }
    EXPECT_TRUE(outcomes.empty());
    // Refused connections must not use up the sign-in, or a stray client could end it before the
    // real page arrives.
    EXPECT_TRUE(callback->IsPending());

    // One page at a time: while one is connected, a second is turned away.
    QWebSocket first(QStringLiteral("https://api.example.test"));
    first.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/?state=%2").arg(port).arg(QString::fromLatin1(state))));
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return first.state() == QAbstractSocket::ConnectedState; }, 20000));
    EXPECT_TRUE(Page({payload}, QStringLiteral("https://api.example.test"), state).Answers.empty());
    EXPECT_TRUE(outcomes.empty());
    std::string answer;
    QObject::connect(&first, &QWebSocket::textMessageReceived,
                     [&answer](const QString& text) { answer = text.toStdString(); });
    // The first page still completes the sign-in, so turning the second away left its connection
    // alone. The handler is attached before sending so that the answer cannot be missed.
    first.sendTextMessage(payload);
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return !answer.empty(); }, 20000));
    EXPECT_EQ(answer, R"({"State":true,"Msg":""})");
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(ExternalSignInCallbackTest, AfterTheTimeOutNothingIsTaken)
{
    const QUrl address = StartSteam();
    const QByteArray state = callback->StateForTesting();
    // Built while the sign-in is still pending, so the payload itself is good and only the
    // time-out can be the reason it is not taken.
    const QString payload = Payload(ServiceSide(address), SignedIn());
    callback->ExpireForTesting();
    EXPECT_FALSE(callback->IsPending());
    EXPECT_TRUE(Page({payload}, QStringLiteral("https://api.example.test"), state).Answers.empty());
    EXPECT_TRUE(outcomes.empty());
}

// The host lets sign-in addresses from a second start through only while this says so.
TEST_F(ExternalSignInCallbackTest, ThePendingStateIsAnnouncedOnceEachWay)
{
    std::vector<bool> announced;
    QObject::connect(callback.get(), &ExternalSignInCallback::PendingChanged,
                     [&announced](bool pending) { announced.push_back(pending); });
    const QUrl address = StartSteam();
    // A second start while one is pending changes nothing about the pending state, so no second
    // true is announced.
    callback->Start(ExternalLoginChannel::QQ);
    EXPECT_EQ(announced, std::vector<bool>{true});
    // The address from the first start still serves, because the second start kept the session
    // key. Its new state plays no part, as LoginForStr takes only the payload.
    const QString payload = Payload(ServiceSide(address), SignedIn());
    EXPECT_EQ(callback->LoginForStr(payload).Kind, ExternalSignInCallback::OutcomeKind::Completed);
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));

    StartSteam();
    callback->ExpireForTesting();
    // The time-out has already announced false, so stopping afterwards must add nothing. The list
    // ends with four entries, two for each sign-in.
    callback->Stop();
    EXPECT_EQ(announced, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ExternalSignInCallbackTest, EachKindOfBadPayloadHasItsOutcome)
{
    const QUrl address = StartSteam();
    const AesCipher service = ServiceSide(address);
    // A stranger's key gives a padding that checks about once in 256 keys; such a payload fails
    // as unreadable content instead, so the test takes a key whose payload the service's key refuses.
    const QString strangers = [&service] {
        // Repeats with a new key until the service's cipher throws on the payload. The first try
        // nearly always does, so the loop ends quickly.
        for (;;) {
            const QString payload = Payload(AESUtils::Create(256, PaddingMode::PKCS7, CipherMode::CBC), SignedIn());
            try {
                service.Decrypt(QByteArray::fromBase64(payload.toLatin1()));
            } catch (const CryptographicException&) {
                return payload;
            }
        }
    }();
    using Kind = ExternalSignInCallback::OutcomeKind;

    // The checks follow the stages of reading a payload: blank text, bad Base64, a wrong key,
    // bytes that decrypt but are not MessagePack, an answer without content, and an answer that is
    // itself an error.
    EXPECT_EQ(callback->LoginForStr(QStringLiteral("  ")).Kind, Kind::Ignored);
    EXPECT_EQ(callback->LoginForStr(QStringLiteral("not base64 ***")).Response.Code, ApiRspCode::ClientException);
    EXPECT_EQ(callback->LoginForStr(strangers).Kind, Kind::DecryptFailed);
    EXPECT_EQ(callback->LoginForStr(QString::fromLatin1(service.Encrypt("not msgpack").toBase64())).Kind, Kind::Failed);
    // The code is OK but there is no content to sign in with, which is kept apart from a failure
    // reported by the service.
    EXPECT_EQ(callback->LoginForStr(Payload(service, ApiRsp<LoginOrRegisterResponse>(ApiRspCode::OK))).Kind,
              Kind::NoContent);
    const ExternalSignInCallback::Outcome refused =
        callback->LoginForStr(Payload(service, ApiRsp<LoginOrRegisterResponse>(ApiRspCode::Unauthorized)));
    EXPECT_EQ(refused.Kind, Kind::Failed);
    // The service's own code is passed on, so the host can tell a refusal from a payload that
    // could not be read.
    EXPECT_EQ(refused.Response.Code, ApiRspCode::Unauthorized);
    // None of them ended the sign-in; the page's answer for a stranger's key says why.
    EXPECT_TRUE(callback->IsPending());
    // Over the connection: the page learns why, and may send the right payload next.
    const PageSide page = Page({strangers, Payload(service, SignedIn())}, QStringLiteral("https://api.example.test"),
                               callback->StateForTesting());
    // Two answers prove that the connection survived the bad payload. Had the callback closed it,
    // Page would have ended with one.
    ASSERT_EQ(page.Answers.size(), 2u);
    EXPECT_NE(page.Answers[0].find(R"("State":false)"), std::string::npos);
    EXPECT_NE(page.Answers[0].find("decryption failed"), std::string::npos);
    EXPECT_EQ(page.Answers[1], R"({"State":true,"Msg":""})");
    // Only the good payload ends the sign-in, after all the failures above left it pending.
    EXPECT_FALSE(callback->IsPending());
}

} // namespace
