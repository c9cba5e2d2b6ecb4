// SPDX-License-Identifier: GPL-3.0-or-later
// The card-idling settings: the file a fresh model writes, the rule read by name or number, the
// MessagePack and compact forms with their short and refused inputs, and the blacklist toggle.
#include "plugins/steam-idle-card/runner/SteamIdleSettings.h"

#include "IdleSettingsFixture.h"

#include "common/base/serialization/CompactSerializer.h"
#include "common/base/serialization/MessagePackSerializer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace Veyra::Zentrix::Client;
using IdleCardTest::LoadedIdleSettings;
using Veyra::Common::CompactSerializationException;
using Veyra::Common::CompactSerializer;
using Veyra::Common::MessagePackSerializer;
using Veyra::Zentrix::Plugins::SteamIdleCard::IdleRule;
using Veyra::Zentrix::Plugins::SteamIdleCard::IdleSequentital;
using Veyra::Zentrix::Settings::SteamIdleSettings;
using Veyra::Zentrix::Settings::SteamIdleSettings_;

// Checks the settings model from outside, through what reaches the disk and the serialized bytes.
// The file tests make a temporary folder, let WriteModel fill it where given values are needed,
// load it with LoadedIdleSettings, then ask SteamIdleSettings or read the JSON back with
// ModelInFile. The form tests need no folder and work on the plain model and its bytes. The
// temporary folder is declared before the loaded settings, so it is destroyed after them.
std::vector<std::byte> Bytes(std::initializer_list<int> values)
{
    std::vector<std::byte> bytes;
    for (const int value : values) {
        bytes.push_back(static_cast<std::byte>(value));
    }
    return bytes;
}

