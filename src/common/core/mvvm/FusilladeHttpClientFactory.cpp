// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/mvvm/FusilladeHttpClientFactory.h"

namespace Veyra::Common {

namespace {

// Builds one handler per category in the constructor and hands out clients that share them.
// CreateClient looks for the pair of name and category under the mutex and wraps the category's
// handler in a new client only when none is stored. The handlers do not change after construction,
// so HandlerFor reads them without the lock. Dispose, which the destructor also calls, ends the
// stored clients and makes later requests for a named client throw.
std::shared_ptr<HttpMessageHandler> InnerOrDefault(const std::shared_ptr<HttpMessageHandler>& base)
{
    if (base) {
        return base;
    }
    CurlHttpHandlerOptions options;
    options.UseCookies = false;
    return std::make_shared<CurlHttpHandler>(std::move(options));
}

// Maps a number outside the enumeration to Default; otherwise such a value would get a key and a
// client of its own on the same base handler.
HttpHandlerCategory KnownCategory(HttpHandlerCategory category)
{
    switch (category) {
    case HttpHandlerCategory::Default:
    case HttpHandlerCategory::Speculative:
    case HttpHandlerCategory::UserInitiated:
    case HttpHandlerCategory::Background:
    case HttpHandlerCategory::Offline:
        return category;
    }
    return HttpHandlerCategory::Default;
}

} // namespace

FusilladeHttpClientFactory::FusilladeHttpClientFactory(std::shared_ptr<HttpMessageHandler> baseHandler)
    : base_(std::move(baseHandler))
{
    // When no base handler is given, base_ is still null here and each call builds a separate
    // default handler.
    speculative_ = std::make_shared<RateLimitedHttpMessageHandler>(InnerOrDefault(base_), 10, SpeculativeBudgetBytes);
    userInitiated_ = std::make_shared<RateLimitedHttpMessageHandler>(InnerOrDefault(base_), 100);
    background_ = std::make_shared<RateLimitedHttpMessageHandler>(InnerOrDefault(base_), 20);
    offline_ = std::make_shared<OfflineHttpMessageHandler>();
    // Comes last on purpose: filling base_ earlier would make the three handlers above share one.
    if (!base_) {
        base_ = InnerOrDefault(nullptr);
    }
}

FusilladeHttpClientFactory::~FusilladeHttpClientFactory()
{
    Dispose();
}

std::shared_ptr<CurlHttpHandler> FusilladeHttpClientFactory::CreateHandler()
{
    CurlHttpHandlerOptions options;
    options.UseCookies = false;
    options.AutomaticDecompression = true;
    return std::make_shared<CurlHttpHandler>(std::move(options));
}

std::shared_ptr<HttpClient> FusilladeHttpClientFactory::CreateClient(std::shared_ptr<HttpMessageHandler> handler)
{
    auto client = std::make_shared<HttpClient>(std::move(handler));
    client->SetTimeout(std::chrono::seconds(45));
    return client;
}

std::shared_ptr<HttpMessageHandler> FusilladeHttpClientFactory::HandlerFor(HttpHandlerCategory category) const
{
    switch (KnownCategory(category)) {
    case HttpHandlerCategory::Speculative:
        return speculative_;
    case HttpHandlerCategory::UserInitiated:
        return userInitiated_;
    case HttpHandlerCategory::Background:
        return background_;
    case HttpHandlerCategory::Offline:
        return offline_;
    case HttpHandlerCategory::Default:
        break;
    }
    return base_;
}

std::shared_ptr<HttpClient> FusilladeHttpClientFactory::CreateClient(const QString& name, HttpHandlerCategory category)
{
    category = KnownCategory(category);
    const QPair<QString, int> key(name, static_cast<int>(category));
    // Held until the new client is stored, so two threads asking for the same pair get the same
    // client.
    std::lock_guard lock(mutex_);
    if (disposed_) {
        throw ObjectDisposedException("FusilladeHttpClientFactory");
    }
    if (auto found = clients_.constFind(key); found != clients_.constEnd()) {
        return found.value();
    }
    std::shared_ptr<HttpClient> client = CreateClient(HandlerFor(category));
    clients_.insert(key, client);
    return client;
}

void FusilladeHttpClientFactory::Dispose()
{
    std::lock_guard lock(mutex_);
    // Lets an explicit Dispose be followed by the destructor.
    if (disposed_) {
        return;
    }
    disposed_ = true;
    // Callers may still hold these shared clients; they are disposed for them too.
    for (const auto& client : std::as_const(clients_)) {
        client->Dispose();
    }
    clients_.clear();
}

} // namespace Veyra::Common
