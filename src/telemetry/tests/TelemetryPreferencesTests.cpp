// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryPreferences.h"

#include "telemetry/AppCenterLog.h"
#include "telemetry/ApplicationSettings.h"

#include "AwaitTask.h"
#include "MemorySecureStorage.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace {

using namespace Veyra::Telemetry;
using LumoraTest::Await;

using LumoraTest::MemorySecureStorage;

// Checks how telemetry settings are kept as text in secure storage, how the host bridge passes on
// exit and exception notices, and what the internal log lets through. The settings tests work from
// both sides: they read and overwrite the storage's map directly, and go through
// TelemetryPreferences or UtilsImpl for the typed value. Both classes use the same keys and text
// forms, so a change to either form has to be made for both.
TEST(TelemetryPreferencesTest, InstallIdIsCreatedOnceAndKept)
{
    auto storage = std::make_shared<MemorySecureStorage>();
    Veyra::Common::Guid first;
    {
        // This object is gone before the later read, so a matching id there can only have come
        // from the storage.
        TelemetryPreferences preferences(storage);
        first = Await(preferences.GetInstallIdAsync());
        EXPECT_EQ(Await(preferences.GetInstallIdAsync()), first);
    }
    ASSERT_EQ(storage->values.count(QStringLiteral("AppCenterInstallId")), 1u);
    EXPECT_EQ(storage->values[QStringLiteral("AppCenterInstallId")], QByteArray::fromStdString(first.ToString()));
    // 32 hex digits and 4 hyphens (8-4-4-4-12), so the id is stored without braces.
    EXPECT_EQ(storage->values[QStringLiteral("AppCenterInstallId")].size(), 36);
    // A later run reads the same id.
    TelemetryPreferences again(storage);
    EXPECT_EQ(Await(again.GetInstallIdAsync()), first);
}

TEST(TelemetryPreferencesTest, SwitchIsStoredAsTextAndUnreadableTextReadsAsDefault)
{
    auto storage = std::make_shared<MemorySecureStorage>();
    TelemetryPreferences preferences(storage);
    // Nothing is stored yet, so this is the default: on.
    EXPECT_TRUE(Await(preferences.IsEnabledAsync()));
    Await(preferences.SetEnabledAsync(false));
    EXPECT_EQ(storage->values[QStringLiteral("AppCenterEnabled")], "False");
    EXPECT_FALSE(Await(preferences.IsEnabledAsync()));

    struct Case {
        const char* text;
        bool expected;
    };
    // Letter case and surrounding blanks do not matter, so " FALSE " turns the switch off. "maybe"
    // and "0" are not boolean text and fall back to the default, so "0" reads as on.
    for (Case c :
         {Case{"True", true}, Case{"false", false}, Case{" FALSE ", false}, Case{"maybe", true}, Case{"0", true}}) {
        storage->values[QStringLiteral("AppCenterEnabled")] = c.text;
        EXPECT_EQ(Await(preferences.IsEnabledAsync()), c.expected) << c.text;
    }
    // The loop left "0" under AppCenterEnabled, which reads as on. Disallowing network requests
    // must not turn analytics off as well.
    storage->values[QStringLiteral("AppCenterAllowedNetworkRequests")] = "False";
    EXPECT_FALSE(Await(preferences.IsNetworkRequestsAllowedAsync()));
    EXPECT_TRUE(Await(preferences.IsAnalyticsEnabledAsync()));
}

TEST(TelemetryApplicationSettingsTest, HostBridgeConvertsTextAndRaisesItsExitOnce)
{
    auto storage = std::make_shared<MemorySecureStorage>();
    UtilsImpl utils(storage);
    const QString key = QStringLiteral("AppCenterEnabled");
    EXPECT_TRUE(utils.GetValue(key, true));
    utils.SetValue(key, false);
    EXPECT_EQ(storage->values[key], "False");
    EXPECT_FALSE(utils.GetValue(key, true));
    // "yes" is not boolean text either, so the default passed by the caller comes back, where the
    // stored "False" above overrode it.
    storage->values[key] = "yes";
    EXPECT_TRUE(utils.GetValue(key, true));

    const QString id = QStringLiteral("AppCenterInstallId");
    // With no id stored, the empty default is returned as it is.
    EXPECT_FALSE(utils.GetValue(id, std::optional<Veyra::Common::Guid>()));
    const auto guid = Veyra::Common::Guid::Parse("7c9e6679-7425-40de-944b-e07fc1f90ae7");
    utils.SetValue(id, guid);
    EXPECT_EQ(storage->values[id], "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_EQ(utils.GetValue(id, std::optional<Veyra::Common::Guid>()), guid);
    storage->values[id] = "not a guid";
    // The text cannot be parsed, so the guid returned here is the default argument, not the value
    // stored earlier.
    EXPECT_EQ(utils.GetValue(id, std::optional<Veyra::Common::Guid>(guid)), guid);
    EXPECT_FALSE(utils.GetOsName());

    int exits = 0;
    utils.SubscribeApplicationExit([&] { ++exits; });
    utils.RaiseApplicationExit();
    // The second raise must not reach the subscriber again, so the count stays at 1.
    utils.RaiseApplicationExit();
    EXPECT_EQ(exits, 1);

    std::exception_ptr seen;
    // No callback is set yet, and the call must still return normally.
    utils.InvokeUnhandledException(std::make_exception_ptr(std::runtime_error("before")));
    utils.SetUnhandledExceptionCallback([&](const std::exception_ptr& e) { seen = e; });
    utils.InvokeUnhandledException(std::make_exception_ptr(std::runtime_error("crash")));
    EXPECT_TRUE(seen);

    EXPECT_THROW(DefaultApplicationSettings(), Veyra::Common::NotImplementedException);
}

TEST(TelemetryInternalLog, WritesNothingAtTheDefaultThreshold)
{
    std::vector<std::string> lines;
    AppCenterLog::SetSink([&](const std::string&, int, const std::string& level, const std::string& message) {
        lines.push_back(level + ": " + message);
    });
    AppCenterLog::Error(AppCenterLog::Tag, "silent");
    EXPECT_TRUE(lines.empty());
    AppCenterLog::SetThreshold(AppCenterLog::WarnLevel);
    AppCenterLog::Info(AppCenterLog::Tag, "below");
    AppCenterLog::Warn(AppCenterLog::Tag, "failed", std::make_exception_ptr(std::runtime_error("cause")));
    // Info lies below the Warn threshold and is dropped. The exception's text follows the message
    // on a new line; the "WARN: " prefix is joined by the sink above.
    EXPECT_EQ(lines, (std::vector<std::string>{"WARN: failed\ncause"}));
    AppCenterLog::SetThreshold(AppCenterLog::DefaultThreshold);
    // Threshold and sink are static and outlive this test, while the sink refers to the local
    // vector. Left in place, a later log call could write to a destroyed object.
    AppCenterLog::SetSink(nullptr);
}

} // namespace
