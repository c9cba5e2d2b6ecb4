// SPDX-License-Identifier: GPL-3.0-or-later
// A shortcut to the image download service registered in the container.
#pragma once

#include "common/core/http/ImageHttpClientService.h"

namespace Veyra::Common {

class ImageSource
{
public:
    ImageSource() = delete;
    // Nothing when no IImageHttpClientService is registered.
    static QCoro::Task<std::optional<QByteArray>>
    GetAsync(QString requestUri, bool useRetry = true, bool useCache = false, bool cacheFirst = false,
             HttpHandlerCategory category = HttpHandlerCategory::UserInitiated, CancellationToken cancellation = {});
};

} // namespace Veyra::Common
