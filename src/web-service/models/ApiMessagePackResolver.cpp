// SPDX-License-Identifier: GPL-3.0-or-later
// The codec of the contracts record, and with it the forms of every envelope of the table,
// compiled here once.
#include "web-service/models/ApiMessagePackResolver.h"

#include "common/base/serialization/RecordCodecDefinitions.h"

namespace Veyra::Zentrix::WebService {

static_assert(ApiMessagePackResolver::Position<std::vector<ArticleItemDTO>> == 0);
static_assert(ApiMessagePackResolver::Position<std::vector<Guid>> == 7);
static_assert(ApiMessagePackResolver::Position<Page<ScriptEvaluationDTO>> == 12);
static_assert(ApiMessagePackResolver::Position<ApiRsp<std::vector<UserAuthenticatorDeleteBackupResponse>>> == 13);
static_assert(ApiMessagePackResolver::Position<ApiRsp<ClockInResponse>> == 24);
static_assert(ApiMessagePackResolver::Position<ApiRsp<std::vector<DateTimeOffset>>> == 38);
static_assert(ApiMessagePackResolver::Position<PageQueryRequest<QueryRankRecordsRequest>> == 39);
static_assert(ApiMessagePackResolver::Position<std::vector<XunYouGoodDTO>> == 43);
static_assert(ApiMessagePackResolver::Position<ApiRspCode> == 46);
static_assert(ApiMessagePackResolver::Position<ApiMessagePackContracts> == 47);
static_assert(ApiMessagePackResolver::Position<ApiRsp<>> == 48);

} // namespace Veyra::Zentrix::WebService

LUMORA_INSTANTIATE_WEB_RECORD(ApiMessagePackContracts)
