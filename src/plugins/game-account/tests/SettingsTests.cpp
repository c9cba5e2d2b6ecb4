// SPDX-License-Identifier: GPL-3.0-or-later
// The switcher's settings file: missing properties keep their defaults, the five properties are
// written in order and read back equal.
#include "plugins/game-account/GameAccountSettings.h"

#include "common/core/settings/ISettings.h"

#include <gtest/gtest.h>

namespace Veyra::Zentrix::Client {
namespace {

std::shared_ptr<GameAccountSettings_> Read(const QByteArray& bytes)
{
    return SettingsExtensions::ReadFromBytes<GameAccountSettings_>(bytes);
}

TEST(GameAccountSettings, MissingPropertiesKeepTheirDefaults)
{
    const auto model = Read(R"({"GameAccountSettings":{"AccountRemarks":{"Steam-7":"main"},"Unknown":1}})");
    ASSERT_TRUE(model);
    EXPECT_FALSE(model->IsShowAccountName);
    ASSERT_TRUE(model->EnablePlatforms && model->PlatformSettings && model->DisableAuthorizedDevice);
    EXPECT_EQ(model->EnablePlatforms->Count(), 0u);
    EXPECT_EQ(model->PlatformSettings->Count(), 0u);
    ASSERT_TRUE(model->AccountRemarks);
    const auto* remark = model->AccountRemarks->Find(QStringLiteral("Steam-7"));
    ASSERT_TRUE(remark);
    EXPECT_EQ(*remark, QStringLiteral("main"));
}

TEST(GameAccountSettings, WritesThePropertiesInOrderAndReadsThemBack)
{
    GameAccountSettings_ model;
    model.AccountRemarks->Set(GameAccountSettings::RemarkKey(QStringLiteral("Epic"), QStringLiteral("abc")),
                              QStringLiteral("work"));
    model.DisableAuthorizedDevice->push_back({42, 1700000000, QStringLiteral("pc"), QStringLiteral("t1")});
    model.EnablePlatforms->insert(QStringLiteral("BattleNet"));
    model.PlatformSettings->Set(
        QStringLiteral("BattleNet"),
        std::make_shared<GameAccountPlatformSettings>(GameAccountPlatformSettings{QStringLiteral("/opt/bnet.exe")}));
    model.IsShowAccountName = true;
    const QByteArray text = SettingsExtensions::SaveToBytes(model);
    qsizetype at = 0;
    for (const char* key : {"\"AccountRemarks\"", "\"Epic-abc\"", "\"DisableAuthorizedDevice\"", "\"SteamId3_Int\"",
                            "\"Timeused\"", "\"Description\"", "\"Tokenid\"", "\"EnablePlatforms\"",
                            "\"PlatformSettings\"", "\"PlatformPath\"", "\"IsShowAccountName\": true"}) {
        const auto found = text.indexOf(key, at);
        ASSERT_GE(found, 0) << key << " in\n" << text.constData();
        at = found;
    }
    const auto back = Read(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back->DisableAuthorizedDevice, *model.DisableAuthorizedDevice);
    EXPECT_TRUE(back->EnablePlatforms->Contains(QStringLiteral("BattleNet")));
    const auto* platform = back->PlatformSettings->Find(QStringLiteral("BattleNet"));
    ASSERT_TRUE(platform && *platform);
    EXPECT_EQ((*platform)->PlatformPath, QStringLiteral("/opt/bnet.exe"));
    EXPECT_TRUE(back->IsShowAccountName);
}

} // namespace
} // namespace Veyra::Zentrix::Client
