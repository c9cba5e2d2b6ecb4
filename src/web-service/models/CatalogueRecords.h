// SPDX-License-Identifier: GPL-3.0-or-later
// The records of the acceleration catalogue, the user-script store, script evaluations, the
// server-side forwarding rules and the partner accelerator (XunYou).
//
// Each record is declared once by its field list (position = compact place = MessagePack key;
// JSON names as the fields say). Members that no wire form carries are plain members outside the
// list: a record decoded anew holds their defaults, one decoded into in the compact form keeps
// them. The tri-state selection of the catalogue is a plain model over the records
// (AccelerateSelection below): it runs where the views change the selection, on their thread.
#pragma once

#include "web-service/models/PropertyChangedObservers.h"
#include "web-service/models/WebServiceEnums.h"
#include "web-service/models/WebServiceRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Veyra::Zentrix::WebService {

// ";"-separated lists of the records: an absent, empty or all-blank text gives no entries;
// otherwise the pieces between semicolons, empty pieces dropped and nothing trimmed.
std::vector<std::string> SplitValues(const Text& text);

// ---- acceleration catalogue ----

// One forwarding rule of the catalogue; it may hold sub-projects in Items.
struct AccelerateProjectDTO {
    Text Name = std::string();
    std::uint16_t Port = 0;
    Text MatchDomainNames = std::string();
    // Never absent to its readers: an absent value goes out as "".
    std::string ForwardDomainNames;
    bool IgnoreSSLCertVerification = false;
    Text FakeServerName;
    WebService::ProxyType ProxyType{};
    Text ListenDomainNames = std::string();
    bool Checked = false;
    Guid Id;
    std::int64_t Order = 0;
    Text FakeUserAgent;
    List<AccelerateProjectDTO> Items;
    Text Version = std::string();

    // The tri-state selection (absent = some but not all sub-projects selected); no wire form.
    std::optional<bool> ThreeStateEnable = false;

    bool Redirect() const noexcept { return ProxyType == WebService::ProxyType::Redirect; }
    void SetRedirect(bool redirect) noexcept
    {
        ProxyType = redirect ? WebService::ProxyType::Redirect : WebService::ProxyType::Local;
    }
    std::vector<std::string> DomainNamesArray() const { return SplitValues(MatchDomainNames); }
    std::vector<std::string> ListeningDomainNamesArray() const { return SplitValues(ListenDomainNames); }

    // The texts the accelerator acts on (names it steers and forwards to, the names and agent it
    // presents, the version): kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 6> DataTexts{
        "MatchDomainNames", "ForwardDomainNames", "FakeServerName", "ListenDomainNames", "FakeUserAgent", "Version"};
    static constexpr auto Fields = std::make_tuple(
        Field("Name", &AccelerateProjectDTO::Name), Field("Port", &AccelerateProjectDTO::Port),
        Field("MatchDomainNames", &AccelerateProjectDTO::MatchDomainNames),
        Field("ForwardDomainNames", &AccelerateProjectDTO::ForwardDomainNames),
        Field("IgnoreSSLCertVerification", &AccelerateProjectDTO::IgnoreSSLCertVerification),
        Field("FakeServerName", &AccelerateProjectDTO::FakeServerName),
        Field("ProxyType", &AccelerateProjectDTO::ProxyType),
        Field("ListenDomainNames", &AccelerateProjectDTO::ListenDomainNames),
        Field("Checked", &AccelerateProjectDTO::Checked), Field("Id", &AccelerateProjectDTO::Id),
        Field("Order", &AccelerateProjectDTO::Order), Field("FakeUserAgent", &AccelerateProjectDTO::FakeUserAgent),
        Field("Items", &AccelerateProjectDTO::Items), Field("Version", &AccelerateProjectDTO::Version));
};

// A group of the catalogue; the catalogue request is answered with a list of groups.
struct AccelerateProjectGroupDTO {
    Text Name = std::string();
    List<AccelerateProjectDTO> Items;
    Text IconUrl;
    bool Checked = false;
    std::int64_t Order = 0;

    // The tri-state selection of the group; no wire form.
    std::optional<bool> ThreeStateEnable = false;

    // The texts the program acts on: kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 1> DataTexts{"IconUrl"};
    static constexpr auto Fields = std::make_tuple(
        Field("Name", &AccelerateProjectGroupDTO::Name), Field("Items", &AccelerateProjectGroupDTO::Items),
        Field("IconUrl", &AccelerateProjectGroupDTO::IconUrl), Field("Checked", &AccelerateProjectGroupDTO::Checked),
        Field("Order", &AccelerateProjectGroupDTO::Order));
};

