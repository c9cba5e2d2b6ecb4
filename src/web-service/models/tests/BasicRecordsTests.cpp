// SPDX-License-Identifier: GPL-3.0-or-later
// The basic records: golden bytes of new and given instances, a filled instance through every
// form, the advertisement's digit names and links, and the validity rules of versions and usage.
#include "web-service/models/BasicRecords.h"

#include "RecordForms.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::WebService {
namespace {

using namespace Testing;
using Golden::Hex;
using Golden::ToHex;

TEST(BasicRecordsGolden, NewInstancesInBothFormsAndFilledOnesThroughEveryForm)
{
    ExpectRecordForms<AppVersionDTODownload>("AppVersionDTODownload", "06 00 00 00 00" + Null4 + Zeros(13) + Null4,
                                             "96 00 C0 00 A0 00 C0");
    ExpectRecordForms<AppVersionDTO>("AppVersionDTO", "07" + Zeros(16 + 4 + 4 + 9) + Null4,
                                     "97" + GuidZeroPack + "A0 A0 00 00 C2 C0");
    ExpectRecordForms<AppVerBuildDTO>("AppVerBuildDTO", "04" + Zeros(34), "94 00 00 00 C0");
    ExpectRecordForms<AppVerSubmissionRequest>("AppVerSubmissionRequest", "03" + Zeros(12), "93 A0 A0 90");
    ExpectRecordForms<AdvertisementDTO>("AdvertisementDTO", "07" + Zeros(24) + Null4 + Zeros(13),
                                        "97" + GuidZeroPack + "00 C0 00 00 A0 C2");
    ExpectRecordForms<ArticleCategoryDTO>("ArticleCategoryDTO", "02" + Zeros(20), "92" + GuidZeroPack + "A0");
    ExpectRecordForms<ArticleTagDTO>("ArticleTagDTO", "02" + Zeros(20), "92" + GuidZeroPack + "A0");
    ExpectRecordForms<ArticleItemDTO>("ArticleItemDTO", "09" + Zeros(16 + 16 + 8 + 16) + Null4 + "FF",
                                      "99" + GuidZeroPack + "A0 A0 A0 A0 00" + OffsetZeroPack + "C0 C0");
    ExpectRecordForms<OfficialMessageItemDTO>("OfficialMessageItemDTO", "04" + Zeros(8) + Null4 + Zeros(16),
                                              "94 A0 A0 C0" + OffsetZeroPack);
}

TEST(BasicRecordsGolden, RecordsWithoutJson)
{
    ExpectRecordForms<AppVersionDTODownload_v1, false>(
        "AppVersionDTODownload_v1", "07 00 00 00 00" + Null4 + Zeros(13) + Null4 + "00", "97 00 C0 00 A0 00 C0 C2");
    ExpectRecordForms<AppVersionDTO_v1, false>("AppVersionDTO_v1", "07" + Zeros(16 + 4 + 4 + 9) + Null4,
                                               "97" + GuidZeroPack + "A0 A0 00 00 C2 C0");
    ExpectRecordForms<AppVerFileDTO, false>("AppVerFileDTO",
                                            "0A" + Null4 + "00 00" + Null4 + Null4 + Null4 + Null4 + Null4 + Zeros(12),
                                            "9A C0 00 00 C0 C0 C0 C0 C0 00 00");
    ExpectRecordForms<PluginCategoryDTO, false>("PluginCategoryDTO", "03" + Zeros(16) + Null4 + Null4,
                                                "93" + GuidZeroPack + "C0 C0");
    ExpectRecordForms<SelectItemResponse, false>("SelectItemResponse", "02" + Zeros(16) + Null4,
                                                 "92" + GuidZeroPack + "C0");
    ExpectRecordForms<OfficialMessageTypeDTO, false>("OfficialMessageTypeDTO", "02" + Zeros(5), "92 00 A0");
    ExpectRecordForms<HyperlinkModel, false>("HyperlinkModel", "02" + Null4 + Null4, "92 C0 C0");
}

TEST(BasicRecordsGolden, VectorsOfGivenInstances)
{
    AppVerBuildDTO build;
    build.AvailableTime = DateTimeOffset(2024, 5, 1, 12, 0, 0, TimeSpan::FromMinutes(480));
    EXPECT_EQ(
        ToHex(CompactSerializer::Serialize(build)),
        Golden::Normal("04 00" + Zeros(8) + "00 01" + Zeros(7) + "E0 01 00 00 00 00 00 00 00 20 0E 2C 93 69 DC 08"));
    ActiveUserRecordDTO usage;
    usage.ProcessArch = ArchitectureFlags::X64;
    usage.Type = ActiveUserAnonymousStatisticType::OnStartup;
    EXPECT_EQ(ToHex(CompactSerializer::Serialize(usage)),
              Golden::Normal("0F 01 00 04 00 00 00 10 00 00 00 00 00 00 00" + Zeros(28) + "80 00 00 00 00 00" +
                             Zeros(16) + Null4 + Null4));
    EXPECT_EQ(ToHex(MessagePackSerializer::Serialize(usage, PlainPack())),
              Golden::Normal("9F 01 04 10 A0 00 CB" + Zeros(8) + "00 00 00 00 CC 80 C0" + GuidZeroPack + "C0 C0"));
    ExpectSurvivesEveryForm(usage, "ActiveUserRecordDTO");

    // A current version reads as the older shape; the older download shape fails as the current one.
    AppVersionDTO version;
    version.Downloads.emplace().emplace_back(AppVersionDTODownload{});
    const auto older = CompactSerializer::Deserialize<AppVersionDTO_v1>(CompactSerializer::Serialize(version));
    ASSERT_TRUE(older.Downloads);
    EXPECT_FALSE((*older.Downloads)[0]->Key6);
    EXPECT_THROW(CompactSerializer::Deserialize<AppVersionDTO>(CompactSerializer::Serialize(older)),
                 CompactSerializationException);
    // A short compact header leaves zero values; a short MessagePack array the constructor's.
    EXPECT_EQ(CompactSerializer::Deserialize<ArticleCategoryDTO>(Hex("01" + Zeros(16))).Name, std::nullopt);
    EXPECT_EQ(MessagePackSerializer::Deserialize<ArticleCategoryDTO>(Hex("91" + GuidZeroPack), PlainPack()).Name, "");
    const auto builds =
        MessagePackSerializer::Deserialize<AppVerSubmissionRequest>(Hex("92 A0 A0"), PlainPack()).Builds;
    ASSERT_TRUE(builds);
    EXPECT_TRUE(builds->empty());
    EXPECT_FALSE(CompactSerializer::Deserialize<AppVerSubmissionRequest>(Hex("02" + Zeros(8))).Builds);
    EXPECT_THROW(CompactSerializer::Deserialize<ArticleItemDTO>(Hex("0A" + Zeros(80))), CompactSerializationException);
}

TEST(BasicRecordsJson, DigitNamesAndLocalState)
{
    EXPECT_EQ(JsonSerializer::Serialize(AdvertisementDTO{}),
              R"({"0":"00000000-0000-0000-0000-000000000000","1":0,"2":null,"3":0,"4":0,"5":"","6":false})");
    const auto ad = JsonSerializer::Deserialize<AdvertisementDTO>(R"({"Id":"00112233-4455-6677-8899-aabbccddeeff",)"
                                                                  R"("Name":"n","Url":"u","5":"five"})");
    EXPECT_EQ(ad.Id, Guid());
    EXPECT_EQ(ad.Name, "five");
    OfficialMessageItemDTO message;
    message.Unread = true;
    EXPECT_EQ(JsonNamesOf(message), (std::vector<std::string>{"Title", "Content", "MessageLink", "PushTime"}));
    EXPECT_FALSE(JsonSerializer::Deserialize<OfficialMessageItemDTO>(R"({"Unread":true})").Unread);
    const auto article = JsonSerializer::Deserialize<ArticleItemDTO>(R"({"Tags":[],"Category":null})");
    ASSERT_TRUE(article.Tags);
    EXPECT_TRUE(article.Tags->empty());
    EXPECT_FALSE(article.Category);
    EXPECT_EQ(JsonSerializer::Serialize(AppVerSubmissionRequest{}), R"({"Version":"","ReleaseNote":"","Builds":[]})");
}

TEST(BasicRecordsComputed, AdvertisementLinks)
{
    AdvertisementDTO ad;
    ad.Id = Guid::Parse("00112233-4455-6677-8899-AABBCCDDEEFF");
    EXPECT_EQ(ad.ImageUrl("https://api.example"),
              "https://api.example/komaasharu/images/00112233-4455-6677-8899-aabbccddeeff");
    EXPECT_EQ(ad.Url("https://api.example"), "https://api.example/komaasharu/00112233-4455-6677-8899-aabbccddeeff?");
    ad.IsAuth = true;
    EXPECT_TRUE(ad.Url("b").ends_with("?isauth=1"));
}

TEST(BasicRecordsComputed, VersionAndDownloadValidity)
{
    const auto usable = [] {
        AppVersionDTODownload d;
        d.SHA256 = std::string(64, 'z');
        d.DownloadUrl = "HTTPS://example/x";
        d.Length = 1;
        d.DownloadType = CloudFileType::WinExe;
        d.DownloadChannelType = UpdateChannelType::Official;
        return d;
    };
    EXPECT_TRUE(usable().ExplicitHasValue());
    struct Case {
        const char* Name;
        std::function<void(AppVersionDTODownload&)> Change;
        bool Expected;
    };
    for (const auto& c : std::vector<Case>{
             {"63-character SHA256", [](auto& d) { d.SHA256 = std::string(63, 'a'); }, false},
             {"96-character SHA384 instead",
              [](auto& d) {
                  d.SHA256.reset();
                  d.SHA384 = std::string(96, 'a');
              },
              true},
             {"http address", [](auto& d) { d.DownloadUrl = "http://example/x"; }, false},
             {"http address on 127.0.0.1", [](auto& d) { d.DownloadUrl = "http://127.0.0.1:8080/x"; }, true},
             {"http address on 127.0.0.1.example", [](auto& d) { d.DownloadUrl = "http://127.0.0.1.example/x"; },
              false},
             {"short address", [](auto& d) { d.DownloadUrl = "https:/"; }, false},
             {"https:\\\\ address", [](auto& d) { d.DownloadUrl = "https:\\\\x/y"; }, false},
             {"length 0", [](auto& d) { d.Length = 0; }, false},
             {"file type 12", [](auto& d) { d.DownloadType = CloudFileType{12}; }, false},
             {"channel Auto", [](auto& d) { d.DownloadChannelType = UpdateChannelType::Auto; }, false},
             {"channel 8", [](auto& d) { d.DownloadChannelType = UpdateChannelType{8}; }, false},
         }) {
        auto d = usable();
        c.Change(d);
        EXPECT_EQ(d.ExplicitHasValue(), c.Expected) << c.Name;
    }

    AppVersionDTO version;
    version.Version = "1.0";
    version.ReleaseNote = "notes";
    EXPECT_FALSE(version.ExplicitHasValue());
    version.DisableAutomateUpdate = true;
    EXPECT_TRUE(version.ExplicitHasValue());
    version.DisableAutomateUpdate = false;
    version.Downloads.emplace();
    version.Downloads->push_back(std::nullopt);
    version.Downloads->push_back(AppVersionDTODownload{});
    EXPECT_FALSE(version.ExplicitHasValue());
    version.Downloads->push_back(usable());
    EXPECT_TRUE(version.ExplicitHasValue());
    version.Version = "   ";
    EXPECT_FALSE(version.ExplicitHasValue());

    ActiveUserRecordDTO usage;
    usage.Type = ActiveUserAnonymousStatisticType::OnStartup;
    usage.OSVersion = "6.1.0";
    usage.ProcessArch = ArchitectureFlags::X64;
    EXPECT_TRUE(usage.ExplicitHasValue());
    usage.ProcessArch = ArchitectureFlags{144};
    EXPECT_FALSE(usage.ExplicitHasValue());
    usage.ProcessArch = ArchitectureFlags::X64;
    usage.DeviceIdiom = DeviceIdiom::Unknown;
    EXPECT_FALSE(usage.ExplicitHasValue());
}

} // namespace
} // namespace Veyra::Zentrix::WebService

