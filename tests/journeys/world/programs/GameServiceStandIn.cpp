// SPDX-License-Identifier: GPL-3.0-or-later
// lumora_world_service: the game service for the journeys, on 127.0.0.1, speaking the web-service
// client's envelope (compact records, encrypted with the request's key when the request came
// encrypted) with a key pair of its own.
//
//   lumora_world_service <scenario.json>
//   lumora_world_service --shapes        the member-name JSON of every record a scenario holds
//
// Before READY it says "RSA <Base64>": its public key in the form of the client's settings
// ("RSAPublicKey"). What it answers comes from the scenario, read again on "LOAD <path>"
// (answered "LOADED"); records are written with their member names ("--shapes" shows them):
//
//   {"user": IdentityUserInfoDTO, "login": LoginOrRegisterResponse, "token": JWTEntity,
//    "notices": [OfficialMessageItemDTO], "articles": [ArticleItemDTO],
//    "advertisements": [AdvertisementDTO] (each request gets those of the type it asks for),
//    "copies": {"advertisements": n}                 each answer of banners repeats them to n
//                                                      entries (an answer of thousands, without
//                                                      a scenario of thousands to read),
//    "projectgroups": [AccelerateProjectGroupDTO], "update": AppVersionDTO or null,
//    "scripts": [ScriptDTO]                          the script workshop, searched by name,
//    "core": ScriptDTO or null                       the core script (GET accelerator/scripts/gm),
//    "scriptinfos": [ScriptInfoDTO]                  the workshop's current versions, answered to
//                                                    POST accelerator/scripts for the ids asked,
//    "question": "..." or null, "answer": "..."      the cloud password's question and answer,
//    "deletebackups": [UserAuthenticatorDeleteBackupResponse]  the tokens deleted from the cloud,
//    "files": {"/path": "<local file>"}                served as they are, for downloads, with
//                                                      an ETag and ranges ("Range: bytes=N-"),
//    "types": {"/path": "<content type>"}              a file's content type (else
//                                                      application/octet-stream), for answers
//                                                      written by hand,
//    "stalls": {"/path": n}                            only the first n bytes of a file are
//                                                      sent, then nothing (a transfer that hangs),
//    "redirects": {"/path": "<address>"}               answered 302 to the address,
//    "oversize": {"/path prefix": n}                   the head of an answer of n bytes, and no
//                                                      byte of it,
//    "bombs": {"/path": {"unpacks_to": n}}             a page of one notice whose text is n bytes,
//                                                      as LZ4-compressed MessagePack,
//    "failures": {"/path": {"code": 401, "message": "..."} or {"status": 503}},
//    "hostile": {"/path": "not-gzip"}                  an answer marked gzip whose body is not,
//               "encrypted-to-plain"                   an encrypted content type to a plain request,
//               "redirect-to-self"                     302 to the very address asked,
//               "broken"                               a head that declares more than is sent,
//    "slow": {"/path": ms}                             the answer sent only that much later}
//
// Each request is reported with "read": the request record it carried (member names), and
// "encrypted". A path the service does not know answers 404.
#include "GameServiceStandIn.h"
#include "StandInProgram.h"

#include "common/base/primitives/JWTEntity.h"
#include "common/base/primitives/PagedModel.h"
#include "common/base/serialization/JsonSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"
#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiMessagePack.h"
#include "web-service/models/ApiRsp.h"
#include "web-service/models/BasicRecords.h"
#include "web-service/models/CatalogueRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <span>
#include <stdexcept>
#include <string>

using namespace Veyra::Common;
using namespace Veyra::Zentrix::WebService;
using LumoraTest::HttpTestReply;
using LumoraTest::HttpTestRequest;

