// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/mvvm/ImageSource.h"

#include "common/core/common/Ioc.h"

namespace Veyra::Common {

// Looks the image service up in the container at each call and forwards the download to it, so a
// service registered later is picked up by the next call.
QCoro::Task<std::optional<QByteArray>> ImageSource::GetAsync(QString requestUri, bool useRetry, bool useCache,
                                                             bool cacheFirst, HttpHandlerCategory category,
                                                             CancellationToken cancellation)
{
    std::shared_ptr<IImageHttpClientService> service = Ioc::Get_Nullable<IImageHttpClientService>();
    if (!service) {
        co_return std::nullopt;
    }
    // The shared pointer in this frame keeps the service alive until the download ends.
    co_return co_await service->GetImageMemoryStreamAsync(std::move(requestUri), useRetry, useCache, cacheFirst,
                                                          category, std::move(cancellation));
}

} // namespace Veyra::Common
