// SPDX-License-Identifier: GPL-3.0-or-later
// Shared HTTP clients by name and category, and the header values and connectivity that
// outgoing requests take from the platform.
#pragma once

#include "common/core/common/ILogger.h"
#include "common/core/http/HttpClient.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace Veyra::Common {

// The kind of handler a named client is built on.
enum class HttpHandlerCategory : std::uint8_t {
    Default = 0,
    Speculative = 1,
    UserInitiated = 2,
    Background = 3,
    Offline = 4,
};

// The system's client factory: one shared client per (name, category). Thread-safe.
class IHttpClientFactory
{
public:
    virtual ~IHttpClientFactory() = default;
    virtual std::shared_ptr<HttpClient> CreateClient(const QString& name, HttpHandlerCategory category) = 0;
};

// Header values and connectivity of outgoing requests.
class IHttpPlatformHelperService
{
public:
    virtual ~IHttpPlatformHelperService() = default;
    virtual QString UserAgent() const = 0;
    virtual QString AcceptLanguage() const = 0;
    virtual QString AcceptImages() const = 0;
    virtual bool IsConnected() const = 0;
    // A platform's own upload of a local file; nothing when the platform leaves it to the caller.
    virtual std::optional<QByteArray> TryHandleUploadFile(const QString& filePath) const = 0;
    virtual QCoro::Task<bool> IsConnectedAsync() = 0;
};

class HttpPlatformHelperService : public IHttpPlatformHelperService
{
public:
    QString AcceptImages() const override { return QStringLiteral("image/png, image/*; q=0.8"); }
    std::optional<QByteArray> TryHandleUploadFile(const QString&) const override { return std::nullopt; }
    // Complete when it returns, with IsConnected() of this moment.
    QCoro::Task<bool> IsConnectedAsync() override;
};

// The helper a process uses when nothing more specific is registered: a desktop browser's user
// agent, the system's UI languages, always connected.
class DefaultHttpPlatformHelperService final : public HttpPlatformHelperService
{
public:
    QString UserAgent() const override;
    QString AcceptLanguage() const override;
    bool IsConnected() const override { return true; }
};

// Base of services that use named shared clients: every client it hands out has a 45-second
// time-out (kept silently when a shared client has already sent and refuses the change).
class GeneralHttpClientFactory : public IHttpClientFactory
{
public:
    static constexpr std::chrono::milliseconds Timeout{45000};

    GeneralHttpClientFactory(std::shared_ptr<ILogger> logger, std::shared_ptr<IHttpPlatformHelperService> http,
                             std::shared_ptr<IHttpClientFactory> clientFactory,
                             std::optional<QString> defaultClientName = std::nullopt);

    virtual std::optional<QString> DefaultClientName() const { return defaultClientName_; }

    // The name, else DefaultClientName(), else "".
    std::shared_ptr<HttpClient> CreateClient(const std::optional<QString>& name,
                                             HttpHandlerCategory category = HttpHandlerCategory::Default);
    std::shared_ptr<HttpClient> CreateClient(const QString& name, HttpHandlerCategory category) override
    {
        return CreateClient(std::optional<QString>(name), category);
    }

protected:
    std::shared_ptr<ILogger> logger_;
    std::shared_ptr<IHttpPlatformHelperService> http_;
    std::shared_ptr<IHttpClientFactory> clientFactory_;

private:
    std::optional<QString> defaultClientName_;
};

// A desktop-browser user agent for services that must look like a browser, chosen once per
// object from a fixed list.
class IRandomGetUserAgentService
{
public:
    virtual ~IRandomGetUserAgentService() = default;
    virtual QString GetUserAgent() = 0;
};

class ConsoleRandomGetUserAgentServiceImpl final : public IRandomGetUserAgentService
{
public:
    static const std::array<const char*, 2>& Candidates();
    QString GetUserAgent() override;

private:
    std::mutex mutex_;
    std::optional<QString> chosen_;
};

} // namespace Veyra::Common
