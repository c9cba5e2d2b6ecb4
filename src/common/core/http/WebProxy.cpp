// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/WebProxy.h"

#include "common/core/http/SystemProxy.h"

#include <QHostAddress>

namespace Veyra::Common {

// Answers which proxy, if any, a request address uses, and holds the process-wide choice of proxy
// object. GetDefaultProxy turns an unset default into the shared direct connection, so its callers
// need no null check for that case. A fixed proxy's GetProxy asks IsBypassed first, which relies
// on IsLocalProxyBypassHost. Credentials and the default state each sit behind a mutex; a fixed
// proxy's address does not change after construction.
const std::shared_ptr<HttpNoProxy>& HttpNoProxy::Instance()
{
    static const std::shared_ptr<HttpNoProxy> instance = std::make_shared<HttpNoProxy>();
    return instance;
}

std::optional<NetworkCredential> HttpNoProxy::Credentials() const
{
    std::lock_guard lock(mutex_);
    return credentials_;
}

void HttpNoProxy::SetCredentials(std::optional<NetworkCredential> credentials)
{
    std::lock_guard lock(mutex_);
    credentials_ = std::move(credentials);
}

WebProxy::WebProxy(QUrl address, bool bypassOnLocal, std::optional<NetworkCredential> credentials)
    : address_(std::move(address)), bypassOnLocal_(bypassOnLocal), credentials_(std::move(credentials))
{
    if (!credentials_ && !address_.userName().isEmpty()) {
        credentials_ = NetworkCredential{address_.userName(), address_.password(), {}};
    }
    address_.setUserInfo({});
}

std::optional<NetworkCredential> WebProxy::Credentials() const
{
    std::lock_guard lock(mutex_);
    return credentials_;
}

void WebProxy::SetCredentials(std::optional<NetworkCredential> credentials)
{
    std::lock_guard lock(mutex_);
    credentials_ = std::move(credentials);
}

std::optional<QUrl> WebProxy::GetProxy(const QUrl& destination) const
{
    if (IsBypassed(destination)) {
        return std::nullopt;
    }
    return address_;
}

bool WebProxy::IsBypassed(const QUrl& destination) const
{
    // Without a usable address every destination counts as bypassed, so GetProxy answers nothing.
    if (!address_.isValid() || address_.host().isEmpty()) {
        return true;
    }
    return bypassOnLocal_ && IsLocalProxyBypassHost(destination);
}

bool IsLocalProxyBypassHost(const QUrl& destination)
{
    const QString host = destination.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    QHostAddress address;
    // Literals are settled before the dot test, because IPv6 has no dots: "fd00::1" would
    // otherwise pass for a single-label name like "intranet".
    if (address.setAddress(host)) {
        return address.isLoopback();
    }
    return !host.contains(QLatin1Char('.'));
}

namespace {

struct DefaultProxyState {
    std::mutex mutex;
    std::shared_ptr<IWebProxy> proxy;
    bool followSystem = false;
};

DefaultProxyState& DefaultState()
{
    static DefaultProxyState state;
    return state;
}

} // namespace

std::shared_ptr<IWebProxy> DefaultWebProxy::Get()
{
    DefaultProxyState& state = DefaultState();
    std::lock_guard lock(state.mutex);
    // Built under the lock and kept, so later calls return the same object until the choice
    // changes.
    if (!state.proxy && state.followSystem) {
        state.proxy = DynamicSystemProxy::Instance();
    }
    return state.proxy;
}

void DefaultWebProxy::Set(std::shared_ptr<IWebProxy> proxy)
{
    DefaultProxyState& state = DefaultState();
    std::lock_guard lock(state.mutex);
    state.proxy = std::move(proxy);
    // Cleared even for a null proxy, so Set(nullptr) means direct, not system.
    state.followSystem = false;
}

void DefaultWebProxy::SetFollowSystem()
{
    DefaultProxyState& state = DefaultState();
    std::lock_guard lock(state.mutex);
    // Get looks at the flag only while no proxy is stored.
    state.proxy.reset();
    state.followSystem = true;
}

std::shared_ptr<IWebProxy> DefaultWebProxy::GetDefaultProxy()
{
    std::shared_ptr<IWebProxy> proxy = Get();
    if (!proxy) {
        return HttpNoProxy::Instance();
    }
    return proxy;
}

} // namespace Veyra::Common
