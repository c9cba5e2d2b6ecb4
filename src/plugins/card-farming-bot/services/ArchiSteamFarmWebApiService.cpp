// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/card-farming-bot/services/ArchiSteamFarmWebApiService.h"

#include "plugins/card-farming-bot/services/ArchiSteamFarmJson.h"
#include "plugins/card-farming-bot/services/BotTexts.h"

#include <variant>

namespace Veyra::Zentrix::Services {

using namespace ArchiSteamFarm;

// Turns bot operations into HTTP requests to the bot's local interface and its replies into ApiRsp
// envelopes. A call first checks the bot names and serializes the body where it has them, then
// goes through Send, which builds the request with Prepare, awaits the client and reads the reply
// with ToEnvelope. Failures found on the way are passed to Show, which hands them to the display
// callback. The base address, the password and a stored refusal are shared by all calls: the first
// two are read anew for each request, and once a 401 or 403 is stored, Send returns it without any
// traffic.
bool IsValidBotNames(const QString& names)
{
    // The limit counts UTF-16 units of the whole comma-separated list, not of one name.
    if (names.isEmpty() || names.size() > 1024) {
        return false;
    }
    // split keeps empty parts, so "a,,b" and "a," each yield an empty name and the whole list is
    // refused.
    for (const QString& name : names.split(u',')) {
        const QString trimmed = name.trimmed();
        // Percent-encoding leaves dots as they are, and resolving a URL removes dot segments:
        // "Api/Bot/.." would become "Api/" and address something other than a bot.
        if (trimmed.isEmpty() || trimmed == u"." || trimmed == u"..") {
            return false;
        }
        // Runs over the untrimmed name, so "bot" followed by a tab (0x09) is refused although
        // trimming would have dropped the tab. A space (0x20) passes and is encoded later.
        for (const QChar c : name) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'/' || c == u'\\' || c == u'?' || c == u'#' ||
                c == u'%') {
                return false;
            }
        }
    }
    return true;
}

// The default address is set here so that requests have a base to resolve against before SetIPCUrl
// is called.
ArchiSteamFarmWebApiServiceImpl::ArchiSteamFarmWebApiServiceImpl(std::shared_ptr<Common::HttpClient> client,
                                                                 ErrorDisplay display)
    : client_(std::move(client)), display_(std::move(display)), base_(DefaultBaseAddress())
{
}

QUrl ArchiSteamFarmWebApiServiceImpl::DefaultBaseAddress()
{
    return QUrl(QStringLiteral("http://localhost:1242/"));
}

// An address that does not parse, is relative or has no host is ignored without a report, and the
// previous base stays in use.
void ArchiSteamFarmWebApiServiceImpl::SetIPCUrl(const QString& url)
{
    QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty()) {
        return;
    }
    if (!parsed.path().endsWith(u'/')) {
        parsed.setPath(parsed.path() + u'/');
    }
    base_ = parsed;
}

// The display callback may be empty; failures then reach the caller only through the returned
// envelope.
void ArchiSteamFarmWebApiServiceImpl::Show(const QString& path, const ApiRsp<>& response) const
{
    if (display_ && !response.IsSuccess()) {
        display_(path, response);
    }
}

// Gives either the JSON text or a failure envelope, so an exception from the serializer never
// leaves this function and the caller can return before anything is sent.
template <class TRequest>
std::variant<std::string, ApiRsp<>> ArchiSteamFarmWebApiServiceImpl::SerializeBody(const TRequest& request)
{
    try {
        return ArchiSteamFarmJson::Serialize(request);
    } catch (...) {
        ApiRsp<> failure(std::current_exception());
        failure.InternalMessage = "Serialize request fail";
        return failure;
    }
}

ArchiSteamFarmWebApiServiceImpl::Prepared
ArchiSteamFarmWebApiServiceImpl::Prepare(const QByteArray& method, const QString& path,
                                         std::optional<std::string> body) const
{
    Prepared prepared;
    // Expects a path whose names are already percent-encoded. A malformed one throws, and as Send
    // does not catch it, the exception reaches whoever awaits the call.
    const QUrl relative(path, QUrl::StrictMode);
    if (!relative.isValid()) {
        throw std::invalid_argument("The request path is not a valid address.");
    }
    auto request = std::make_shared<Common::HttpRequestMessage>(method, base_.resolved(relative));
    // Comes before the version, content and headers below, so that the values chosen here are
    // written last.
    client_->UseDefault(*request);
    request->Version = {1, 1};
    // No body and an empty body differ: without one, neither the content nor the Content-Type
    // header is set.
    if (body) {
        request->Content = QByteArray::fromStdString(*body);
        request->Headers.Set("Content-Type", "application/json;charset=utf-8");
    }
    // With no password the header is left out altogether instead of being sent empty.
    if (!password_.isEmpty()) {
        request->Headers.Set("Authentication", password_.toUtf8());
    }
    prepared.Request = std::move(request);
    return prepared;
}