// Reads the file anew at each call, so a test sees what was really saved. A file that cannot be
// opened, bad JSON and a missing key all end as an empty object.
QJsonObject ModelInFile(const QString& folder)
{
    QFile file(folder + QStringLiteral("/Settings/SteamIdleSettings.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object().value(u"SteamIdleSettings"_qs).toObject();
}

// Must run before LoadedIdleSettings is made, as that loads the file in its constructor. It
// returns void because a fatal gtest assertion leaves the function with a plain return.
void WriteModel(const QString& folder, const QByteArray& model)
{
    QDir().mkpath(folder + QStringLiteral("/Settings"));
    QFile file(folder + QStringLiteral("/Settings/SteamIdleSettings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The model text is pasted in as it is, so it must be valid JSON. The file is flushed and
    // closed when it goes out of scope, before the caller loads it.
    file.write("{\"SteamIdleSettings\":" + model + "}");
}

TEST(SteamIdleSettingsFile, AFreshFileHoldsTheDefaultsInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Nothing was written to the folder, so the file read below comes from this load.
    LoadedIdleSettings loaded(dir.path());
    const QJsonObject model = ModelInFile(dir.path());
    EXPECT_EQ(model.value(u"IdleTime"_qs).toString(), u"00:06:00"_qs);
    EXPECT_EQ(model.value(u"IdleRule"_qs).toString(), u"FastMode"_qs);
    EXPECT_EQ(model.value(u"IdleSequentital"_qs).toString(), u"Default"_qs);
    EXPECT_EQ(model.value(u"MaxIdleCount"_qs).toInt(), 30);
    EXPECT_EQ(model.value(u"SwitchTime"_qs).toDouble(), 5000.0);
    EXPECT_EQ(model.value(u"RefreshBadgesTime"_qs).toDouble(), 6.0);
    // An absent key would also turn into an empty object, so the type is checked first.
    EXPECT_TRUE(model.value(u"BlacklistAppList"_qs).isObject());
    EXPECT_TRUE(model.value(u"BlacklistAppList"_qs).toObject().isEmpty());
}

TEST(SteamIdleSettingsFile, TheRuleReadsByNameOrNumberAndFeedsTheRunner)
{
    // The name carries its own quotes, because both forms go unescaped into the JSON.
    for (const QByteArray rule : {QByteArray("\"OneThenMany\""), QByteArray("2")}) {
        SCOPED_TRACE(rule.toStdString());
        QTemporaryDir dir;
        WriteModel(dir.path(),
                   "{\"IdleRule\":" + rule + ",\"MaxIdleCount\":4,\"BlacklistAppList\":{\"440\":\"Team Fortress 2\"}}");
        LoadedIdleSettings loaded(dir.path());
        EXPECT_EQ(SteamIdleSettings::IdleRule().ActualValue(), IdleRule::OneThenMany);
        const auto runner = SteamIdleSettings::RunnerSettings();
        EXPECT_EQ(runner.Rule, IdleRule::OneThenMany);
        EXPECT_EQ(runner.MaxIdleCount, 4);
        EXPECT_EQ(runner.SwitchTime, 5000.0) << "a missing key keeps its default";
        EXPECT_TRUE(SteamIdleSettings::IsBlacklistedApp(440));
        EXPECT_FALSE(SteamIdleSettings::IsBlacklistedApp(570));
    }
}

TEST(SteamIdleSettingsFile, TogglingTheBlacklistAddsWithTheNameRemovesAndSaves)
{
    QTemporaryDir dir;
    LoadedIdleSettings loaded(dir.path());
    SteamIdleSettings::ToggleBlacklistedApp(730, QStringLiteral("Counter-Strike 2"));
    EXPECT_TRUE(SteamIdleSettings::IsBlacklistedApp(730));
    EXPECT_EQ(ModelInFile(dir.path()).value(u"BlacklistAppList"_qs).toObject().value(u"730"_qs).toString(),
              u"Counter-Strike 2"_qs);
    // The same call with the app already listed takes it off.
    SteamIdleSettings::ToggleBlacklistedApp(730, QStringLiteral("Counter-Strike 2"));
    EXPECT_FALSE(SteamIdleSettings::IsBlacklistedApp(730));
    EXPECT_TRUE(ModelInFile(dir.path()).value(u"BlacklistAppList"_qs).toObject().isEmpty());
}

TEST(SteamIdleSettingsForms, MessagePackShortArraysKeepTheTrailingDefaults)
{
    // IdleTime 0, OneThenMany, LeastCards, MaxIdleCount 3, MinRunTime 1.5; nothing more.
    const auto bytes = Bytes({0x95, 0x00, 0x02, 0x01, 0x03, 0xCB, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0});
    const auto model = MessagePackSerializer::Deserialize<SteamIdleSettings_>(bytes);
    EXPECT_EQ(model.IdleRule, IdleRule::OneThenMany);
    EXPECT_EQ(model.IdleSequentital, IdleSequentital::LeastCards);
    EXPECT_EQ(model.MaxIdleCount, 3);
    EXPECT_EQ(model.MinRunTime, 1.5);
    // These members come after the five in the input.
    EXPECT_EQ(model.SwitchTime, 5000.0);
    EXPECT_EQ(model.RefreshBadgesTime, 6.0);
    ASSERT_TRUE(model.BlacklistAppList);
    EXPECT_EQ(model.BlacklistAppList->Count(), 0U);

    SteamIdleSettings_ listed;
    listed.BlacklistAppList->Set(440, QStringLiteral("TF2"));
    const auto back = MessagePackSerializer::Deserialize<SteamIdleSettings_>(MessagePackSerializer::Serialize(listed));
    ASSERT_TRUE(back.BlacklistAppList);
    EXPECT_EQ(back.BlacklistAppList->Find(440)->value_or(QString()), u"TF2"_qs);
}

TEST(SteamIdleSettingsForms, CompactFormHasItsFixedBlockAndRefusesTooManyMembers)
{
    const auto bytes = CompactSerializer::Serialize(SteamIdleSettings_());
    ASSERT_GT(bytes.size(), 39U);
    EXPECT_EQ(bytes[0], std::byte{8});
    std::int64_t ticks = 0;
    std::memcpy(&ticks, bytes.data() + 1, sizeof(ticks));
    // 00:06:00 in ticks of 100 ns: 360 s times 10,000,000.
    EXPECT_EQ(ticks, 3'600'000'000);
    std::int32_t maxIdle = 0;
    // The offsets are not aligned for the values, hence memcpy instead of a cast pointer. The
    // ticks fill bytes 1 to 8, this int32 bytes 11 to 14 and the double below bytes 23 to 30.
    std::memcpy(&maxIdle, bytes.data() + 11, sizeof(maxIdle));
    EXPECT_EQ(maxIdle, 30);
    double switchTime = 0;
    std::memcpy(&switchTime, bytes.data() + 23, sizeof(switchTime));
    EXPECT_EQ(switchTime, 5000.0);
    EXPECT_EQ(CompactSerializer::Serialize(CompactSerializer::Deserialize<SteamIdleSettings_>(bytes)), bytes);

    auto tooMany = bytes;
    // Just the leading count changes, from 8 to 9, so the refusal comes from it and not from
    // damaged data.
    tooMany[0] = std::byte{9};
    EXPECT_THROW(CompactSerializer::Deserialize<SteamIdleSettings_>(tooMany), CompactSerializationException);
}

} // namespace
