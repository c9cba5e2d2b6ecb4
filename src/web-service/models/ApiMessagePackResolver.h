// SPDX-License-Identifier: GPL-3.0-or-later
// The web service's table of MessagePack types, as compile-time facts: the closed types the
// resolver answers itself (arrays, pages, the envelopes of every answer, the paged request, the
// code, the contracts record and the content-less envelope) and its open definitions (a page, an
// envelope or a paged request of any content). The forms are ValueCodec<T>, driven by the field
// lists; the table says which types this resolver claims in a chain that asks it first after
// the built-in one.
//
//   static_assert(ApiMessagePackResolver::Position<ApiRsp<ClockInResponse>> == 24);
//   static_assert(ApiMessagePackResolver::HasFormatter<PagedModel<Foo>>);   // any Foo
//
// In C++ an array, a list and a sequence of one element type are all std::vector, so the table's
// sequence of GUIDs (position 45) is the array of GUIDs of position 7.
#pragma once

#include "web-service/models/AccountRecords.h"
#include "web-service/models/ApiRsp.h"
#include "web-service/models/BasicRecords.h"
#include "web-service/models/CatalogueRecords.h"
#include "web-service/models/PageQueryRequest.h"
#include "web-service/models/WebServiceRecord.h"

#include "common/base/primitives/CommonMessagePackResolver.h"
#include "common/base/primitives/JWTEntity.h"
#include "common/base/primitives/PagedModel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace Veyra::Zentrix::WebService {

template <class T>
using Page = Common::PagedModel<T>;

// The content types of the 26 envelopes, in the order of the resolver's table.
using ApiRspContentTypes =
    std::tuple<std::vector<UserAuthenticatorDeleteBackupResponse>, std::vector<UserAuthenticatorResponse>,
               std::vector<std::uint8_t>, std::vector<Guid>, Common::JWTEntity, Page<ArticleItemDTO>,
               Page<OfficialMessageItemDTO>, Page<QueryRankRecordsResponse>, Page<ScriptDTO>, Page<ScriptEvaluationDTO>,
               AppVersionDTO, ClockInResponse, IdentityUserInfoDTO, LoginOrRegisterResponse, ScriptDTO, ScriptInfoDTO,
               UserAuthenticatorPushResponse, XunYouVipEndTimeResponse, std::string, bool, std::int32_t,
               std::vector<AccelerateProjectGroupDTO>, std::vector<AdvertisementDTO>, std::vector<ScriptInfoDTO>,
               std::vector<XunYouGoodDTO>, std::vector<DateTimeOffset>>;

