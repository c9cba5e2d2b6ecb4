// SPDX-License-Identifier: GPL-3.0-or-later
#include "host/resources/ProxyStrings.h"
#include "ui-kit/texts/Strings.h"

#include "RecordingLogger.h"

#include "common/core/common/Log.h"
#include "common/core/common/QStringExtensions.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

using Veyra::Zentrix::Client::Resources::ProxyStrings;
using Veyra::Zentrix::Client::Resources::Strings;

// Sets Strings' culture for one test and restores none afterwards.
class StringsTest : public ::testing::Test
{
protected:
    void TearDown() override { Strings::SetCulture(std::nullopt); }
    static void Use(const char* culture) { Strings::SetCulture(QLocale(QString::fromLatin1(culture))); }
};

TEST_F(StringsTest, EnglishTextsAreTheProgramsOwn)
{
    Use("en");
    EXPECT_EQ(Strings::Confirm(), QStringLiteral("Yes"));
    EXPECT_EQ(Strings::Error_PageFault(), QStringLiteral("Something went wrong and this page can't be opened"));
    EXPECT_EQ(Strings::Welcome(), QStringLiteral("Home page"));
    EXPECT_EQ(Strings::L10nCore_CmdSilent(), QStringLiteral("Start silently (without a window)"));
    EXPECT_EQ(Strings::GameTools_Shader_ClientRunning(),
              QStringLiteral("Close these game clients or games before cleaning their caches.\n\n{0}"));
    EXPECT_EQ(Strings::L10nVuz_Text090(),
              QStringLiteral("Nickname: {0}\r\nWallet balance: {1} {2}\r\nFarming games: {3}"));
    EXPECT_EQ(Strings::Settings_Language_RestartRequired(),
              QString::fromUtf8("语言更改需完全退出并重新启动 Zentra Dadodev 后生效。\n"
                                "Fully exit and restart Zentra Dadodev to apply language changes."));
    EXPECT_EQ(Strings::Steam_EmailConfirmation(),
              QStringLiteral("The phone number added is {0}. Please check your {1} mailbox. After receiving the "
                             "Steam email, click \"Add phone number\" in the email to confirm, and then click the "
                             "confirmation button."));

    // Placeholders filled in the lookup culture, format strings included.
    EXPECT_EQ(Strings::Format(u"About_FormerName__", "Lumora", "Old"), QStringLiteral("Lumora (formerly Old)"));
    EXPECT_EQ(Strings::Format(u"GameList_IdleStartedCount", 3, 4), QStringLiteral("3 of 4 started"));
    EXPECT_EQ(Strings::Format(u"GameTools_Shader_FileCount", 12345), QStringLiteral("12,345 files"));
    EXPECT_EQ(Strings::Format(u"GameTools_Cpu_SavedAffinity", 255), QStringLiteral("CPU mask 0xFF"));
    EXPECT_EQ(Strings::Format(u"GameList_Saves_MegabytesFormat", 1.5), QStringLiteral("1.5 MB"));
    EXPECT_EQ(Strings::Format(u"Achievement_TimeFormat", QDateTime(QDate(2024, 2, 29), QTime(13, 5, 9))),
              QStringLiteral("Unlocked at 2024-02-29 13:05:09"));
    EXPECT_EQ(Strings::Format(u"L10nAccel_097", QDateTime(QDate(2025, 1, 2), QTime(0, 0))),
              QStringLiteral("Game acceleration membership expires on 2025-01-02"));
    EXPECT_EQ(Strings::Format(u"Script_Inspect_BadgeUpgradeFormat", "1.0", "1.1"),
              QString::fromUtf8("Will update v1.0 → v1.1"));
    EXPECT_EQ(Strings::Format(u"L10nGames_EditLaunchCommand", "a", "b", "c", "d", "e"),
              QStringLiteral("Name: a\nExecutable: b\nArguments: c\nWorking directory: d\nPlatform: e"));
}

TEST_F(StringsTest, GroupedNumbersFollowTheCulture)
{
    Use("en");
    EXPECT_EQ(Veyra::Common::QStringExtensions::Format(QLocale(QStringLiteral("en")), QStringLiteral("{0:N0}"),
                                                       Veyra::Common::MakeLogArguments(12345)),
              QStringLiteral("12,345"));
    EXPECT_EQ(Strings::Format(u"GameTools_Cpu_MemoryUsage", 12345), QStringLiteral("12,345 MiB"));
    Use("ru");
    const QString ru = Strings::Format(u"GameTools_Shader_FileCount", 12345);
    EXPECT_FALSE(ru.contains(QStringLiteral("12,345"))) << ru.toStdString();
    EXPECT_TRUE(ru.contains(QRegularExpression(QStringLiteral("12[\\s\\x{00A0}\\x{202F}]345")))) << ru.toStdString();
}

