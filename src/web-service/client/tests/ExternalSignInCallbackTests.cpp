// SPDX-License-Identifier: GPL-3.0-or-later
// The external sign-in's loopback callback with a real HTTP client posting payloads that the
// stand-in service encrypted with the session key it unwrapped from the page's address.
#include "web-service/client/ExternalSignInCallback.h"

#include "AwaitTask.h"
#include "StandInService.h"

#include "common/base/serialization/MessagePackSerializer.h"
#include "web-service/models/ApiMessagePack.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;

namespace {

const QUrl ServiceBase(QStringLiteral("https://api.example.test/"));

class ExternalSignInCallbackTest : public ::testing::Test
{
protected:
    ExternalSignInCallbackTest()
    {
        ExternalSignInCallback::Options options;
        options.ServiceBase = ServiceBase;
        options.Rsa = [] { return LumoraTest::ServiceKey::Instance().Public(); };
        options.DeviceIds = [] {
            return DeviceIdentifiers{Guid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), "r7chars", "machine-n"};
        };
        options.OnOutcome = [this](const ExternalSignInCallback::Outcome& outcome) { outcomes.push_back(outcome); };
        callback = std::make_unique<ExternalSignInCallback>(std::move(options));
    }

    // The session cipher as the service reads it from the page's address.
    static AesCipher ServiceSide(const QUrl& address)
    {
        return LumoraTest::ServiceKey::Instance().Unwrap(
            QUrlQuery(address).queryItemValue(QStringLiteral("sKeyHex")).toLatin1());
    }

    static QString Payload(const AesCipher& cipher, const ApiRsp<LoginOrRegisterResponse>& rsp)
    {
        const std::vector<std::byte> packed =
            MessagePackSerializer::Serialize(std::optional(rsp), ApiMessagePack::Options());
        return QString::fromLatin1(cipher.Encrypt(LumoraTest::ToQBytes(packed)).toBase64());
    }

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

    // Posts as the web page does; the answer's status and body.
    std::pair<int, std::string> Post(const QString& payload, const QByteArray& origin, const QByteArray& state)
    {
        auto request = std::make_shared<HttpRequestMessage>(
            "POST",
            QUrl(QStringLiteral("http://127.0.0.1:%1/login?state=%2").arg(port).arg(QString::fromLatin1(state))));
        request->Content = payload.toUtf8();
        request->Headers.Set("Content-Type", "text/plain");
        if (!origin.isEmpty()) {
            request->Headers.Set("Origin", origin);
        }
        const HttpResponsePtr response = LumoraTest::Await(LumoraTest::DirectClient()->SendAsync(request, {}));
        return {response->StatusCode, response->Content.toStdString()};
    }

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
    EXPECT_EQ(address.path(), QStringLiteral("/identity/v1/externallogin/0"));
    EXPECT_TRUE(address.query().startsWith(QStringLiteral("port=%1&").arg(port)));
    const QUrlQuery query(address);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("isBind")), QStringLiteral("False"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("ver")), QStringLiteral("My40LjA="));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("dg")), QStringLiteral("00000001000200030405060708090a0b"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("access_token_hex")), QString());
    EXPECT_EQ(query.queryItemValue(QStringLiteral("state")).toLatin1(), callback->StateForTesting());
    EXPECT_EQ(ServiceSide(address).Key(), callback->SessionCipherForTesting()->Key());

    // A second start keeps the listener and the key, with a new state.
    const QByteArray firstState = callback->StateForTesting();
    const QUrl again = callback->Start(ExternalLoginChannel::QQ);
    EXPECT_EQ(callback->Port(), port);
    EXPECT_EQ(again.path(), QStringLiteral("/identity/v1/externallogin/2"));
    EXPECT_EQ(ServiceSide(again).Key(), ServiceSide(address).Key());
    EXPECT_NE(callback->StateForTesting(), firstState);
}

TEST_F(ExternalSignInCallbackTest, APayloadFromTheServiceCompletesOnceAndTheListenerCloses)
{
    const QUrl address = StartSteam();
    const QByteArray state = callback->StateForTesting();
    const QString payload = Payload(ServiceSide(address), SignedIn());

    const auto [status, body] = Post(payload, "https://api.example.test", state);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, R"({"State":true,"Msg":""})");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].Kind, ExternalSignInCallback::OutcomeKind::Completed);
    ASSERT_TRUE(outcomes[0].Response.Content);
    EXPECT_EQ(outcomes[0].Response.Content->User->NickName, "Ayla");
    EXPECT_FALSE(callback->IsPending());

    // The same payload again: nobody listens any more, and the pasted form is ignored too.
    EXPECT_THROW(Post(payload, "https://api.example.test", state), HttpRequestException);
    EXPECT_EQ(callback->LoginForStr(payload).Kind, ExternalSignInCallback::OutcomeKind::Ignored);
    EXPECT_EQ(outcomes.size(), 1u);
}