namespace {

const JsonOptions& MemberNames()
{
    static const JsonOptions options = [] {
        JsonOptions o;
        o.UseMemberNames = true;
        return o;
    }();
    return options;
}

template <class T>
T FromScenario(const JsonValue& scenario, const char* name)
{
    if (!scenario.contains(name) || scenario[name].is_null())
        return T{};
    return JsonSerializer::FromJson<T>(scenario[name], MemberNames());
}

template <class T>
QJsonObject ReadJson(const T& value)
{
    const std::string text = JsonSerializer::Serialize(value, MemberNames());
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

class GameService
{
public:
    bool Load(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "lumora_world_service: cannot read the scenario %s\n", qPrintable(path));
            return false;
        }
        try {
            JsonValue scenario = JsonSerializer::Parse(file.readAll().toStdString());
            // Every record is read now, so that a wrong scenario fails at once.
            (void)FromScenario<IdentityUserInfoDTO>(scenario, "user");
            (void)FromScenario<LoginOrRegisterResponse>(scenario, "login");
            (void)FromScenario<JWTEntity>(scenario, "token");
            (void)FromScenario<std::vector<OfficialMessageItemDTO>>(scenario, "notices");
            (void)FromScenario<std::vector<ArticleItemDTO>>(scenario, "articles");
            (void)FromScenario<std::vector<AdvertisementDTO>>(scenario, "advertisements");
            (void)FromScenario<std::vector<AccelerateProjectGroupDTO>>(scenario, "projectgroups");
            (void)FromScenario<std::optional<AppVersionDTO>>(scenario, "update");
            (void)FromScenario<std::vector<ScriptDTO>>(scenario, "scripts");
            (void)FromScenario<std::optional<ScriptDTO>>(scenario, "core");
            (void)FromScenario<std::vector<ScriptInfoDTO>>(scenario, "scriptinfos");
            (void)FromScenario<std::optional<std::string>>(scenario, "question");
            (void)FromScenario<std::optional<std::string>>(scenario, "answer");
            (void)FromScenario<std::vector<UserAuthenticatorDeleteBackupResponse>>(scenario, "deletebackups");
            scenario_ = std::move(scenario);
            return true;
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "lumora_world_service: the scenario %s does not fit: %s\n", qPrintable(path),
                         failure.what());
            return false;
        }
    }

    HttpTestReply Answer(const HttpTestRequest& request)
    {
        const QUrl url(QString::fromLatin1(request.target));
        const std::string path = url.path().toStdString();
        QJsonObject read;
        read.insert(QStringLiteral("encrypted"), !request.Header("App-SKey-Hex").isEmpty());
        HttpTestReply reply;
        try {
            reply = Route(request, path, QUrlQuery(url), read);
        } catch (const std::exception& failure) {
            read.insert(QStringLiteral("failure"), QString::fromUtf8(failure.what()));
            reply = LumoraTest::Reply(400, "text/plain",
                                      QByteArray("the stand-in cannot read the request: ") + failure.what());
        }
        if (scenario_.contains("slow") && scenario_["slow"].contains(path)) {
            reply.delayMs = scenario_["slow"][path].get<int>();
        }
        LumoraWorld::Report(request, read);
        return reply;
    }

