// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for Steam's mobile endpoints on 127.0.0.1: one local HTTP server that plays the Web
// API host, the community site and the login site at once, with canned answers per path, the
// form fields of what was sent, and the client options that point a Steam web client at it.
#pragma once

#include "plugins/authenticator/core/SteamClient.h"

#include "LocalHttpServer.h"

#include <QByteArray>
#include <QUrl>

#include <cstdint>
#include <string>

namespace LumoraTest {

inline LocalHttpServer::Route Answer(QByteArray body, int status = 200, QByteArray reason = "OK")
{
    return [=](const HttpTestRequest&) {
        HttpTestReply reply;
        reply.status = status;
        reply.reason = reason;
        reply.body = body;
        return reply;
    };
}

// The value of a form field of a body (or a query), decoded enough for the plain values tests send.
inline std::string Field(const QByteArray& body, const QByteArray& name)
{
    for (const QByteArray& pair : body.split('&')) {
        if (pair.startsWith(QByteArray(name).append('='))) {
            return QByteArray::fromPercentEncoding(QByteArray(pair.mid(name.size() + 1)).replace('+', ' '))
                .toStdString();
        }
    }
    return "<absent>";
}

struct SteamMobileStandIn {
    LocalHttpServer server;

    Veyra::SteamClient::SteamWebHosts Hosts() const
    {
        Veyra::SteamClient::SteamWebHosts hosts;
        const QUrl base(QString::fromLatin1(server.Base()));
        hosts.WebApi = base;
        hosts.Community = base;
        hosts.Login = base;
        hosts.Store = base;
        return hosts;
    }

    VovOzoz::SteamClient::Options ClientOptions() const
    {
        VovOzoz::SteamClient::Options options;
        options.Hosts = Hosts();
        return options;
    }

    static constexpr const char* QueryTimePath = "/ITwoFactorService/QueryTime/v0001";

    // The two-factor time query answers with this server clock (Unix seconds).
    void AnswerQueryTime(std::int64_t serverSeconds, int status = 200, QByteArray reason = "OK")
    {
        server.On(QueryTimePath, Answer(R"({"response":{"server_time":")" + QByteArray::number(serverSeconds) +
                                            R"(","skew_tolerance_seconds":"60","large_time_jink":"86400"}})",
                                        status, reason));
    }

    // The requests to one path, in order.
    std::vector<HttpTestRequest> To(const QByteArray& path) const
    {
        std::vector<HttpTestRequest> found;
        for (const HttpTestRequest& request : server.Requests())
            if (request.target.split('?').value(0) == path)
                found.push_back(request);
        return found;
    }
};

} // namespace LumoraTest