// The wire types for which MessagePack forms must exist, as one record the program never builds:
// an array of 28 (nil for null), element i in the form of member i.
struct ApiMessagePackContracts {
    std::optional<ApiRsp<std::string>> TextRsp;
    std::optional<ApiRsp<bool>> BoolRsp;
    std::optional<ApiRsp<std::int32_t>> Int32Rsp;
    std::optional<ApiRsp<std::vector<Guid>>> GuidsRsp;
    std::optional<ApiRsp<std::vector<std::uint8_t>>> BytesRsp;
    std::optional<ApiRsp<Page<ArticleItemDTO>>> ArticlePageRsp;
    std::optional<ApiRsp<Page<OfficialMessageItemDTO>>> OfficialMessagePageRsp;
    std::optional<ApiRsp<AppVersionDTO>> AppVersionRsp;
    std::optional<ApiRsp<LoginOrRegisterResponse>> LoginOrRegisterRsp;
    std::optional<ApiRsp<Common::JWTEntity>> JWTEntityRsp;
    std::optional<ApiRsp<ClockInResponse>> ClockInRsp;
    std::optional<ApiRsp<std::vector<DateTimeOffset>>> DateTimeOffsetsRsp;
    std::optional<ApiRsp<IdentityUserInfoDTO>> IdentityUserInfoRsp;
    std::optional<ApiRsp<XunYouVipEndTimeResponse>> XunYouVipEndTimeRsp;
    std::optional<ApiRsp<std::vector<AccelerateProjectGroupDTO>>> AccelerateProjectGroupsRsp;
    std::optional<ApiRsp<ScriptInfoDTO>> ScriptInfoRsp;
    std::optional<ApiRsp<ScriptDTO>> ScriptRsp;
    std::optional<ApiRsp<Page<ScriptDTO>>> ScriptPageRsp;
    std::optional<ApiRsp<std::vector<ScriptInfoDTO>>> ScriptInfosRsp;
    std::optional<ApiRsp<Page<ScriptEvaluationDTO>>> ScriptEvaluationPageRsp;
    std::optional<ApiRsp<std::vector<AdvertisementDTO>>> AdvertisementsRsp;
    std::optional<ApiRsp<std::vector<UserAuthenticatorResponse>>> UserAuthenticatorsRsp;
    std::optional<ApiRsp<UserAuthenticatorPushResponse>> UserAuthenticatorPushRsp;
    std::optional<ApiRsp<std::vector<UserAuthenticatorDeleteBackupResponse>>> UserAuthenticatorDeleteBackupsRsp;
    std::optional<ApiRsp<Page<QueryRankRecordsResponse>>> QueryRankRecordsPageRsp;
    std::optional<ApiRsp<std::vector<XunYouGoodDTO>>> XunYouGoodsRsp;
    std::optional<std::vector<Guid>> Guids;
    std::optional<PageQueryRequest<QueryRankRecordsRequest>> QueryRankRecordsPageRequest;

    static constexpr auto Fields = std::make_tuple(
        Field("TextRsp", &ApiMessagePackContracts::TextRsp), Field("BoolRsp", &ApiMessagePackContracts::BoolRsp),
        Field("Int32Rsp", &ApiMessagePackContracts::Int32Rsp), Field("GuidsRsp", &ApiMessagePackContracts::GuidsRsp),
        Field("BytesRsp", &ApiMessagePackContracts::BytesRsp),
        Field("ArticlePageRsp", &ApiMessagePackContracts::ArticlePageRsp),
        Field("OfficialMessagePageRsp", &ApiMessagePackContracts::OfficialMessagePageRsp),
        Field("AppVersionRsp", &ApiMessagePackContracts::AppVersionRsp),
        Field("LoginOrRegisterRsp", &ApiMessagePackContracts::LoginOrRegisterRsp),
        Field("JWTEntityRsp", &ApiMessagePackContracts::JWTEntityRsp),
        Field("ClockInRsp", &ApiMessagePackContracts::ClockInRsp),
        Field("DateTimeOffsetsRsp", &ApiMessagePackContracts::DateTimeOffsetsRsp),
        Field("IdentityUserInfoRsp", &ApiMessagePackContracts::IdentityUserInfoRsp),
        Field("XunYouVipEndTimeRsp", &ApiMessagePackContracts::XunYouVipEndTimeRsp),
        Field("AccelerateProjectGroupsRsp", &ApiMessagePackContracts::AccelerateProjectGroupsRsp),
        Field("ScriptInfoRsp", &ApiMessagePackContracts::ScriptInfoRsp),
        Field("ScriptRsp", &ApiMessagePackContracts::ScriptRsp),
        Field("ScriptPageRsp", &ApiMessagePackContracts::ScriptPageRsp),
        Field("ScriptInfosRsp", &ApiMessagePackContracts::ScriptInfosRsp),
        Field("ScriptEvaluationPageRsp", &ApiMessagePackContracts::ScriptEvaluationPageRsp),
        Field("AdvertisementsRsp", &ApiMessagePackContracts::AdvertisementsRsp),
        Field("UserAuthenticatorsRsp", &ApiMessagePackContracts::UserAuthenticatorsRsp),
        Field("UserAuthenticatorPushRsp", &ApiMessagePackContracts::UserAuthenticatorPushRsp),
        Field("UserAuthenticatorDeleteBackupsRsp", &ApiMessagePackContracts::UserAuthenticatorDeleteBackupsRsp),
        Field("QueryRankRecordsPageRsp", &ApiMessagePackContracts::QueryRankRecordsPageRsp),
        Field("XunYouGoodsRsp", &ApiMessagePackContracts::XunYouGoodsRsp),
        Field("Guids", &ApiMessagePackContracts::Guids),
        Field("QueryRankRecordsPageRequest", &ApiMessagePackContracts::QueryRankRecordsPageRequest));
};

