// SPDX-License-Identifier: GPL-3.0-or-later
// The live log of the accelerator: while the log is on screen (`presented`) and the proxy runs,
// the next chunk after the cursor (stream id, byte offset) is asked for once a second; a chunk
// with Reset replaces the shown text, any other is appended, and the text keeps its last
// MaxLines lines. A stopped proxy empties the log and resets the cursor, so each run shows its
// own log from the start; hiding and showing continues after the last applied chunk.
//
// Chunks are decoded one by one: a character cut between two chunks shows as replacement
// characters. A failed poll is retried with the same cursor.
//
// Thread: the UI thread; a poll that ends after the reader stopped changes nothing.
#pragma once

#ifndef Q_MOC_RUN
#include "common/core/common/LifetimeGuard.h"
#include "plugins/accelerator/web-acceleration/records/AcceleratorIpcRecords.h"
#include "plugins/accelerator/web-acceleration/services/AcceleratorRemote.h"
#endif

#include <QObject>
#include <QString>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <memory>

namespace Veyra::Zentrix::Plugins::Accelerator {

class ProxyService;

class ProxyLogViewModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool presented READ Presented WRITE SetPresented NOTIFY StateChanged)
    Q_PROPERTY(bool polling READ Polling NOTIFY StateChanged)
    Q_PROPERTY(QString logText READ Text NOTIFY TextChanged)
    Q_PROPERTY(int maxLines READ MaxLines CONSTANT)

public:
    static constexpr int DefaultMaxLines = 2000;
    static constexpr std::chrono::milliseconds PollInterval{1000};

    ProxyLogViewModel(ProxyService* service, std::shared_ptr<IReverseProxyService> proxy,
                      int maxLines = DefaultMaxLines, QObject* parent = nullptr);
    ~ProxyLogViewModel() override;

    bool Presented() const { return presented_; }
    void SetPresented(bool value);
    bool Polling() const { return timer_.isActive(); }
    const QString& Text() const { return text_; }
    int MaxLines() const { return maxLines_; }
    const Common::Guid& StreamId() const { return streamId_; }
    std::int64_t Offset() const { return offset_; }
    int LineCount() const;

    // One request for the next chunk (the timer's step).
    QCoro::Task<> PollOnceAsync();
    // Applies a chunk and moves the cursor past it.
    void Apply(const ProxyLogUpdate& update);
    Q_INVOKABLE QString text(const QString& key, const QString& english) const;

signals:
    void StateChanged();
    void TextChanged();

private:
    void UpdateRunning();
    void UpdatePolling();
    void ResetLog();

    ProxyService* service_;
    std::shared_ptr<IReverseProxyService> proxy_;
    int maxLines_;
    QTimer timer_;
    bool presented_ = false;
    bool running_ = false;
    bool reading_ = false;
    // Bumped whenever the reader stops: a poll of an earlier generation is dropped.
    std::uint64_t generation_ = 0;
    QString text_;
    Common::Guid streamId_;
    std::int64_t offset_ = 0;
    Veyra::Common::LifetimeGuard alive_;
};

} // namespace Veyra::Zentrix::Plugins::Accelerator
