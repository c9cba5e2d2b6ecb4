// SPDX-License-Identifier: GPL-3.0-or-later
// The download source of update packages, as the web service's records and the host's settings
// carry it (one unsigned byte).
#pragma once

#include <cstdint>

namespace Veyra::Zentrix::WebService {

enum class UpdateChannelType : std::uint8_t {
    Auto = 0,
    GitHub = 1,
    Gitee = 2,
    TencentCloudCDN = 3,
    AlibabaCloudCDN = 4,
    AzureChinaCDN = 5,
    AzureGlobalCDN = 6,
    UCloudCDN = 7,
    Official = 255,
};

} // namespace Veyra::Zentrix::WebService