// The selection of the catalogue: checking a group or project passes its state down to every
// sub-project, and each container's tri-state follows its children. Observers hear of every
// ThreeStateEnable announcement (also one that repeats the value, as setting it does). The
// in-group setters (SetChecked, and SetThreeStateEnable with a group) also re-evaluate the
// project's containers, as their observers of the children would: the direct parent project when
// the project's Checked changed, and always the group. Runs on the thread that changes the
// catalogue.
class AccelerateSelection
{
public:
    using Observer = PropertyChangedObservers::Callback;

    explicit AccelerateSelection(Observer observer = {}) { observers_.Subscribe(std::move(observer)); }

    // Further observers of the announcements.
    PropertyChangedObservers& Observers() noexcept { return observers_; }

    // Checks or unchecks a project of the group: a change makes its state its Checked, and its
    // containers follow. Setting the value it already has does nothing. Throws ArgumentException
    // when the project is not in the group.
    void SetChecked(AccelerateProjectGroupDTO& group, AccelerateProjectDTO& project, bool checked) const;
    // Sets the state of a project of the group (as below), then its containers follow. Throws
    // ArgumentException when the project is not in the group.
    void SetThreeStateEnable(AccelerateProjectGroupDTO& group, AccelerateProjectDTO& project,
                             std::optional<bool> value) const;

    // Stores the state, sets Checked (absent or true: checked; false: not), passes the project's
    // Checked to every sub-project whose state differs, recursively, and announces the change.
    void SetThreeStateEnable(AccelerateProjectDTO& project, std::optional<bool> value) const;
    // As for a project, except that an absent state leaves the group unchecked.
    void SetThreeStateEnable(AccelerateProjectGroupDTO& group, std::optional<bool> value) const;
    // Checked changed on a project: its state becomes Checked.
    void CheckedChanged(AccelerateProjectDTO& project) const;
    // The containers' tri-state from their children (bottom up for nested projects): a project
    // counts its sub-projects' Checked, a group its projects' ThreeStateEnable being true; none
    // gives false, all true, some absent; a project without sub-projects shows its Checked, a
    // group without projects false. Announces only a changed state.
    void Evaluate(AccelerateProjectDTO& project) const;
    void Evaluate(AccelerateProjectGroupDTO& group) const;
    // After a group was decoded: each project's state from its Checked, then every container's
    // tri-state from its children, bottom up.
    void AfterRead(AccelerateProjectGroupDTO& group) const;

private:
    void AfterRead(AccelerateProjectDTO& project) const;
    void Announce(const void* record) const;
    void Store(std::optional<bool>& state, std::optional<bool> value, const void* record) const;
    // The project's parent project in the group (nullptr for a project of the group itself).
    static AccelerateProjectDTO* ParentIn(AccelerateProjectGroupDTO& group, const AccelerateProjectDTO& project);

    PropertyChangedObservers observers_;
};

// The body of the catalogue query. Fixed size: 34 compact bytes.
struct GetAccelerateProjectGroupRequest {
    // When the catalogue is asked for: the current UTC time for a new request.
    Common::DateTimeOffset DateTimeOffset = Common::DateTimeOffset::UtcNow();
    std::optional<AdvertisementType> ADType;
    WebService::Platform Platform = WebService::Platform::Windows;
    // The idiom of the running device: a desktop.
    WebService::DeviceIdiom DeviceIdiom = WebService::DeviceIdiom::Desktop;
    std::uint8_t Version = 0;

    static constexpr auto Fields =
        std::make_tuple(Field("DateTimeOffset", &GetAccelerateProjectGroupRequest::DateTimeOffset),
                        Field("ADType", &GetAccelerateProjectGroupRequest::ADType),
                        Field("Platform", &GetAccelerateProjectGroupRequest::Platform),
                        Field("DeviceIdiom", &GetAccelerateProjectGroupRequest::DeviceIdiom),
                        Field("Version", &GetAccelerateProjectGroupRequest::Version));
};

// ---- user scripts ----

