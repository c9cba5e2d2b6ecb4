// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/user-scripts/services/ScriptWorkshopWebService.h"

#include "web-service/models/ApiRspExtensions.h"

namespace Veyra::Zentrix::Plugins::Accelerator {
namespace {

// Each request makes one call on the shared web-service client and turns the envelope it gets back
// into a script response. The path is the same each time: fail at once without a client, await the
// reply, convert it. A cancellation token is looked at only after the reply has come in, so
// cancelling drops the answer by throwing and does not cut the call short. The three conversions
// share one template and differ only in how they map the content.
constexpr std::string_view NoService = "The web service is not available.";

template <class TOut, class TIn, class TMap>
ScriptResponse<TOut> Convert(const WebService::ApiRsp<TIn>& rsp, std::string_view errorAppendText, TMap map)
{
    if (rsp.IsSuccess() && rsp.Content)
        return ScriptResponse<TOut>::Ok(map(*rsp.Content), rsp.InternalMessage);
    auto failed =
        ScriptResponse<TOut>::Fail(WebService::ApiRspExtensions::GetMessage(rsp, errorAppendText), rsp.ClientException);
    // A reply can also land here with a success status but no content. Its status is then left
    // out, since a success code on a failed response would mislead whoever reads Code.
    if (!rsp.IsSuccess())
        failed.Code = static_cast<int>(rsp.Code);
    return failed;
}

// Empty text becomes nullopt, so the client is told that there is no text to append.
std::optional<QString> AppendText(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    return QString::fromStdString(text);
}

} // namespace

ScriptWorkshopWebService::ScriptWorkshopWebService(std::shared_ptr<WebService::MicroServiceClient> client)
    : client_(std::move(client))
{
}

ScriptResponse<ScriptWorkshopPage>
ScriptWorkshopWebService::ToScriptResponse(const WebService::ApiRsp<Common::PagedModel<WebService::ScriptDTO>>& rsp,
                                           std::string_view errorAppendText)
{
    return Convert<ScriptWorkshopPage>(rsp, errorAppendText, [](const Common::PagedModel<WebService::ScriptDTO>& page) {
        ScriptWorkshopPage out;
        out.DataSource = page.DataSource;
        out.Current = page.Current;
        out.PageSize = page.PageSize;
        out.Total = page.Total;
        return out;
    });
}

ScriptResponse<std::vector<WebService::ScriptInfoDTO>>
ScriptWorkshopWebService::ToScriptResponse(const WebService::ApiRsp<std::vector<WebService::ScriptInfoDTO>>& rsp,
                                           std::string_view errorAppendText)
{
    return Convert<std::vector<WebService::ScriptInfoDTO>>(rsp, errorAppendText, [](const auto& v) { return v; });
}

ScriptResponse<WebService::ScriptDTO>
ScriptWorkshopWebService::ToScriptResponse(const WebService::ApiRsp<WebService::ScriptDTO>& rsp,
                                           std::string_view errorAppendText)
{
    return Convert<WebService::ScriptDTO>(rsp, errorAppendText, [](const auto& v) { return v; });
}

QCoro::Task<ScriptResponse<ScriptWorkshopPage>>
ScriptWorkshopWebService::QueryAsync(std::string name, std::int32_t current, std::int32_t pageSize,
                                     Common::CancellationToken cancellation)
{
    if (!client_)
        co_return ScriptResponse<ScriptWorkshopPage>::Fail(std::string(NoService));
    // A catalogue query has no append text: nullopt goes to the client, and the conversion below
    // falls back on its empty default.
    auto query = client_->Query(QString::fromStdString(name), current, pageSize, std::nullopt);
    const auto rsp = co_await std::move(query);
    // Cancellation reaches the caller as an exception, not as a failed response.
    cancellation.ThrowIfCancellationRequested();
    co_return ToScriptResponse(rsp);
}

QCoro::Task<ScriptResponse<std::vector<WebService::ScriptInfoDTO>>>
ScriptWorkshopWebService::GetInfoByIdsAsync(std::vector<Common::Guid> ids, std::string errorAppendText,
                                            Common::CancellationToken cancellation)
{
    if (!client_)
        co_return ScriptResponse<std::vector<WebService::ScriptInfoDTO>>::Fail(std::string(NoService));
    // The ids are given away here, but the text is only read, because the conversion needs it
    // again after the reply.
    auto lookup = client_->GetInfoByIds(AppendText(errorAppendText), std::move(ids));
    const auto rsp = co_await std::move(lookup);
    cancellation.ThrowIfCancellationRequested();
    co_return ToScriptResponse(rsp, errorAppendText);
}

// Takes no token, so a caller cannot cancel it. The text is taken by value so that it lives in the
// coroutine frame across the await.
QCoro::Task<ScriptResponse<WebService::ScriptDTO>> ScriptWorkshopWebService::GMAsync(std::string errorAppendText)
{
    if (!client_)
        co_return ScriptResponse<WebService::ScriptDTO>::Fail(std::string(NoService));
    auto core = client_->GM(AppendText(errorAppendText));
    const auto rsp = co_await std::move(core);
    co_return ToScriptResponse(rsp, errorAppendText);
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
