// SPDX-License-Identifier: GPL-3.0-or-later
// Proxy objects: the contract every HTTP request asks for its proxy, the direct connection, a
// fixed proxy, and the process-wide default that the host chooses once at start-up.
//
// GetProxy and IsBypassed run on whatever thread sends a request, concurrently; implementations
// are immutable or synchronise themselves. Credentials are handed to the transport only; they
// are never logged and never written anywhere by this module.
#pragma once

#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace Veyra::Common {

struct NetworkCredential {
    QString UserName;
    QString Password;
    QString Domain;
};

class IWebProxy
{
public:
    virtual ~IWebProxy() = default;
    virtual std::optional<NetworkCredential> Credentials() const = 0;
    virtual void SetCredentials(std::optional<NetworkCredential> credentials) = 0;
    // The proxy for a request address; nothing means connect directly.
    virtual std::optional<QUrl> GetProxy(const QUrl& destination) const = 0;
    // True when the address must not use a proxy.
    virtual bool IsBypassed(const QUrl& destination) const = 0;
};

// Direct connection for every address. One shared instance serves the process.
class HttpNoProxy final : public IWebProxy
{
public:
    static const std::shared_ptr<HttpNoProxy>& Instance();

    std::optional<NetworkCredential> Credentials() const override;
    void SetCredentials(std::optional<NetworkCredential> credentials) override;
    std::optional<QUrl> GetProxy(const QUrl&) const override { return std::nullopt; }
    bool IsBypassed(const QUrl&) const override { return true; }

private:
    mutable std::mutex mutex_;
    std::optional<NetworkCredential> credentials_;
};

// One fixed proxy address. With bypass-on-local, loopback addresses and single-label host names
// connect directly. User information in the address serves as credentials unless explicit ones
// are given; the scheme of the address (http, https, socks5) is kept.
class WebProxy final : public IWebProxy
{
public:
    WebProxy(QUrl address, bool bypassOnLocal, std::optional<NetworkCredential> credentials = std::nullopt);

    const QUrl& Address() const noexcept { return address_; }
    bool BypassProxyOnLocal() const noexcept { return bypassOnLocal_; }

    std::optional<NetworkCredential> Credentials() const override;
    void SetCredentials(std::optional<NetworkCredential> credentials) override;
    std::optional<QUrl> GetProxy(const QUrl& destination) const override;
    bool IsBypassed(const QUrl& destination) const override;

private:
    QUrl address_; // without user information
    bool bypassOnLocal_ = false;
    mutable std::mutex mutex_;
    std::optional<NetworkCredential> credentials_;
};

// The process-wide default proxy that clients without a proxy of their own use. Nothing until
// the host sets one; readers then get the shared HttpNoProxy from GetDefaultProxy().
class DefaultWebProxy
{
public:
    DefaultWebProxy() = delete;
    static std::shared_ptr<IWebProxy> Get();
    static void Set(std::shared_ptr<IWebProxy> proxy);
    // Makes the default the system proxy reader (DynamicSystemProxy), created when a request
    // first asks for it; Set() replaces this choice.
    static void SetFollowSystem();
    // Get(), or the shared HttpNoProxy when none was set.
    static std::shared_ptr<IWebProxy> GetDefaultProxy();
};

// True for loopback literals and "localhost", and for host names without a dot (not IPv6).
bool IsLocalProxyBypassHost(const QUrl& destination);

} // namespace Veyra::Common