namespace {

// The bot's reply as an envelope: 200 when it says Success, else the HTTP status; 1000 for a body
// without a JSON value; 1006 when the body cannot be read as the reply.
template <class TResult>
ApiRsp<TResult> ToEnvelope(const Common::HttpResponseMessage& response)
{
    using Reply = std::conditional_t<std::is_void_v<TResult>, GenericResponse, GenericResponseOf<TResult>>;
    ApiRsp<TResult> result;
    try {
        // The view reads the response's own buffer without a copy, so the response must outlive
        // this call; Send holds it until the envelope is built.
        const auto reply = ArchiSteamFarmJson::Deserialize<Reply>(
            std::string_view(response.Content.constData(), static_cast<std::size_t>(response.Content.size())));
        if (!reply) {
            result.Code = ApiRspCode::NoResponseContent;
        } else {
            // The reply's own flag wins over the HTTP status. A reply without Success that came
            // with status 400 gets code 400, and the bot's message is kept in both cases.
            result.Code = reply->Success ? ApiRspCode::OK : static_cast<ApiRspCode>(response.StatusCode);
            result.InternalMessage = reply->Message;
            if constexpr (!std::is_void_v<TResult>) {
                // Result may be absent even when the reply says Success; Content then keeps its
                // initial value, so a success code alone does not prove that there is data.
                if (reply->Result) {
                    result.Content = *reply->Result;
                }
            }
        }
    } catch (...) {
        // Replaces the whole envelope, so nothing set before the exception remains in it.
        result = ApiRsp<TResult>(std::current_exception());
        result.InternalMessage = "Serialize response fail";
    }
    return result;
}

} // namespace

// The parameters are taken by value because the coroutine suspends during the request, and
// references to a caller's temporaries could dangle by then.
template <class TResult>
QCoro::Task<ApiRsp<TResult>> ArchiSteamFarmWebApiServiceImpl::Send(QByteArray method, QString path,
                                                                   std::optional<std::string> body,
                                                                   Common::CancellationToken token)
{
    // Returns the stored status and message without calling Show. After one 401, each later call
    // gets 401 at once.
    if (refused_) {
        co_return ApiRsp<TResult>(static_cast<ApiRspCode>(refused_->first), refused_->second);
    }
    // The base address and password are read here, so a change made while the request is under way
    // affects only later ones.
    Prepared prepared = Prepare(method, path, std::move(body));
    const Common::HttpResponsePtr response = co_await client_->SendAsync(prepared.Request, token);
    // Tested before ToEnvelope, so the body of a refusal is not parsed and the user gets the
    // program's own text.
    if (response->StatusCode == 401 || response->StatusCode == 403) {
        const std::string message =
            (response->StatusCode == 401 ? BotTexts::WrongIPCPassword() : BotTexts::IPCBanned()).toStdString();
        // Shown once: later requests are not sent while the refusal stands (see above).
        refused_.emplace(response->StatusCode, message);
        Show(path, ApiRsp<>(static_cast<ApiRspCode>(response->StatusCode), message));
        co_return ApiRsp<TResult>(static_cast<ApiRspCode>(response->StatusCode), message);
    }
    ApiRsp<TResult> result = ToEnvelope<TResult>(*response);
    Show(path, result);
    co_return result;
}

QCoro::Task<ApiRsp<>> ArchiSteamFarmWebApiServiceImpl::SendPlain(QByteArray method, QString path,
                                                                 std::optional<std::string> body,
                                                                 Common::CancellationToken token)
{
    co_return co_await Send<void>(std::move(method), std::move(path), std::move(body), token);
}

namespace {

ApiRsp<> InvalidNames()
{
    return ApiRsp<>(ApiRspCode::Fail, std::string("The bot name is not valid."));
}

} // namespace

// Usable only in a coroutine returning ApiRsp, with a local named path in scope. It declares
// serialized and body in the caller's scope, so it can appear once per function, and it returns
// from the caller on failure.
#define LUMORA_BOT_BODY(request)                                                                                       \
    auto serialized = SerializeBody(request);                                                                          \
    if (auto* failure = std::get_if<ApiRsp<>>(&serialized)) {                                                          \
        Show(path, *failure);                                                                                          \
        co_return std::move(*failure);                                                                                 \
    }                                                                                                                  \
    std::optional<std::string> body = std::get<std::string>(std::move(serialized));

// Reads the caller's names and path. It stands before LUMORA_BOT_BODY where both are used, so a
// bad name is reported without serializing the request.
#define LUMORA_BOT_NAMES()                                                                                             \
    if (!IsValidBotNames(names)) {                                                                                     \
        const ApiRsp<> invalid = InvalidNames();                                                                       \
        Show(path, invalid);                                                                                           \
        co_return invalid;                                                                                             \
    }

QCoro::Task<ApiRsp<VUZResponse>> ArchiSteamFarmWebApiServiceImpl::Get(Common::CancellationToken token)
{
    co_return co_await Send<VUZResponse>("GET", QStringLiteral("Api/ASF"), std::nullopt, token);
}

QCoro::Task<ApiRsp<>> ArchiSteamFarmWebApiServiceImpl::Post(VUZRequest request, Common::CancellationToken token)
{
    const QString path = QStringLiteral("Api/ASF");
    LUMORA_BOT_BODY(request)
    co_return co_await SendPlain("POST", path, std::move(body), token);
}