private:
    // The request's record, decrypted when it came encrypted.
    template <class T>
    T Body(const HttpTestRequest& request, QJsonObject& read)
    {
        QByteArray bytes = request.body;
        if (const QByteArray hex = request.Header("App-SKey-Hex"); !hex.isEmpty()) {
            bytes = LumoraTest::ServiceKey::Instance().Unwrap(hex).Decrypt(bytes);
        }
        const auto* begin = reinterpret_cast<const std::byte*>(bytes.constData());
        T value = CompactSerializer::Deserialize<T>(
            std::span<const std::byte>(begin, static_cast<std::size_t>(bytes.size())));
        read.insert(QStringLiteral("record"), ReadJson(value));
        return value;
    }

    // A file of the scenario, whole or from the byte a range asks for (when an If-Range names
    // its tag); a stalled one sends only its first bytes.
    HttpTestReply File(const HttpTestRequest& request, const std::string& path)
    {
        const QString name = QString::fromStdString(scenario_["files"][path].get<std::string>());
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly)) {
            return LumoraTest::Reply(404, "text/plain", "missing");
        }
        const QFileInfo info(name);
        const QByteArray tag = '"' + QByteArray::number(info.size()) + '-' +
                               QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + '"';
        HttpTestReply reply = LumoraTest::RangedReply(request, file.readAll(), tag);
        const std::string type = scenario_.contains("types") && scenario_["types"].contains(path)
                                     ? scenario_["types"][path].get<std::string>()
                                     : std::string("application/octet-stream");
        reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", QByteArray::fromStdString(type)));
        if (scenario_.contains("stalls") && scenario_["stalls"].contains(path)) {
            reply.holdAfter = scenario_["stalls"][path].get<qsizetype>();
        }
        return reply;
    }

    // An answer that no client can use as it stands.
    static HttpTestReply Hostile(const HttpTestRequest& request, const std::string& kind)
    {
        const QByteArray envelope =
            LumoraTest::ToQBytes(CompactSerializer::Serialize(std::optional(ApiRsp<>(ApiRspCode::OK))));
        if (kind == "not-gzip") {
            HttpTestReply reply = LumoraTest::Reply(200, "application/x-memorypack", envelope);
            reply.headers.append(std::pair<QByteArray, QByteArray>("Content-Encoding", "gzip"));
            return reply;
        }
        if (kind == "encrypted-to-plain") {
            return LumoraTest::Reply(200, "application/vnd.zorb+x-memorypack", QByteArray(32, '\x5a'));
        }
        if (kind == "redirect-to-self") {
            HttpTestReply reply = LumoraTest::Reply(302, "text/plain", "moved");
            reply.reason = "Found";
            reply.headers.append(std::pair<QByteArray, QByteArray>("Location", request.target));
            return reply;
        }
        if (kind == "broken") {
            HttpTestReply reply = LumoraTest::Reply(200, "application/x-memorypack", envelope);
            reply.declaredLength = envelope.size() + 1000;
            return reply;
        }
        throw std::invalid_argument("no hostile answer '" + kind + "'");
    }

    template <class T>
    static HttpTestReply Success(const HttpTestRequest& request, T content)
    {
        return LumoraTest::CompactReply(request, ApiRsp<T>(std::move(content)));
    }

    // How many entries an answer of the list is repeated to ("copies"), 0 for none asked.
    std::size_t Copies(const char* list) const
    {
        if (!scenario_.contains("copies") || !scenario_["copies"].contains(list))
            return 0;
        return scenario_["copies"][list].get<std::size_t>();
    }

    template <class T>
    static PagedModel<T> Page(std::vector<T> all, const QUrlQuery& query)
    {
        PagedModel<T> page;
        page.Total = static_cast<std::int32_t>(all.size());
        page.Current = std::max(1, query.queryItemValue(QStringLiteral("current")).toInt());
        page.PageSize = query.hasQueryItem(QStringLiteral("pageSize"))
                            ? std::max(1, query.queryItemValue(QStringLiteral("pageSize")).toInt())
                            : std::max<std::int32_t>(1, page.Total);
        const std::size_t from = static_cast<std::size_t>(page.Current - 1) * static_cast<std::size_t>(page.PageSize);
        for (std::size_t i = from; i < all.size() && i < from + static_cast<std::size_t>(page.PageSize); ++i) {
            page.DataSource.push_back(std::move(all[i]));
        }
        return page;
    }

    HttpTestReply Route(const HttpTestRequest& request, const std::string& path, const QUrlQuery& query,
                        QJsonObject& read)
    {
        if (scenario_.contains("redirects") && scenario_["redirects"].contains(path)) {
            HttpTestReply reply = LumoraTest::Reply(302, "text/plain", "moved");
            reply.reason = "Found";
            reply.headers.append(std::pair<QByteArray, QByteArray>(
                "Location", QByteArray::fromStdString(scenario_["redirects"][path].get<std::string>())));
            return reply;
        }
        if (scenario_.contains("hostile") && scenario_["hostile"].contains(path)) {
            return Hostile(request, scenario_["hostile"][path].get<std::string>());
        }
        if (scenario_.contains("files") && scenario_["files"].contains(path)) {
            return File(request, path);
        }
        if (scenario_.contains("oversize")) {
            for (const auto& [prefix, size] : scenario_["oversize"].items()) {
                if (path.starts_with(prefix)) {
                    HttpTestReply reply = LumoraTest::Reply(200, "application/x-memorypack", {});
                    reply.declaredLength = size.get<qsizetype>();
                    reply.holdAfter = 0;
                    return reply;
                }
            }
        }
        if (scenario_.contains("bombs") && scenario_["bombs"].contains(path)) {
            OfficialMessageItemDTO notice;
            notice.Title = "Huge";
            notice.Content = std::string(scenario_["bombs"][path].value("unpacks_to", std::size_t{0}), 'x');
            PagedModel<OfficialMessageItemDTO> page;
            page.Total = 1;
            page.DataSource.push_back(std::move(notice));
            const std::vector<std::byte> packed = MessagePackSerializer::Serialize(
                std::optional(ApiRsp<PagedModel<OfficialMessageItemDTO>>(std::move(page))), ApiMessagePack::Options());
            return LumoraTest::Reply(
                200, "application/x-msgpack",
                QByteArray(reinterpret_cast<const char*>(packed.data()), static_cast<qsizetype>(packed.size())));
        }
        if (scenario_.contains("failures") && scenario_["failures"].contains(path)) {
            const JsonValue& failure = scenario_["failures"][path];
            if (failure.contains("status")) {
                return LumoraTest::Reply(failure["status"].get<int>(), "text/plain", "failure");
            }
            ApiRsp<> envelope(static_cast<ApiRspCode>(failure.value("code", 500)),
                              failure.contains("message")
                                  ? std::optional<std::string>(failure["message"].get<std::string>())
                                  : std::nullopt);
            return LumoraTest::CompactReply(request, envelope);
        }
        if (path == "/basic/officialmessage/message") {
            return Success(request,
                           Page(FromScenario<std::vector<OfficialMessageItemDTO>>(scenario_, "notices"), query));
        }
        if (path.starts_with("/basic/article/order/")) {
            return Success(request,
                           Page(FromScenario<std::vector<ArticleItemDTO>>(scenario_, "articles"), QUrlQuery()));
        }
        if (path.starts_with("/basic/versions/")) {
            auto update = FromScenario<std::optional<AppVersionDTO>>(scenario_, "update");
            if (!update) {
                return LumoraTest::CompactReply(request, ApiRsp<AppVersionDTO>(ApiRspCode::OK));
            }
            return Success(request, std::move(*update));
        }
        if (path == "/accelerator/projectgroups") {
            const auto asked = Body<GetAccelerateProjectGroupRequest>(request, read);
            if (asked.ADType) {
                std::vector<AdvertisementDTO> matching;
                for (AdvertisementDTO& ad : FromScenario<std::vector<AdvertisementDTO>>(scenario_, "advertisements")) {
                    if (ad.Type == *asked.ADType) {
                        matching.push_back(std::move(ad));
                    }
                }
                const std::size_t copies = Copies("advertisements");
                for (std::size_t i = matching.size(), kinds = matching.size(); kinds != 0 && i < copies; ++i) {
                    AdvertisementDTO copy = matching[i % kinds];
                    copy.Order = static_cast<std::int64_t>(i + 1);
                    matching.push_back(std::move(copy));
                }
                return Success(request, std::move(matching));
            }
            return Success(request, FromScenario<std::vector<AccelerateProjectGroupDTO>>(scenario_, "projectgroups"));
        }
        if (path == "/accelerator/scripts/gm") {
            auto core = FromScenario<std::optional<ScriptDTO>>(scenario_, "core");
            if (!core) {
                return LumoraTest::CompactReply(request, ApiRsp<ScriptDTO>(ApiRspCode::OK));
            }
            return Success(request, std::move(*core));
        }
        if (path == "/accelerator/scripts" && request.method == "POST") {
            const auto ids = Body<std::vector<Guid>>(request, read);
            QJsonArray asked;
            for (const Guid& id : ids) {
                asked.append(QString::fromStdString(id.ToString()));
            }
            read.insert(QStringLiteral("ids"), asked);
            std::vector<ScriptInfoDTO> infos;
            for (ScriptInfoDTO& info : FromScenario<std::vector<ScriptInfoDTO>>(scenario_, "scriptinfos")) {
                if (std::find(ids.begin(), ids.end(), info.Id) != ids.end()) {
                    infos.push_back(std::move(info));
                }
            }
            return Success(request, std::move(infos));
        }
        if (path.starts_with("/accelerator/scripts/")) {
            // /accelerator/scripts/<page>/<page size>/<name searched for, percent-encoded>
            const QStringList parts =
                QUrl(QString::fromLatin1(request.target)).path(QUrl::FullyEncoded).split(QLatin1Char('/'));
            QUrlQuery paging;
            if (parts.size() >= 5) {
                paging.addQueryItem(QStringLiteral("current"), parts[3]);
                paging.addQueryItem(QStringLiteral("pageSize"), parts[4]);
            }
            const QString name = parts.size() >= 6 ? QUrl::fromPercentEncoding(parts[5].toUtf8()) : QString();
            std::vector<ScriptDTO> found;
            for (ScriptDTO& script : FromScenario<std::vector<ScriptDTO>>(scenario_, "scripts")) {
                if (name.isEmpty() ||
                    QString::fromStdString(script.Name.value_or(std::string())).contains(name, Qt::CaseInsensitive)) {
                    found.push_back(std::move(script));
                }
            }
            return Success(request, Page(std::move(found), paging));
        }
        if (path == "/authenticator/independentpasswords/getquestion") {
            auto question = FromScenario<std::optional<std::string>>(scenario_, "question");
            if (!question) {
                return LumoraTest::CompactReply(request, ApiRsp<std::string>(ApiRspCode::OK));
            }
            return Success(request, std::move(*question));
        }
        if (path == "/authenticator/independentpasswords/verify") {
            const auto asked = Body<UserAuthenticatorIndependentPasswordVerifyRequest>(request, read);
            const auto answer = FromScenario<std::optional<std::string>>(scenario_, "answer");
            return Success(request, answer.has_value() && asked.Answer == answer);
        }
        if (path == "/authenticator/deletebackups") {
            return Success(
                request, FromScenario<std::vector<UserAuthenticatorDeleteBackupResponse>>(scenario_, "deletebackups"));
        }
        if (path == "/authenticator/deletebackups/recover") {
            (void)Body<UserAuthenticatorDeleteBackupRecoverRequest>(request, read);
            return LumoraTest::CompactReply(request, ApiRsp<>(ApiRspCode::OK));
        }
        if (path == "/bigdataanalysis/activeusers") {
            (void)Body<ActiveUserRecordDTO>(request, read);
            return LumoraTest::CompactReply(request, ApiRsp<>(ApiRspCode::OK));
        }
        if (path == "/identity/v1/account/loginorregister") {
            (void)Body<LoginOrRegisterRequest>(request, read);
            return Success(request, FromScenario<LoginOrRegisterResponse>(scenario_, "login"));
        }
        if (path == "/identity/account/refreshtoken") {
            (void)Body<RefreshTokenRequest>(request, read);
            return Success(request, FromScenario<JWTEntity>(scenario_, "token"));
        }
        if (path == "/identity/v1/manage/refreshuserinfo") {
            return Success(request, FromScenario<IdentityUserInfoDTO>(scenario_, "user"));
        }
        if (path == "/identity/vcodes/sms") {
            (void)Body<SendSmsRequest>(request, read);
            return LumoraTest::CompactReply(request, ApiRsp<>(ApiRspCode::OK));
        }
        if (path == "/identity/manage/signout") {
            return LumoraTest::CompactReply(request, ApiRsp<>(ApiRspCode::OK));
        }
        return LumoraTest::Reply(404, "text/plain", "not found");
    }

    JsonValue scenario_ = JsonValue::object();
};