// A user script of the store, and the application's model of an installed one.
struct ScriptDTO {
    Text Name = std::string();
    Text AuthorName;
    Text Version = std::string();
    Text SourceLink = std::string();
    Text DownloadLink = std::string();
    Text UpdateLink = std::string();
    Text Describe;
    Text MatchDomainNames = std::string();
    bool Disable = false;
    Text IconUrl;
    bool DependentGreasyForkFunction = false;
    Text ExcludeDomainNames = std::string();
    List<Guid> AccelerateProjects;
    Text RequiredJs;
    std::optional<Guid> Id;
    std::int64_t Order = 0;
    bool IsCompile = false;

    // Local and view state; no wire form.
    bool IsBasics = false;
    Text FilePath = std::string();
    Text CachePath = std::string();
    Text Content = std::string();
    Text JsPathUrl;
    bool IsUpdate = false;
    bool IsExist = false;
    bool IsLoading = false;
    Text NewVersion;
    std::optional<Common::DateTimeOffset> UpdateTime;
    std::int32_t LocalId = 0;

    // The file-name part of FilePath (after the last "/" or "\\", or a drive prefix).
    Text FileName() const;
    bool DownloadLoading() const noexcept { return IsLoading && !IsUpdate; }
    bool DownloadButtonLoading() const noexcept { return !IsExist && (IsUpdate || !IsLoading); }

    // The members whose assignment announces a change (AssignMembers, SetNotifying): the encoded
    // Name, Version, UpdateLink and Disable, and the local state flags.
    static constexpr std::array<std::string_view, 7> NotifyingMembers{"Name",     "Version", "UpdateLink", "Disable",
                                                                      "IsUpdate", "IsExist", "IsLoading"};
    // A change of IsUpdate, IsExist or IsLoading is followed by Changed for DownloadLoading, then
    // for DownloadButtonLoading.
    static void AfterMemberChanged(const ScriptDTO& script, std::string_view name,
                                   const PropertyNotifications& notifications)
    {
        if (name == "IsUpdate" || name == "IsExist" || name == "IsLoading") {
            notifications.Changed.Notify(&script, "DownloadLoading");
            notifications.Changed.Notify(&script, "DownloadButtonLoading");
        }
    }
    std::vector<std::string> MatchDomainNamesArray() const { return SplitValues(MatchDomainNames); }
    std::vector<std::string> ExcludeDomainNamesArray() const { return SplitValues(ExcludeDomainNames); }
    // Absent when RequiredJs is.
    std::optional<std::vector<std::string>> RequiredJsArray() const;

    // The texts the program acts on (the version it compares, the addresses it fetches, the
    // names the script runs on): kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 8> DataTexts{
        "Version",          "SourceLink", "DownloadLink",       "UpdateLink",
        "MatchDomainNames", "IconUrl",    "ExcludeDomainNames", "RequiredJs"};
    static constexpr auto Fields = std::make_tuple(
        Field("Name", &ScriptDTO::Name), Field("AuthorName", &ScriptDTO::AuthorName),
        Field("Version", &ScriptDTO::Version), Field("SourceLink", &ScriptDTO::SourceLink),
        Field("DownloadLink", &ScriptDTO::DownloadLink), Field("UpdateLink", &ScriptDTO::UpdateLink),
        Field("Describe", &ScriptDTO::Describe), Field("MatchDomainNames", &ScriptDTO::MatchDomainNames),
        Field("Disable", &ScriptDTO::Disable), Field("IconUrl", &ScriptDTO::IconUrl),
        Field("DependentGreasyForkFunction", &ScriptDTO::DependentGreasyForkFunction),
        Field("ExcludeDomainNames", &ScriptDTO::ExcludeDomainNames),
        Field("AccelerateProjects", &ScriptDTO::AccelerateProjects), Field("RequiredJs", &ScriptDTO::RequiredJs),
        Field("Id", &ScriptDTO::Id), Field("Order", &ScriptDTO::Order), Field("IsCompile", &ScriptDTO::IsCompile));
};

// One script as the accelerator process receives it: its built copy, its rules, and the
// permissions and connection targets its header asks for (@grant, @connect), which decide what
// the page gives it. A form from a sender that knows only the first five members reads with no
// grants and no connections.
struct ScriptIPCDTO {
    std::int32_t LocalId = 0;
    Text CachePath;
    List<Text> MatchDomainNamesArray;
    Text ExcludeDomainNames;
    std::int64_t Order = 0;
    List<Text> Grants;
    List<Text> Connects;

