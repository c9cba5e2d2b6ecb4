// SPDX-License-Identifier: GPL-3.0-or-later
// lumora_world_steam_web: Steam's web sites for the journeys (sign-in, mobile confirmations, QR
// approval, the two-factor clock), on 127.0.0.1, from tests/support/SteamWebStandIn.h.
//
//   lumora_world_steam_web <scenario.json>
//
// The scenario (every member optional): {"account": "alice", "password": "hunter2",
// "steamId": "76561198000000042", "guard": "email" | "device" | "none", "code": "ABCDE",
// "now": 1800000000, "confirmations": [{"type": 2, "id": "11", "nonce": "n11", "creator_id": "1",
// "headline": "...", "summary": ["..."], "accept": "Accept", "cancel": "Cancel", "icon": "",
// "creation_time": 1800000000}], "qrDevice": "Living room PC", "qrCountry": "FR",
// "answers": {"/path": {"status": 200, "body": "..."}}}. A path the stand-in does not know
// answers 404. Each request is reported with "read": its form fields and multipart parts.
// Commands: "CONFIRMATIONS" answers "CONFIRMATIONS <json>" (those still listed), "ADD <json>"
// lists one more confirmation (answers "ADDED <count>"), "ANSWERED"
// answers "ANSWERED <json>" ([[id, op], ...]), "APPROVED" answers "APPROVED <json>" (the QR
// approval sent: {"client_id", "confirm", "steamid"}).
#include "StandInProgram.h"
#include "SteamWebStandIn.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

using LumoraTest::HttpTestRequest;

namespace {

QJsonObject ReadFields(const HttpTestRequest& request)
{
    QJsonObject fields;
    const QByteArray type = request.Header("Content-Type");
    if (type.startsWith("multipart")) {
        qsizetype from = 0;
        while ((from = request.body.indexOf("name=\"", from)) >= 0) {
            from += 6;
            const qsizetype close = request.body.indexOf('"', from);
            const QByteArray name = request.body.mid(from, close - from);
            const QByteArray value = LumoraTest::SteamWeb::Part(request.body, name);
            fields.insert(QString::fromLatin1(name), QString::fromLatin1(value));
            from = close;
        }
    } else {
        const QByteArray query =
            request.target.contains('?') ? request.target.mid(request.target.indexOf('?') + 1) : QByteArray();
        for (const auto& source : {query, request.body}) {
            for (const auto& [name, value] : LumoraTest::SteamWeb::ParseForm(source)) {
                fields.insert(QString::fromLatin1(QByteArray::fromPercentEncoding(name)), QString::fromUtf8(value));
            }
        }
    }
    return fields;
}

bool Load(LumoraTest::SteamWebStandIn& steam, QJsonObject& answers, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "lumora_world_steam_web: cannot read the scenario %s\n", qPrintable(path));
        return false;
    }
    QJsonParseError error;
    const QJsonObject scenario = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError) {
        std::fprintf(stderr, "lumora_world_steam_web: the scenario is not JSON: %s\n", qPrintable(error.errorString()));
        return false;
    }
    namespace P = LumoraTest::SteamWeb::P;
    const auto text = [&scenario](const char* name, const std::string& fallback) {
        const QJsonValue value = scenario.value(QLatin1String(name));
        return value.isString() ? value.toString().toStdString() : fallback;
    };
    steam.accountName = text("account", steam.accountName);
    steam.password = text("password", steam.password);
    steam.steamId = std::stoull(text("steamId", std::to_string(steam.steamId)));
    steam.guardCode = text("code", steam.guardCode);
    const std::string guard = text("guard", "email");
    steam.confirmation = guard == "device"    ? P::k_EAuthSessionGuardType_DeviceCode
                         : guard == "none"    ? P::k_EAuthSessionGuardType_None
                         : guard == "confirm" ? P::k_EAuthSessionGuardType_DeviceConfirmation
                                              : P::k_EAuthSessionGuardType_EmailCode;
    if (scenario.contains(QLatin1String("now"))) {
        steam.now = static_cast<std::int64_t>(scenario.value(QLatin1String("now")).toDouble());
    }
    steam.confirmations = scenario.value(QLatin1String("confirmations")).toArray();
    steam.qrDeviceName = text("qrDevice", steam.qrDeviceName);
    steam.qrCountry = text("qrCountry", steam.qrCountry);
    // The program skips the help site by its own name.
    steam.helpTransferUrl = "https://help.steampowered.com/login/settoken";
    answers = scenario.value(QLatin1String("answers")).toObject();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    LumoraWorld::BlockEndingSignals();
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: lumora_world_steam_web <scenario.json>\n", stderr);
        return 2;
    }
    LumoraTest::SteamWebStandIn steam;
    QJsonObject answers;
    if (!Load(steam, answers, QString::fromLocal8Bit(argv[1]))) {
        return 1;
    }
    // Every request is reported before its answer; the scenario's canned answers replace the
    // stand-in's own.
    steam.server.Observe([](const HttpTestRequest& request) {
        LumoraWorld::Report(request, QJsonObject{{QStringLiteral("fields"), ReadFields(request)}});
    });
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        const QJsonObject canned = it.value().toObject();
        const QByteArray body = canned.value(QLatin1String("body")).toString().toUtf8();
        const int status = canned.value(QLatin1String("status")).toInt(200);
        steam.server.On(it.key().toLatin1(),
                        [body, status](const HttpTestRequest&) { return LumoraTest::SteamWeb::Json(body, status); });
    }
    LumoraWorld::StandInProgram program(app);
    program.On("CONFIRMATIONS", [&steam](const QByteArray&) -> QByteArray {
        return "CONFIRMATIONS " + QJsonDocument(steam.confirmations).toJson(QJsonDocument::Compact);
    });
    program.On("ADD", [&steam](const QByteArray& confirmation) -> QByteArray {
        steam.confirmations.append(QJsonDocument::fromJson(confirmation).object());
        return "ADDED " + QByteArray::number(steam.confirmations.size());
    });
    program.On("ANSWERED", [&steam](const QByteArray&) -> QByteArray {
        QJsonArray answered;
        for (const auto& [id, op] : steam.answered) {
            answered.append(QJsonArray{QString::fromLatin1(id), QString::fromLatin1(op)});
        }
        return "ANSWERED " + QJsonDocument(answered).toJson(QJsonDocument::Compact);
    });
    program.On("APPROVED", [&steam](const QByteArray&) -> QByteArray {
        const QJsonObject sent{{QStringLiteral("client_id"), QString::number(steam.confirmation_.client_id())},
                               {QStringLiteral("confirm"), steam.confirmation_.confirm()},
                               {QStringLiteral("steamid"), QString::number(steam.confirmation_.steamid())}};
        return "APPROVED " + QJsonDocument(sent).toJson(QJsonDocument::Compact);
    });
    if (steam.server.Port() == 0) {
        std::fputs("lumora_world_steam_web: cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    LumoraWorld::StandInProgram::Ready(steam.server.Port());
    return app.exec();
}
