// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin host: registration order, filters, disabled and invalid plugins, start-up
// callbacks and the deletion guard.
#include "FakePlugin.h"
#include "PluginTestSupport.h"

#include <QtTestSupport.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using PluginTest::FakePlugin;
using PluginTest::MakeFake;
using Veyra::Common::LogLevel;
using Veyra::Zentrix::Plugins::IPlugin;
using Veyra::Zentrix::Plugins::PluginResultSet;
using Veyra::Zentrix::Plugins::PluginsCore;

class PluginsCoreTest : public PluginTest::PluginFixture
{
protected:
    static QStringList Names(const PluginResultSet& set)
    {
        QStringList names;
        for (const auto& result : set) {
            names.append(result->Data()->UniqueEnglishName());
        }
        return names;
    }

    // Registers the fakes under their names.
    static void Register(const std::vector<std::shared_ptr<FakePlugin>>& plugins)
    {
        std::vector<PluginsCore::Registration> registrations;
        for (const auto& plugin : plugins) {
            registrations.push_back({plugin->name, [plugin] { return std::shared_ptr<IPlugin>(plugin); }});
        }
        PluginsCore::SetRegistrations(std::move(registrations));
    }
};

TEST_F(PluginsCoreTest, InitPluginsBeforeRegistrationFails)
{
    try {
        PluginsCore::InitPlugins(std::nullopt, std::nullopt);
        FAIL() << "no failure";
    } catch (const Veyra::Common::InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Built-in plugins must be registered before startup.");
    }
}

TEST_F(PluginsCoreTest, InvalidPluginIsListedDisabledWithItsError)
{
    auto good = MakeFake(QStringLiteral("Good"), 1);
    auto bad = MakeFake(QStringLiteral("Bad"), 2);
    bad->valid = false;
    bad->error = QStringLiteral("missing runtime");
    Register({good, bad});

    const auto set = PluginsCore::InitPlugins(std::nullopt, std::nullopt);
    ASSERT_TRUE(set);
    ASSERT_EQ(Names(*set), (QStringList{QStringLiteral("Good"), QStringLiteral("Bad")}));
    EXPECT_TRUE((*set)[1]->IsDisable());
    std::optional<QString> error;
    EXPECT_FALSE((*set)[1]->Data()->HasValue(error));
    EXPECT_EQ(error, QStringLiteral("missing runtime"));
    EXPECT_TRUE(Logged(LogLevel::Error)
                    .contains(QStringLiteral("Built-in plugin validation failed, name: Bad, error: missing runtime.")));
}

TEST_F(PluginsCoreTest, FailingRegistrationsAndReservedNamesAreLeftOut)
{
    auto first = MakeFake(QStringLiteral("First"), 1);
    auto admin = MakeFake(QStringLiteral("aDMINISTRATOR"), 2);
    auto blank = MakeFake(QStringLiteral("  "), 3);
    auto last = MakeFake(QStringLiteral("Last"), 4);
    std::vector<PluginsCore::Registration> registrations = {
        {QStringLiteral("First"), [first] { return std::shared_ptr<IPlugin>(first); }},
        {QStringLiteral("Broken"),
         []() -> std::shared_ptr<IPlugin> { throw Veyra::Common::InvalidOperationException("constructor failed"); }},
        {QStringLiteral("Administrator"), [admin] { return std::shared_ptr<IPlugin>(admin); }},
        {QStringLiteral("Blank"), [blank] { return std::shared_ptr<IPlugin>(blank); }},
        {QStringLiteral("Last"), [last] { return std::shared_ptr<IPlugin>(last); }},
    };
    PluginsCore::SetRegistrations(std::move(registrations));

    const auto set = PluginsCore::InitPlugins(std::nullopt, std::nullopt);
    ASSERT_TRUE(set);
    EXPECT_EQ(Names(*set), (QStringList{QStringLiteral("First"), QStringLiteral("Last")}));
    EXPECT_TRUE(Logged(LogLevel::Error).contains(QStringLiteral("Failed to initialize built-in plugin Broken.")));
}

TEST_F(PluginsCoreTest, OrderPutsEnabledOfficialAndSmallKeysFirstThenNames)
{
    EXPECT_EQ(PluginsCore::OrderPlugin(*MakeFake(QStringLiteral("SteamIdleCard"))), 75);
    EXPECT_EQ(PluginsCore::OrderPlugin(*MakeFake(QStringLiteral("GameTools"))), 85);
    EXPECT_EQ(PluginsCore::OrderPlugin(*MakeFake(QStringLiteral("gametools"))), 65535);

    auto officialGameTools = MakeFake(QStringLiteral("GameTools"), 6);
    officialGameTools->moduleName = "Veyra.Zentrix.Client.Plugins.GameTools";
    auto zeta = MakeFake(QStringLiteral("Zeta"), 10);
    auto alpha = MakeFake(QStringLiteral("Alpha"), 11);
    auto accelerator = MakeFake(QStringLiteral("Accelerator"), 12); // not official: wrong module
    Register({zeta, officialGameTools, alpha, accelerator});

    const auto set = PluginsCore::InitPlugins(QSet<QString>{QStringLiteral("Alpha")}, std::nullopt);
    ASSERT_TRUE(set);
    EXPECT_EQ(Names(*set), (QStringList{QStringLiteral("GameTools"), QStringLiteral("Accelerator"),
                                        QStringLiteral("Zeta"), QStringLiteral("Alpha")}));
    EXPECT_LT(PluginsCore::Compare(nullptr, (*set)[0]), 0);
    EXPECT_GT(PluginsCore::Compare((*set)[0], nullptr), 0);
    EXPECT_EQ(PluginsCore::Compare((*set)[1], (*set)[1]), 0);
}