TEST_F(ExternalSignInCallbackTest, PostsFromElsewhereOrForAnotherSignInAreRefused)
{
    const QUrl address = StartSteam();
    const QByteArray state = callback->StateForTesting();
    const QString payload = Payload(ServiceSide(address), SignedIn());
    struct Case {
        QByteArray origin;
        QByteArray state;
        int status;
    };
    for (const Case& c :
         {Case{"https://evil.example", state, 403}, Case{"", state, 403},
          Case{"https://api.example.test.evil.example", state, 403}, Case{"http://api.example.test", state, 403},
          Case{"https://api.example.test", "0123456789abcdef0123456789abcdef", 403},
          Case{"https://api.example.test", "", 403}}) {
        EXPECT_EQ(Post(payload, c.origin, c.state).first, c.status)
            << c.origin.toStdString() << " " << c.state.toStdString();
    }
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(callback->IsPending());
}

TEST_F(ExternalSignInCallbackTest, AfterTheTimeOutNothingIsTaken)
{
    const QUrl address = StartSteam();
    const QByteArray state = callback->StateForTesting();
    const QString payload = Payload(ServiceSide(address), SignedIn());
    callback->ExpireForTesting();
    EXPECT_FALSE(callback->IsPending());
    EXPECT_THROW(Post(payload, "https://api.example.test", state), HttpRequestException);
    EXPECT_TRUE(outcomes.empty());
}

// The host lets sign-in addresses from a second start through only while this says so.
TEST_F(ExternalSignInCallbackTest, ThePendingStateIsAnnouncedOnceEachWay)
{
    std::vector<bool> announced;
    QObject::connect(callback.get(), &ExternalSignInCallback::PendingChanged,
                     [&announced](bool pending) { announced.push_back(pending); });
    const QUrl address = StartSteam();
    callback->Start(ExternalLoginChannel::QQ);
    EXPECT_EQ(announced, std::vector<bool>{true});
    const QString payload = Payload(ServiceSide(address), SignedIn());
    EXPECT_EQ(callback->LoginForStr(payload).Kind, ExternalSignInCallback::OutcomeKind::Completed);
    EXPECT_EQ(announced, (std::vector<bool>{true, false}));

    StartSteam();
    callback->ExpireForTesting();
    callback->Stop();
    EXPECT_EQ(announced, (std::vector<bool>{true, false, true, false}));
}

TEST_F(ExternalSignInCallbackTest, EachKindOfBadPayloadHasItsOutcome)
{
    const QUrl address = StartSteam();
    const AesCipher service = ServiceSide(address);
    const AesCipher stranger = AESUtils::Create(256, PaddingMode::PKCS7, CipherMode::CBC);
    using Kind = ExternalSignInCallback::OutcomeKind;

    EXPECT_EQ(callback->LoginForStr(QStringLiteral("  ")).Kind, Kind::Ignored);
    EXPECT_EQ(callback->LoginForStr(QStringLiteral("not base64 ***")).Response.Code, ApiRspCode::ClientException);
    EXPECT_EQ(callback->LoginForStr(Payload(stranger, SignedIn())).Kind, Kind::DecryptFailed);
    EXPECT_EQ(callback->LoginForStr(QString::fromLatin1(service.Encrypt("not msgpack").toBase64())).Kind, Kind::Failed);
    EXPECT_EQ(callback->LoginForStr(Payload(service, ApiRsp<LoginOrRegisterResponse>(ApiRspCode::OK))).Kind,
              Kind::NoContent);
    const ExternalSignInCallback::Outcome refused =
        callback->LoginForStr(Payload(service, ApiRsp<LoginOrRegisterResponse>(ApiRspCode::Unauthorized)));
    EXPECT_EQ(refused.Kind, Kind::Failed);
    EXPECT_EQ(refused.Response.Code, ApiRspCode::Unauthorized);
    // None of them ended the sign-in; the page's answer for a stranger's key says why.
    EXPECT_TRUE(callback->IsPending());
    const auto [status, body] =
        Post(Payload(stranger, SignedIn()), "https://api.example.test", callback->StateForTesting());
    EXPECT_EQ(status, 200);
    EXPECT_NE(body.find(R"("State":false)"), std::string::npos);
    EXPECT_NE(body.find("decryption failed"), std::string::npos);
    EXPECT_EQ(callback->LoginForStr(Payload(service, SignedIn())).Kind, Kind::Completed);
}

} // namespace
