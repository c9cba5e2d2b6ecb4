// SPDX-License-Identifier: GPL-3.0-or-later
#include "plugins/accelerator/web-acceleration/viewmodels/ProxyLogViewModel.h"

#include "plugins/accelerator/web-acceleration/controller/ProxyService.h"

#include "common/core/common/TaskExtensions.h"
#include "plugin-api/PluginTexts.h"

namespace Veyra::Zentrix::Plugins::Accelerator {

ProxyLogViewModel::ProxyLogViewModel(ProxyService* service, std::shared_ptr<IReverseProxyService> proxy, int maxLines,
                                     QObject* parent)
    : QObject(parent), service_(service), proxy_(std::move(proxy)), maxLines_(std::max(1, maxLines))
{
    timer_.setInterval(PollInterval);
    connect(&timer_, &QTimer::timeout, this, [this] { Common::TaskExtensions::ForgetAndDispose(PollOnceAsync()); });
    if (service_) {
        connect(service_, &ProxyService::ProxyStatusChanged, this, &ProxyLogViewModel::UpdateRunning);
    }
    // Picks up a proxy that runs already. No polling starts yet, because presented_ is still
    // false.
    UpdateRunning();
}

ProxyLogViewModel::~ProxyLogViewModel()
{
    // A poll may still be suspended in its request; ending the guard makes it return on resuming,
    // before it touches a member.
    alive_.End();
}

QString ProxyLogViewModel::text(const QString& key, const QString& english) const
{
    return PluginTexts::Get(key, english);
}

int ProxyLogViewModel::LineCount() const
{
    if (text_.isEmpty()) {
        return 0;
    }
    // A closing line break ends the last line and opens no new one: "a\nb" and "a\nb\n" both count
    // 2.
    const int breaks = static_cast<int>(text_.count(QLatin1Char('\n')));
    return text_.endsWith(QLatin1Char('\n')) ? breaks : breaks + 1;
}

void ProxyLogViewModel::SetPresented(bool value)
{
    if (presented_ != value) {
        presented_ = value;
        UpdatePolling();
        emit StateChanged();
    }
}

void ProxyLogViewModel::ResetLog()
{
    // Cursor and text go together: an old offset with an empty text would skip the start of the
    // next run's log.
    streamId_ = Common::Guid::Empty();
    offset_ = 0;
    if (!text_.isEmpty()) {
        text_.clear();
        emit TextChanged();
    }
}

void ProxyLogViewModel::UpdateRunning()
{
    const bool running = service_ && service_->ProxyStatus();
    if (running == running_) {
        return;
    }
    running_ = running;
    if (!running_) {
        // The log is emptied before StateChanged, so its listeners find no text of the stopped
        // run.
        ResetLog();
    }
    UpdatePolling();
    emit StateChanged();
}

void ProxyLogViewModel::UpdatePolling()
{
    if (running_ && presented_ && proxy_) {
        if (!timer_.isActive()) {
            // The timer starts first because PollOnceAsync returns at once unless it is active.
            // The direct call then brings the first chunk without waiting a full interval.
            timer_.start();
            Common::TaskExtensions::ForgetAndDispose(PollOnceAsync());
        }
    } else if (timer_.isActive()) {
        timer_.stop();
        // A request still under way now belongs to an old generation. Clearing reading_ lets a
        // restarted reader ask at once, without waiting for that request to end.
        ++generation_;
        reading_ = false;
    }
}

QCoro::Task<> ProxyLogViewModel::PollOnceAsync()
{
    // A tick during a slow request is skipped; two requests with the same cursor would append the
    // same chunk twice.
    if (reading_ || !Polling()) {
        co_return;
    }
    reading_ = true;
    const Veyra::Common::LifetimeWatch alive = alive_.Watch();
    const std::uint64_t generation = generation_;
    std::optional<ProxyLogUpdate> update;
    try {
        auto read = proxy_->GetLogUpdateAsync(streamId_, offset_);
        update = co_await std::move(read);
    } catch (...) {
        // Retried with the same cursor at the next tick.
    }
    // The guard is tested first, as generation_ is itself a member. An outdated poll must also
    // leave reading_ alone, since by now it may belong to a newer poll.
    if (!alive || generation != generation_) {
        co_return;
    }
    reading_ = false;
    if (update) {
        Apply(*update);
    }
}

void ProxyLogViewModel::Apply(const ProxyLogUpdate& update)
{
    const QString chunk = QString::fromUtf8(reinterpret_cast<const char*>(update.Utf8.data()),
                                            static_cast<qsizetype>(update.Utf8.size()));
    const QString before = text_;
    if (update.Reset) {
        text_ = chunk;
    } else {
        text_ += chunk;
    }
    // Keep the last MaxLines lines.
    int excess = LineCount() - maxLines_;
    // Cuts whole lines from the front. With a limit of 2, "a\nb\nc\n" has 1 line too many, cut
    // becomes 2 and "b\nc\n" stays. The limit is at least 1, so every line removed has a break and
    // indexOf finds it.
    if (excess > 0) {
        qsizetype cut = 0;
        while (excess-- > 0) {
            cut = text_.indexOf(QLatin1Char('\n'), cut) + 1;
        }
        text_.remove(0, cut);
    }
    // The cursor moves even when the text stays the same, or the next poll would ask for this
    // chunk again.
    streamId_ = update.StreamId;
    offset_ = update.End;
    if (text_ != before) {
        emit TextChanged();
    }
}

} // namespace Veyra::Zentrix::Plugins::Accelerator
