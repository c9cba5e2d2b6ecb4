// SPDX-License-Identifier: GPL-3.0-or-later
// The client object against a stand-in web service on 127.0.0.1 that holds the test key pair:
// every endpoint's method, path and body bytes, its switches as they show on the wire, the SMS
// throttle, the address probe, and a client without configuration.
#include "web-service/client/DisplayText.h"
#include "web-service/client/MicroServiceClient.h"
#include "web-service/client/WebServiceSettings.h"

#include "AwaitTask.h"
#include "LocalHttpServer.h"
#include "RecordingLogger.h"
#include "StandInService.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/texts/TextFamily.h"
#include "common/core/http/CurlHttpHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;
using LumoraTest::DirectClient;
using LumoraTest::DirectClientFactory;
using LumoraTest::FakeHttpPlatform;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;
using LumoraTest::LocalHttpServer;
using LumoraTest::MemoryUserManager;
using LumoraTest::Reply;
using LumoraTest::ServiceKey;
using LumoraTest::Token;
using LumoraTest::ToQBytes;

namespace {

// One request as the stand-in saw it, with the body decrypted when it came encrypted.
struct Seen {
    QByteArray method;
    QByteArray target;
    QByteArray authorization;
    bool encrypted = false;
    QByteArray body;
};

class MicroServiceClientTest : public ::testing::Test
{
protected:
    MicroServiceClientTest() { client = MakeClient(QString::fromLatin1(server.Base() + "/"), Key()); }

    static QByteArray Key() { return ServiceKey::Instance().CompactPublic(); }

