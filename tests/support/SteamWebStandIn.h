// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for Steam's web sign-in, mobile confirmations and QR approval on 127.0.0.1: one
// local HTTP server that plays the Web API host, the store, the login site and the community at
// once. It hands out an RSA key, decrypts the password with PKCS#1 v1.5 and checks it, asks for
// a code or an approval, finishes with finalize and cookie transfers, lists confirmations and
// takes their answers, and answers the QR approval's session look-up and confirmation. Link
// OpenSSL::Crypto and Veyra.SteamClient.Web (its messages).
#pragma once

#include "LocalHttpServer.h"

#include "steam-client/web/SteamWebHosts.h"
#include "web/SteamAuthentication.pb.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace LumoraTest {

namespace SteamWeb {

namespace P = lumora::steam;

// A signed-looking JWT of the account with the audiences and expiry given.
inline std::string MakeToken(std::uint64_t steamId, std::int64_t exp, const char* aud = "[\"web\",\"mobile\"]")
{
    const std::string payload = "{\"aud\":" + std::string(aud) + ",\"exp\":" + std::to_string(exp) + ",\"sub\":\"" +
                                std::to_string(steamId) + "\"}";
    return "eyJhbGciOiJFZERTQSJ9." +
           QByteArray::fromStdString(payload)
               .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
               .toStdString() +
           ".c2ln";
}

inline std::map<QByteArray, QByteArray> ParseForm(const QByteArray& body)
{
    std::map<QByteArray, QByteArray> fields;
    for (const QByteArray& pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0) {
            fields[pair.left(eq)] = QByteArray::fromPercentEncoding(pair.mid(eq + 1));
        }
    }
    return fields;
}

// The value of a multipart part.
inline QByteArray Part(const QByteArray& body, const QByteArray& name)
{
    const QByteArray marker = "name=\"" + name + "\"\r\n\r\n";
    const qsizetype at = body.indexOf(marker);
    if (at < 0) {
        return {};
    }
    const qsizetype start = at + marker.size();
    return body.mid(start, body.indexOf("\r\n", start) - start);
}

// A field of a request, whether it came as a form or as multipart.
inline QByteArray FieldOf(const HttpTestRequest& request, const QByteArray& name)
{
    if (request.Header("Content-Type").startsWith("multipart")) {
        return Part(request.body, name);
    }
    const QByteArray query = request.target.contains('?') ? request.target.mid(request.target.indexOf('?') + 1) : "";
    auto fields = ParseForm(request.body);
    if (const auto found = fields.find(name); found != fields.end()) {
        return found->second;
    }
    return ParseForm(query)[name];
}

// The message of a request's "input_protobuf_encoded" field; nullopt when it does not parse.
template <class M>
std::optional<M> Input(const HttpTestRequest& request)
{
    M message;
    if (!message.ParseFromString(QByteArray::fromBase64(FieldOf(request, "input_protobuf_encoded")).toStdString())) {
        return std::nullopt;
    }
    return message;
}

inline HttpTestReply Proto(const google::protobuf::MessageLite& message, const char* eresult = "1")
{
    HttpTestReply reply;
    reply.headers.append(std::make_pair(QByteArray("X-eresult"), QByteArray(eresult)));
    reply.body = QByteArray::fromStdString(message.SerializeAsString());
    return reply;
}

inline HttpTestReply Json(const QByteArray& body, int status = 200)
{
    HttpTestReply reply;
    reply.status = status;
    reply.reason = status == 200 ? "OK" : "Status";
    reply.headers.append(std::make_pair(QByteArray("Content-Type"), QByteArray("application/json")));
    reply.body = body;
    return reply;
}

} // namespace SteamWeb

