// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/http/HttpClientFactory.h"

#include <QLocale>
#include <QRandomGenerator>

namespace Veyra::Common {

QCoro::Task<bool> HttpPlatformHelperService::IsConnectedAsync()
{
    co_return IsConnected();
}

QString DefaultHttpPlatformHelperService::UserAgent() const
{
    return QString::fromLatin1(ConsoleRandomGetUserAgentServiceImpl::Candidates()[1]);
}

QString DefaultHttpPlatformHelperService::AcceptLanguage() const
{
    return QLocale::system().uiLanguages().join(QLatin1Char(','));
}

GeneralHttpClientFactory::GeneralHttpClientFactory(std::shared_ptr<ILogger> logger,
                                                   std::shared_ptr<IHttpPlatformHelperService> http,
                                                   std::shared_ptr<IHttpClientFactory> clientFactory,
                                                   std::optional<QString> defaultClientName)
    : logger_(std::move(logger)), http_(std::move(http)), clientFactory_(std::move(clientFactory)),
      defaultClientName_(std::move(defaultClientName))
{
}

std::shared_ptr<HttpClient> GeneralHttpClientFactory::CreateClient(const std::optional<QString>& name,
                                                                   HttpHandlerCategory category)
{
    const QString clientName = name ? *name : DefaultClientName().value_or(QString());
    std::shared_ptr<HttpClient> client = clientFactory_->CreateClient(clientName, category);
    try {
        client->SetTimeout(Timeout);
    } catch (const InvalidOperationException&) {
        // A shared client that has already sent keeps the time-out it was given.
    }
    return client;
}

const std::array<const char*, 2>& ConsoleRandomGetUserAgentServiceImpl::Candidates()
{
    static const std::array<const char*, 2> candidates = {
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/110.0.0.0 "
        "Safari/537.36 Edg/110.0.1587.69",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/111.0.0.0 "
        "Safari/537.36",
    };
    return candidates;
}

QString ConsoleRandomGetUserAgentServiceImpl::GetUserAgent()
{
    std::lock_guard lock(mutex_);
    if (!chosen_) {
        const auto index = QRandomGenerator::global()->bounded(static_cast<int>(Candidates().size()));
        chosen_ = QString::fromLatin1(Candidates()[static_cast<std::size_t>(index)]);
    }
    return *chosen_;
}

} // namespace Veyra::Common
