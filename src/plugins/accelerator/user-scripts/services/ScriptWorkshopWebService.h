// SPDX-License-Identifier: GPL-3.0-or-later
// The workshop endpoints over the web-service client: the catalogue page, current versions by
// ids and the core script. The client's envelopes become script responses: a success carries the
// content (a success without content is answered as a failure, so callers never see an empty
// success), a failure the client's message with the caller's append text. Without a client every
// call fails with "The web service is not available."
#pragma once

#include "plugins/accelerator/user-scripts/services/IScriptWorkshopService.h"

#include "web-service/client/MicroServiceClient.h"

#include <memory>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ScriptWorkshopWebService final : public IScriptWorkshopService
{
public:
    explicit ScriptWorkshopWebService(std::shared_ptr<WebService::MicroServiceClient> client);

    QCoro::Task<ScriptResponse<ScriptWorkshopPage>> QueryAsync(std::string name, std::int32_t current,
                                                               std::int32_t pageSize,
                                                               Common::CancellationToken cancellation) override;
    QCoro::Task<ScriptResponse<std::vector<WebService::ScriptInfoDTO>>>
    GetInfoByIdsAsync(std::vector<Common::Guid> ids, std::string errorAppendText,
                      Common::CancellationToken cancellation) override;
    QCoro::Task<ScriptResponse<WebService::ScriptDTO>> GMAsync(std::string errorAppendText) override;

    // The conversions of the client's envelopes.
    static ScriptResponse<ScriptWorkshopPage>
    ToScriptResponse(const WebService::ApiRsp<Common::PagedModel<WebService::ScriptDTO>>& rsp,
                     std::string_view errorAppendText = {});
    static ScriptResponse<std::vector<WebService::ScriptInfoDTO>>
    ToScriptResponse(const WebService::ApiRsp<std::vector<WebService::ScriptInfoDTO>>& rsp,
                     std::string_view errorAppendText = {});
    static ScriptResponse<WebService::ScriptDTO> ToScriptResponse(const WebService::ApiRsp<WebService::ScriptDTO>& rsp,
                                                                  std::string_view errorAppendText = {});

private:
    std::shared_ptr<WebService::MicroServiceClient> client_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