TEST_F(StringsTest, CulturesFallBackAlongTheirChain)
{
    const auto neutral = [](const char* key) {
        const auto id = Strings::ResourceManager().Find(key);
        return QString::fromUtf8(Strings::ResourceManager().neutral[*id]);
    };
    const auto tableHas = [](const char* culture, const char* key) {
        const auto* table = Strings::ResourceManager().TableOf(culture);
        return table && table->texts[*Strings::ResourceManager().Find(key)] != nullptr;
    };

    // A key that the Russian table lacks shows the neutral (Simplified Chinese) text.
    ASSERT_FALSE(tableHas("ru", "GameTools_Cpu_RollbackFailed"));
    Use("ru");
    EXPECT_EQ(Strings::GameTools_Cpu_RollbackFailed(), neutral("GameTools_Cpu_RollbackFailed"));
    Use("en-GB");

    // zh-TW reads the zh-Hant table through its parent; zh-CN and de-DE have no table.
    ASSERT_TRUE(tableHas("zh-Hant", "Cancel"));
    Use("zh-TW");
    EXPECT_EQ(Strings::Cancel(), QString::fromUtf8("取消"));
    EXPECT_EQ(Strings::Settings(), QString::fromUtf8("設定"));
    Use("zh-CN");
    EXPECT_EQ(Strings::Settings(), QString::fromUtf8("设置"));
    Use("de-DE");
    EXPECT_EQ(Strings::Settings(), neutral("Settings"));
    Use("en-GB");
    EXPECT_EQ(Strings::Settings(), QStringLiteral("Settings"));
    Use("ja-JP");
    EXPECT_EQ(Strings::Cancel(), QString::fromUtf8("キャンセル"));
    EXPECT_EQ(Strings::GameTools_Cpu_RollbackFailed(), neutral("GameTools_Cpu_RollbackFailed"));

    Use("en-GB");
    // Run-time keys: by key, in the culture given or Strings' own; unknown keys have no text.
    EXPECT_EQ(Strings::GetString(u"ProxyMode_Hosts"), QStringLiteral("Hosts routing mode"));
    EXPECT_EQ(Strings::GetString(u"在线"), QStringLiteral("Online"));
    EXPECT_EQ(Strings::GetString(u"在线", QLocale(QStringLiteral("zh-CN"))), QString::fromUtf8("在线"));
    EXPECT_FALSE(Strings::GetString(u"proxymode_hosts"));
    EXPECT_FALSE(Strings::GetString(u"No_Such_Key"));

    // ProxyStrings follows Strings' culture.
    EXPECT_EQ(Veyra::Common::QStringExtensions::Format(ProxyStrings::DnsPollution(), QStringLiteral("a.test")),
              QStringLiteral("The domain a.test may be affected by DNS poisoning. If it is a local domain, resolve it "
                             "to a non-loopback IP address."));
}

TEST_F(StringsTest, ATextThatCannotTakeItsArgumentsFallsBackAndIsLoggedOnce)
{
    auto logs = std::make_shared<LumoraTest::RecordingLoggerFactory>();
    Veyra::Common::Log::FactorySource = [logs] { return logs; };
    const bool recording = Veyra::Common::Log::Factory() == logs;
    Use("en");
    // Two placeholders, one argument: neither the English nor the neutral text can be filled.
    EXPECT_EQ(Strings::Format(u"About_FormerName__", "only"), QStringLiteral("About_FormerName__"));
    EXPECT_EQ(Strings::Format(u"About_FormerName__", "only"), QStringLiteral("About_FormerName__"));
    // An unknown key gives the key; the right number of arguments still works afterwards.
    EXPECT_EQ(Strings::Format(u"No_Such_Key", 1), QStringLiteral("No_Such_Key"));
    EXPECT_EQ(Strings::Format(u"About_FormerName__", "a", "b"), QStringLiteral("a (formerly b)"));
    if (recording) {
        int reports = 0;
        for (const auto& entry : logs->Entries()) {
            reports += entry.rendered.contains(QStringLiteral("About_FormerName__")) ? 1 : 0;
        }
        EXPECT_EQ(reports, 1);
    }
}

// The placeholders of a composite format: "0", "1:N0".
std::set<QString> PlaceholdersOf(const QString& text)
{
    static const QRegularExpression item(QStringLiteral("(?<!\\{)\\{(\\d+(?:[,:][^}]*)?)\\}"));
    std::set<QString> found;
    for (auto it = item.globalMatch(text); it.hasNext();) {
        found.insert(it.next().captured(1));
    }
    return found;
}

TEST(StringsKeyList, EveryKeyHasANeutralAndAnEnglishTextAndTranslationsKeepThePlaceholders)
{
    const auto& family = Strings::ResourceManager();
    const auto* en = family.TableOf("en");
    ASSERT_NE(en, nullptr);
    ASSERT_GE(family.keyCount, 1835u);
    const std::vector<std::string> neutralChain;
    for (std::size_t id = 0; id < family.keyCount; ++id) {
        const std::string key(family.keys[id]);
        const QString neutral = QString::fromUtf8(family.neutral[id]);
        EXPECT_FALSE(neutral.trimmed().isEmpty()) << key;
        ASSERT_NE(en->texts[id], nullptr) << key << " has no English text";
        EXPECT_FALSE(QString::fromUtf8(en->texts[id]).trimmed().isEmpty()) << key;
        EXPECT_EQ(family.Lookup(key, neutralChain), family.neutral[id]) << key;

        const std::set<QString> expected = PlaceholdersOf(neutral);
        // One argument per index, a date where the neutral text formats one.
        QList<QVariant> args;
        for (int n = 0; n < 8; ++n) {
            bool date = false;
            for (const QString& p : expected) {
                date = date || (p.startsWith(QString::number(n) + u':') && p.contains(u'y'));
            }
            args.append(date ? QVariant(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))) : QVariant(n));
        }
        for (std::size_t t = 0; t < family.tableCount; ++t) {
            const char* text = family.tables[t].texts[id];
            if (!text) {
                continue;
            }
            const QString translated = QString::fromUtf8(text);
            EXPECT_EQ(PlaceholdersOf(translated), expected) << key << " in " << family.tables[t].culture;
            EXPECT_TRUE(Veyra::Common::QStringExtensions::TryFormat(QLocale(QStringLiteral("en")), translated, args)
                            .has_value())
                << key << " in " << family.tables[t].culture;
        }
    }
}

} // namespace
