// SPDX-License-Identifier: GPL-3.0-or-later
// The plugin contract's shared rules: official test, author text, links, folders, versions, registration defaults.
#include "FakePlugin.h"
#include "PluginTestSupport.h"
#include "StubPluginHost.h"

#include "plugins/game-list/Plugin.h"
#include "plugins/game-tools/Plugin.h"

#include "common/core/common/ServiceCollection.h"

#include <QtTestSupport.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using PluginTest::FakePlugin;
using PluginTest::MakeFake;
using PluginTest::StubPluginHost;
using Veyra::Zentrix::Plugins::Abstractions::PluginBase;

class PluginBaseTest : public PluginTest::PluginFixture
{
};

// A fake that claims the game library's identity in every respect.
std::shared_ptr<FakePlugin> GameListLookalike()
{
    auto plugin = MakeFake(QStringLiteral("GameList"), 3);
    plugin->moduleName = "Veyra.Zentrix.Client.Plugins.GameList";
    return plugin;
}

TEST_F(PluginBaseTest, OfficialNeedsClassModuleNameAndIdOfTheTable)
{
    EXPECT_TRUE(Veyra::Zentrix::Plugins::GameList::Plugin().IsOfficial());
    EXPECT_TRUE(GameListLookalike()->IsOfficial());

    struct Case {
        const char* what;
        std::function<void(FakePlugin&)> change;
    };
    const Case cases[] = {
        {"other class", [](FakePlugin& p) { p.typeFullName = "Veyra.Zentrix.Plugins.Other"; }},
        {"module without the prefix", [](FakePlugin& p) { p.moduleName = "GameList"; }},
        {"module of no built-in plugin", [](FakePlugin& p) { p.moduleName = "Veyra.Zentrix.Client.Plugins.Extra"; }},
        {"name in other letter case", [](FakePlugin& p) { p.name = QStringLiteral("gamelist"); }},
        {"name of another built-in plugin", [](FakePlugin& p) { p.name = QStringLiteral("GameTools"); }},
        {"id one digit off",
         [](FakePlugin& p) { p.id = Veyra::Common::Guid::Parse("00000000-0000-0000-0000-000000000013"); }},
        {"id of another built-in plugin",
         [](FakePlugin& p) { p.id = Veyra::Common::Guid::Parse("00000000-0000-0000-0000-000000000006"); }},
    };
    for (const Case& c : cases) {
        auto plugin = GameListLookalike();
        c.change(*plugin);
        EXPECT_FALSE(plugin->IsOfficial()) << c.what;
    }
}

TEST_F(PluginBaseTest, AuthorTextFollowsOfficialStateAndReservedWords)
{
    EXPECT_EQ(Veyra::Zentrix::Plugins::GameTools::Plugin().Author(), QStringLiteral("Zentra Dadodev Official"));

    struct Case {
        std::optional<QString> declared;
        QString shown;
    };
    const Case cases[] = {
        {std::nullopt, QStringLiteral("unknown")},
        {QStringLiteral("   "), QStringLiteral("unknown")},
        {QStringLiteral("my steam tools"), QStringLiteral("Illegal characters exist")},
        {QStringLiteral("LUMORA fan"), QStringLiteral("Illegal characters exist")},
        {QStringLiteral("zentravoridev"), QStringLiteral("Illegal characters exist")},
        {QStringLiteral("Alice"), QStringLiteral("Alice")},
    };
    for (const Case& c : cases) {
        // A lookalike whose id is off is not official, so its declared author is checked.
        auto plugin = GameListLookalike();
        plugin->id = Veyra::Common::Guid::Parse("00000000-0000-0000-0000-000000000009");
        plugin->author = c.declared;
        EXPECT_EQ(plugin->Author(), c.shown) << c.declared.value_or(QStringLiteral("<none>")).toStdString();
    }

    // An official plugin shows the official text whatever it declares.
    auto official = GameListLookalike();
    official->author = QStringLiteral("Alice");
    EXPECT_EQ(official->Author(), QStringLiteral("Zentra Dadodev Official"));
}

TEST_F(PluginBaseTest, AuthorTextsAreLocalised)
{
    Veyra::Zentrix::Plugins::PluginTexts::SetLookup([](QStringView key) -> std::optional<QString> {
        if (key == u"Plugin_OfficialAuthor_") {
            return QStringLiteral("{0} officiel");
        }
        return std::nullopt;
    });
    EXPECT_EQ(Veyra::Zentrix::Plugins::GameList::Plugin().Author(), QStringLiteral("Zentra Dadodev officiel"));
    EXPECT_EQ(MakeFake(QStringLiteral("X"))->Author(), QStringLiteral("unknown"));
}

TEST_F(PluginBaseTest, WebLinksUseTheLowerCaseNameAndTheEncodedAuthor)
{
    const Veyra::Zentrix::Plugins::GameList::Plugin plugin;
    EXPECT_TRUE(plugin.StoreUrl().endsWith(QStringLiteral("/store/plugins/names/gamelist")));
    EXPECT_TRUE(plugin.HelpUrl().endsWith(QStringLiteral("/store/plugins/helps/names/gamelist")));
    EXPECT_TRUE(plugin.AuthorStoreUrl().endsWith(QStringLiteral("/store/plugins/authors/Zentra%20Dadodev%20Official")));

    auto odd = MakeFake(QStringLiteral("A&B/C"));
    EXPECT_TRUE(odd->StoreUrl().endsWith(QStringLiteral("/store/plugins/names/a%26b%2Fc")));
}

