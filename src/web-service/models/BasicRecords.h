// SPDX-License-Identifier: GPL-3.0-or-later
// The basic records of the web service: application versions with their downloads and builds,
// advertisements, the anonymous active-user record, articles, official messages, and the small
// records the service describes but the client only carries (plugin categories, selection
// entries, message types, hyperlink items).
#pragma once

#include "web-service/models/WebServiceEnums.h"
#include "web-service/models/WebServiceRecord.h"

#include "common/base/primitives/IExplicitHasValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace Veyra::Zentrix::WebService {

// ---- versions ----

// One downloadable package of a version.
struct AppVersionDTODownload : Common::IExplicitHasValue {
    CloudFileType DownloadType{};
    // Hexadecimal SHA-256 digest (64 characters).
    Text SHA256;
    std::int64_t Length = 0;
    Text DownloadUrl = std::string();
    UpdateChannelType DownloadChannelType{};
    // Hexadecimal SHA-384 digest (96 characters).
    Text SHA384;

    // A digest of the right length (SHA256, else SHA384), an https address, a positive length, a
    // defined file type and a defined channel other than Auto.
    bool ExplicitHasValue() const override;

    // The texts the program acts on: kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 3> DataTexts{"SHA256", "DownloadUrl", "SHA384"};
    static constexpr auto Fields = std::make_tuple(
        Field("DownloadType", &AppVersionDTODownload::DownloadType), Field("SHA256", &AppVersionDTODownload::SHA256),
        Field("Length", &AppVersionDTODownload::Length), Field("DownloadUrl", &AppVersionDTODownload::DownloadUrl),
        Field("DownloadChannelType", &AppVersionDTODownload::DownloadChannelType),
        Field("SHA384", &AppVersionDTODownload::SHA384));
};

// The older download shape: one more member at key 6 that nothing reads.
struct AppVersionDTODownload_v1 : AppVersionDTODownload {
    bool Key6 = false;

    static constexpr auto Fields =
        std::tuple_cat(AppVersionDTODownload::Fields, std::make_tuple(Field("Key6", &AppVersionDTODownload_v1::Key6)));
};

// One version offered by the update check.
template <class Download>
struct AppVersionOf : Common::IExplicitHasValue {
    Guid Id;
    Text Version = std::string();
    Text ReleaseNote = std::string();
    WebService::Platform Platform{};
    ArchitectureFlags SupportedAbis{};
    bool DisableAutomateUpdate = false;
    List<std::optional<Download>> Downloads;

    // Version and ReleaseNote not blank, and either automatic updating off or a usable download.
    bool ExplicitHasValue() const override;

    // The texts the program acts on: kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 1> DataTexts{"Version"};
    static constexpr auto Fields =
        std::make_tuple(Field("Id", &AppVersionOf::Id), Field("Version", &AppVersionOf::Version),
                        Field("ReleaseNote", &AppVersionOf::ReleaseNote), Field("Platform", &AppVersionOf::Platform),
                        Field("SupportedAbis", &AppVersionOf::SupportedAbis),
                        Field("DisableAutomateUpdate", &AppVersionOf::DisableAutomateUpdate),
                        Field("Downloads", &AppVersionOf::Downloads));
};

struct AppVersionDTO : AppVersionOf<AppVersionDTODownload> {
    static constexpr std::string_view TypeName = "AppVersionDTO";
};
struct AppVersionDTO_v1 : AppVersionOf<AppVersionDTODownload_v1> {
    static constexpr std::string_view TypeName = "AppVersionDTO_v1";
};

// One build of a submitted version. Fixed size: 35 compact bytes.
struct AppVerBuildDTO {
    WebService::ClientDistributionChannel ClientDistributionChannel{};
    ClientPlatform ClientDeviceType{};
    WebService::DeploymentMode DeploymentMode{};
    std::optional<DateTimeOffset> AvailableTime;

    static constexpr auto Fields =
        std::make_tuple(Field("ClientDistributionChannel", &AppVerBuildDTO::ClientDistributionChannel),
                        Field("ClientDeviceType", &AppVerBuildDTO::ClientDeviceType),
                        Field("DeploymentMode", &AppVerBuildDTO::DeploymentMode),
                        Field("AvailableTime", &AppVerBuildDTO::AvailableTime));
};

// One file of a version; its members are known by position only. Binary forms only.
struct AppVerFileDTO {
    Text Text0;
    DownloadMethod Method1{};
    UpdateChannelType Channel2{};
    Text Text3;
    Text Text4;
    Text Text5;
    Text Text6;
    Text Text7;
    CloudFileType FileType8{};
    std::int64_t Number9 = 0;

    static constexpr auto Fields =
        std::make_tuple(Field("Text0", &AppVerFileDTO::Text0), Field("Method1", &AppVerFileDTO::Method1),
                        Field("Channel2", &AppVerFileDTO::Channel2), Field("Text3", &AppVerFileDTO::Text3),
                        Field("Text4", &AppVerFileDTO::Text4), Field("Text5", &AppVerFileDTO::Text5),
                        Field("Text6", &AppVerFileDTO::Text6), Field("Text7", &AppVerFileDTO::Text7),
                        Field("FileType8", &AppVerFileDTO::FileType8), Field("Number9", &AppVerFileDTO::Number9));
};

