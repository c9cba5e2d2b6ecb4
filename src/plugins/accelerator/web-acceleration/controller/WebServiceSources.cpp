// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/controller/WebServiceSources.h"

#include "web-service/client/IUserManager.h"
#include "web-service/client/MicroServiceClient.h"

namespace Veyra::Zentrix::Plugins::Accelerator::WebServiceSources {

namespace {

// The content of an answer, whether the envelope keeps it optional or as a value.
template <class C>
auto ContentOf(C&& content)
{
    if constexpr (requires {
                      content.has_value();
                      *content;
                  }) {
        return content ? std::optional(std::move(*content)) : std::nullopt;
    } else {
        return std::optional(std::move(content));
    }
}

} // namespace

std::function<QCoro::Task<std::optional<ProjectGroups>>()>
Catalogue(std::weak_ptr<WebService::MicroServiceClient> client)
{
    return [client]() -> QCoro::Task<std::optional<ProjectGroups>> {
        const auto alive = client.lock();
        if (!alive || !alive->IsAvailable()) {
            co_return std::nullopt;
        }
        auto response = co_await alive->All();
        if (!response.IsSuccess()) {
            co_return std::nullopt;
        }
        co_return ContentOf(std::move(response.Content));
    };
}

std::function<QCoro::Task<std::optional<std::string>>()> Ipv6(std::weak_ptr<WebService::MicroServiceClient> client)
{
    return [client]() -> QCoro::Task<std::optional<std::string>> {
        const auto alive = client.lock();
        if (!alive) {
            co_return std::nullopt;
        }
        auto response = co_await alive->GetMyIP(false, true);
        if (!response.IsSuccess()) {
            co_return std::nullopt;
        }
        co_return ContentOf(std::move(response.Content));
    };
}

std::function<QCoro::Task<std::optional<ServerSideProxyToken>>()>
ServerSideToken(std::weak_ptr<WebService::MicroServiceClient> client,
                std::function<std::chrono::steady_clock::time_point()> now)
{
    return [client, now]() -> QCoro::Task<std::optional<ServerSideProxyToken>> {
        const auto alive = client.lock();
        if (!alive || !alive->IsAvailable()) {
            co_return std::nullopt;
        }
        Common::CancellationTokenSource cancellation;
        auto response = co_await alive->GenerateServerSideProxyToken(cancellation.Token());
        const auto content = ContentOf(std::move(response.Content));
        if (!response.IsSuccess() || !content || !content->AccessToken || content->AccessToken->empty()) {
            co_return std::nullopt;
        }
        const auto start = now ? now() : std::chrono::steady_clock::now();
        co_return ServerSideProxyToken{QString::fromStdString(*content->AccessToken), start + ServerSideTokenLifetime,
                                       QString()};
    };
}

std::function<QCoro::Task<QString>()> CurrentUser(std::weak_ptr<WebService::IUserManager> users)
{
    return [users]() -> QCoro::Task<QString> {
        const auto alive = users.lock();
        if (!alive) {
            co_return QString();
        }
        const std::optional<WebService::CurrentUser> user = co_await alive->GetCurrentUserAsync();
        co_return user ? QString::fromStdString(user->UserId.ToString('D')) : QString();
    };
}

} // namespace Veyra::Zentrix::Plugins::Accelerator::WebServiceSources