    static constexpr auto Fields = std::make_tuple(
        Field("LocalId", &ScriptIPCDTO::LocalId), Field("CachePath", &ScriptIPCDTO::CachePath),
        Field("MatchDomainNamesArray", &ScriptIPCDTO::MatchDomainNamesArray),
        Field("ExcludeDomainNames", &ScriptIPCDTO::ExcludeDomainNames), Field("Order", &ScriptIPCDTO::Order),
        Field("Grants", &ScriptIPCDTO::Grants), Field("Connects", &ScriptIPCDTO::Connects));
};

// The service's version information of one script.
struct ScriptInfoDTO {
    Guid Id;
    Text Version = std::string();
    Text UpdateLink = std::string();
    Text Describe;
    Common::DateTimeOffset UpdateTime;

    // The texts the program acts on: kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 2> DataTexts{"Version", "UpdateLink"};
    static constexpr auto Fields =
        std::make_tuple(Field("Id", &ScriptInfoDTO::Id), Field("Version", &ScriptInfoDTO::Version),
                        Field("UpdateLink", &ScriptInfoDTO::UpdateLink), Field("Describe", &ScriptInfoDTO::Describe),
                        Field("UpdateTime", &ScriptInfoDTO::UpdateTime));
};

struct ScriptEvaluationDTO {
    Guid Id;
    Guid UserId;
    Text NickName = std::string();
    Guid ScriptId;
    Text ScriptName = std::string();
    std::uint8_t Rate = 0;
    Text Content = std::string();
    std::int64_t AppreciationCount = 0;
    std::int64_t NegativeCount = 0;
    WebService::Visibility Visibility{};
    Common::DateTimeOffset CreationTime;
    ScriptEvaluationJudgeType UserJudgeType{};
    bool ContentShield = false;

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &ScriptEvaluationDTO::Id), Field("UserId", &ScriptEvaluationDTO::UserId),
        Field("NickName", &ScriptEvaluationDTO::NickName), Field("ScriptId", &ScriptEvaluationDTO::ScriptId),
        Field("ScriptName", &ScriptEvaluationDTO::ScriptName), Field("Rate", &ScriptEvaluationDTO::Rate),
        Field("Content", &ScriptEvaluationDTO::Content),
        Field("AppreciationCount", &ScriptEvaluationDTO::AppreciationCount),
        Field("NegativeCount", &ScriptEvaluationDTO::NegativeCount),
        Field("Visibility", &ScriptEvaluationDTO::Visibility),
        Field("CreationTime", &ScriptEvaluationDTO::CreationTime),
        Field("UserJudgeType", &ScriptEvaluationDTO::UserJudgeType),
        Field("ContentShield", &ScriptEvaluationDTO::ContentShield));
};

struct AddOrUpdateEvaluationRequest {
    std::optional<Guid> Id;
    Guid ScriptId;
    std::uint8_t Rate = 0;
    Text Content = std::string();
    WebService::Visibility Visibility{};

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &AddOrUpdateEvaluationRequest::Id), Field("ScriptId", &AddOrUpdateEvaluationRequest::ScriptId),
        Field("Rate", &AddOrUpdateEvaluationRequest::Rate), Field("Content", &AddOrUpdateEvaluationRequest::Content),
        Field("Visibility", &AddOrUpdateEvaluationRequest::Visibility));
};

// Fixed size: 50 compact bytes.
struct JudgeEvaluationRequest {
    Guid ScriptEvaluationId;
    ScriptEvaluationJudgeType JudgeType{};
    Guid UserId;
    Common::DateTimeOffset CreationTime;

    static constexpr auto Fields = std::make_tuple(
        Field("ScriptEvaluationId", &JudgeEvaluationRequest::ScriptEvaluationId),
        Field("JudgeType", &JudgeEvaluationRequest::JudgeType), Field("UserId", &JudgeEvaluationRequest::UserId),
        Field("CreationTime", &JudgeEvaluationRequest::CreationTime));
};

// ---- server-side forwarding (binary forms only, data only) ----

struct ServerSideForwardDestDTO {
    Text Scheme;
    Text Host;

    static constexpr auto Fields = std::make_tuple(Field("Scheme", &ServerSideForwardDestDTO::Scheme),
                                                   Field("Host", &ServerSideForwardDestDTO::Host));
    friend bool operator==(const ServerSideForwardDestDTO&, const ServerSideForwardDestDTO&) = default;
};

struct ServerSideForwardDestMappingDTO {
    std::optional<ServerSideForwardDestDTO> From;
    std::optional<ServerSideForwardDestDTO> To;

