// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/TrafficChartViewModel.h"

#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"

#include "common/core/common/TaskExtensions.h"
#include "plugin-api/PluginTexts.h"

#include <QDateTime>
#include <QPointF>

namespace Veyra::Zentrix::Plugins::Accelerator {

namespace {

// Turns traffic counter readings into chart data that a view reads through properties. The
// service's status sets running_ and the view sets presented_; both meet in UpdatePolling, which
// starts or stops the timer. A tick runs PollOnceAsync, which passes a reading to Feed, and Feed
// updates series_, raises revision_ and emits SeriesChanged. The curve, label and total getters
// compute from series_ on each call and cache nothing, so the signal has to follow the change to
// the series.
QVariantList ToVariants(const std::vector<QPointF>& points)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(points.size()));
    for (const QPointF& point : points) {
        list.push_back(point);
    }
    return list;
}

QStringList ToList(const std::array<QString, 5>& labels)
{
    return QStringList(labels.begin(), labels.end());
}

} // namespace

TrafficChartViewModel::TrafficChartViewModel(ProxyService* service, std::function<std::int64_t()> nowMs,
                                             QObject* parent)
    : QObject(parent), service_(service), nowMs_(std::move(nowMs))
{
    // An empty clock falls back to system time, so PollOnceAsync can call nowMs_ without testing
    // it.
    if (!nowMs_) {
        nowMs_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }
    timer_.setInterval(PollInterval);
    // The slot cannot await the task, so it lets it run on its own; reading_ keeps a slow read
    // from overlapping the next tick.
    connect(&timer_, &QTimer::timeout, this, [this] { Common::TaskExtensions::ForgetAndDispose(PollOnceAsync()); });
    if (service_) {
        connect(service_, &ProxyService::ProxyStatusChanged, this, &TrafficChartViewModel::UpdateRunning);
    }
    // The signal tells only of later changes, so a proxy that is already running is picked up
    // here.
    UpdateRunning();
}

TrafficChartViewModel::~TrafficChartViewModel()
{
    // A poll may still be suspended in its read. Once the guard has ended, that poll finds `alive`
    // false when it resumes and leaves without touching a member.
    alive_.End();
}

QString TrafficChartViewModel::text(const QString& key, const QString& english) const
{
    return PluginTexts::Get(key, english);
}

void TrafficChartViewModel::SetPresented(bool value)
{
    if (presented_ != value) {
        presented_ = value;
        UpdatePolling();
        emit StateChanged();
    }
}

void TrafficChartViewModel::UpdateRunning()
{
    const bool running = service_ && service_->ProxyStatus();
    if (running == running_) {
        return;
    }
    running_ = running;
    if (!running_) {
        // Each run starts from an empty chart with the axis at its minimum.
        series_.Clear();
        ++revision_;
        emit SeriesChanged();
    }
    // Has to run before StateChanged, because `polling` is read from the timer and is announced by
    // that signal.
    UpdatePolling();
    emit StateChanged();
}

void TrafficChartViewModel::UpdatePolling()
{
    if (running_ && presented_) {
        // A repeated call must not restart the interval. The timer starts before the extra poll
        // because PollOnceAsync returns at once unless Polling() is true; without that poll the
        // first sample would come a full interval later.
        if (!timer_.isActive()) {
            timer_.start();
            Common::TaskExtensions::ForgetAndDispose(PollOnceAsync());
        }
    } else {
        timer_.stop();
    }
}

QCoro::Task<> TrafficChartViewModel::PollOnceAsync()
{
    if (reading_ || !service_ || !Polling()) {
        co_return;
    }
    reading_ = true;
    // Taken before the suspension and kept in the coroutine frame, since `this` may be gone after
    // the co_await.
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    std::optional<FlowStatistics> statistics;
    try {
        auto read = service_->ReadTrafficSampleAsync();
        statistics = co_await std::move(read);
    } catch (...) {
        // A failed poll is retried at the next tick.
    }
    if (!alive) {
        co_return;
    }
    reading_ = false;
    // The timer may have stopped during the read. The reading is then dropped, or it would put a
    // sample into a series that UpdateRunning has just cleared.
    if (statistics && Polling()) {
        Feed(nowMs_(), *statistics);
    }
}

void TrafficChartViewModel::Feed(std::int64_t timestampMs, const FlowStatistics& statistics)
{
    // Totals are set even when Append refuses a sample with an older time, so they can move on
    // while the curve stays.
    series_.SetTotals(statistics.TotalRead, statistics.TotalWrite);
    series_.Append(timestampMs, statistics.ReadRate, statistics.WriteRate);
    ++revision_;
    emit SeriesChanged();
}

QVariantList TrafficChartViewModel::UploadCurve() const
{
    return ToVariants(series_.UploadCurve());
}

QVariantList TrafficChartViewModel::DownloadCurve() const
{
    return ToVariants(series_.DownloadCurve());
}

QStringList TrafficChartViewModel::RateLabels() const
{
    return ToList(series_.RateLabels());
}

QStringList TrafficChartViewModel::TimeLabels() const
{
    return ToList(series_.TimeLabels());
}

QString TrafficChartViewModel::UploadTotal() const
{
    return PluginTexts::Get(u"UploadFlow", u"Upstream traffic") + QStringLiteral("  ") +
           TrafficSeries::FormatSize(static_cast<double>(series_.TotalUpload()));
}

QString TrafficChartViewModel::DownloadTotal() const
{
    return PluginTexts::Get(u"DownloadFlow", u"Downstream traffic") + QStringLiteral("  ") +
           TrafficSeries::FormatSize(static_cast<double>(series_.TotalDownload()));
}

QVariantMap TrafficChartViewModel::hoverAt(double x) const
{
    const int index = series_.NearestSample(x);
    if (index < 0) {
        return {};
    }
    const TrafficSeries::Sample& sample = series_.At(index);
    QVariantMap map;
    map.insert(QStringLiteral("index"), index);
    map.insert(QStringLiteral("x"), series_.SampleX(index));
    map.insert(QStringLiteral("time"),
               QDateTime::fromMSecsSinceEpoch(sample.TimestampMs).toLocalTime().toString(QStringLiteral("HH:mm:ss")));
    const QString upload = PluginTexts::Get(u"Upload", u"upload") + QStringLiteral("  ") +
                           TrafficSeries::FormatRate(sample.UploadBytesPerSecond);
    const QString download = PluginTexts::Get(u"Download", u"Download") + QStringLiteral("  ") +
                             TrafficSeries::FormatRate(sample.DownloadBytesPerSecond);
    map.insert(QStringLiteral("upload"), upload);
    map.insert(QStringLiteral("download"), download);
    // Plot units: 500 B/s on an axis of 2000 gives 0.25. The scale never falls below MinimumScale,
    // so there is no division by zero.
    map.insert(QStringLiteral("uploadY"), sample.UploadBytesPerSecond / series_.Scale());
    map.insert(QStringLiteral("downloadY"), sample.DownloadBytesPerSecond / series_.Scale());
    return map;
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
