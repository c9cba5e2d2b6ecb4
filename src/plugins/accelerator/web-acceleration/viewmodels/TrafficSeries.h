// SPDX-License-Identifier: GPL-3.0-or-later
// The data behind the accelerator's traffic chart: about the last minute of upload and download
// rates (a ring of 61 samples), the running totals, the rate at the top of the plot with its
// headroom rule, the axis texts and the smoothed polylines that the view draws. It knows nothing
// of the proxy; its owner feeds it (TrafficChartViewModel.h).
//
// Geometry is given in plot units: x from 0 (60 s before the newest sample) to 1 (the newest),
// y from 0 (no traffic) to 1 (the top of the plot); the view scales them to its plot rectangle.
//
// Thread: the owner's (the UI thread); not synchronised.
#pragma once

#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace Veyra::Zentrix::Plugins::Accelerator {

class TrafficSeries
{
public:
    static constexpr int Capacity = 61;
    static constexpr double WindowSeconds = 60;
    static constexpr double MinimumScale = 1024;
    // Per segment between two samples, the smoothed curve has this many vertices.
    static constexpr int SegmentSteps = 6;

    struct Sample {
        // Milliseconds since the Unix epoch.
        std::int64_t TimestampMs = 0;
        double UploadBytesPerSecond = 0;
        double DownloadBytesPerSecond = 0;
        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // Adds a sample, or replaces the newest when it has the same time; an older one is ignored
    // (false). Rates that are not finite and positive count as 0.
    bool Append(std::int64_t timestampMs, double upload, double download);
    // True when either total changed.
    bool SetTotals(std::int64_t upload, std::int64_t download);
    void Clear();

    int Count() const { return count_; }
    // From the oldest (0); throws std::out_of_range beyond the count.
    const Sample& At(int index) const;
    std::int64_t TotalUpload() const { return totalUpload_; }
    std::int64_t TotalDownload() const { return totalDownload_; }
    // The rate at the top of the plot.
    double Scale() const { return scale_; }
    // The newest sample's time in seconds (0 when empty).
    double EndTime() const { return endTime_; }

    // Peak × 1.15, at least 1024, rounded up to 1, 2, 2.5, 5 or 10 times a power of ten.
    static double NiceScale(double peak);
    static double Sanitize(double rate);
    // "1.50 KB/s": the size with base 1024 and two decimals, then "/s".
    static QString FormatRate(double bytesPerSecond);
    // "12.00 MB".
    static QString FormatSize(double bytes);

    // Rate labels from the bottom: i × 0.25 × Scale.
    std::array<QString, 5> RateLabels() const;
    // Time labels from the left, "HH:mm:ss" in local time every 15 s; "−" while empty.
    std::array<QString, 5> TimeLabels() const;
    // The smoothed polylines (SegmentSteps vertices per segment, smoothstep between samples).
    std::vector<QPointF> UploadCurve() const { return Curve(true); }
    std::vector<QPointF> DownloadCurve() const { return Curve(false); }
    // The sample nearest to x (plot units) among those inside the window; -1 when none. On a tie
    // the older sample wins.
    int NearestSample(double x) const;
    // x of a sample in plot units.
    double SampleX(int index) const;

private:
    std::vector<QPointF> Curve(bool upload) const;
    void DropOldest();

    std::array<Sample, Capacity> ring_{};
    int start_ = 0;
    int count_ = 0;
    std::int64_t totalUpload_ = 0;
    std::int64_t totalDownload_ = 0;
    double scale_ = MinimumScale;
    double endTime_ = 0;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