    static constexpr auto Fields = std::make_tuple(Field("From", &ServerSideForwardDestMappingDTO::From),
                                                   Field("To", &ServerSideForwardDestMappingDTO::To));
    friend bool operator==(const ServerSideForwardDestMappingDTO&, const ServerSideForwardDestMappingDTO&) = default;
};

struct ServerSideForwardConfigDTO {
    Text Key;
    Text MatchPattern;
    List<std::optional<ServerSideForwardDestMappingDTO>> ForwardDestList;
    std::optional<UserType> AccessLevel;
    Text Remarks;

    static constexpr auto Fields =
        std::make_tuple(Field("Key", &ServerSideForwardConfigDTO::Key),
                        Field("MatchPattern", &ServerSideForwardConfigDTO::MatchPattern),
                        Field("ForwardDestList", &ServerSideForwardConfigDTO::ForwardDestList),
                        Field("AccessLevel", &ServerSideForwardConfigDTO::AccessLevel),
                        Field("Remarks", &ServerSideForwardConfigDTO::Remarks));
};

// A fixed HTTP response.
struct ResponseConfig {
    std::int32_t StatusCode = 200;
    Text ContentType = std::string("text/plain;charset=utf-8");
    Text Text2;

    static constexpr auto Fields =
        std::make_tuple(Field("StatusCode", &ResponseConfig::StatusCode),
                        Field("ContentType", &ResponseConfig::ContentType), Field("Text2", &ResponseConfig::Text2));
};

struct GenerateServerSideProxyTokenRequest {
    Text Text0;

    static constexpr auto Fields = std::make_tuple(Field("Text0", &GenerateServerSideProxyTokenRequest::Text0));
};

// ---- partner accelerator ----

// A request to the partner's web API (JSON only): the maker's fixed identification as a
// distributor, the user's open id, the time and the signature fields (the signature is the
// sender's business).
struct XunYouVipEndTimeRequest {
    Text OpenId;
    Text ChannelNo = std::string("zentradistr");
    Text ChannelType = std::string("thirdparty");
    Text Sign;
    // Whole seconds since 1970-01-01 00:00:00 UTC; the current time for a new request.
    std::int64_t Timestamp = Common::DateTimeOffset::UtcNow().ToUnixTimeSeconds();
    Text SignType = std::string("md5");
    Text SignVersion = std::string("1.0");
    Text Brand = std::string("zentra");

    static constexpr auto Fields =
        std::make_tuple(Field("OpenId", &XunYouVipEndTimeRequest::OpenId, JsonName("open_id")),
                        Field("ChannelNo", &XunYouVipEndTimeRequest::ChannelNo, JsonName("channel_no")),
                        Field("ChannelType", &XunYouVipEndTimeRequest::ChannelType, JsonName("channel_type")),
                        Field("Sign", &XunYouVipEndTimeRequest::Sign, JsonName("sign")),
                        Field("Timestamp", &XunYouVipEndTimeRequest::Timestamp, JsonName("timestamp")),
                        Field("SignType", &XunYouVipEndTimeRequest::SignType, JsonName("sign_type")),
                        Field("SignVersion", &XunYouVipEndTimeRequest::SignVersion, JsonName("sign_ver")),
                        Field("Brand", &XunYouVipEndTimeRequest::Brand, JsonName("brand")));
    friend bool operator==(const XunYouVipEndTimeRequest&, const XunYouVipEndTimeRequest&) = default;
};

// Partner times are carried as they come; their unit is the partner's.
struct XunYouVipEndTimeResponseDataSVIP {
    std::int64_t ETime = 0;
    std::int64_t ExpireTime = 0;
    std::int64_t GiftBeginTime = 0;
    std::int64_t RTime = 0;
    Text ServiceType;

    // The texts the program acts on: kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 1> DataTexts{"ServiceType"};
    static constexpr auto Fields = std::make_tuple(
        Field("ETime", &XunYouVipEndTimeResponseDataSVIP::ETime, JsonName("etime")),
        Field("ExpireTime", &XunYouVipEndTimeResponseDataSVIP::ExpireTime, JsonName("expire_time")),
        Field("GiftBeginTime", &XunYouVipEndTimeResponseDataSVIP::GiftBeginTime, JsonName("gift_begin_time")),
        Field("RTime", &XunYouVipEndTimeResponseDataSVIP::RTime, JsonName("rtime")),
        Field("ServiceType", &XunYouVipEndTimeResponseDataSVIP::ServiceType, JsonName("service_type")));
    friend bool operator==(const XunYouVipEndTimeResponseDataSVIP&, const XunYouVipEndTimeResponseDataSVIP&) = default;
};

