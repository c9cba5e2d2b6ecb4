// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/core/utils/Browser.h"
#include "common/core/utils/DeviceInfo.h"

#include "common/core/common/ServiceProvider.h"

#include <gtest/gtest.h>

#include <map>

using namespace Veyra::Common;

namespace {

// Feeds made-up DMI text to the device service and checks the type, idiom and model derived from
// it, then checks that registering the essentials keeps a service the host added first. The reader
// passed to the service owns its map of files, so the service can outlive the call that built it.
// A path that is not in the map reads as an empty string.
DeviceInfoPlatformServiceImpl WithDmi(std::map<QString, QString> files)
{
    return DeviceInfoPlatformServiceImpl([files = std::move(files)](const QString& path) {
        const auto found = files.find(path);
        return found == files.end() ? QString() : found->second;
    });
}

class HostDeviceInfo final : public DeviceInfoPlatformServiceImpl
{
};

} // namespace

TEST(DeviceInfoTests, DmiValuesAndTheirMappings)
{
    const QString product = QStringLiteral("/sys/class/dmi/id/product_name");
    const QString chassis = QStringLiteral("/sys/class/dmi/id/chassis_type");
    auto vm = WithDmi({{product, QStringLiteral("VirtualBox")}, {chassis, QStringLiteral("1")}});
    EXPECT_EQ(vm.DeviceType(), DeviceType::Virtual);
    EXPECT_EQ(vm.Idiom(), DeviceIdiom::Desktop);
    // No chassis entry here: the product name alone must be enough to mark the machine as virtual.
    auto xen = WithDmi({{product, QStringLiteral("HMV domU")}});
    EXPECT_EQ(xen.DeviceType(), DeviceType::Virtual);
    auto tablet = WithDmi({{product, QStringLiteral("Surface Pro")}, {chassis, QStringLiteral("32")}});
    EXPECT_EQ(tablet.DeviceType(), DeviceType::Physical);
    EXPECT_EQ(tablet.Idiom(), DeviceIdiom::Tablet);
    EXPECT_EQ(tablet.Model(), QStringLiteral("Surface Pro"));
    // An unlisted form factor gives Unknown rather than a guess at a near idiom.
    EXPECT_EQ(DeviceInfoPlatformServiceImpl::IdiomFromFormFactor(QStringLiteral("phone")), DeviceIdiom::Unknown);
    EXPECT_EQ(DeviceInfoPlatformServiceImpl::IdiomFromFormFactor(QStringLiteral("TV")), DeviceIdiom::TV);
}

TEST(DeviceInfoTests, EssentialsKeepTheHostsOwnServices)
{
    ServiceCollection services;
    auto host = std::make_shared<HostDeviceInfo>();
    services.AddSingleton<IDeviceInfoPlatformService>(host);
    // Cleared first, so that the true value below can only come from TryAddEssentials.
    Essentials::SetSupported(false);
    TryAddEssentials(services);
    EXPECT_TRUE(Essentials::IsSupported());
    auto provider = services.BuildServiceProvider();
    EXPECT_EQ(provider->GetService<IDeviceInfoPlatformService>(), host);
    EXPECT_TRUE(provider->GetService<IBrowserPlatformService>());
    EXPECT_TRUE(provider->GetService<IConnectivityPlatformService>());
    // The flag is static and outlives the test, so it is put back.
    Essentials::SetSupported(false);
}