    std::unique_ptr<MicroServiceClient> MakeClient(QString base, QByteArray key)
    {
        MicroServiceClientOptions options;
        options.ApiBaseUrl = std::move(base);
        options.RSASecret = std::move(key);
        options.MyIPv4Url = server.Url("/echo4");
        options.MyIPv6Url = server.Url("/echo6");
        options.DeviceIds = [] {
            return DeviceIdentifiers{Guid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), "r7chars", "machine-n"};
        };
        options.Now = [this] { return now; };
        options.CreateEchoClient = DirectClient;
        auto made = std::make_unique<MicroServiceClient>(std::shared_ptr<ILoggerFactory>(&logs, [](auto*) {}),
                                                         std::make_shared<DirectClientFactory>(), http, users, nullptr,
                                                         nullptr, std::move(options));
        made->Connection().SetDelay([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
        return made;
    }

    // Answers every path with a success envelope in the form the request asked for.
    void Record(const QByteArray& path, QByteArray content = {})
    {
        server.On(path, [this, content](const HttpTestRequest& request) {
            Seen seen{request.method, request.target, request.Header("Authorization"), false, request.body};
            ApiRsp<> ok(ApiRspCode::OK);
            QByteArray envelope =
                content.isEmpty() ? ToQBytes(CompactSerializer::Serialize(std::optional(ok))) : content;
            const QByteArray hex = request.Header("App-SKey-Hex");
            if (!hex.isEmpty()) {
                const AesCipher cipher = ServiceKey::Instance().Unwrap(hex);
                seen.encrypted = true;
                if (!request.body.isEmpty()) {
                    seen.body = cipher.Decrypt(request.body);
                }
                seen_.push_back(seen);
                return Reply(200, "application/vnd.zorb+x-memorypack", cipher.Encrypt(envelope));
            }
            seen_.push_back(seen);
            return Reply(200, "application/x-memorypack", envelope);
        });
    }

    LocalHttpServer server;
    LumoraTest::RecordingLoggerFactory logs;
    std::shared_ptr<FakeHttpPlatform> http = std::make_shared<FakeHttpPlatform>();
    std::shared_ptr<MemoryUserManager> users = std::make_shared<MemoryUserManager>();
    DateTime now = DateTime(2026, 12, 28, 10, 0, 0);
    std::unique_ptr<MicroServiceClient> client;
    std::vector<Seen> seen_;
};

template <class T>
QByteArray CompactOf(const T& value)
{
    return ToQBytes(CompactSerializer::Serialize(value));
}

TEST_F(MicroServiceClientTest, EveryEndpointSendsItsMethodPathBodyAndSwitches)
{
    CurrentUser user;
    user.AuthToken = Token("access-1", "refresh-1");
    users->user = user;

    LoginOrRegisterRequest login;
    login.PhoneNumber = "13800000000";
    login.SmsCode = "123456";
    LoginOrRegisterRequest loginSent = login;
    loginSent.DeviceIdG = Guid(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    loginSent.DeviceIdR = "r7chars";
    loginSent.DeviceIdN = "machine-n";
    RefreshTokenRequest refresh;
    refresh.RefreshToken = "refresh-x";
    refresh.DeviceIdG = loginSent.DeviceIdG;
    refresh.DeviceIdR = loginSent.DeviceIdR;
    refresh.DeviceIdN = loginSent.DeviceIdN;
    SendSmsRequest sms;
    sms.PhoneNumber = "13800000000";
    sms.Type = SmsCodeType::LoginOrRegister;
    ActiveUserRecordDTO active;
    active.OSVersion = "6.1.0";
    ActiveUserRecordDTO activeSent = active;
    activeSent.DeviceIdG = loginSent.DeviceIdG;
    activeSent.DeviceIdR = loginSent.DeviceIdR;
    activeSent.DeviceIdN = loginSent.DeviceIdN;
    UserAuthenticatorPushRequest push;
    UserAuthenticatorIndependentPasswordSetRequest setPassword;
    setPassword.PwdQuestion = "q";
    setPassword.Answer = "a";
    UserAuthenticatorIndependentPasswordResetRequest resetPassword;
    UserAuthenticatorIndependentPasswordVerifyRequest verify;
    UserAuthenticatorDeleteBackupRecoverRequest recover;
    const std::vector<Guid> ids = {Guid(9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 1)};
    const Guid article(0xabcdef01, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);

    struct Case {
        const char* name;
        std::function<QCoro::Task<void>()> call;
        QByteArray method;
        QByteArray target;
        bool encrypted;
        bool signedIn;
        // The exact body, or a check of the decoded body where it holds the current time.
        std::optional<QByteArray> body;
        std::function<void(const QByteArray&)> check;
    };
    auto run = [](auto task) -> std::function<QCoro::Task<void>()> {
        return [task]() -> QCoro::Task<void> { co_await task(); };
    };
    const auto noBody = std::optional<QByteArray>(QByteArray());
    const auto accelerateRequest = [](std::optional<AdvertisementType> type, int version) {
        return [type, version](const QByteArray& body) {
            const auto request = CompactSerializer::Deserialize<GetAccelerateProjectGroupRequest>(
                std::span(reinterpret_cast<const std::byte*>(body.constData()), static_cast<std::size_t>(body.size())));
            EXPECT_EQ(request.ADType, type);
            EXPECT_EQ(request.Version, version);
            EXPECT_EQ(request.Platform, Platform::Windows);
        };
    };
    const Case cases[] = {
        {"Order",
         run([&] { return client->Order(std::nullopt, 1, 1, 10); }),
         "GET",
         "/basic/article/order/1/1/10",
         false,
         false,
         noBody,
         {}},
        {"Order with id",
         run([&] { return client->Order(article, 1, 1, 10); }),
         "GET",
         "/basic/article/order/1/1/10/abcdef01-0002-0003-0405-060708090a0b",
         false,
         false,
         noBody,
         {}},
        {"CheckUpdate",
         run([&] { return client->CheckUpdate(Platform::Windows, DeviceIdiom::Desktop, 10, 0, 19045, 1, 0); }),
         "GET",
         "/basic/versions/4/" + QByteArray::number(static_cast<int>(DeviceIdiom::Desktop)) + "/1/10/0/19045/0",
         false,
         false,
         noBody,
         {}},
        {"GetMessage",
         run([&] { return client->GetMessage(std::nullopt, std::nullopt, 1, 10); }),
         "GET",
         "/basic/officialmessage/message?clientPlatform=&messageType=&current=1&pageSize=10",
         false,
         false,
         noBody,
         {}},
        {"Record",
         run([&] { return client->Record(active); }),
         "POST",
         "/bigdataanalysis/activeusers",
         true,
         false,
         CompactOf(activeSent),
         {}},
        {"LoginOrRegister",
         run([&] { return client->LoginOrRegister(login); }),
         "POST",
         "/identity/v1/account/loginorregister",
         true,
         false,
         CompactOf(loginSent),
         {}},
        {"RefreshToken",
         run([&] { return client->RefreshToken(QStringLiteral("refresh-x")); }),
         "POST",
         "/identity/account/refreshtoken",
         true,
         false,
         CompactOf(refresh),
         {}},
        {"GenerateServerSideProxyToken",
         run([&] { return client->GenerateServerSideProxyToken({}); }),
         "POST",
         "/identity/v1/account/serversideproxytoken",
         true,
         true,
         noBody,
         {}},
        {"SignOut", run([&] { return client->SignOut(); }), "GET", "/identity/manage/signout", false, true, noBody, {}},
        {"RefreshUserInfo",
         run([&] { return client->RefreshUserInfo(); }),
         "GET",
         "/identity/v1/manage/refreshuserinfo",
         true,
         true,
         noBody,
         {}},
        {"GetXunYouVipEndTime",
         run([&] { return client->GetXunYouVipEndTime(); }),
         "GET",
         "/identity/v1/manage/xunyouvipendtime",
         true,
         true,
         noBody,
         {}},
        {"SendSmsCore",
         run([&] { return client->SendSmsCore(sms); }),
         "POST",
         "/identity/vcodes/sms",
         true,
         true,
         CompactOf(sms),
         {}},
        {"All", run([&] { return client->All(); }), "POST", "/accelerator/projectgroups", false, true, std::nullopt,
         accelerateRequest(std::nullopt, 0)},
        {"All banners", run([&] { return client->All(AdvertisementType::Banner); }), "POST",
         "/accelerator/projectgroups", false, true, std::nullopt, accelerateRequest(AdvertisementType::Banner, 3)},
        {"Query",
         run([&] { return client->Query(QStringLiteral("abc"), 1, 100, std::nullopt); }),
         "GET",
         "/accelerator/scripts/1/100/abc",
         false,
         true,
         noBody,
         {}},
        {"Query escapes the search text",
         run([&] { return client->Query(QStringLiteral("a/b?c#d %"), 1, 100, std::nullopt); }),
         "GET",
         "/accelerator/scripts/1/100/a%2Fb%3Fc%23d%20%25",
         false,
         true,
         noBody,
         {}},
        {"GetInfoByIds",
         run([&] { return client->GetInfoByIds(std::nullopt, ids); }),
         "POST",
         "/accelerator/scripts",
         false,
         false,
         CompactOf(ids),
         {}},
        {"GM",
         run([&] { return client->GM(std::nullopt); }),
         "GET",
         "/accelerator/scripts/gm",
         false,
         false,
         noBody,
         {}},
        {"GetAuthenticators",
         run([&] { return client->GetAuthenticators(); }),
         "GET",
         "/authenticator/authenticators",
         true,
         true,
         noBody,
         {}},
        {"SyncAuthenticatorsToCloud",
         run([&] { return client->SyncAuthenticatorsToCloud(push); }),
         "POST",
         "/authenticator/authenticators/synctocloud",
         true,
         true,
         CompactOf(push),
         {}},
        {"SetIndependentPassword",
         run([&] { return client->SetIndependentPassword(setPassword); }),
         "POST",
         "/authenticator/independentpasswords",
         true,
         true,
         CompactOf(setPassword),
         {}},
        {"ResetIndependentPassword",
         run([&] { return client->ResetIndependentPassword(resetPassword); }),
         "PUT",
         "/authenticator/independentpasswords",
         true,
         true,
         CompactOf(resetPassword),
         {}},
        {"VerifyIndependentPassword",
         run([&] { return client->VerifyIndependentPassword(verify); }),
         "POST",
         "/authenticator/independentpasswords/verify",
         true,
         true,
         CompactOf(verify),
         {}},
        {"GetIndependentPasswordQuestion",
         run([&] { return client->GetIndependentPasswordQuestion(); }),
         "GET",
         "/authenticator/independentpasswords/getquestion",
         true,
         true,
         noBody,
         {}},
        {"GetAuthenticatorDeleteBackups",
         run([&] { return client->GetAuthenticatorDeleteBackups(); }),
         "GET",
         "/authenticator/deletebackups",
         true,
         true,
         noBody,
         {}},
        {"RecoverAuthenticatorsFromDeleteBackups",
         run([&] { return client->RecoverAuthenticatorsFromDeleteBackups(recover); }),
         "POST",
         "/authenticator/deletebackups/recover",
         true,
         true,
         CompactOf(recover),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        Record(c.target.split('?').value(0));
        LumoraTest::Await(c.call());
        ASSERT_FALSE(seen_.empty());
        const Seen& first = seen_.front();
        EXPECT_EQ(first.method, c.method);
        EXPECT_EQ(first.target, c.target);
        EXPECT_EQ(first.encrypted, c.encrypted);
        EXPECT_EQ(first.authorization, c.signedIn ? QByteArray("Bearer access-1") : QByteArray());
        if (c.body) {
            EXPECT_EQ(first.body.toHex().toStdString(), c.body->toHex().toStdString());
        }
        if (c.check) {
            c.check(first.body);
        }
    }
}

// An answer may unpack to tens of MiB of one text: what the callers get from every answer that a
// view shows holds each text to the display bound, nested records and lists included, before
// anything stores it; texts the program acts on (addresses, domain lists, versions, tokens) stay
// whole, and one longer than any such value refuses the answer, saying which.
TEST_F(MicroServiceClientTest, TheTextsOfTheAnswersReachTheViewsBoundedAndTheirDataWhole)
{
    // Far over the display bound, and a data text over it but within the data bound.
    const std::string huge(4 * MaxDisplayTextBytes, 'x');
    const std::string longData = "https://example.org/" + std::string(MaxDisplayTextBytes + 4096, 'd');
    const auto bounded = [](const Text& text) {
        return text && text->size() <= MaxDisplayTextBytes && text->size() > MaxDisplayTextBytes - 8 &&
               text->ends_with("\xE2\x80\xA6");
    };
    CurrentUser signedIn;
    signedIn.AuthToken = Token("access-1", "refresh-1");
    const QByteArray versionsPath =
        "/basic/versions/4/" + QByteArray::number(static_cast<int>(DeviceIdiom::Desktop)) + "/1/10/0/19045/0";

    struct Case {
        const char* what;
        QByteArray path;
        QByteArray answer;
        std::function<void()> callAndCheck;
    };
    std::vector<Case> cases;

    {
        PagedModel<ArticleItemDTO> page;
        page.DataSource.emplace_back();
        page.DataSource[0].Title = huge;
        page.DataSource[0].Introduction = "short";
        page.DataSource[0].CoverUrl = longData;
        page.DataSource[0].Category.emplace().Name = huge;
        page.DataSource[0].Tags.emplace().emplace_back().Name = huge;
        page.Total = 7;
        cases.push_back({"articles", "/basic/article/order/1/1/10",
                         CompactOf(std::optional(ApiRsp<PagedModel<ArticleItemDTO>>(page))), [&] {
                             const auto rsp = LumoraTest::Await(client->Order(std::nullopt, 1, 1, 10));
                             ASSERT_TRUE(rsp.IsSuccess() && rsp.Content && rsp.Content->DataSource.size() == 1);
                             const ArticleItemDTO& article = rsp.Content->DataSource[0];
                             EXPECT_TRUE(bounded(article.Title));
                             EXPECT_TRUE(bounded(article.Category->Name));
                             EXPECT_TRUE(bounded((*article.Tags)[0].Name));
                             EXPECT_EQ(article.Introduction, Text("short"));
                             EXPECT_EQ(article.CoverUrl, Text(longData));
                             EXPECT_EQ(rsp.Content->Total, 7);
                         }});
    }
    {
        AdvertisementDTO banner;
        banner.Name = huge;
        banner.Describe = huge;
        cases.push_back({"banners", "/accelerator/projectgroups",
                         CompactOf(std::optional(ApiRsp<std::vector<AdvertisementDTO>>(std::vector{banner}))), [&] {
                             const auto rsp = LumoraTest::Await(client->All(AdvertisementType::DeskTopHomeBanner));
                             ASSERT_TRUE(rsp.IsSuccess() && rsp.Content && rsp.Content->size() == 1);
                             EXPECT_TRUE(bounded((*rsp.Content)[0].Name));
                             EXPECT_TRUE(bounded((*rsp.Content)[0].Describe));
                         }});
    }
    {
        AppVersionDTO version;
        version.Version = "9.9.9.9";
        version.ReleaseNote = std::string(4 * MaxDisplayTextBytes, ';');
        AppVersionDTODownload download;
        download.DownloadUrl = longData;
        download.SHA256 = std::string(64, 'a');
        version.Downloads.emplace().push_back(download);
        cases.push_back({"update", versionsPath, CompactOf(std::optional(ApiRsp<AppVersionDTO>(version))), [&] {
                             const auto rsp = LumoraTest::Await(
                                 client->CheckUpdate(Platform::Windows, DeviceIdiom::Desktop, 10, 0, 19045, 1, 0));
                             ASSERT_TRUE(rsp.Content);
                             EXPECT_TRUE(bounded(rsp.Content->ReleaseNote));
                             EXPECT_EQ(rsp.Content->Version, Text("9.9.9.9"));
                             ASSERT_TRUE(rsp.Content->Downloads && rsp.Content->Downloads->size() == 1);
                             EXPECT_EQ((*rsp.Content->Downloads)[0]->DownloadUrl, Text(longData));
                             EXPECT_EQ((*rsp.Content->Downloads)[0]->SHA256, Text(std::string(64, 'a')));
                         }});
    }
    // The service's own message of a failure as well.
    cases.push_back({"failure message", versionsPath,
                     CompactOf(std::optional(ApiRsp<AppVersionDTO>(ApiRspCode::InternalServerError, huge))), [&] {
                         const auto rsp = LumoraTest::Await(
                             client->CheckUpdate(Platform::Windows, DeviceIdiom::Desktop, 10, 0, 19045, 1, 0));
                         EXPECT_FALSE(rsp.IsSuccess());
                         EXPECT_TRUE(bounded(rsp.InternalMessage));
                     }});
    IdentityUserInfoDTO profile;
    profile.Id = Guid(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9);
    profile.NickName = huge;
    profile.PersonalizedSignature = huge;
    profile.QQNickName = huge;
    profile.ZentraOpenId = longData;
    profile.AvatarUrl.emplace()[ExternalLoginChannel::Steam] = longData;
    const auto profileChecked = [&](const IdentityUserInfoDTO& user) {
        EXPECT_TRUE(bounded(user.NickName));
        EXPECT_TRUE(bounded(user.PersonalizedSignature));
        EXPECT_TRUE(bounded(user.QQNickName));
        EXPECT_EQ(user.ZentraOpenId, Text(longData));
        EXPECT_EQ(user.AvatarUrl, profile.AvatarUrl);
        EXPECT_EQ(user.Id, profile.Id);
    };
    cases.push_back({"profile", "/identity/v1/manage/refreshuserinfo",
                     CompactOf(std::optional(ApiRsp<IdentityUserInfoDTO>(profile))), [&] {
                         const auto rsp = LumoraTest::Await(client->RefreshUserInfo());
                         ASSERT_TRUE(rsp.IsSuccess() && rsp.Content);
                         profileChecked(*rsp.Content);
                     }});
    {
        AccelerateProjectDTO child;
        child.Name = huge;
        child.MatchDomainNames = longData;
        AccelerateProjectDTO project;
        project.Name = huge;
        project.MatchDomainNames = "steamcommunity.com;" + longData;
        project.ForwardDomainNames = longData;
        project.FakeUserAgent = longData;
        project.Items.emplace().push_back(child);
        AccelerateProjectGroupDTO group;
        group.Name = huge;
        group.IconUrl = longData;
        group.Items.emplace().push_back(project);
        cases.push_back({"acceleration catalogue", "/accelerator/projectgroups",
                         CompactOf(std::optional(ApiRsp<std::vector<AccelerateProjectGroupDTO>>(std::vector{group}))),
                         [&, project] {
                             const auto rsp = LumoraTest::Await(client->All());
                             ASSERT_TRUE(rsp.IsSuccess() && rsp.Content && rsp.Content->size() == 1);
                             const AccelerateProjectGroupDTO& got = (*rsp.Content)[0];
                             EXPECT_TRUE(bounded(got.Name));
                             EXPECT_EQ(got.IconUrl, Text(longData));
                             ASSERT_TRUE(got.Items && got.Items->size() == 1);
                             const AccelerateProjectDTO& first = (*got.Items)[0];
                             EXPECT_TRUE(bounded(first.Name));
                             EXPECT_EQ(first.MatchDomainNames, project.MatchDomainNames);
                             EXPECT_EQ(first.ForwardDomainNames, longData);
                             EXPECT_EQ(first.FakeUserAgent, Text(longData));
                             ASSERT_TRUE(first.Items && first.Items->size() == 1);
                             EXPECT_TRUE(bounded((*first.Items)[0].Name));
                             EXPECT_EQ((*first.Items)[0].MatchDomainNames, Text(longData));
                         }});
    }
    {
        ScriptDTO script;
        script.Name = huge;
        script.AuthorName = huge;
        script.Describe = huge;
        script.Version = "1.2.3";
        script.DownloadLink = longData;
        script.MatchDomainNames = longData;
        PagedModel<ScriptDTO> page;
        page.DataSource.push_back(script);
        const auto scriptChecked = [&](const ScriptDTO& got) {
            EXPECT_TRUE(bounded(got.Name));
            EXPECT_TRUE(bounded(got.AuthorName));
            EXPECT_TRUE(bounded(got.Describe));
            EXPECT_EQ(got.Version, Text("1.2.3"));
            EXPECT_EQ(got.DownloadLink, Text(longData));
            EXPECT_EQ(got.MatchDomainNames, Text(longData));
        };
        cases.push_back({"script store", "/accelerator/scripts/1/10/x",
                         CompactOf(std::optional(ApiRsp<PagedModel<ScriptDTO>>(page))), [&, scriptChecked] {
                             const auto rsp =
                                 LumoraTest::Await(client->Query(QStringLiteral("x"), 1, 10, std::nullopt));
                             ASSERT_TRUE(rsp.IsSuccess() && rsp.Content && rsp.Content->DataSource.size() == 1);
                             scriptChecked(rsp.Content->DataSource[0]);
                         }});
        cases.push_back({"core script", "/accelerator/scripts/gm", CompactOf(std::optional(ApiRsp<ScriptDTO>(script))),
                         [&, scriptChecked] {
                             const auto rsp = LumoraTest::Await(client->GM(std::nullopt));
                             ASSERT_TRUE(rsp.IsSuccess() && rsp.Content);
                             scriptChecked(*rsp.Content);
                         }});
        ScriptInfoDTO info;
        info.Id = Guid(1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
        info.Describe = huge;
        info.UpdateLink = longData;
        cases.push_back({"script versions", "/accelerator/scripts",
                         CompactOf(std::optional(ApiRsp<std::vector<ScriptInfoDTO>>(std::vector{info}))), [&, info] {
                             const auto rsp = LumoraTest::Await(client->GetInfoByIds(std::nullopt, {info.Id}));
                             ASSERT_TRUE(rsp.IsSuccess() && rsp.Content && rsp.Content->size() == 1);
                             EXPECT_TRUE(bounded((*rsp.Content)[0].Describe));
                             EXPECT_EQ((*rsp.Content)[0].UpdateLink, Text(longData));
                         }});
    }
    {
        UserAuthenticatorResponse cloud;
        cloud.Name = huge;
        cloud.Remarks = huge;
        cloud.Token = std::vector<std::uint8_t>(MaxDisplayTextBytes + 10, 7);
        cases.push_back({"cloud authenticators", "/authenticator/authenticators",
                         CompactOf(std::optional(ApiRsp<std::vector<UserAuthenticatorResponse>>(std::vector{cloud}))),
                         [&, cloud] {
                             const auto rsp = LumoraTest::Await(client->GetAuthenticators());
                             ASSERT_TRUE(rsp.IsSuccess() && rsp.Content && rsp.Content->size() == 1);
                             EXPECT_TRUE(bounded((*rsp.Content)[0].Name));
                             EXPECT_TRUE(bounded((*rsp.Content)[0].Remarks));
                             EXPECT_EQ((*rsp.Content)[0].Token, cloud.Token);
                         }});
        cases.push_back({"password question", "/authenticator/independentpasswords/getquestion",
                         CompactOf(std::optional(ApiRsp<std::string>(huge))), [&] {
                             const auto rsp = LumoraTest::Await(client->GetIndependentPasswordQuestion());
                             ASSERT_TRUE(rsp.IsSuccess());
                             EXPECT_TRUE(bounded(rsp.Content));
                         }});
    }
    // The sign-in stores the profile before it returns: what is stored is bounded as well.
    {
        LoginOrRegisterResponse login;
        login.AuthToken = Token("access-2", "refresh-2");
        login.AuthToken->AccessToken = longData;
        login.User = profile;
        login.IsLoginOrRegister = true;
        login.PhoneNumber = huge;
        cases.push_back({"sign-in", "/identity/v1/account/loginorregister",
                         CompactOf(std::optional(ApiRsp<LoginOrRegisterResponse>(login))), [&] {
                             LoginOrRegisterRequest request;
                             request.PhoneNumber = "13800000000";
                             request.SmsCode = "123456";
                             const auto rsp = LumoraTest::Await(client->LoginOrRegister(request));
                             ASSERT_TRUE(rsp.IsSuccess() && rsp.Content && rsp.Content->User);
                             profileChecked(*rsp.Content->User);
                             EXPECT_EQ(rsp.Content->AuthToken->AccessToken, Text(longData));
                             EXPECT_TRUE(bounded(rsp.Content->PhoneNumber));
                             ASSERT_TRUE(users->info && users->user);
                             profileChecked(*users->info);
                             EXPECT_TRUE(bounded(users->user->PhoneNumber));
                             EXPECT_EQ(users->user->AuthToken->AccessToken, Text(longData));
                         }});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        users->user = signedIn;
        Record(c.path, c.answer);
        c.callAndCheck();
    }

    // A text the program acts on that no real value reaches is not cut (it would steer elsewhere):
    // the answer is refused, naming it in words (its field only in the log), in the person's
    // language, and the caller keeps what it had.
    AccelerateProjectDTO overlong;
    overlong.Name = "Steam";
    overlong.MatchDomainNames = std::string(MaxDataTextBytes + 1, 'a');
    AccelerateProjectGroupDTO group;
    group.Items.emplace().push_back(overlong);
    Record("/accelerator/projectgroups",
           CompactOf(std::optional(ApiRsp<std::vector<AccelerateProjectGroupDTO>>(std::vector{group}))));
    Texts::UICulture::SetChain({"en-US", "en"});
    const auto refused = LumoraTest::Await(client->All());
    Texts::UICulture::SetChain({});
    EXPECT_FALSE(refused.IsSuccess());
    EXPECT_FALSE(refused.Content);
    EXPECT_EQ(refused.InternalMessage,
              Text("The service's answer holds a value too long to use (the list of sites) and was refused"));
    // The chain is the neutral culture's again.
    EXPECT_EQ(ApiConnection::PersonFacingFailure(refused),
              Text("\u670D\u52A1\u7AEF\u7684\u54CD\u5E94\u4E2D\u6709\u8FC7\u957F\u7684\u503C\uFF08"
                   "\u7F51\u7AD9\u5217\u8868\uFF09\uFF0C\u5DF2\u62D2\u7EDD\u63A5\u6536"));
}

TEST_F(MicroServiceClientTest, EmptyIdListAndNoAddressFamilyMakeNoRequest)
{
    const ApiRsp<std::vector<ScriptInfoDTO>> infos = LumoraTest::Await(client->GetInfoByIds(std::nullopt, {}));
    EXPECT_EQ(infos.Code, ApiRspCode::OK);
    ASSERT_TRUE(infos.Content);
    EXPECT_TRUE(infos.Content->empty());
    const ApiRsp<std::string> ip = LumoraTest::Await(client->GetMyIP(false, false));
    EXPECT_EQ(ip.Code, ApiRspCode::OK);
    EXPECT_FALSE(ip.Content);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(MicroServiceClientTest, GetMyIPTrimsAnAddressAndNeverThrows)
{
    QByteArray reply;
    server.On("/echo6", [&](const HttpTestRequest&) { return Reply(200, "text/plain", reply); });
    server.On("/echo4", [&](const HttpTestRequest&) { return Reply(200, "text/plain", "203.0.113.7"); });

    reply = "  2001:db8::1 \r\n";
    ApiRsp<std::string> rsp = LumoraTest::Await(client->GetMyIP(false, true));
    EXPECT_EQ(rsp.Code, ApiRspCode::OK);
    EXPECT_EQ(rsp.Content, std::optional<std::string>("2001:db8::1"));

    reply = "<html>not an address</html>";
    rsp = LumoraTest::Await(client->GetMyIP(false, true));
    EXPECT_EQ(rsp.Code, ApiRspCode::OK);
    EXPECT_FALSE(rsp.Content);

    // IPv4 wins when both are wanted.
    rsp = LumoraTest::Await(client->GetMyIP(true, true));
    EXPECT_EQ(rsp.Content, std::optional<std::string>("203.0.113.7"));

    // A failed request (here a 404) is a failed envelope, not an exception.
    server.On("/echo6", [](const HttpTestRequest&) { return Reply(404, "text/plain", "no"); });
    rsp = LumoraTest::Await(client->GetMyIP(false, true));
    EXPECT_FALSE(rsp.IsSuccess());
    EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
    EXPECT_TRUE(rsp.ClientException);
}

TEST_F(MicroServiceClientTest, SmsInsideTheWindowIsAnsweredWithoutTheService)
{
    Record("/identity/vcodes/sms");
    SendSmsRequest sms;
    sms.PhoneNumber = "13800000000";
    sms.Type = SmsCodeType::LoginOrRegister;
    EXPECT_EQ(LumoraTest::Await(client->SendSms(sms)).Code, ApiRspCode::OK);
    now = now.AddSeconds(79);
    const ApiRsp<> throttled = LumoraTest::Await(client->SendSms(sms));
    EXPECT_EQ(throttled.Code, ApiRspCode::SmsCodeAlreadySent);
    EXPECT_EQ(throttled.InternalMessage, std::optional<std::string>("1"));
    EXPECT_EQ(server.Hits("/identity/vcodes/sms"), 1);
    const std::optional<std::int64_t> left =
        client->SmsThrottle().RemainingTicks(now, AuthMessageClientHelper::KeyOf(sms));
    ASSERT_TRUE(left);
    EXPECT_EQ(*left, 5'000'000); // half a second
    now = now.AddSeconds(1);
    EXPECT_EQ(LumoraTest::Await(client->SendSms(sms)).Code, ApiRspCode::OK);
    EXPECT_EQ(server.Hits("/identity/vcodes/sms"), 2);
}

TEST_F(MicroServiceClientTest, SignInAnswerStoresTheUserAndRefreshedTokensReplaceTheSignedInPair)
{
    LoginOrRegisterResponse answer;
    answer.AuthToken = Token("signed-access", "signed-refresh");
    answer.IsLoginOrRegister = true;
    const Guid id(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7);
    answer.User = IdentityUserInfoDTO();
    answer.User->Id = id;
    ApiRsp<LoginOrRegisterResponse> envelope{std::optional(answer)};
    Record("/identity/v1/account/loginorregister", CompactOf(std::optional(envelope)));

    LoginOrRegisterRequest login;
    const ApiRsp<LoginOrRegisterResponse> rsp = LumoraTest::Await(client->LoginOrRegister(login));
    ASSERT_EQ(rsp.Code, ApiRspCode::OK);
    ASSERT_TRUE(users->user);
    EXPECT_EQ(users->user->UserId, id);
    EXPECT_EQ(users->user->AuthToken->AccessToken, "signed-access");
    EXPECT_EQ(users->user->PhoneNumber, std::optional<std::string>(""));
    ASSERT_TRUE(users->info);
    EXPECT_EQ(users->info->Id, id);

    LumoraTest::Await(client->SaveAuthTokenAsync(Token("new-access", "new-refresh")));
    EXPECT_EQ(users->user->AuthToken->AccessToken, "new-access");
    EXPECT_EQ(users->user->UserId, id);

    // Nobody signed in: nothing is stored and nothing fails.
    users->user.reset();
    LumoraTest::Await(client->SaveAuthTokenAsync(Token("stray", "stray")));
    EXPECT_FALSE(users->user);
}

TEST_F(MicroServiceClientTest, UnconfiguredClientIsUnavailableAndCallsEndInEnvelopes)
{
    for (const QString& base : {QString(), QStringLiteral("not a url"), QStringLiteral("/relative/only")}) {
        SCOPED_TRACE(base.toStdString());
        std::unique_ptr<MicroServiceClient> unconfigured = MakeClient(base, Key());
        EXPECT_FALSE(unconfigured->IsAvailable());
        const ApiRsp<> rsp = LumoraTest::Await(unconfigured->SignOut());
        EXPECT_EQ(rsp.Code, ApiRspCode::ClientException);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_TRUE(client->IsAvailable());

    // Without the service's key an encrypted call fails with 1018 before anything is sent.
    Record("/identity/vcodes/sms");
    for (const QByteArray& key : {QByteArray(), QByteArray("\x01\x02", 2)}) {
        std::unique_ptr<MicroServiceClient> keyless = MakeClient(QString::fromLatin1(server.Base()), key);
        EXPECT_THROW(keyless->RSA(), ApiRspCodeException);
        const ApiRsp<> rsp = LumoraTest::Await(keyless->SendSmsCore(SendSmsRequest()));
        EXPECT_EQ(rsp.Code, ApiRspCode::IsNotOfficialChannelPackage);
    }
    EXPECT_EQ(server.Hits("/identity/vcodes/sms"), 0);
    bool logged = false;
    for (const auto& entry : logs.Entries()) {
        logged = logged || entry.messageTemplate == QLatin1String("IsNotOfficialChannelPackage");
    }
    EXPECT_TRUE(logged);
}

} // namespace

namespace {

TEST(WebServiceSettings, ClientOptionsTakeTheAddressAndTheKeyFromTheSettings)
{
    Veyra::Zentrix::Client::WebServiceSettings_ model;
    EXPECT_TRUE(Veyra::Zentrix::Client::WebServiceSettings::ClientOptions(model).ApiBaseUrl.isEmpty());
    model.ApiBaseUrl = QStringLiteral("https://api.example.test/");
    model.RSAPublicKey = QString::fromLatin1(ServiceKey::Instance().CompactPublic().toBase64());
    MicroServiceClientOptions options = Veyra::Zentrix::Client::WebServiceSettings::ClientOptions(model);
    EXPECT_EQ(options.ApiBaseUrl, QStringLiteral("https://api.example.test/"));
    EXPECT_EQ(options.RSASecret, ServiceKey::Instance().CompactPublic());
    EXPECT_EQ(options.MyIPv6Url, QUrl(QStringLiteral("https://api6.ipify.org")));

    model.RSAPublicKey = QStringLiteral("not base64 at all!");
    EXPECT_TRUE(Veyra::Zentrix::Client::WebServiceSettings::ClientOptions(model).RSASecret.isEmpty());
}

} // namespace