template <class T>
void Shape(nlohmann::ordered_json& out, const char* name)
{
    out[name] = nlohmann::ordered_json::parse(JsonSerializer::Serialize(T{}, MemberNames()));
}

} // namespace

int main(int argc, char** argv)
{
    LumoraWorld::BlockEndingSignals();
    QCoreApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "--shapes") {
        nlohmann::ordered_json shapes;
        Shape<IdentityUserInfoDTO>(shapes, "user");
        Shape<LoginOrRegisterResponse>(shapes, "login");
        Shape<JWTEntity>(shapes, "token");
        Shape<OfficialMessageItemDTO>(shapes, "notices[]");
        Shape<ArticleItemDTO>(shapes, "articles[]");
        Shape<AdvertisementDTO>(shapes, "advertisements[]");
        Shape<AccelerateProjectGroupDTO>(shapes, "projectgroups[]");
        Shape<AppVersionDTO>(shapes, "update");
        Shape<ScriptDTO>(shapes, "scripts[]");
        Shape<ScriptDTO>(shapes, "core");
        Shape<ScriptInfoDTO>(shapes, "scriptinfos[]");
        Shape<UserAuthenticatorDeleteBackupResponse>(shapes, "deletebackups[]");
        std::puts(shapes.dump(2).c_str());
        return 0;
    }
    if (argc != 2) {
        std::fputs("usage: lumora_world_service <scenario.json> | --shapes\n", stderr);
        return 2;
    }
    GameService service;
    if (!service.Load(QString::fromLocal8Bit(argv[1]))) {
        return 1;
    }
    LumoraWorld::StandInProgram program(app);
    program.On("LOAD", [&service](const QByteArray& path) -> QByteArray {
        return service.Load(QString::fromLocal8Bit(path)) ? "LOADED" : "LOAD-FAILED";
    });
    LumoraTest::LocalHttpServer server;
    server.Otherwise([&service](const HttpTestRequest& request) { return service.Answer(request); });
    if (server.Port() == 0) {
        std::fputs("lumora_world_service: cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    LumoraWorld::Say("RSA " + LumoraTest::ServiceKey::Instance().CompactPublic().toBase64());
    LumoraWorld::StandInProgram::Ready(server.Port());
    return app.exec();
}