namespace Detail {

template <class... C>
std::tuple<ApiRsp<C>...> EnvelopesOf(std::tuple<C...>);

} // namespace Detail

// The closed types of the table, positions 0 to 48.
using ApiMessagePackResolverClosedTypes = decltype(std::tuple_cat(
    std::tuple<std::vector<ArticleItemDTO>, std::vector<OfficialMessageItemDTO>, std::vector<QueryRankRecordsResponse>,
               std::vector<ScriptDTO>, std::vector<ScriptEvaluationDTO>,
               std::vector<UserAuthenticatorDeleteBackupResponse>, std::vector<UserAuthenticatorResponse>,
               std::vector<Guid>, Page<ArticleItemDTO>, Page<OfficialMessageItemDTO>, Page<QueryRankRecordsResponse>,
               Page<ScriptDTO>, Page<ScriptEvaluationDTO>>{},
    decltype(Detail::EnvelopesOf(ApiRspContentTypes{})){},
    std::tuple<PageQueryRequest<QueryRankRecordsRequest>, std::vector<AccelerateProjectGroupDTO>,
               std::vector<AdvertisementDTO>, std::vector<ScriptInfoDTO>, std::vector<XunYouGoodDTO>,
               std::vector<DateTimeOffset>, std::vector<Guid>, ApiRspCode, ApiMessagePackContracts, ApiRsp<>>{}));

namespace Detail {

template <class T, class Tuple, std::size_t... I>
constexpr int FirstPosition(std::index_sequence<I...>)
{
    int position = -1;
    ((position < 0 && std::is_same_v<T, std::tuple_element_t<I, Tuple>> ? position = static_cast<int>(I) : 0), ...);
    return position;
}

template <class T>
struct OpenDefinition {
    static constexpr int Position = -1;
};
template <class T>
struct OpenDefinition<Common::PagedModel<T>> {
    static constexpr int Position = 0;
};
template <class T>
struct OpenDefinition<ApiRsp<T>> {
    static constexpr int Position = 1;
};
template <class T>
struct OpenDefinition<PageQueryRequest<T>> {
    static constexpr int Position = 2;
};

} // namespace Detail

template <class T>
struct ApiMessagePackResolverEntry {
    static constexpr int ClosedPosition = Detail::FirstPosition<T, ApiMessagePackResolverClosedTypes>(
        std::make_index_sequence<std::tuple_size_v<ApiMessagePackResolverClosedTypes>>{});
    static constexpr Common::ResolverTable Table = ClosedPosition >= 0 ? Common::ResolverTable::ExactType
                                                   : Detail::OpenDefinition<T>::Position >= 0
                                                       ? Common::ResolverTable::GenericDefinition
                                                       : Common::ResolverTable::None;
    static constexpr int Position = ClosedPosition >= 0 ? ClosedPosition : Detail::OpenDefinition<T>::Position;
};

struct ApiMessagePackResolver {
    static constexpr std::size_t ClosedCount = std::tuple_size_v<ApiMessagePackResolverClosedTypes>;

    template <class T>
    static constexpr bool HasFormatter = ApiMessagePackResolverEntry<T>::Table != Common::ResolverTable::None;
    template <class T>
    static constexpr int Position = ApiMessagePackResolverEntry<T>::Position;

    // The MessagePack form of a type of the table.
    template <class T>
    requires HasFormatter<T>
    using Formatter = Common::ValueCodec<T>;
};

static_assert(ApiMessagePackResolver::ClosedCount == 49);

} // namespace Veyra::Zentrix::WebService

LUMORA_DECLARE_WEB_RECORD(ApiMessagePackContracts)