struct AppVerSubmissionRequest {
    Text Version = std::string();
    Text ReleaseNote = std::string();
    List<std::optional<AppVerBuildDTO>> Builds = std::vector<std::optional<AppVerBuildDTO>>();

    static constexpr auto Fields = std::make_tuple(Field("Version", &AppVerSubmissionRequest::Version),
                                                   Field("ReleaseNote", &AppVerSubmissionRequest::ReleaseNote),
                                                   Field("Builds", &AppVerSubmissionRequest::Builds));
};

// ---- advertisements and usage ----

// One advertisement; JSON names are the digits "0" to "6".
struct AdvertisementDTO {
    Guid Id;
    std::int64_t Order = 0;
    Text Describe;
    AdvertisementType Type{};
    AdvertisementOrientation Standard{};
    Text Name = std::string();
    // The jump link asks for the signed-in form of the page.
    bool IsAuth = false;

    // base + "/komaasharu/images/" + Id.
    std::string ImageUrl(std::string_view baseAddress) const;
    // base + "/komaasharu/" + Id + "?" and "isauth=1" when IsAuth.
    std::string Url(std::string_view baseAddress) const;

    static constexpr auto Fields = std::make_tuple(Field("Id", &AdvertisementDTO::Id, JsonName("0")),
                                                   Field("Order", &AdvertisementDTO::Order, JsonName("1")),
                                                   Field("Describe", &AdvertisementDTO::Describe, JsonName("2")),
                                                   Field("Type", &AdvertisementDTO::Type, JsonName("3")),
                                                   Field("Standard", &AdvertisementDTO::Standard, JsonName("4")),
                                                   Field("Name", &AdvertisementDTO::Name, JsonName("5")),
                                                   Field("IsAuth", &AdvertisementDTO::IsAuth, JsonName("6")));
};

// The anonymous usage-start record.
struct ActiveUserRecordDTO : Common::IExplicitHasValue {
    ActiveUserAnonymousStatisticType Type{};
    WebService::Platform Platform = WebService::Platform::Windows;
    // The idiom of the running device: a desktop.
    WebService::DeviceIdiom DeviceIdiom = WebService::DeviceIdiom::Desktop;
    // The operating system's version: major.minor[.build[.revision]].
    Text OSVersion = std::string();
    std::int32_t ScreenCount = 0;
    double PrimaryScreenPixelDensity = 0;
    std::int32_t PrimaryScreenWidth = 0;
    std::int32_t PrimaryScreenHeight = 0;
    std::int32_t SumScreenWidth = 0;
    std::int32_t SumScreenHeight = 0;
    // The running process's architecture.
    ArchitectureFlags ProcessArch = CurrentProcessArchitecture();
    std::optional<bool> IsAuthenticated;
    Guid DeviceIdG;
    Text DeviceIdR;
    Text DeviceIdN;

    static constexpr ArchitectureFlags CurrentProcessArchitecture() noexcept
    {
#if defined(__x86_64__)
        return ArchitectureFlags::X64;
#elif defined(__aarch64__)
        return ArchitectureFlags::Arm64;
#elif defined(__i386__)
        return ArchitectureFlags::X86;
#elif defined(__arm__)
        return ArchitectureFlags::Arm;
#else
        return ArchitectureFlags{};
#endif
    }

    // Defined Type, Platform and DeviceIdiom (not Unknown), a non-blank OSVersion and exactly one
    // defined architecture flag.
    bool ExplicitHasValue() const override;

    static constexpr auto Fields = std::make_tuple(
        Field("Type", &ActiveUserRecordDTO::Type), Field("Platform", &ActiveUserRecordDTO::Platform),
        Field("DeviceIdiom", &ActiveUserRecordDTO::DeviceIdiom), Field("OSVersion", &ActiveUserRecordDTO::OSVersion),
        Field("ScreenCount", &ActiveUserRecordDTO::ScreenCount),
        Field("PrimaryScreenPixelDensity", &ActiveUserRecordDTO::PrimaryScreenPixelDensity),
        Field("PrimaryScreenWidth", &ActiveUserRecordDTO::PrimaryScreenWidth),
        Field("PrimaryScreenHeight", &ActiveUserRecordDTO::PrimaryScreenHeight),
        Field("SumScreenWidth", &ActiveUserRecordDTO::SumScreenWidth),
        Field("SumScreenHeight", &ActiveUserRecordDTO::SumScreenHeight),
        Field("ProcessArch", &ActiveUserRecordDTO::ProcessArch),
        Field("IsAuthenticated", &ActiveUserRecordDTO::IsAuthenticated),
        Field("DeviceIdG", &ActiveUserRecordDTO::DeviceIdG), Field("DeviceIdR", &ActiveUserRecordDTO::DeviceIdR),
        Field("DeviceIdN", &ActiveUserRecordDTO::DeviceIdN));
};