TEST_F(PluginBaseTest, FolderNameDropsForbiddenCharactersOrFallsBackToTheDigest)
{
    EXPECT_EQ(PluginBase<>::GetFolderName(QStringLiteral("GameList")), QStringLiteral("GameList"));
    EXPECT_EQ(PluginBase<>::GetFolderName(QStringLiteral("a:b?c*d<e>f|g\"h\\i/j")), QStringLiteral("abcdefghij"));
    EXPECT_EQ(PluginBase<>::GetFolderName(QStringLiteral("::??")),
              QStringLiteral("4_5ace21b66bd0ba9c3cd328eead91c53695c4a98b8061bf3df8bb04d124f62947"));
    // Dots alone would name the plugins folder or its parent.
    EXPECT_EQ(PluginBase<>::GetFolderName(QStringLiteral("..")),
              QStringLiteral("2_5ec1f7e700f37c3d0b2981d04855fc34b94aaa15457b05ca571817442d228f81"));
    EXPECT_TRUE(PluginBase<>::GetFolderName(QString()).startsWith(QStringLiteral("0_")));
}

TEST_F(PluginBaseTest, DataAndCacheFoldersLieUnderThePluginsFoldersOfTheRoots)
{
    auto plugin = MakeFake(QStringLiteral("Game:List"));
    const QString data = plugin->AppDataDirectory();
    const QString cache = plugin->CacheDirectory();
    EXPECT_EQ(data, QDir(root.path()).filePath(QStringLiteral("AppData/Plugins/GameList")));
    EXPECT_EQ(cache, QDir(root.path()).filePath(QStringLiteral("Cache/Plugins/GameList")));
    EXPECT_TRUE(QFileInfo(data).isDir());
    EXPECT_TRUE(QFileInfo(cache).isDir());
}

TEST_F(PluginBaseTest, DefaultsOfTheBase)
{
    auto plugin = MakeFake(QStringLiteral("Fake"));
    EXPECT_EQ(LumoraTest::RunTask(plugin->RunSubProcessMainAsync(QStringLiteral("Fake"), QStringLiteral("pipe"),
                                                                 QStringLiteral("1"), std::nullopt)),
              4042);
    EXPECT_EQ(plugin->ReleaseTime(), Veyra::Common::DateTimeOffset());
    EXPECT_EQ(plugin->AssemblyLocation(), QCoreApplication::applicationFilePath());
}

TEST_F(PluginBaseTest, BaseAndDisabledRecordRegisterNothingWhateverTheHost)
{
    auto plugin = MakeFake(QStringLiteral("Fake"));
    Veyra::Zentrix::Plugins::PluginsCore::DisablePlugin record(*plugin, true, std::nullopt);
    for (StubPluginHost host : {StubPluginHost(), StubPluginHost::Everything()}) {
        for (Veyra::Zentrix::Plugins::IPlugin* contract :
             std::initializer_list<Veyra::Zentrix::Plugins::IPlugin*>{plugin.get(), &record}) {
            Veyra::Common::ServiceCollection services;
            contract->ConfigureDemandServices(services, host);
            contract->ConfigureRequiredServices(services, host);
            EXPECT_EQ(services.Count(), 0U) << (contract == plugin.get() ? "base" : "disabled record")
                                            << (host.isMainProcess ? ", every flag set" : ", no flag set");
        }
    }
}

TEST_F(PluginBaseTest, VersionAndToStringFollowTheProgramVersion)
{
    const QString previous = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("3.4.0"));
    auto plugin = MakeFake(QStringLiteral("Fake"));
    EXPECT_EQ(plugin->Version(), QStringLiteral("3.4.0"));
    EXPECT_EQ(plugin->ToString(), QStringLiteral("Fake v3.4.0"));
    QCoreApplication::setApplicationVersion(previous);
}

TEST_F(PluginBaseTest, InstanceIsTheLastPluginBuiltWhileItLives)
{
    auto first = std::make_shared<FakePlugin>();
    auto second = std::make_shared<FakePlugin>();
    EXPECT_EQ(FakePlugin::Instance(), second.get());
    first.reset();
    EXPECT_EQ(FakePlugin::Instance(), second.get());
    second.reset();
    EXPECT_EQ(FakePlugin::Instance(), nullptr);
}

TEST_F(PluginBaseTest, InstallTimeIsTheFileTimeInLocalTime)
{
    const QString path = QDir(root.path()).filePath(QStringLiteral("module.bin"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto installed = PluginBase<>::GetInstallTime(path);
    const auto now = Veyra::Common::DateTimeOffset::Now();
    EXPECT_LE((now - installed).TotalSeconds(), 60.0);
    EXPECT_EQ(installed.Offset(), now.Offset());

    EXPECT_THROW(PluginBase<>::GetInstallTime(path + QStringLiteral(".missing")), Veyra::Common::FileNotFoundException);
}

} // namespace