#include "web-service/models/SessionRecords.h"

namespace Veyra::Zentrix::WebService {
namespace {

TEST(SessionRecords, FormsPresenceAndSecretsOutOfTheText)
{
    ExpectRecordForms<AppSettings>("AppSettings", "04" + Zeros(16) + Null4 + Null4 + Null4,
                                   "94" + GuidZeroPack + "C0 C0 C0");
    ExpectRecordForms<CurrentUser>("CurrentUser", "04" + Zeros(16) + "FF" + Null4 + "FF",
                                   "94" + GuidZeroPack + "C0 C0 C0");

    CurrentUser user;
    EXPECT_FALSE(user.ExplicitHasValue());
    EXPECT_FALSE(user.Clone());
    user.AuthToken.emplace();
    EXPECT_FALSE(user.ExplicitHasValue());
    user.AuthToken->AccessToken = "a";
    user.AuthToken->RefreshToken = "r";
    user.PhoneNumber = "";
    ASSERT_TRUE(user.Clone());
    EXPECT_EQ(user.Clone()->AuthToken->AccessToken, "a");
    const auto back =
        MessagePackSerializer::Deserialize<CurrentUser>(MessagePackSerializer::Serialize(CurrentUser{}, PlainPack()));
    EXPECT_FALSE(back.AuthToken);

    AppSettings settings;
    settings.AesSecret = std::vector<std::uint8_t>{0x5a, 0x5b};
    settings.ApiBaseUrl = "https://api.example";
    const auto text = Common::FieldsToString(settings);
    EXPECT_NE(text.find("https://api.example"), std::string::npos);
    EXPECT_EQ(text.find("AesSecret"), std::string::npos);
}

} // namespace
} // namespace Veyra::Zentrix::WebService
