// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryPreferences.h"

#include "AwaitTask.h"
#include "MemorySecureStorage.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Veyra::Telemetry;
using LumoraTest::Await;

using TelemetryTest::MemorySecureStorage;

TEST(TelemetryPreferencesTest, InstallIdIsCreatedOnceAndKept)
{
    auto storage = std::make_shared<MemorySecureStorage>();
    Veyra::Common::Guid first;
    {
        TelemetryPreferences preferences(storage);
        first = Await(preferences.GetInstallIdAsync());
        EXPECT_EQ(Await(preferences.GetInstallIdAsync()), first);
    }
    ASSERT_EQ(storage->values.count(QStringLiteral("AppCenterInstallId")), 1u);
    EXPECT_EQ(storage->values[QStringLiteral("AppCenterInstallId")], QByteArray::fromStdString(first.ToString()));
    EXPECT_EQ(storage->values[QStringLiteral("AppCenterInstallId")].size(), 36);
    // A later run reads the same id.
    TelemetryPreferences again(storage);
    EXPECT_EQ(Await(again.GetInstallIdAsync()), first);
}

TEST(TelemetryPreferencesTest, SwitchIsStoredAsTextAndUnreadableTextReadsAsDefault)
{
    auto storage = std::make_shared<MemorySecureStorage>();
    TelemetryPreferences preferences(storage);
    EXPECT_TRUE(Await(preferences.IsEnabledAsync()));
    Await(preferences.SetEnabledAsync(false));
    EXPECT_EQ(storage->values[QStringLiteral("AppCenterEnabled")], "False");
    EXPECT_FALSE(Await(preferences.IsEnabledAsync()));

    struct Case {
        const char* text;
        bool expected;
    };
    for (Case c :
         {Case{"True", true}, Case{"false", false}, Case{" FALSE ", false}, Case{"maybe", true}, Case{"0", true}}) {
        storage->values[QStringLiteral("AppCenterEnabled")] = c.text;
        EXPECT_EQ(Await(preferences.IsEnabledAsync()), c.expected) << c.text;
    }
    storage->values[QStringLiteral("AppCenterAllowedNetworkRequests")] = "False";
    EXPECT_FALSE(Await(preferences.IsNetworkRequestsAllowedAsync()));
    EXPECT_TRUE(Await(preferences.IsAnalyticsEnabledAsync()));
}

} // namespace
