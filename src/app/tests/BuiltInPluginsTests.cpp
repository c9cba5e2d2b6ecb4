// SPDX-License-Identifier: GPL-3.0-or-later
// The executable's built-in plugin list as the plugin host loads it: its order, the display
// order, the load filter and the disabled keys, with the real plugins.
#include "app/BuiltInPlugins.h"
#include "plugin-api/PluginBase.h"
#include "plugin-api/PluginTexts.h"

#include "RecordingLogger.h"
#include "common/core/common/FileSystem.h"
#include "common/core/common/IOPath.h"
#include "common/core/common/Log.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Veyra::Zentrix::Plugins::BuiltInPlugins;
using Veyra::Zentrix::Plugins::IPlugin;
using Veyra::Zentrix::Plugins::PluginResultSet;
using Veyra::Zentrix::Plugins::PluginsCore;

// Temporary file-system roots, a recording log and an empty registration list, all restored
// afterwards.
class BuiltInPluginsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        Veyra::Common::FileSystem::InitFileSystem(root.path());
        Veyra::Common::Log::ResetForTesting();
        Veyra::Common::Log::FactorySource = [this] { return logs; };
        PluginsCore::ResetForTesting();
        Veyra::Zentrix::Plugins::PluginTexts::SetLookup(nullptr);
    }

    void TearDown() override
    {
        PluginsCore::ResetForTesting();
        Veyra::Zentrix::Plugins::PluginTexts::SetLookup(nullptr);
        Veyra::Common::Log::ResetForTesting();
        Veyra::Common::IOPath::SetDirectorySources({}, {});
    }

    static QStringList Names(const PluginResultSet& set)
    {
        QStringList names;
        for (const auto& result : set) {
            names.append(result->Data()->UniqueEnglishName());
        }
        return names;
    }

    QTemporaryDir root;
    std::shared_ptr<LumoraTest::RecordingLoggerFactory> logs = std::make_shared<LumoraTest::RecordingLoggerFactory>();
};

TEST_F(BuiltInPluginsTest, BuiltInListIsRegisteredInItsOrderAndShownInDisplayOrder)
{
    PluginsCore::SetRegistrations(BuiltInPlugins::Registrations());
    const QStringList registered = {
        QStringLiteral("Accelerator"),   QStringLiteral("GameAccount"),        QStringLiteral("GameList"),
        QStringLiteral("Authenticator"), QStringLiteral("DozevAvevuViveZizi"), QStringLiteral("GameTools"),
        QStringLiteral("SteamIdleCard"),
    };
    EXPECT_EQ(PluginsCore::RegistrationKeys(), registered);

    const auto set = PluginsCore::InitPlugins(std::nullopt, std::nullopt);
    ASSERT_TRUE(set);
    EXPECT_EQ(Names(*set), (QStringList{
                               QStringLiteral("Accelerator"),
                               QStringLiteral("GameAccount"),
                               QStringLiteral("GameList"),
                               QStringLiteral("Authenticator"),
                               QStringLiteral("DozevAvevuViveZizi"),
                               QStringLiteral("SteamIdleCard"),
                               QStringLiteral("GameTools"),
                           }));

    // Each entry class has its registration key as name and the id of the official table.
    for (const auto& result : *set) {
        const IPlugin& plugin = *result->Data();
        EXPECT_FALSE(result->IsDisable());
        EXPECT_TRUE(plugin.IsOfficial()) << plugin.UniqueEnglishName().toStdString();
        const auto index = registered.indexOf(plugin.UniqueEnglishName());
        ASSERT_GE(index, 0);
        bool found = false;
        for (const auto& official : Veyra::Zentrix::Plugins::Abstractions::PluginBase<>::OfficialPlugins()) {
            if (QString::fromUtf8(official.ShortName.data(), static_cast<qsizetype>(official.ShortName.size())) ==
                plugin.UniqueEnglishName()) {
                EXPECT_EQ(plugin.Id().ToString(), official.Id);
                found = true;
            }
        }
        EXPECT_TRUE(found);
        EXPECT_TRUE(plugin.NameResourceKey().has_value());
        EXPECT_FALSE(plugin.Name().isEmpty());
        EXPECT_TRUE(plugin.DescriptionResourceKey().has_value());
    }
    EXPECT_EQ(set->ActivePlugins().size(), 7U);
}

TEST_F(BuiltInPluginsTest, LoadFilterIgnoresLetterCaseAndAFilterWithoutMatchGivesNoSet)
{
    PluginsCore::SetRegistrations(BuiltInPlugins::Registrations());
    const auto gameList = PluginsCore::InitPlugins(std::nullopt, QStringList{QStringLiteral("gamelist")});
    ASSERT_TRUE(gameList);
    EXPECT_EQ(Names(*gameList), QStringList{QStringLiteral("GameList")});

    const auto all = PluginsCore::InitPlugins(std::nullopt, QStringList{});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 7U);

    EXPECT_EQ(PluginsCore::InitPlugins(std::nullopt, QStringList{QStringLiteral("Nothing")}), nullptr);
}

TEST_F(BuiltInPluginsTest, DisabledKeysAreExactAndPutThePluginLastAsARecord)
{
    PluginsCore::SetRegistrations(BuiltInPlugins::Registrations());
    const auto set =
        PluginsCore::InitPlugins(QSet<QString>{QStringLiteral("GameTools"), QStringLiteral("gamelist")}, std::nullopt);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->size(), 7U);
    const auto& last = (*set)[6];
    EXPECT_EQ(last->Data()->UniqueEnglishName(), QStringLiteral("GameTools"));
    EXPECT_TRUE(last->IsDisable());
    const auto* record = dynamic_cast<const PluginsCore::DisablePlugin*>(last->Data().get());
    ASSERT_NE(record, nullptr);
    std::optional<QString> error;
    EXPECT_TRUE(record->HasValue(error));
    EXPECT_FALSE(error.has_value());
    EXPECT_TRUE(record->IsOfficial());
    EXPECT_EQ(record->Id().ToString(), "00000000-0000-0000-0000-000000000006");

    // "gamelist" differs from the key in letter case, so GameList stays enabled.
    const auto active = set->ActivePlugins();
    EXPECT_EQ(active.size(), 6U);
    for (const auto& plugin : active) {
        EXPECT_NE(plugin->UniqueEnglishName(), QStringLiteral("GameTools"));
    }
}

} // namespace
