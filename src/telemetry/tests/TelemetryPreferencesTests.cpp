// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryPreferences.h"

#include "AwaitTask.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace Veyra::Telemetry;
using LumoraTest::Await;

// The secure storage's contract without its encryption: bytes by key.
class MemorySecureStorage : public Veyra::Common::ISecureStorage
{
public:
    QCoro::Task<std::optional<QByteArray>> GetBytesAsync(QString key) override
    {
        auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    QCoro::Task<> SetAsync(QString key, std::optional<QByteArray> value) override
    {
        if (value && !value->isEmpty())
            values[key] = *value;
        else
            values.erase(key);
        co_return;
    }
    QCoro::Task<bool> RemoveAsync(QString key) override { co_return values.erase(key) > 0; }

    std::map<QString, QByteArray> values;
};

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