TEST_F(PluginsCoreTest, DisabledRecordShowsLocalisedTextsWhenItsKeysHaveThem)
{
    auto plugin = MakeFake(QStringLiteral("Fake"));
    plugin->nameResourceKey = QStringLiteral("FakeName");
    const PluginsCore::DisablePlugin record(*plugin, true, std::nullopt);
    EXPECT_EQ(record.Name(), QStringLiteral("Fake display"));
    EXPECT_EQ(record.Description(), std::nullopt);

    Veyra::Zentrix::Plugins::PluginTexts::SetLookup([](QStringView key) -> std::optional<QString> {
        if (key == u"FakeName") {
            return QStringLiteral("Localised fake");
        }
        return std::nullopt;
    });
    EXPECT_EQ(record.Name(), QStringLiteral("Localised fake"));

    // A record equals another with the same content, and is not the plugin itself.
    const PluginsCore::DisablePlugin same(*plugin, true, std::nullopt);
    const PluginsCore::DisablePlugin other(*plugin, false, QStringLiteral("e"));
    EXPECT_TRUE(record == same);
    EXPECT_FALSE(record == other);
    EXPECT_EQ(LumoraTest::RunTask(const_cast<PluginsCore::DisablePlugin&>(record).RunSubProcessMainAsync(
                  QString(), QString(), QString(), std::nullopt)),
              4042);
}

TEST_F(PluginsCoreTest, StartUpCallbacksRunTogetherAndAFailureStopsNoOther)
{
    Veyra::Common::TaskCompletionSource<> gate;
    auto gateTask = std::make_shared<QCoro::Task<>>(gate.Task());
    auto waiting = MakeFake(QStringLiteral("Waiting"), 1);
    waiting->initialize = [gateTask]() -> QCoro::Task<> { co_await std::move(*gateTask); };
    auto failing = MakeFake(QStringLiteral("Failing"), 2);
    failing->failInitialize = true;
    auto plain = MakeFake(QStringLiteral("Plain"), 3);

    bool done = false;
    [](std::vector<std::shared_ptr<IPlugin>> plugins, bool& finished) -> QCoro::Task<> {
        co_await PluginsCore::InitializePluginsAsync(std::move(plugins));
        finished = true;
    }({waiting, failing, plain}, done);

    // The later plugins started while the first one still waits.
    EXPECT_EQ(waiting->initializeStarted, 1);
    EXPECT_EQ(failing->initializeStarted, 1);
    EXPECT_EQ(plain->initializeCompleted, 1);
    EXPECT_FALSE(done);

    gate.SetResult();
    ASSERT_TRUE(LumoraTest::WaitUntil([&] { return done; }));
    EXPECT_EQ(waiting->initializeCompleted, 1);
    const QStringList infos = Logged(LogLevel::Information);
    EXPECT_TRUE(infos.contains(QStringLiteral("Initializing plugin Waiting.")));
    EXPECT_TRUE(infos.contains(QStringLiteral("Plugin startup callback completed: Waiting.")));
    EXPECT_FALSE(infos.contains(QStringLiteral("Plugin startup callback completed: Failing.")));
    EXPECT_TRUE(Logged(LogLevel::Error).contains(QStringLiteral("Plugin startup callback failed: Failing.")));
}

TEST_F(PluginsCoreTest, DeletionNeverRemovesTheProgramFolderOrARoot)
{
    // A built-in plugin lives in the executable: its folder is the program's folder.
    auto builtIn = MakeFake(QStringLiteral("BuiltIn"));
    EXPECT_EQ(PluginsCore::GetDeletableDirectory(*builtIn), std::nullopt);
    EXPECT_EQ(PluginsCore::DeletePluginDirectory(*builtIn), PluginsCore::DeleteResult::Refused);
    EXPECT_TRUE(QFileInfo::exists(QCoreApplication::applicationFilePath()));

    // Folders that hold a data root, or the program, are refused as well.
    const QStringList refused = {
        QDir(root.path()).filePath(QStringLiteral("AppData/module.so")),
        QDir(root.path()).filePath(QStringLiteral("module.so")),
        QStringLiteral("/module.so"),
        QString(QCoreApplication::applicationDirPath() + QStringLiteral("/../module.so")),
    };
    for (const QString& location : refused) {
        auto plugin = MakeFake(QStringLiteral("Elsewhere"));
        plugin->assemblyLocation = location;
        EXPECT_EQ(PluginsCore::DeletePluginDirectory(*plugin), PluginsCore::DeleteResult::Refused)
            << location.toStdString();
    }
    EXPECT_TRUE(QFileInfo(QDir(root.path()).filePath(QStringLiteral("AppData"))).isDir());

    // A plugin folder of its own is deleted with its content.
    const QString folder = QDir(root.path()).filePath(QStringLiteral("AppData/Plugins/External"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile module(folder + QStringLiteral("/module.so"));
    ASSERT_TRUE(module.open(QIODevice::WriteOnly));
    module.close();
    auto external = MakeFake(QStringLiteral("External"));
    external->assemblyLocation = module.fileName();
    EXPECT_EQ(PluginsCore::DeletePluginDirectory(*external), PluginsCore::DeleteResult::Deleted);
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(PluginsCore::DeletePluginDirectory(*external), PluginsCore::DeleteResult::DirectoryMissing);
}

} // namespace