// Steam, as far as sign-in, confirmations and QR approval need it. The public members are the
// scenario (set before the requests come) and what the stand-in saw.
class SteamWebStandIn
{
public:
    explicit SteamWebStandIn(std::optional<QSslConfiguration> tls = std::nullopt) : server(std::move(tls))
    {
        using namespace SteamWeb;
        key_ = EVP_RSA_gen(1024);
        BIGNUM* n = nullptr;
        BIGNUM* e = nullptr;
        EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_N, &n);
        EVP_PKEY_get_bn_param(key_, OSSL_PKEY_PARAM_RSA_E, &e);
        char* nHex = BN_bn2hex(n);
        char* eHex = BN_bn2hex(e);
        modHex_ = nHex;
        expHex_ = eHex;
        OPENSSL_free(nHex);
        OPENSSL_free(eHex);
        BN_free(n);
        BN_free(e);

        server.On("/login/", [this](const HttpTestRequest&) {
            HttpTestReply reply;
            if (storeFailures > 0) {
                --storeFailures;
                reply.status = 503;
                reply.reason = "Service Unavailable";
                return reply;
            }
            reply.headers.append(
                std::make_pair(QByteArray("Set-Cookie"), QByteArray("sessionid=STORESESSION; Path=/")));
            return reply;
        });
        const auto key = [this](const HttpTestRequest&) {
            P::CAuthentication_GetPasswordRSAPublicKey_Response reply;
            reply.set_publickey_mod(modHex_);
            reply.set_publickey_exp(expHex_);
            reply.set_timestamp(4242);
            return Proto(reply);
        };
        const auto credentials = [this](const HttpTestRequest& request) {
            const auto begin = Input<P::CAuthentication_BeginAuthSessionViaCredentials_Request>(request);
            if (begin) {
                lastCredentials = *begin;
            }
            if (!begin || begin->account_name() != accountName || begin->encryption_timestamp() != 4242 ||
                Decrypt(begin->encrypted_password()) != password) {
                HttpTestReply refused;
                refused.headers.append(std::make_pair(QByteArray("X-eresult"), QByteArray("5")));
                return refused;
            }
            P::CAuthentication_BeginAuthSessionViaCredentials_Response reply;
            reply.set_client_id(11);
            reply.set_request_id("rq");
            reply.set_steamid(steamId);
            reply.add_allowed_confirmations()->set_confirmation_type(confirmation);
            reply.set_interval(pollInterval);
            if (confirmation == P::k_EAuthSessionGuardType_None) {
                approved = true;
            }
            return Proto(reply);
        };
        const auto code = [this](const HttpTestRequest& request) {
            const auto update = Input<P::CAuthentication_UpdateAuthSessionWithSteamGuardCode_Request>(request);
            approved =
                update && update->code() == guardCode && update->client_id() == 11 && update->steamid() == steamId;
            return Proto(P::CAuthentication_UpdateAuthSessionWithSteamGuardCode_Response());
        };
        const auto poll = [this](const HttpTestRequest&) {
            P::CAuthentication_PollAuthSessionStatus_Response reply;
            if (pollsBeforeApproval > 0 && --pollsBeforeApproval == 0) {
                approved = true;
            }
            if (approved) {
                reply.set_refresh_token(MakeToken(steamId, now + 86400));
                reply.set_access_token(MakeToken(steamId, now + 3600));
                reply.set_account_name(accountName);
            } else if (renewUrlOnce) {
                renewUrlOnce = false;
                reply.set_new_challenge_url("https://s.team/q/1/778");
            }
            return Proto(reply);
        };
        for (const char* slash : {"", "/"}) {
            server.On(QByteArray("/IAuthenticationService/GetPasswordRSAPublicKey/v1") + slash, key);
            server.On(QByteArray("/IAuthenticationService/BeginAuthSessionViaCredentials/v1") + slash, credentials);
            server.On(QByteArray("/IAuthenticationService/UpdateAuthSessionWithSteamGuardCode/v1") + slash, code);
            server.On(QByteArray("/IAuthenticationService/PollAuthSessionStatus/v1") + slash, poll);
        }
        server.On("/jwt/checkdevice/" + QByteArray::number(static_cast<qulonglong>(steamId)),
                  [](const HttpTestRequest&) { return HttpTestReply{}; });
        server.On("/IAuthenticationService/BeginAuthSessionViaQR/v1/", [](const HttpTestRequest&) {
            P::CAuthentication_BeginAuthSessionViaQR_Response reply;
            reply.set_client_id(777);
            reply.set_challenge_url("https://s.team/q/1/777");
            reply.set_request_id("qr");
            reply.set_interval(5);
            return Proto(reply);
        });
        server.On("/jwt/finalizelogin", [this](const HttpTestRequest& request) {
            finalizeFields = ParseForm(request.body);
            HttpTestReply reply;
            reply.body = "{\"steamID\":\"" + QByteArray::number(static_cast<qulonglong>(steamId)) +
                         "\",\"transfer_info\":[{\"url\":\"" + server.Base() +
                         "/transfer\",\"params\":{\"nonce\":\"n1\",\"auth\":\"a1\"}},"
                         "{\"url\":\"" +
                         QByteArray::fromStdString(helpTransferUrl) + "\"}]}";
            return reply;
        });
        server.On("/transfer", [](const HttpTestRequest&) {
            HttpTestReply reply;
            reply.headers.append(
                std::make_pair(QByteArray("Set-Cookie"), QByteArray("steamLoginSecure=transferred; Path=/")));
            return reply;
        });
        server.On("/IAuthenticationService/GenerateAccessTokenForApp/v1/", [this](const HttpTestRequest& request) {
            refreshFields = ParseForm(request.body);
            HttpTestReply reply;
            reply.status = refreshRevoked ? 401 : 200;
            reply.body = refreshRevoked ? QByteArray("{\"response\":{}}")
                                        : "{\"response\":{\"access_token\":\"" +
                                              QByteArray::fromStdString(MakeToken(steamId, now + 7200)) + "\"}}";
            return reply;
        });
        server.On("/IAuthenticationService/GetAuthSessionInfo/v1/", [this](const HttpTestRequest&) {
            P::CAuthentication_GetAuthSessionInfo_Response info;
            info.set_device_friendly_name(qrDeviceName);
            info.set_country(qrCountry);
            return Proto(info);
        });
        server.On("/IAuthenticationService/UpdateAuthSessionWithMobileConfirmation/v1/",
                  [this](const HttpTestRequest& request) {
                      if (auto sent =
                              Input<P::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Request>(request)) {
                          confirmation_ = *sent;
                      }
                      confirmationToken = FieldOf(request, "access_token");
                      return Proto(P::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Response());
                  });
        server.On("/parental/ajaxunlock/", [this](const HttpTestRequest& request) {
            HttpTestReply reply;
            reply.body = Part(request.body, "pin") == "1234" ? "{\"success\":true}" : "{\"success\":false}";
            unlockSessionIds.push_back(Part(request.body, "sessionid"));
            return reply;
        });
        server.On("/ITwoFactorService/QueryTime/v0001", [this](const HttpTestRequest&) {
            return Json(R"({"response":{"server_time":")" + QByteArray::number(static_cast<qlonglong>(now)) +
                        R"(","skew_tolerance_seconds":"60","large_time_jink":"86400"}})");
        });
        server.On("/mobileconf/getlist", [this](const HttpTestRequest&) {
            return Json(R"({"success":true,"conf":)" + QJsonDocument(confirmations).toJson(QJsonDocument::Compact) +
                        "}");
        });
        const auto answer = [this](const HttpTestRequest& request) {
            // One answer ("cid"/"ck") or several ("cid[]"/"ck[]", in the form body).
            std::vector<QByteArray> ids;
            const QByteArray form =
                request.method == "GET" ? request.target.mid(request.target.indexOf('?') + 1) : request.body;
            for (const QByteArray& pair : form.split('&')) {
                const qsizetype eq = pair.indexOf('=');
                const QByteArray name = QByteArray::fromPercentEncoding(pair.left(eq));
                if (name == "cid" || name == "cid[]") {
                    ids.push_back(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
                }
            }
            const QByteArray op = FieldOf(request, "op");
            for (const QByteArray& id : ids) {
                answered.push_back({id, op});
                for (qsizetype i = 0; i < confirmations.size(); ++i) {
                    if (confirmations[i].toObject().value(QStringLiteral("id")).toString().toLatin1() == id) {
                        confirmations.removeAt(i);
                        break;
                    }
                }
            }
            return Json(R"({"success":true})");
        };
        server.On("/mobileconf/ajaxop", answer);
        server.On("/mobileconf/multiajaxop", answer);
    }
    ~SteamWebStandIn() { EVP_PKEY_free(key_); }

    // Steam's sites, all at this stand-in; the cookie domain is 127.0.0.1.
    Veyra::SteamClient::SteamWebHosts Hosts() const
    {
        Veyra::SteamClient::SteamWebHosts hosts;
        const QUrl base(QString::fromLatin1(server.Base()));
        hosts.WebApi = hosts.Store = hosts.Login = hosts.Community = base;
        hosts.HelpHost = QStringLiteral("help.invalid");
        hosts.BroadcastHost = QStringLiteral("broadcast.invalid");
        hosts.CommunityCookieDomain = hosts.StoreCookieDomain = "127.0.0.1";
        return hosts;
    }
    SteamWebStandIn(const SteamWebStandIn&) = delete;
    SteamWebStandIn& operator=(const SteamWebStandIn&) = delete;

    std::string Decrypt(const std::string& base64) const
    {
        const QByteArray cipher = QByteArray::fromBase64(QByteArray::fromStdString(base64));
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key_, nullptr);
        EVP_PKEY_decrypt_init(ctx);
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        std::size_t size = 512;
        std::string plain(size, '\0');
        const int ok = EVP_PKEY_decrypt(ctx, reinterpret_cast<unsigned char*>(plain.data()), &size,
                                        reinterpret_cast<const unsigned char*>(cipher.constData()),
                                        static_cast<std::size_t>(cipher.size()));
        EVP_PKEY_CTX_free(ctx);
        plain.resize(ok > 0 ? size : 0);
        return plain;
    }

    LocalHttpServer server;
    // The account.
    std::string accountName = "alice";
    std::string password = "hunter2";
    std::uint64_t steamId = 76561198000000042ULL;
    // The second factor asked for after the password (None: signed in at once) and the code.
    SteamWeb::P::EAuthSessionGuardType confirmation = SteamWeb::P::k_EAuthSessionGuardType_EmailCode;
    std::string guardCode = "ABCDE";
    // Steam's clock (Unix seconds): the two-factor time query answers it; tokens handed out expire
    // an hour (access), two hours (a refreshed access) and a day (refresh) after it.
    std::int64_t now = 1'800'000'000;
    // The confirmations listed (mobileconf/getlist "conf"); an answered one leaves the list.
    QJsonArray confirmations;
    // The sign-in request that a QR approval looks up.
    std::string qrDeviceName = "Living room PC";
    std::string qrCountry = "FR";
    // The help site's transfer the sign-in's finalisation lists; a client skips the help host.
    std::string helpTransferUrl = "https://help.invalid/login/settoken";

    // What was seen.
    SteamWeb::P::CAuthentication_BeginAuthSessionViaCredentials_Request lastCredentials;
    SteamWeb::P::CAuthentication_UpdateAuthSessionWithMobileConfirmation_Request confirmation_;
    QByteArray confirmationToken;
    std::map<QByteArray, QByteArray> finalizeFields;
    std::map<QByteArray, QByteArray> refreshFields;
    std::vector<QByteArray> unlockSessionIds;
    std::vector<std::pair<QByteArray, QByteArray>> answered; // confirmation id, op ("allow", "cancel")
    bool approved = false;
    bool refreshRevoked = false;
    bool renewUrlOnce = false;
    int pollsBeforeApproval = 0;
    int storeFailures = 0;
    float pollInterval = 0;

private:
    EVP_PKEY* key_ = nullptr;
    std::string modHex_;
    std::string expHex_;
};

} // namespace LumoraTest
