// SPDX-License-Identifier: GPL-3.0-or-later
#include "steam-client/web/SteamWebLookups.h"

#include "steam-client/web/SteamWebJsonContext.h"

#include "common/base/system/Ascii.h"
#include "common/base/system/Exceptions.h"
#include "common/core/common/Log.h"
#include "common/core/http/HttpClientUseCookiesServices.h"

#include <algorithm>
#include <charconv>

namespace Veyra::SteamClient {

using namespace SteamGridDB;

namespace {

// A client's log category: its name.
template <class TClient>
QString Category()
{
    return QString::fromLatin1(TClient::DefaultClientName.data(),
                               static_cast<qsizetype>(TClient::DefaultClientName.size()));
}

std::shared_ptr<Common::HttpClient> MakeClient(const SteamWebLookupOptions& options)
{
    auto handler =
        options.MakeHandler
            ? options.MakeHandler()
            : std::static_pointer_cast<Common::HttpMessageHandler>(
                  Common::HttpClientUseCookiesServiceBaseImpl::CreateHandler(std::make_shared<Common::CookieJar>()));
    auto client = std::make_shared<Common::HttpClient>(std::move(handler));
    client->SetTimeout(std::chrono::seconds(45));
    return client;
}

// GET with the JSON accept header and the program's user agent; the body of a success status.
QCoro::Task<std::optional<std::string>> GetJsonAsync(Common::HttpClient& client, const QUrl& url,
                                                     std::optional<QByteArray> authorization,
                                                     const SteamWebLookupOptions& options, const QString& tag)
{
    std::exception_ptr failure;
    try {
        auto request = std::make_shared<Common::HttpRequestMessage>("GET", url);
        if (authorization) {
            request->Headers.Add("Authorization", *authorization);
        }
        request->Headers.Add("Accept", "application/json");
        if (options.UserAgent) {
            if (const auto agent = options.UserAgent()) {
                request->Headers.Add("User-Agent", QByteArray::fromStdString(*agent));
            }
        }
        const Common::HttpResponsePtr response = co_await client.SendAsync(request);
        if (!response->IsSuccessStatusCode()) {
            co_return std::nullopt;
        }
        co_return response->Content.toStdString();
    } catch (...) {
        failure = std::current_exception();
    }
    Common::Log::Error(tag, failure, QStringLiteral("SendAsync fail, requestUri: {0}"),
                       url.toString(QUrl::RemoveQuery));
    co_return std::nullopt;
}

QUrl WithPathAndQuery(const QUrl& site, const QString& pathAndQuery)
{
    const qsizetype question = pathAndQuery.indexOf(QLatin1Char('?'));
    QUrl url = site;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    url.setPath(base + (question < 0 ? pathAndQuery : pathAndQuery.left(question)));
    if (question >= 0) {
        url.setQuery(pathAndQuery.mid(question + 1));
    }
    return url;
}

// Decodes one answer of a lookup service; an answer that does not decode is logged under the service's
// category and yields nothing.
template <class TAnswer>
std::optional<TAnswer> ParseAnswer(const std::string& body, const QString& category)
{
    try {
        return TAnswer::FromJson(body);
    } catch (const Common::FormatException& e) {
        Common::Log::Error(category, QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

QString JoinErrors(const std::vector<std::string>& errors, const QString& separator)
{
    QStringList texts;
    for (const std::string& error : errors) {
        texts.append(QString::fromStdString(error));
    }
    return texts.join(separator);
}

} // namespace

SteamGridAppData SteamGridDB::SteamGridAppData::FromJson(const std::string& json)
{
    return SteamWebJsonContext::Default().Deserialize<SteamGridAppData>(json);
}

SteamGridItemData SteamGridDB::SteamGridItemData::FromJson(const std::string& json)
{
    return SteamWebJsonContext::Default().Deserialize<SteamGridItemData>(json);
}

SteamMiniProfile SteamMiniProfile::FromJson(const std::string& json)
{
    return SteamWebJsonContext::Default().Deserialize<SteamMiniProfile>(json);
}

std::string DecodeHtmlEntities(std::string_view text)
{
    static const std::pair<std::string_view, std::string_view> Named[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out.push_back(text[i]);
            continue;
        }
        // A reference ends within ten bytes of its "&" ("&#x10ffff;"): the look stops there.
        const std::size_t semicolon = text.substr(0, std::min(text.size(), i + 11)).find(';', i);
        if (semicolon == std::string_view::npos) {
            out.push_back('&');
            continue;
        }
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        bool decoded = false;
        if (name.size() > 1 && name[0] == '#') {
            std::uint32_t code = 0;
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() && code > 0 &&
                code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                if (code < 0x80) {
                    out.push_back(static_cast<char>(code));
                } else if (code < 0x800) {
                    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else if (code < 0x10000) {
                    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                } else {
                    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
                }
                decoded = true;
            }
        } else {
            for (const auto& [entity, value] : Named) {
                if (name == entity) {
                    out += value;
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded) {
            i = semicolon;
        } else {
            out.push_back('&');
        }
    }
    return out;
}

SteamGridDBWebApiServiceImpl::SteamGridDBWebApiServiceImpl(SteamWebLookupOptions options)
    : options_(std::move(options)), client_(MakeClient(options_))
{
}

QString SteamGridDBWebApiServiceImpl::ItemsPathAndQuery(std::int64_t gameId, SteamGridItemType type)
{
    QString path = QStringLiteral("/api/v2/grids/game/%1");
    QString extra;
    switch (type) {
    case SteamGridItemType::Grid:
        extra = QStringLiteral("&dimensions=600x900");
        break;
    case SteamGridItemType::Hero:
        path = QStringLiteral("/api/v2/heroes/game/%1");
        break;
    case SteamGridItemType::Logo:
        path = QStringLiteral("/api/v2/logos/game/%1");
        break;
    case SteamGridItemType::Icon:
        path = QStringLiteral("/api/v2/icons/game/%1");
        break;
    case SteamGridItemType::Header:
        extra = QStringLiteral("&dimensions=460x215,920x430");
        break;
    }
    return path.arg(gameId) + QStringLiteral("?types=static,animated") + extra;
}

QCoro::Task<std::optional<std::string>> SteamGridDBWebApiServiceImpl::GetAsync(QString pathAndQuery)
{
    const std::string key = options_.SteamGridDBApiKey ? options_.SteamGridDBApiKey() : std::string();
    if (key.empty()) {
        Common::Log::Warn(Category<SteamGridDBWebApiServiceImpl>(),
                          QStringLiteral("No API key of the artwork service is set; no artwork is looked up."));
        co_return std::nullopt;
    }
    co_return co_await GetJsonAsync(*client_, WithPathAndQuery(options_.SteamGridDB, pathAndQuery),
                                    "Bearer " + QByteArray::fromStdString(key), options_,
                                    Category<SteamGridDBWebApiServiceImpl>());
}

QCoro::Task<std::optional<SteamGridApp>> SteamGridDBWebApiServiceImpl::GetSteamGridAppBySteamAppId(std::int64_t appId)
{
    const auto body = co_await GetAsync(QStringLiteral("/api/v2/games/steam/%1").arg(appId));
    if (!body) {
        co_return std::nullopt;
    }
    std::optional<SteamGridAppData> data =
        ParseAnswer<SteamGridAppData>(*body, Category<SteamGridDBWebApiServiceImpl>());
    if (!data) {
        co_return std::nullopt;
    }
    if (!data->Success) {
        Common::Log::Error(QStringLiteral("GetSteamGridAppBySteamAppId"),
                           JoinErrors(data->Errors, QStringLiteral(",")));
        co_return std::nullopt;
    }
    co_return data->Data;
}

QCoro::Task<std::optional<std::vector<SteamGridItem>>>
SteamGridDBWebApiServiceImpl::GetSteamGridItemsByGameId(std::int64_t gameId, SteamGridItemType type)
{
    const auto body = co_await GetAsync(ItemsPathAndQuery(gameId, type));
    if (!body) {
        co_return std::nullopt;
    }
    std::optional<SteamGridItemData> data =
        ParseAnswer<SteamGridItemData>(*body, Category<SteamGridDBWebApiServiceImpl>());
    if (!data) {
        co_return std::nullopt;
    }
    if (!data->Success) {
        Common::Log::Error(Category<SteamGridDBWebApiServiceImpl>(),
                           QStringLiteral("GetSteamGridItemsByGameId fail, errors: ") +
                               JoinErrors(data->Errors, QStringLiteral(", ")));
        co_return std::nullopt;
    }
    for (SteamGridItem& item : data->Data) {
        item.GridType = type;
    }
    co_return std::move(data->Data);
}

SteamworksWebApiServiceImpl::SteamworksWebApiServiceImpl(SteamWebLookupOptions options)
    : options_(std::move(options)), client_(MakeClient(options_))
{
}

QCoro::Task<std::optional<SteamMiniProfile>> SteamworksWebApiServiceImpl::GetUserMiniProfile(std::int64_t accountId)
{
    const auto body = co_await GetJsonAsync(
        *client_, WithPathAndQuery(options_.SteamChat, QStringLiteral("/miniprofile/%1/json").arg(accountId)),
        std::nullopt, options_, Category<SteamworksWebApiServiceImpl>());
    if (!body) {
        co_return std::nullopt;
    }
    co_return ParseAnswer<SteamMiniProfile>(*body, Category<SteamworksWebApiServiceImpl>());
}

QCoro::Task<SteamWebUser> SteamworksWebApiServiceImpl::GetUserInfo(std::uint64_t steamId64)
{
    SteamWebUser user;
    user.SteamId64 = steamId64;
    const auto low = static_cast<std::uint32_t>(steamId64 & 0xFFFFFFFFU);
    if (low > static_cast<std::uint32_t>(INT32_MAX)) {
        throw Common::OverflowException("Arithmetic operation resulted in an overflow.");
    }
    const auto profile = co_await GetUserMiniProfile(static_cast<std::int32_t>(low));
    if (profile) {
        user.MiniProfile = profile;
        if (profile->PersonaName) {
            user.PersonaName = DecodeHtmlEntities(*profile->PersonaName);
        }
        user.AvatarFull = profile->AvatarUrl;
        user.AvatarMedium = profile->AvatarUrl;
    }
    co_return user;
}

SteamDbWebApiServiceImpl::SteamDbWebApiServiceImpl(const SteamWebLookupOptions& options) : client_(MakeClient(options))
{
}

} // namespace Veyra::SteamClient
