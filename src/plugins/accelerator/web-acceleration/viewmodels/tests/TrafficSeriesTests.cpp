// SPDX-License-Identifier: GPL-3.0-or-later
// The traffic series: the axis rule, the 61-sample window, replacement and ordering of samples,
// the rate texts and the smoothed curves.
#include "plugins/accelerator/web-acceleration/viewmodels/TrafficSeries.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Veyra::Zentrix::Plugins::Accelerator::TrafficSeries;

class TrafficSeriesTest : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(TrafficSeriesTest, NiceScaleLeavesHeadroomAndRoundsToOneTwoTwoAndAHalfFiveOrTen)
{
    const struct {
        double Peak;
        double Scale;
    } cases[] = {
        {0, 2000},
        {890, 2000},
        {1739, 2000},
        {1740, 2500},
        {2173, 2500},
        {2174, 5000},
        {5000, 10000},
        {10000, 20000},
        {std::nan(""), 2000},
        {-5, 2000},
        {8'000'000, 10'000'000},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TrafficSeries::NiceScale(c.Peak), c.Scale) << c.Peak;
    }
    EXPECT_EQ(TrafficSeries::NiceScale(std::numeric_limits<double>::max()), std::numeric_limits<double>::max());
}

TEST_F(TrafficSeriesTest, AxisWidensAtOnceAndNarrowsOnlyBelowFortyPercent)
{
    TrafficSeries series;
    EXPECT_EQ(series.Scale(), 1024);
    std::int64_t t = 1'000'000;
    series.Append(t, 10000, 0);
    EXPECT_EQ(series.Scale(), 20000);
    // Past the window the peak falls to 8,000: 40 % of 20,000 exactly keeps the axis.
    for (int i = 1; i <= 62; ++i) {
        series.Append(t + i * 1000, 8000, 0);
    }
    EXPECT_EQ(series.Scale(), 20000);
    for (int i = 63; i <= 125; ++i) {
        series.Append(t + i * 1000, 7999, 0);
    }
    EXPECT_EQ(series.Scale(), 10000);
    series.Clear();
    EXPECT_EQ(series.Scale(), 1024);
    EXPECT_EQ(series.Count(), 0);
}

TEST_F(TrafficSeriesTest, KeepsAboutAMinuteAndOrdersSamplesByTime)
{
    TrafficSeries series;
    const std::int64_t t0 = 5'000'000;
    for (int i = 0; i < 70; ++i) {
        series.Append(t0 + i * 1000, i, i);
    }
    ASSERT_LE(series.Count(), TrafficSeries::Capacity);
    const std::int64_t newest = t0 + 69 * 1000;
    // The oldest may lie a little before the window, the second-oldest never does.
    EXPECT_GE(series.At(1).TimestampMs, newest - 60'000);
    EXPECT_LT(series.At(0).TimestampMs, newest - 60'000 + 1000);
    EXPECT_THROW(series.At(series.Count()), std::out_of_range);

    const int count = series.Count();
    EXPECT_FALSE(series.Append(newest - 1, 1, 1));
    EXPECT_EQ(series.Count(), count);
    EXPECT_TRUE(series.Append(newest, 42, std::numeric_limits<double>::infinity()));
    EXPECT_EQ(series.Count(), count);
    EXPECT_EQ(series.At(count - 1).UploadBytesPerSecond, 42);
    EXPECT_EQ(series.At(count - 1).DownloadBytesPerSecond, 0);
}

TEST_F(TrafficSeriesTest, RateTextsTotalsAndEmptyAxis)
{
    EXPECT_EQ(TrafficSeries::FormatRate(1536), QStringLiteral("1.50 KB/s"));
    TrafficSeries series;
    const auto rates = series.RateLabels();
    EXPECT_EQ(rates[0], QStringLiteral("0.00 B/s"));
    EXPECT_EQ(rates[1], QStringLiteral("256.00 B/s"));
    EXPECT_EQ(rates[4], QStringLiteral("1.00 KB/s"));
    for (const QString& label : series.TimeLabels()) {
        EXPECT_EQ(label, QStringLiteral("\u2212"));
    }
    EXPECT_TRUE(series.SetTotals(5, 7));
    EXPECT_FALSE(series.SetTotals(5, 7));
}

TEST_F(TrafficSeriesTest, CurvesHaveSixSmoothedStepsPerSegmentAndTheNewestSampleAtTheRightEdge)
{
    TrafficSeries series;
    EXPECT_TRUE(series.UploadCurve().empty());
    series.Append(60'000, 512, 0);
    ASSERT_EQ(series.UploadCurve().size(), 1u);
    series.Append(61'000, 1024, 0);
    const auto curve = series.UploadCurve();
    ASSERT_EQ(curve.size(), 7u);
    EXPECT_DOUBLE_EQ(curve.back().x(), 1.0);
    EXPECT_DOUBLE_EQ(curve.front().y(), 512 / series.Scale());
    EXPECT_DOUBLE_EQ(curve.back().y(), 1024 / series.Scale());
    // Smoothstep: the middle vertex lies halfway, the first step well below a straight line.
    EXPECT_DOUBLE_EQ(curve[3].y(), 768 / series.Scale());
    EXPECT_LT(curve[1].y(), (512 + 512.0 / 6) / series.Scale());
    EXPECT_EQ(series.NearestSample(0.995), 1);
    EXPECT_EQ(series.NearestSample(0.5), 0);
    EXPECT_EQ(series.NearestSample(-0.5), 0);
}

} // namespace
