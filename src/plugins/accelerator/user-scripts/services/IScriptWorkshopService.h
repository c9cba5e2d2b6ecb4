// SPDX-License-Identifier: GPL-3.0-or-later
// The script endpoints of the maker's web service that the user scripts use: the workshop list,
// current versions by ids and the core script. Behind an interface so that the script services
// do not depend on the web-service client; its implementation over that client registers itself
// with the host. Failures are answered in the response, never thrown (except cancellations).
#pragma once

#include "plugins/accelerator/user-scripts/services/Script.h"

#include "common/base/system/Guid.h"
#include "common/core/common/CancellationToken.h"

#include <qcoro/qcorotask.h>

#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

struct ScriptWorkshopPage {
    std::vector<WebService::ScriptDTO> DataSource;
    std::int32_t Current = 1;
    std::int32_t PageSize = 0;
    std::int32_t Total = 0;
};

class IScriptWorkshopService
{
public:
    virtual ~IScriptWorkshopService() = default;
    // GET "accelerator/scripts/{current}/{pageSize}/{name}".
    virtual QCoro::Task<ScriptResponse<ScriptWorkshopPage>> QueryAsync(std::string name, std::int32_t current,
                                                                       std::int32_t pageSize,
                                                                       Common::CancellationToken cancellation) = 0;
    // POST "accelerator/scripts" with the ids; one or more entries per known id.
    virtual QCoro::Task<ScriptResponse<std::vector<WebService::ScriptInfoDTO>>>
    GetInfoByIdsAsync(std::vector<Common::Guid> ids, std::string errorAppendText,
                      Common::CancellationToken cancellation) = 0;
    // GET "accelerator/scripts/gm": the core script's record.
    virtual QCoro::Task<ScriptResponse<WebService::ScriptDTO>> GMAsync(std::string errorAppendText) = 0;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
