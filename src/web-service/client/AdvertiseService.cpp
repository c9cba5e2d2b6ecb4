// SPDX-License-Identifier: GPL-3.0-or-later
#include "web-service/client/AdvertiseService.h"

#include "web-service/client/DisplayText.h"

#include "web-service/client/CurrentInstance.h"

#include <QPointer>

#include <algorithm>

namespace Veyra::Zentrix::WebService {

namespace {

// How many banners of one orientation are kept: a row or a carousel shows a handful, and an
// answer of thousands would only hold memory and the UI thread.
constexpr std::size_t MostBannersKept = 6;

// The first MostBannersKept advertisements of the orientation by ascending order (stable).
std::vector<AdvertisementDTO> AdvertisementsOf(const std::vector<AdvertisementDTO>& all,
                                               AdvertisementOrientation standard)
{
    // Pointers avoid copying advertisements that are then dropped; they stay valid because the
    // source vector is not changed here.
    std::vector<const AdvertisementDTO*> matching;
    for (const AdvertisementDTO& item : all) {
        if (item.Standard == standard) {
            matching.push_back(&item);
        }
    }
    // Equal orders keep the service's sequence: A with 2, B with 1 and C with 2 come out as B, A,
    // C.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const AdvertisementDTO* a, const AdvertisementDTO* b) { return a->Order < b->Order; });
    std::vector<AdvertisementDTO> picked;
    for (std::size_t i = 0; i < matching.size() && i < MostBannersKept; ++i) {
        picked.push_back(*matching[i]);
    }
    for (AdvertisementDTO& item : picked) {
        BoundDisplayText(item.Name);
    }
    return picked;
}

} // namespace

AdvertiseService::AdvertiseService(Options options, QObject* parent) : QObject(parent), options_(std::move(options))
{
    // The flag starts as true while nothing is loaded, so this call lowers it to false. Later
    // calls raise it again.
    CheckShow();
}

AdvertiseService::~AdvertiseService()
{
    CurrentInstance<AdvertiseService>::Clear(this);
}

AdvertiseService* AdvertiseService::Current()
{
    return CurrentInstance<AdvertiseService>::Get();
}

void AdvertiseService::SetCurrent(AdvertiseService* service)
{
    CurrentInstance<AdvertiseService>::Set(service);
}

void AdvertiseService::InitAdvertise()
{
    // The lambda captures nothing and takes the pointer as a parameter, because a coroutine copies
    // its parameters into its frame, while captures would die with this temporary lambda.
    [](QPointer<AdvertiseService> self) -> QCoro::Task<void> {
        // Taken before the first suspension: the service may be gone when a failure has to be
        // logged, and self is then null.
        std::shared_ptr<Common::ILogger> logger = self->options_.Logger;
        std::exception_ptr failure;
        try {
            co_await self->InitAdvertiseAsync();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure && logger) {
            logger->LogError(failure, QStringLiteral("InitAdvertise"));
        }
    }(QPointer<AdvertiseService>(this));
}

QCoro::Task<void> AdvertiseService::InitAdvertiseAsync()
{
    if (isInitialized_) {
        co_return;
    }
    QPointer<AdvertiseService> self(this);
    co_await RefrshAdvertiseAsync();
    // Two calls may overlap while loading, since both passed the first check. The one that resumes
    // later stops here, so the signal goes out once.
    if (!self || self->isInitialized_) {
        co_return;
    }
    self->isInitialized_ = true;
    Q_EMIT self->IsInitializedChanged();
    // CheckShow reads isInitialized_, so it must come after the flag is set.
    self->CheckShow();
}

QCoro::Task<void> AdvertiseService::RefrshAdvertiseAsync()
{
    MicroServiceClient* client = options_.Client ? options_.Client() : nullptr;
    if (client == nullptr) {
        co_return;
    }
    QPointer<AdvertiseService> self(this);
    const ApiRsp<std::vector<AdvertisementDTO>> rsp = co_await client->All(AdvertisementType::Banner);
    // The service may have been destroyed during the request; from here on members are reached
    // through self only.
    if (!self) {
        co_return;
    }
    if (rsp.IsSuccess() && rsp.Content) {
        // Both lists are replaced together before the signal. A failed answer leaves the earlier
        // lists as they were.
        self->horizontal_ = AdvertisementsOf(*rsp.Content, AdvertisementOrientation::Horizontal);
        self->vertical_ = AdvertisementsOf(*rsp.Content, AdvertisementOrientation::Vertical);
        Q_EMIT self->AdvertisementsChanged();
    } else if (self->options_.Logger) {
        self->options_.Logger->LogError(QStringLiteral("InitAdvertise: %1")
                                            .arg(QString::fromStdString(rsp.InternalMessage.value_or(std::string()))));
    }
}

void AdvertiseService::CheckShow()
{
    bool show = false;
    if (isInitialized_) {
        const std::optional<UserType> type = options_.CurrentUserType ? options_.CurrentUserType() : std::nullopt;
        // Only a sponsor's setting counts, and a missing ShowSetting counts as on. With nobody
        // signed in the type is empty, which does not equal Sponsor, so the result is true.
        show = type == UserType::Sponsor ? (!options_.ShowSetting || options_.ShowSetting()) : true;
    }
    // The signal is sent on a real change only, so the host may call this as often as it likes.
    if (show != isShowAdvertise_) {
        isShowAdvertise_ = show;
        Q_EMIT IsShowAdvertiseChanged();
    }
}

std::optional<std::string> AdvertiseService::TrimmedBaseAddress() const
{
    MicroServiceClient* client = options_.Client ? options_.Client() : nullptr;
    if (client == nullptr) {
        return std::nullopt;
    }
    QString base = client->BaseAddress().toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // A base ending in "/api//" becomes "/api", whatever the number of slashes.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base.toStdString();
}

void AdvertiseService::ClickAdvertisement(const AdvertisementDTO* advertisement)
{
    const auto base = TrimmedBaseAddress();
    // A null advertisement, a missing client or a missing browser callback makes the click do
    // nothing.
    if (advertisement == nullptr || !base || !options_.OpenBrowser) {
        return;
    }
    options_.OpenBrowser(QUrl(QString::fromStdString(advertisement->Url(*base))));
}

std::optional<QUrl> AdvertiseService::ImageUrl(const AdvertisementDTO& advertisement) const
{
    const auto base = TrimmedBaseAddress();
    if (!base) {
        return std::nullopt;
    }
    return QUrl(QString::fromStdString(advertisement.ImageUrl(*base)));
}

bool AdvertiseService::IsApiBaseUrl(const QString& text, const QStringList& known)
{
    return std::any_of(known.begin(), known.end(), [&text](const QString& item) { return item == text; });
}

} // namespace Veyra::Zentrix::WebService
