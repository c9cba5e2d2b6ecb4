// SPDX-License-Identifier: GPL-3.0-or-later
// The decisions over an offered version: newer or not, for this machine or not, which download.
#include "host/update/UpdateVersion.h"

#include <gtest/gtest.h>

using namespace Veyra::Zentrix::Client::Update;
using namespace Veyra::Zentrix::WebService;
using Veyra::Common::ArchitectureFlags;
using Veyra::Common::Platform;

namespace {

AppVersionDTODownload Download(CloudFileType kind, UpdateChannelType channel, std::string url)
{
    AppVersionDTODownload entry;
    entry.DownloadType = kind;
    entry.DownloadChannelType = channel;
    entry.DownloadUrl = std::move(url);
    entry.SHA256 = std::string(64, 'a');
    entry.Length = 10;
    return entry;
}

AppVersionDTO Version(std::string version)
{
    AppVersionDTO record;
    record.Version = std::move(version);
    record.ReleaseNote = "notes";
    record.Platform = Platform::Linux;
    record.SupportedAbis = ArchitectureFlags::X64;
    record.Downloads = std::vector<std::optional<AppVersionDTODownload>>{
        Download(CloudFileType::TarGzip, UpdateChannelType::GitHub, "https://h/p")};
    return record;
}

TEST(UpdateVersion, OnlyAParsableHigherVersionIsNew)
{
    const struct {
        const char* offered;
        bool isNew;
    } cases[] = {
        {"3.4.0.0", false}, {"3.3.9.9", false}, {"3.4.0", false},    {"3.4.0.1", true},    {"3.5", true},
        {"10.0.0.0", true}, {"3.4.x.0", false}, {"", false},         {"3.4.0.0.1", false}, {"-3.5", false},
        {"3..5", false},    {"4", false},       {"3.4.1.0 ", false},
    };
    for (const auto& item : cases) {
        const AppVersionDTO offered = Version(item.offered);
        EXPECT_EQ(IsNewVersion(&offered, "3.4.0.0"), item.isNew) << item.offered;
    }
    EXPECT_FALSE(IsNewVersion(nullptr, "3.4.0.0"));
    AppVersionDTO unusable = Version("9.0.0.0");
    unusable.Downloads->front()->SHA256 = "short";
    EXPECT_FALSE(IsNewVersion(&unusable, "3.4.0.0"));
}

TEST(UpdateVersion, ThisPlatformAndProcessorOnly)
{
    AppVersionDTO offered = Version("3.5.0.0");
    EXPECT_TRUE(IsForThisMachine(offered, ArchitectureFlags::X64));
    EXPECT_FALSE(IsForThisMachine(offered, ArchitectureFlags::Arm64));
    offered.SupportedAbis = ArchitectureFlags::X64 | ArchitectureFlags::Arm64;
    EXPECT_TRUE(IsForThisMachine(offered, ArchitectureFlags::Arm64));
    offered.Platform = Platform::Windows;
    EXPECT_FALSE(IsForThisMachine(offered, ArchitectureFlags::X64));
    offered.Platform = Platform::Linux;
    offered.SupportedAbis = ArchitectureFlags::None;
    EXPECT_FALSE(IsForThisMachine(offered, ArchitectureFlags::X64));
}

TEST(UpdateVersion, SevenZipFirstThenChannelThenListOrder)
{
    AppVersionDTO offered = Version("3.5.0.0");
    offered.Downloads = std::vector<std::optional<AppVersionDTODownload>>{
        std::nullopt,
        Download(CloudFileType::TarGzip, UpdateChannelType::Gitee, "https://tar-gitee"),
        Download(CloudFileType::SevenZip, UpdateChannelType::GitHub, "https://7z-github"),
        Download(CloudFileType::SevenZip, UpdateChannelType::Gitee, "https://7z-gitee"),
        Download(CloudFileType::SevenZip, UpdateChannelType::Official, "http://7z-plain-http"),
    };
    EXPECT_EQ(ChooseDownload(offered, UpdateChannelType::Gitee)->DownloadUrl, "https://7z-gitee");
    EXPECT_EQ(ChooseDownload(offered, UpdateChannelType::Auto)->DownloadUrl, "https://7z-github");
    // Only an unusable 7z entry: the tar.gz one.
    offered.Downloads->erase(offered.Downloads->begin() + 2, offered.Downloads->begin() + 4);
    EXPECT_EQ(ChooseDownload(offered, UpdateChannelType::Official)->DownloadUrl, "https://tar-gitee");
    offered.Downloads->clear();
    EXPECT_FALSE(ChooseDownload(offered, UpdateChannelType::Auto).has_value());
}

TEST(UpdateVersion, PackNameAndReleaseNoteLines)
{
    AppVersionDTO offered = Version("3.4.1.0");
    EXPECT_EQ(GetPackName(offered), "3.4.1.0@ecbb4b55");
    EXPECT_EQ(ReleaseNoteLines(std::string("a;b;;c")), "a\r\nb\r\n\r\nc");
    EXPECT_EQ(ReleaseNoteLines(std::string("  ")), "");
    EXPECT_EQ(ReleaseNoteLines(std::nullopt), "");
}

} // namespace