// Goes through Send like the other calls: while a refusal is stored, the bot is not asked to exit
// and the caller gets the refusal.
QCoro::Task<ApiRsp<>> ArchiSteamFarmWebApiServiceImpl::Exit(Common::CancellationToken token)
{
    co_return co_await SendPlain("POST", QStringLiteral("Api/ASF/Exit"), std::nullopt, token);
}

QCoro::Task<ApiRsp<BotMap>> ArchiSteamFarmWebApiServiceImpl::BotGet(QString names, Common::CancellationToken token)
{
    // The names stay unencoded here because this path is only for display; the one that is sent is
    // built separately below.
    const QString path = QStringLiteral("Api/Bot/") + names;
    // Written out because LUMORA_BOT_NAMES returns an ApiRsp without a result type, while this
    // method returns one holding a BotMap.
    if (!IsValidBotNames(names)) {
        ApiRsp<BotMap> invalid(ApiRspCode::Fail, std::string("The bot name is not valid."));
        Show(path, invalid);
        co_return invalid;
    }
    // The comma is exempt from encoding because it separates the names: "a b,c" is sent as
    // "a%20b,c".
    co_return co_await Send<BotMap>(
        "GET", QStringLiteral("Api/Bot/") + QString::fromLatin1(QUrl::toPercentEncoding(names, ",")), std::nullopt,
        token);
}

QCoro::Task<ApiRsp<>> ArchiSteamFarmWebApiServiceImpl::BotPost(QString names, BotRequest request,
                                                               Common::CancellationToken token)
{
    const QString path = QStringLiteral("Api/Bot/") + names;
    LUMORA_BOT_NAMES()
    LUMORA_BOT_BODY(request)
    co_return co_await SendPlain("POST",
                                 QStringLiteral("Api/Bot/") + QString::fromLatin1(QUrl::toPercentEncoding(names, ",")),
                                 std::move(body), token);
}

QCoro::Task<ApiRsp<>> ArchiSteamFarmWebApiServiceImpl::BotDelete(QString names, Common::CancellationToken token)
{
    const QString path = QStringLiteral("Api/Bot/") + names;
    LUMORA_BOT_NAMES()
    co_return co_await SendPlain("DELETE",
                                 QStringLiteral("Api/Bot/") + QString::fromLatin1(QUrl::toPercentEncoding(names, ",")),
                                 std::nullopt, token);
}

QCoro::Task<ApiRsp<>> ArchiSteamFarmWebApiServiceImpl::PausePost(QString names, BotPauseRequest request,
                                                                 Common::CancellationToken token)
{
    // The suffix is part of the path literal, not of the names, so its slash is never encoded and
    // stays a separator.
    const QString path = QStringLiteral("Api/Bot/") + names + QStringLiteral("/Pause");
    LUMORA_BOT_NAMES()
    LUMORA_BOT_BODY(request)
    co_return co_await SendPlain("POST",
                                 QStringLiteral("Api/Bot/") + QString::fromLatin1(QUrl::toPercentEncoding(names, ",")) +
                                     QStringLiteral("/Pause"),
                                 std::move(body), token);
}

// Suffix must be a string literal, as QStringLiteral requires. For the name "bot1", "/Resume"
// gives a POST without a body to "Api/Bot/bot1/Resume".
#define LUMORA_BOT_ACTION(Function, Suffix)                                                                            \
    QCoro::Task<ApiRsp<>> ArchiSteamFarmWebApiServiceImpl::Function(QString names, Common::CancellationToken token)    \
    {                                                                                                                  \
        const QString path = QStringLiteral("Api/Bot/") + names + QStringLiteral(Suffix);                              \
        LUMORA_BOT_NAMES()                                                                                             \
        co_return co_await SendPlain("POST",                                                                           \
                                     QStringLiteral("Api/Bot/") +                                                      \
                                         QString::fromLatin1(QUrl::toPercentEncoding(names, ",")) +                    \
                                         QStringLiteral(Suffix),                                                       \
                                     std::nullopt, token);                                                             \
    }
LUMORA_BOT_ACTION(ResumePost, "/Resume")
LUMORA_BOT_ACTION(StartPost, "/Start")
LUMORA_BOT_ACTION(StopPost, "/Stop")
#undef LUMORA_BOT_ACTION

QCoro::Task<ApiRsp<std::string>> ArchiSteamFarmWebApiServiceImpl::CommandPost(CommandRequest request,
                                                                              Common::CancellationToken token)
{
    const QString path = QStringLiteral("Api/Command");
    auto serialized = SerializeBody(request);
    if (auto* failure = std::get_if<ApiRsp<>>(&serialized)) {
        Show(path, *failure);
        // The failure envelope has no result type, so the exception and the message are carried
        // over into one that fits this method's return type.
        ApiRsp<std::string> result(failure->ClientException);
        result.InternalMessage = failure->InternalMessage;
        co_return result;
    }
    co_return co_await Send<std::string>("POST", path, std::get<std::string>(std::move(serialized)), token);
}

} // namespace Veyra::Zentrix::Services