// Binary forms only.
struct PluginCategoryDTO {
    Guid CategoryId;
    Text CategoryName;
    Text CategoryDescription;

    static constexpr auto Fields = std::make_tuple(
        Field("CategoryId", &PluginCategoryDTO::CategoryId), Field("CategoryName", &PluginCategoryDTO::CategoryName),
        Field("CategoryDescription", &PluginCategoryDTO::CategoryDescription));
};

// Binary forms only.
struct SelectItemResponse {
    Guid ItemId;
    Text ItemTitle;

    static constexpr auto Fields = std::make_tuple(Field("ItemId", &SelectItemResponse::ItemId),
                                                   Field("ItemTitle", &SelectItemResponse::ItemTitle));
};

// ---- articles and official messages ----

struct ArticleCategoryDTO {
    Guid Id;
    Text Name = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("Id", &ArticleCategoryDTO::Id), Field("Name", &ArticleCategoryDTO::Name));
};

struct ArticleTagDTO {
    Guid Id;
    Text Name = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("Id", &ArticleTagDTO::Id), Field("Name", &ArticleTagDTO::Name));
};

struct ArticleItemDTO {
    Guid Id;
    Text Title = std::string();
    Text AuthorName = std::string();
    Text CoverUrl = std::string();
    Text Introduction = std::string();
    std::int64_t ViewCount = 0;
    DateTimeOffset CreationTime;
    List<ArticleTagDTO> Tags;
    std::optional<ArticleCategoryDTO> Category;

    // The texts the program acts on: kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 1> DataTexts{"CoverUrl"};
    static constexpr auto Fields = std::make_tuple(
        Field("Id", &ArticleItemDTO::Id), Field("Title", &ArticleItemDTO::Title),
        Field("AuthorName", &ArticleItemDTO::AuthorName), Field("CoverUrl", &ArticleItemDTO::CoverUrl),
        Field("Introduction", &ArticleItemDTO::Introduction), Field("ViewCount", &ArticleItemDTO::ViewCount),
        Field("CreationTime", &ArticleItemDTO::CreationTime), Field("Tags", &ArticleItemDTO::Tags),
        Field("Category", &ArticleItemDTO::Category));
};

struct OfficialMessageItemDTO {
    Text Title = std::string();
    Text Content = std::string();
    Text MessageLink;
    DateTimeOffset PushTime;

    // The client's own read state; no wire form.
    bool Unread = false;

    // The texts the program acts on: kept whole, never cut for a view (DisplayText.h).
    static constexpr std::array<std::string_view, 1> DataTexts{"MessageLink"};
    static constexpr auto Fields = std::make_tuple(Field("Title", &OfficialMessageItemDTO::Title),
                                                   Field("Content", &OfficialMessageItemDTO::Content),
                                                   Field("MessageLink", &OfficialMessageItemDTO::MessageLink),
                                                   Field("PushTime", &OfficialMessageItemDTO::PushTime));
};

// Binary forms only.
struct OfficialMessageTypeDTO {
    OfficialMessageType Type{};
    Text Name = std::string();

    static constexpr auto Fields =
        std::make_tuple(Field("Type", &OfficialMessageTypeDTO::Type), Field("Name", &OfficialMessageTypeDTO::Name));
};

// A clickable link of the interface: compact form only (Text, Url); what a click does is not
// carried, so a decoded item opens its Url.
struct HyperlinkModel {
    WebService::Text Text;
    WebService::Text Url;

    static constexpr auto Fields =
        std::make_tuple(Field("Text", &HyperlinkModel::Text), Field("Url", &HyperlinkModel::Url));
};

} // namespace Veyra::Zentrix::WebService

#define LUMORA_BASIC_RECORDS(X)                                                                                        \
    X(AppVersionDTODownload)                                                                                           \
    X(AppVersionDTO)                                                                                                   \
    X(AppVerBuildDTO)                                                                                                  \
    X(AppVerSubmissionRequest)                                                                                         \
    X(AdvertisementDTO)                                                                                                \
    X(ActiveUserRecordDTO)                                                                                             \
    X(ArticleCategoryDTO)                                                                                              \
    X(ArticleTagDTO)                                                                                                   \
    X(ArticleItemDTO)                                                                                                  \
    X(OfficialMessageItemDTO)
#define LUMORA_BASIC_BINARY_RECORDS(X)                                                                                 \
    X(AppVersionDTODownload_v1)                                                                                        \
    X(AppVersionDTO_v1)                                                                                                \
    X(AppVerFileDTO)                                                                                                   \
    X(PluginCategoryDTO)                                                                                               \
    X(SelectItemResponse)                                                                                              \
    X(OfficialMessageTypeDTO)                                                                                          \
    X(HyperlinkModel)

LUMORA_BASIC_RECORDS(LUMORA_DECLARE_WEB_RECORD)
LUMORA_BASIC_BINARY_RECORDS(LUMORA_DECLARE_WEB_BINARY_RECORD)
