// SPDX-License-Identifier: GPL-3.0-or-later
// The tray panel's records: value equality and hashes, callables by identity, the text forms.
#include "plugin-api/TrayMenuItem.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <limits>

using namespace Veyra::Zentrix::Client;

TEST(TrayRecords, TrafficSamplesCompareRatesAsNumbers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const TrayTrafficSample a{1, 2, nan, 0.0};
    const TrayTrafficSample b{1, 2, -nan, -0.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_NE(a, (TrayTrafficSample{1, 3, nan, 0.0}));
    EXPECT_NE(a, (TrayTrafficSample{1, 2, 1.0, 0.0}));
    EXPECT_EQ((TrayTrafficSample{10, 20, 1.5, 0}).ToString(),
              QLocale()
                      .toString(1.5, 'g', QLocale::FloatingPointShortest)
                      .prepend(QStringLiteral(
                          "TrayTrafficSample { UploadedBytes = 10, DownloadedBytes = 20, UploadBytesPerSecond = ")) +
                  QStringLiteral(", DownloadBytesPerSecond = 0 }"));
}

TEST(TrayRecords, SessionsCompareTheirReadFunctionsByIdentity)
{
    const auto read = [] { return std::optional<TrayTrafficSample>(); };
    TrayAccelerationSession one{5, {QStringLiteral("Steam")}, read};
    TrayAccelerationSession copy = one;
    TrayAccelerationSession other{5, {QStringLiteral("Steam")}, read};
    EXPECT_EQ(one, copy);
    EXPECT_EQ(one.Hash(), copy.Hash());
    // The same code made callable twice is two read functions.
    EXPECT_NE(one, other);
    EXPECT_EQ((TrayAccelerationSession{5, {}, nullptr}), (TrayAccelerationSession{5, {}, {}}));
    EXPECT_FALSE((TrayAccelerationSession{5, {}, std::function<std::optional<TrayTrafficSample>()>()}).ReadTraffic);
    EXPECT_EQ(one.ToString(), QStringLiteral("TrayAccelerationSession { StartedTimestamp = 5, Projects = [Steam], "
                                             "ReadTraffic = callable }"));
}

TEST(TrayRecords, AccountRowsAndSnapshots)
{
    int runs = 0;
    TrayAccountItem row{QStringLiteral("gabe"), QString(), QString(), [&runs] { ++runs; }, true, true, {}};
    // Current and recent: neither the recent badge nor the switch hint.
    EXPECT_FALSE(row.ShowRecentBadge());
    EXPECT_FALSE(row.ShowSwitchHint());
    EXPECT_FALSE(row.HasDetail());
    row.Command();
    EXPECT_EQ(runs, 1);

    TrayAccountItem same = row;
    EXPECT_EQ(row, same);
    EXPECT_EQ(row.Hash(), same.Hash());
    same.Detail = QStringLiteral("");
    EXPECT_NE(row, same); // an empty detail is not a missing one
    same = row;
    same.CommandParameter = 7;
    EXPECT_NE(row, same);
    same.Command = [] {};
    row.CommandParameter = 7;
    EXPECT_NE(row, same);

    EXPECT_EQ((TrayAccountItem{QStringLiteral("alt"), QStringLiteral("x"), {}, nullptr, false, true, {}}).ToString(),
              QStringLiteral("TrayAccountItem { Name = alt, Detail = x, AvatarUrl = , IsCurrent = False, "
                             "IsRecent = True, Command = , CommandParameter = , HasDetail = True, "
                             "ShowRecentBadge = True, ShowSwitchHint = False }"));

    const TrayAccountsSnapshot loaded{TrayAccountsStatus::Loaded, {row}};
    EXPECT_EQ(loaded, (TrayAccountsSnapshot{TrayAccountsStatus::Loaded, {row}}));
    EXPECT_NE(loaded, (TrayAccountsSnapshot{TrayAccountsStatus::Failed, {row}}));
    EXPECT_EQ(loaded.Hash(), (TrayAccountsSnapshot{TrayAccountsStatus::Loaded, {row}}).Hash());
    EXPECT_TRUE(
        TrayAccountsSnapshot{}.ToString().startsWith(QStringLiteral("TrayAccountsSnapshot { Status = Loading")));
}
