// SPDX-License-Identifier: GPL-3.0-or-later
// The client of the card-farming bot's local HTTP interface. Every operation is one request to
// the bot's root address (127.0.0.1 and the port of the running bot); the bot's JSON envelope
// becomes a response envelope: 200 when the bot says Success, else the HTTP status; 1000 for a
// body without a JSON value; 1006 when the request or the reply cannot be converted. Transport
// failures (refused, time-out, cancelled) are not envelopes: they reach the caller as
// exceptions. Every non-success envelope is also handed to the error display.
//
// Bot names are checked (IsValidBotNames) before they become part of a path: a name that could
// change the request's path gives code 1002 without a request. When an IPC password is set it
// travels in the "Authentication" header the bot program reads. The password is never logged.
//
// A refused password (HTTP 401) or a refused client (403: the bot program bans an address for an
// hour after repeated wrong passwords) is shown once, as "wrong IPC password" or the ban; from
// then on no request is sent (each answers the same envelope, not shown again) until a password
// is set again, so that polling never runs into the ban.
//
// Runs on the thread that awaits it; SetIPCUrl and SetIPCPassword may be called between
// requests from the same thread.
#pragma once

#include "plugins/card-farming-bot/services/BotRecords.h"

#include "web-service/models/ApiRsp.h"

#include "common/core/http/HttpClient.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace Veyra::Zentrix::Services {

using WebService::ApiRsp;
using WebService::ApiRspCode;

// True for one or more bot names separated by commas, each non-empty, not "." or "..", and
// without "/", "\\", "?", "#", "%" or control characters.
bool IsValidBotNames(const QString& names);

class ArchiSteamFarmWebApiServiceImpl
{
public:
    // Shown for every non-success envelope: the request path and the envelope.
    using ErrorDisplay = std::function<void(const QString& path, const ApiRsp<>& response)>;

    explicit ArchiSteamFarmWebApiServiceImpl(std::shared_ptr<Common::HttpClient> client, ErrorDisplay display = {});

    // An absolute address becomes the base; anything else leaves the base as it was.
    void SetIPCUrl(const QString& url);
    QUrl BaseAddress() const { return base_; }
    // Empty means none. Lifts a refusal.
    void SetIPCPassword(QString password)
    {
        password_ = std::move(password);
        refused_.reset();
    }
    // The bot program refused this client (401 or 403) since the password was last set.
    bool IsRefused() const { return refused_.has_value(); }
    // The refusal's code: 401 for a wrong password, 403 for a banned address; 0 when none.
    int RefusedCode() const { return refused_ ? refused_->first : 0; }
    // What the refusal says (the UI's language); empty when none.
    QString RefusedMessage() const { return refused_ ? QString::fromStdString(refused_->second) : QString(); }

    QCoro::Task<ApiRsp<ArchiSteamFarm::VUZResponse>> Get(Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> Post(ArchiSteamFarm::VUZRequest request, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> Exit(Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<ArchiSteamFarm::BotMap>> BotGet(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> BotPost(QString names, ArchiSteamFarm::BotRequest request,
                                  Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> BotDelete(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> PausePost(QString names, ArchiSteamFarm::BotPauseRequest request,
                                    Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> ResumePost(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> StartPost(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<>> StopPost(QString names, Common::CancellationToken token = {});
    QCoro::Task<ApiRsp<std::string>> CommandPost(ArchiSteamFarm::CommandRequest request,
                                                 Common::CancellationToken token = {});

    // The plain-HTTP loopback address used until the first SetIPCUrl.
    static QUrl DefaultBaseAddress();

private:
    struct Prepared {
        Common::HttpRequestPtr Request;
        std::optional<ApiRsp<>> Failure;
    };
    Prepared Prepare(const QByteArray& method, const QString& path, std::optional<std::string> body) const;
    template <class TResult>
    QCoro::Task<ApiRsp<TResult>> Send(QByteArray method, QString path, std::optional<std::string> body,
                                      Common::CancellationToken token);
    QCoro::Task<ApiRsp<>> SendPlain(QByteArray method, QString path, std::optional<std::string> body,
                                    Common::CancellationToken token);
    template <class TRequest>
    static std::variant<std::string, ApiRsp<>> SerializeBody(const TRequest& request);
    void Show(const QString& path, const ApiRsp<>& response) const;

    std::shared_ptr<Common::HttpClient> client_;
    ErrorDisplay display_;
    QUrl base_;
    QString password_;
    std::optional<std::pair<int, std::string>> refused_;
};

} // namespace Veyra::Zentrix::Services
