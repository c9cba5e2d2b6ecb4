// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/DeviceInformationHelper.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Veyra::Telemetry;

TEST(TelemetryDeviceInformationTest, RecordComesFromTheSystemFiles)
{
    std::map<QString, QString> files{
        {QStringLiteral("/sys/class/dmi/id/product_name"), QStringLiteral("System Product Name")},
        {QStringLiteral("/sys/class/dmi/id/sys_vendor"), QStringLiteral("LENOVO")},
        {QStringLiteral("/etc/os-release"), QStringLiteral("VERSION_ID=\"12\"")},
    };
    DeviceInformationHelper::Sources sources;
    sources.Platform = std::make_shared<Veyra::Common::DeviceInfoPlatformServiceImpl>(
        [&files](const QString& path) { return files.count(path) ? files[path] : QString(); });
    sources.ScreenSize = [] { return std::optional<QSize>(QSize(2560, 1440)); };
    sources.Locale = [] { return QStringLiteral("de_AT"); };
    sources.StandardOffsetSeconds = [] { return 5 * 3600 + 45 * 60; };
    sources.KernelRelease = [] { return QStringLiteral("6.1.0-18-amd64"); };

    Device device = DeviceInformationHelper(sources).GetDeviceInformation();
    EXPECT_FALSE(device.Model); // the firmware's placeholder is no model
    EXPECT_EQ(device.OemName, "LENOVO");
    EXPECT_EQ(device.OsName, "LINUX");
    EXPECT_EQ(device.OsBuild, "6.1.0-18-amd64");
    EXPECT_EQ(device.Locale, "de-AT");
    EXPECT_EQ(device.TimeZoneOffset, 345);
    EXPECT_EQ(device.ScreenSize, "2560x1440");
    EXPECT_EQ(device.AppVersion, "3.4.0");
    EXPECT_EQ(device.AppBuild, "3.4.0.0");
}

TEST(TelemetryDeviceInformationTest, PlaceholdersAndOffsets)
{
    EXPECT_FALSE(DeviceInformationHelper::CleanModel(QStringLiteral("  ")));
    EXPECT_EQ(DeviceInformationHelper::CleanModel(QStringLiteral("ThinkPad X1")), "ThinkPad X1");
    EXPECT_FALSE(DeviceInformationHelper::CleanOemName(QStringLiteral("System manufacturer")));
    EXPECT_EQ(DeviceInformationHelper::OffsetMinutes(-(3 * 3600 + 30 * 60)), -210);
    EXPECT_EQ(DeviceInformationHelper::OffsetMinutes(-90), -1); // cut toward zero
}

} // namespace
