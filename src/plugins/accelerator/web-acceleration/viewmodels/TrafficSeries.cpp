// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/TrafficSeries.h"

#include "common/core/common/IOPath.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Veyra::Zentrix::Plugins::Accelerator {

// Append does the work the rest relies on: it stores a cleaned sample in the ring, drops those
// that have left the window, adjusts scale_ and moves endTime_ to the newest time. Readers go
// through At, which counts from the oldest sample and hides where the ring starts. SampleX
// measures against endTime_ and Curve divides by scale_, so points already drawn can shift when a
// sample arrives. The totals are kept apart from the samples and only pass through.
double TrafficSeries::Sanitize(double rate)
{
    return std::isfinite(rate) && rate > 0 ? rate : 0;
}

// Peak 3000 gives a = 3450, p = 1000 and m = 3.45, so the step is 5 and the result 5000. Peak 0 is
// lifted to 1024, where m = 1.024 takes step 2, so the smallest result is 2000.
double TrafficSeries::NiceScale(double peak)
{
    // Beyond this bound the factor 1.15 would overflow to infinity, so the headroom is left out.
    double a = peak > 1.563211421619405e308 ? peak : peak * 1.15;
    // The negated comparison also catches NaN, for which every ordered comparison is false.
    if (!(a >= MinimumScale)) {
        a = MinimumScale;
    }
    const double p = std::pow(10.0, std::floor(std::log10(a)));
    const double m = a / p;
    const double step = m <= 1 ? 1 : m <= 2 ? 2 : m <= 2.5 ? 2.5 : m <= 5 ? 5 : 10;
    const double result = p * step;
    return std::isfinite(result) ? result : std::numeric_limits<double>::max();
}

QString TrafficSeries::FormatSize(double bytes)
{
    return Common::IOPath::GetDisplayFileSizeString(bytes);
}

QString TrafficSeries::FormatRate(double bytesPerSecond)
{
    return FormatSize(bytesPerSecond) + QStringLiteral("/s");
}

const TrafficSeries::Sample& TrafficSeries::At(int index) const
{
    if (index < 0 || index >= count_) {
        throw std::out_of_range("index");
    }
    // The ring wraps: with start_ at 60, index 3 is slot 63 % 61 = 2.
    return ring_[static_cast<std::size_t>((start_ + index) % Capacity)];
}

void TrafficSeries::DropOldest()
{
    start_ = (start_ + 1) % Capacity;
    --count_;
}

bool TrafficSeries::Append(std::int64_t timestampMs, double upload, double download)
{
    const Sample sample{timestampMs, Sanitize(upload), Sanitize(download)};
    if (count_ > 0) {
        const Sample& newest = At(count_ - 1);
        if (timestampMs < newest.TimestampMs) {
            return false;
        }
        if (timestampMs == newest.TimestampMs) {
            ring_[static_cast<std::size_t>((start_ + count_ - 1) % Capacity)] = sample;
        } else {
            // A full ring gives up its oldest entry first; otherwise count_ would pass Capacity
            // and the new sample would overwrite the oldest slot while start_ still pointed at it.
            if (count_ == Capacity) {
                DropOldest();
            }
            ring_[static_cast<std::size_t>((start_ + count_) % Capacity)] = sample;
            ++count_;
        }
    } else {
        ring_[static_cast<std::size_t>(start_)] = sample;
        count_ = 1;
    }
    // The oldest kept sample may lie before the window, so the curve reaches the left edge.
    const std::int64_t windowStart = timestampMs - static_cast<std::int64_t>(WindowSeconds * 1000);
    // With the newest sample at 100 s the window starts at 40 s. Of samples at 30, 39 and 41 s
    // only the first goes, because the one after it also lies before the window.
    while (count_ > 2 && At(1).TimestampMs < windowStart) {
        DropOldest();
    }
    double peak = 0;
    for (int i = 0; i < count_; ++i) {
        peak = std::max({peak, At(i).UploadBytesPerSecond, At(i).DownloadBytesPerSecond});
    }
    // Widens at once; narrows only when traffic fell below 40 % of the axis.
    const double nice = NiceScale(peak);
    // On an axis of 5000 a peak of 2100 changes nothing, though NiceScale would give 2500; at
    // 1900, below 2000, the axis narrows to 2500. The gap stops it from flickering.
    if (nice > scale_ || peak < 0.4 * scale_) {
        scale_ = nice;
    }
    endTime_ = static_cast<double>(timestampMs) / 1000.0;
    return true;
}

bool TrafficSeries::SetTotals(std::int64_t upload, std::int64_t download)
{
    if (upload == totalUpload_ && download == totalDownload_) {
        return false;
    }
    totalUpload_ = upload;
    totalDownload_ = download;
    return true;
}

void TrafficSeries::Clear()
{
    start_ = 0;
    count_ = 0;
    totalUpload_ = 0;
    totalDownload_ = 0;
    scale_ = MinimumScale;
    endTime_ = 0;
}

std::array<QString, 5> TrafficSeries::RateLabels() const
{
    std::array<QString, 5> labels;
    for (int i = 0; i < 5; ++i) {
        labels[static_cast<std::size_t>(i)] = FormatRate(i * 0.25 * scale_);
    }
    return labels;
}

std::array<QString, 5> TrafficSeries::TimeLabels() const
{
    std::array<QString, 5> labels;
    for (int i = 0; i < 5; ++i) {
        if (count_ == 0) {
            labels[static_cast<std::size_t>(i)] = QStringLiteral("\u2212");
            continue;
        }
        const double seconds = endTime_ - WindowSeconds + 15.0 * i;
        labels[static_cast<std::size_t>(i)] =
            QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000)))
                .toLocalTime()
                .toString(QStringLiteral("HH:mm:ss"));
    }
    return labels;
}

double TrafficSeries::SampleX(int index) const
{
    // A sample 15 s older than the newest lies at 0.75; one from before the window gets a negative
    // x.
    return 1.0 - (endTime_ - static_cast<double>(At(index).TimestampMs) / 1000.0) / WindowSeconds;
}

std::vector<QPointF> TrafficSeries::Curve(bool upload) const
{
    std::vector<QPointF> points;
    if (count_ == 0) {
        return points;
    }
    points.reserve(static_cast<std::size_t>(1 + (count_ - 1) * SegmentSteps));
    const auto rate = [&](int i) {
        return (upload ? At(i).UploadBytesPerSecond : At(i).DownloadBytesPerSecond) / scale_;
    };
    points.emplace_back(SampleX(0), rate(0));
    for (int i = 1; i < count_; ++i) {
        const double x0 = SampleX(i - 1);
        const double x1 = SampleX(i);
        const double r0 = rate(i - 1);
        const double r1 = rate(i);
        for (int j = 1; j <= SegmentSteps; ++j) {
            const double u = static_cast<double>(j) / SegmentSteps;
            // Smoothstep is flat at both ends and stays between 0 and 1, so the curve never
            // overshoots a sample. At j = 6 both u and s are 1, which lands on the sample itself.
            const double s = u * u * (3 - 2 * u);
            points.emplace_back(x0 + (x1 - x0) * u, r0 + s * (r1 - r0));
        }
    }
    return points;
}

int TrafficSeries::NearestSample(double x) const
{
    int best = -1;
    double bestDistance = 0;
    for (int i = 0; i < count_; ++i) {
        const double sx = SampleX(i);
        // The sample kept from before the window is part of the curve but cannot be picked.
        if (sx < 0 || sx > 1) {
            continue;
        }
        const double distance = std::abs(sx - x);
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
