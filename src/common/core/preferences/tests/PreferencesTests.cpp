// SPDX-License-Identifier: GPL-3.0-or-later
// Tests of the SQLite preferences on a real "application2.dbf" in a temp folder, the text forms
// of the values, and the version tracking on top.
#include "common/core/preferences/PreferencesPlatformServiceImpl.h"
#include "common/core/preferences/VersionTracking.h"

#include "TestEntities.h"

#include "common/core/common/Ioc.h"
#include "common/core/common/ServiceCollection.h"

#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace Veyra::Common;
using namespace LumoraTest;

namespace {

class PreferencesTest : public DatabaseFixture
{
protected:
    QString SecondFile() const { return QDir(DataDirectory()).filePath(QStringLiteral("application2.dbf")); }

    // Every stored row as (id, value, shared name).
    std::vector<std::vector<std::string>> Rows()
    {
        RawDatabase raw(SecondFile());
        return raw.Rows("SELECT \"0F5E4BAA\", \"4FC331D7\", \"F6A739AA\" FROM \"1984415E\" ORDER BY 1");
    }
};

TEST_F(PreferencesTest, ValuesLiveInTheirTableOfTheSecondFile)
{
    PreferencesPlatformServiceImpl preferences;
    preferences.PlatformSet(QStringLiteral("K"), 1);
    preferences.PlatformSet(QStringLiteral("K"), 2);
    EXPECT_EQ(preferences.PlatformGet(QStringLiteral("K"), 0), 2);

    RawDatabase raw(SecondFile());
    EXPECT_EQ(raw.Tables(), std::vector<std::string>{"1984415E"});
    EXPECT_EQ(raw.Scalar("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"K_K", "2", ""}}));
    EXPECT_FALSE(QFileInfo::exists(MainFile()));
}

TEST_F(PreferencesTest, SharedNamesSeparateKeys)
{
    PreferencesPlatformServiceImpl preferences;
    const QString key = QStringLiteral("K");
    preferences.PlatformSet(key, QStringLiteral("grouped"), QStringLiteral("g"));
    EXPECT_TRUE(preferences.PlatformContainsKey(key, QStringLiteral("g")));
    EXPECT_FALSE(preferences.PlatformContainsKey(key));
    EXPECT_EQ(preferences.PlatformGet(key, QStringLiteral("default")), QStringLiteral("default"));

    preferences.PlatformSet(key, QStringLiteral("empty name"), QStringLiteral(""));
    EXPECT_FALSE(preferences.PlatformContainsKey(key));
    preferences.PlatformSet(key, QStringLiteral("plain"));
    EXPECT_TRUE(preferences.PlatformContainsKey(key));
    EXPECT_FALSE(preferences.PlatformContainsKey(key, QStringLiteral("h")));

    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{
                          {"K_K", "plain", ""}, {"K__S", "empty name", ""}, {"K_g_S", "grouped", "g"}}));
    EXPECT_EQ(PreferencesPlatformServiceImpl::GetId(key, std::nullopt), QStringLiteral("K_K"));

    // An absent value removes the row; the caller's default comes back.
    preferences.PlatformSet<QString>(key, std::nullopt, QStringLiteral("g"));
    EXPECT_FALSE(preferences.PlatformContainsKey(key, QStringLiteral("g")));
    EXPECT_EQ(preferences.PlatformGet(key, QStringLiteral("d"), QStringLiteral("g")), QStringLiteral("d"));
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(PreferencesTest, ValuesAreStoredAsCultureIndependentText)
{
    PreferencesPlatformServiceImpl preferences;
    preferences.PlatformSet(QStringLiteral("int"), 42);
    preferences.PlatformSet(QStringLiteral("bool"), true);
    preferences.PlatformSet(QStringLiteral("double"), 1.5);
    preferences.PlatformSet(QStringLiteral("when"), DateTime(2024, 3, 9, 17, 5, 8, 250));
    preferences.PlatformSet(QStringLiteral("big"), std::numeric_limits<std::uint64_t>::max());
    preferences.PlatformSet(QStringLiteral("char"), QChar(u'é'));

    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{{"big_K", "18446744073709551615", ""},
                                                             {"bool_K", "True", ""},
                                                             {"char_K", "é", ""},
                                                             {"double_K", "1.5", ""},
                                                             {"int_K", "42", ""},
                                                             {"when_K", "03/09/2024 17:05:08", ""}}));
    EXPECT_EQ(preferences.PlatformGet(QStringLiteral("int"), 0), 42);
    EXPECT_TRUE(preferences.PlatformGet(QStringLiteral("bool"), false));
    EXPECT_EQ(preferences.PlatformGet(QStringLiteral("double"), 0.0), 1.5);
    EXPECT_EQ(preferences.PlatformGet(QStringLiteral("when"), DateTime()), DateTime(2024, 3, 9, 17, 5, 8));
    EXPECT_EQ(preferences.PlatformGet(QStringLiteral("big"), std::uint64_t{0}),
              std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(preferences.PlatformGet(QStringLiteral("char"), QChar()), QChar(u'é'));

    // Text that does not parse fails and the row stays.
    preferences.PlatformSet(QStringLiteral("int"), QStringLiteral("abc"));
    EXPECT_THROW(preferences.PlatformGet(QStringLiteral("int"), 0), FormatException);
    EXPECT_EQ(preferences.PlatformGet(QStringLiteral("int"), QString()), QStringLiteral("abc"));
}

TEST(PreferencesValueText, ParsesTheInvariantForms)
{
    using Int = PreferencesValueTraits<std::int32_t>;
    EXPECT_EQ(Int::Parse(QStringLiteral("  -17 ")), -17);
    EXPECT_EQ(Int::Parse(QStringLiteral("+5")), 5);
    EXPECT_EQ(Int::Parse(QStringLiteral("-2147483648")), std::numeric_limits<std::int32_t>::min());
    EXPECT_THROW(Int::Parse(QStringLiteral("2147483648")), OverflowException);
    EXPECT_THROW(Int::Parse(QStringLiteral("99999999999999999999999999")), OverflowException);
    for (const char* bad : {"", "-", "1.0", "1 2", "0x10", "١٢"}) {
        EXPECT_THROW(Int::Parse(QString::fromUtf8(bad)), FormatException) << bad;
    }
    EXPECT_THROW(PreferencesValueTraits<std::uint8_t>::Parse(QStringLiteral("-1")), OverflowException);
    EXPECT_EQ(PreferencesValueTraits<std::int8_t>::Parse(QStringLiteral("-128")), -128);

    using Bool = PreferencesValueTraits<bool>;
    EXPECT_TRUE(Bool::Parse(QStringLiteral(" tRUE ")));
    EXPECT_FALSE(Bool::Parse(QStringLiteral("false")));
    EXPECT_THROW(Bool::Parse(QStringLiteral("yes")), FormatException);
    EXPECT_THROW(Bool::Parse(QStringLiteral("1")), FormatException);

    using Double = PreferencesValueTraits<double>;
    EXPECT_EQ(Double::Parse(QStringLiteral("1,234.5")), 1234.5);
    EXPECT_EQ(Double::Parse(QStringLiteral(" -2.5E3 ")), -2500.0);
    EXPECT_TRUE(std::isnan(Double::Parse(QStringLiteral("NaN"))));
    EXPECT_EQ(Double::Parse(QStringLiteral("-Infinity")), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(Double::Parse(QStringLiteral("1,5")), 15.0); // group separators are not placed-checked
    EXPECT_THROW(Double::Parse(QStringLiteral("1.2,3")), FormatException);
    EXPECT_THROW(Double::Parse(QStringLiteral("abc")), FormatException);
    EXPECT_EQ(Double::Format(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(PreferencesValueTraits<float>::Format(0.1f), QStringLiteral("0.1"));
    EXPECT_EQ(Double::Format(std::numeric_limits<double>::infinity()), QStringLiteral("Infinity"));

    using Time = PreferencesValueTraits<DateTime>;
    EXPECT_EQ(Time::Parse(QStringLiteral("12/31/1999")), DateTime(1999, 12, 31));
    EXPECT_EQ(Time::Parse(QStringLiteral("2024-03-09T17:05:08.1234567")).Ticks(),
              DateTime(2024, 3, 9, 17, 5, 8).Ticks() + 1'234'567);
    EXPECT_THROW(Time::Parse(QStringLiteral("02/30/2024 10:00:00")), FormatException);
    EXPECT_THROW(Time::Parse(QStringLiteral("yesterday")), FormatException);
    EXPECT_THROW(PreferencesValueTraits<QChar>::Parse(QStringLiteral("ab")), FormatException);
}

class VersionTrackingTest : public PreferencesTest
{
protected:
    QString Stored(PreferencesPlatformServiceImpl& preferences)
    {
        return preferences.PlatformGet(QString::fromLatin1(VersionTracking::VersionsKey), QStringLiteral("<none>"),
                                       QString::fromLatin1(VersionTracking::SharedName));
    }
    void Store(PreferencesPlatformServiceImpl& preferences, const QString& text)
    {
        preferences.PlatformSet(QString::fromLatin1(VersionTracking::VersionsKey), text,
                                QString::fromLatin1(VersionTracking::SharedName));
    }
};

TEST_F(VersionTrackingTest, FirstRunEverRecordsTheVersion)
{
    PreferencesPlatformServiceImpl preferences;
    const auto state = VersionTracking::InitVersionTracking(preferences, QStringLiteral("3.0.0.0"));
    EXPECT_TRUE(state.FirstRunEver);
    EXPECT_TRUE(state.FirstRunOfThisVersion);
    EXPECT_EQ(state.RecordedVersions, QStringList{QStringLiteral("3.0.0.0")});
    EXPECT_EQ(Stored(preferences), QStringLiteral("3.0.0.0"));

    const auto again = VersionTracking::InitVersionTracking(preferences, QStringLiteral("3.0.0.0"));
    EXPECT_FALSE(again.FirstRunEver);
    EXPECT_FALSE(again.FirstRunOfThisVersion);
}

TEST_F(VersionTrackingTest, ReturningToAnOlderVersionIsAFirstRunOfIt)
{
    PreferencesPlatformServiceImpl preferences;
    Store(preferences, QStringLiteral("1.0|2.0"));
    const auto same = VersionTracking::InitVersionTracking(preferences, QStringLiteral("2.0"));
    EXPECT_FALSE(same.FirstRunOfThisVersion);
    EXPECT_EQ(Stored(preferences), QStringLiteral("1.0|2.0"));

    const auto older = VersionTracking::InitVersionTracking(preferences, QStringLiteral("1.0"));
    EXPECT_FALSE(older.FirstRunEver);
    EXPECT_TRUE(older.FirstRunOfThisVersion);
    EXPECT_EQ(Stored(preferences), QStringLiteral("1.0|2.0|1.0"));

    Store(preferences, QStringLiteral(""));
    const auto empty = VersionTracking::InitVersionTracking(preferences, QStringLiteral("2.0"));
    EXPECT_FALSE(empty.FirstRunEver);
    EXPECT_TRUE(empty.FirstRunOfThisVersion);
    EXPECT_EQ(empty.RecordedVersions, QStringList{QStringLiteral("2.0")});
}

TEST_F(VersionTrackingTest, StaticStateResolvesThePreferencesThroughIoc)
{
    auto preferences = std::make_shared<PreferencesPlatformServiceImpl>();
    Store(*preferences, QStringLiteral("1.0"));
    ServiceCollection services;
    services.AddSingleton<IPreferencesPlatformService>(std::shared_ptr<IPreferencesPlatformService>(preferences));
    Ioc::SetProvider(services.BuildServiceProvider());
    VersionTracking::CurrentVersionSource = [] { return QStringLiteral("2.0"); };

    EXPECT_FALSE(VersionTracking::FirstRunEver());
    EXPECT_TRUE(VersionTracking::FirstRunOfThisVersion());
    EXPECT_EQ(VersionTracking::RecordedVersions(), (QStringList{QStringLiteral("1.0"), QStringLiteral("2.0")}));
    EXPECT_EQ(VersionTracking::LastInstalledVersion(), QStringLiteral("2.0"));
    // Computed once: a later change of the store does not change the flags.
    Store(*preferences, QStringLiteral("9.9"));
    EXPECT_TRUE(VersionTracking::FirstRunOfThisVersion());
    Ioc::SetProvider(nullptr);
}

} // namespace
