// SPDX-License-Identifier: GPL-3.0-or-later
// What the controller asks of the maker's web service, over the program's web-service client:
// the catalogue, the public IPv6 address, the server-side forwarding token and the signed-in
// user. Each source holds the client weakly and answers none when it is gone or unconfigured.
#pragma once

#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"

#include <memory>

namespace Veyra::Zentrix::WebService {
class MicroServiceClient;
class IUserManager;
} // namespace Veyra::Zentrix::WebService

namespace Veyra::Zentrix::Plugins::Accelerator::WebServiceSources {

// How long a server-side token is held here at most: short, so that a revoked one is not kept.
constexpr std::chrono::minutes ServerSideTokenLifetime{10};

std::function<QCoro::Task<std::optional<ProjectGroups>>()>
Catalogue(std::weak_ptr<WebService::MicroServiceClient> client);
std::function<QCoro::Task<std::optional<std::string>>()> Ipv6(std::weak_ptr<WebService::MicroServiceClient> client);
// `now`: the monotonic clock the controller uses.
std::function<QCoro::Task<std::optional<ServerSideProxyToken>>()>
ServerSideToken(std::weak_ptr<WebService::MicroServiceClient> client,
                std::function<std::chrono::steady_clock::time_point()> now);
std::function<QCoro::Task<QString>()> CurrentUser(std::weak_ptr<WebService::IUserManager> users);

} // namespace Veyra::Zentrix::Plugins::Accelerator::WebServiceSources