struct XunYouVipEndTimeResponseData {
    std::int64_t ServerTime = 0;
    std::optional<XunYouVipEndTimeResponseDataSVIP> SVIP;
    // End of the membership; "etime" here, while the super-membership's "etime" is its ETime.
    std::int64_t ExpireTime = 0;

    static constexpr auto Fields =
        std::make_tuple(Field("ServerTime", &XunYouVipEndTimeResponseData::ServerTime, JsonName("server_time")),
                        Field("SVIP", &XunYouVipEndTimeResponseData::SVIP, JsonName("svip")),
                        Field("ExpireTime", &XunYouVipEndTimeResponseData::ExpireTime, JsonName("etime")));
    friend bool operator==(const XunYouVipEndTimeResponseData&, const XunYouVipEndTimeResponseData&) = default;
};

// The envelope of the partner's answers; any code but 0 is a failure with Message as its text.
template <class T>
struct XunYouBaseResponse {
    XunYouBaseResponseCode Code{};
    Text Message;
    std::optional<T> Data;

    static constexpr auto Fields = std::make_tuple(Field("Code", &XunYouBaseResponse::Code, JsonName("code")),
                                                   Field("Message", &XunYouBaseResponse::Message, JsonName("message")),
                                                   Field("Data", &XunYouBaseResponse::Data, JsonName("data")));
    friend bool operator==(const XunYouBaseResponse&, const XunYouBaseResponse&) = default;
};

struct XunYouVipEndTimeResponse : XunYouBaseResponse<XunYouVipEndTimeResponseData> {
    static constexpr std::string_view TypeName = "XunYouVipEndTimeResponse";
};

// A membership product of the partner as the web service lists it. Version-tolerant layout.
struct XunYouGoodDTO {
    static constexpr CompactLayout Layout = CompactLayout::VersionTolerant;

    Guid Id;
    Text Name = std::string();
    Decimal Price;
    std::optional<Decimal> FirstPrice;
    std::int32_t RechargeDays = 0;
    bool IsAgreement = false;

    static constexpr auto Fields = std::make_tuple(
        Field("Id", &XunYouGoodDTO::Id), Field("Name", &XunYouGoodDTO::Name), Field("Price", &XunYouGoodDTO::Price),
        Field("FirstPrice", &XunYouGoodDTO::FirstPrice), Field("RechargeDays", &XunYouGoodDTO::RechargeDays),
        Field("IsAgreement", &XunYouGoodDTO::IsAgreement));
};

} // namespace Veyra::Zentrix::WebService

#define LUMORA_CATALOGUE_RECORDS(X)                                                                                    \
    X(AccelerateProjectDTO)                                                                                            \
    X(AccelerateProjectGroupDTO)                                                                                       \
    X(GetAccelerateProjectGroupRequest)                                                                                \
    X(ScriptDTO)                                                                                                       \
    X(ScriptIPCDTO)                                                                                                    \
    X(ScriptInfoDTO)                                                                                                   \
    X(ScriptEvaluationDTO)                                                                                             \
    X(AddOrUpdateEvaluationRequest)                                                                                    \
    X(JudgeEvaluationRequest)                                                                                          \
    X(XunYouVipEndTimeResponseDataSVIP)                                                                                \
    X(XunYouVipEndTimeResponseData)                                                                                    \
    X(XunYouVipEndTimeResponse)                                                                                        \
    X(XunYouGoodDTO)
#define LUMORA_CATALOGUE_BINARY_RECORDS(X)                                                                             \
    X(ServerSideForwardDestDTO)                                                                                        \
    X(ServerSideForwardDestMappingDTO)                                                                                 \
    X(ServerSideForwardConfigDTO)                                                                                      \
    X(ResponseConfig)                                                                                                  \
    X(GenerateServerSideProxyTokenRequest)
#define LUMORA_CATALOGUE_JSON_RECORDS(X) X(XunYouVipEndTimeRequest)

LUMORA_CATALOGUE_RECORDS(LUMORA_DECLARE_WEB_RECORD)
LUMORA_CATALOGUE_BINARY_RECORDS(LUMORA_DECLARE_WEB_BINARY_RECORD)
LUMORA_CATALOGUE_JSON_RECORDS(LUMORA_DECLARE_WEB_JSON_RECORD)
