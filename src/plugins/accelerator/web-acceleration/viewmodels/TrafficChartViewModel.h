// SPDX-License-Identifier: GPL-3.0-or-later
// The feed of the traffic chart: while the chart is on screen (the view says so through
// `presented`) and the proxy runs, the accelerator's traffic counters are read once a second and
// appended to the series; a stopped proxy clears it. The view draws the series' curves and texts
// and asks for the read-out under the pointer.
//
// Thread: the UI thread; polls resume there and a poll that ends after the feed stopped changes
// nothing.
#pragma once

#include "plugins/accelerator/web-acceleration/viewmodels/TrafficSeries.h"

#ifndef Q_MOC_RUN
#include "common/core/common/LifetimeGuard.h"
#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"
#endif

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ProxyService;

class TrafficChartViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool presented READ Presented WRITE SetPresented NOTIFY StateChanged)
    Q_PROPERTY(bool running READ Running NOTIFY StateChanged)
    Q_PROPERTY(bool polling READ Polling NOTIFY StateChanged)
    Q_PROPERTY(int revision READ Revision NOTIFY SeriesChanged)
    Q_PROPERTY(QVariantList uploadCurve READ UploadCurve NOTIFY SeriesChanged)
    Q_PROPERTY(QVariantList downloadCurve READ DownloadCurve NOTIFY SeriesChanged)
    Q_PROPERTY(QStringList rateLabels READ RateLabels NOTIFY SeriesChanged)
    Q_PROPERTY(QStringList timeLabels READ TimeLabels NOTIFY SeriesChanged)
    Q_PROPERTY(QString uploadTotal READ UploadTotal NOTIFY SeriesChanged)
    Q_PROPERTY(QString downloadTotal READ DownloadTotal NOTIFY SeriesChanged)

public:
    static constexpr std::chrono::milliseconds PollInterval{1000};

    // `nowMs`: the wall clock in milliseconds since the epoch (the samples' times).
    TrafficChartViewModel(ProxyService* service, std::function<std::int64_t()> nowMs, QObject* parent = nullptr);
    ~TrafficChartViewModel() override;

    bool Presented() const { return presented_; }
    void SetPresented(bool value);
    bool Running() const { return running_; }
    bool Polling() const { return timer_.isActive(); }
    int Revision() const { return revision_; }
    const TrafficSeries& Series() const { return series_; }
    QVariantList UploadCurve() const;
    QVariantList DownloadCurve() const;
    QStringList RateLabels() const;
    QStringList TimeLabels() const;
    QString UploadTotal() const;
    QString DownloadTotal() const;
    // The read-out at x (plot units): {index, x, time, upload, download, uploadY, downloadY}; an
    // empty map when no sample is near.
    Q_INVOKABLE QVariantMap hoverAt(double x) const;
    Q_INVOKABLE QString text(const QString& key, const QString& english) const;

    // One read of the counters (the timer's step).
    QCoro::Task<> PollOnceAsync();
    // Feeds one sample as a poll would (the screenshot program).
    void Feed(std::int64_t timestampMs, const FlowStatistics& statistics);

signals:
    void StateChanged();
    void SeriesChanged();

private:
    void UpdateRunning();
    void UpdatePolling();

    ProxyService* service_;
    std::function<std::int64_t()> nowMs_;
    TrafficSeries series_;
    QTimer timer_;
    bool presented_ = false;
    bool running_ = false;
    bool reading_ = false;
    int revision_ = 0;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
