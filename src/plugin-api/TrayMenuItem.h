// SPDX-License-Identifier: GPL-3.0-or-later
// The tray entries that the host and plugins hand to the notification-area icon and its panel:
// a named entry with a command and sub-entries, and the two special entries' feeds (the web
// acceleration's state and session, the saved Steam accounts). Feeds are subscriptions: the
// returned token ends the subscription when it is released. Plugins register their entries with
// TrayMenus (plugin-api/TrayMenus.h).
//
// Threads: entries are made and read on the UI thread; a session's ReadTraffic runs on a worker
// thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::Client {

enum class TrayToggleState : std::int32_t {
    Unavailable = 0,
    Loading = 1,
    Off = 2,
    Starting = 3,
    On = 4,
    Stopping = 5,
    Preparing = 6,
};

enum class TrayAccountsStatus : std::int32_t { Loading = 0, Loaded = 1, Failed = 2 };

struct TrayTrafficSample {
    std::int64_t UploadedBytes = 0;
    std::int64_t DownloadedBytes = 0;
    double UploadBytesPerSecond = 0;
    double DownloadBytesPerSecond = 0;
};

struct TrayAccelerationSession {
    // Nanoseconds of the monotonic clock at the session's start.
    std::int64_t StartedTimestamp = 0;
    std::vector<QString> Projects;
    // The current figures; none when unknown. May throw. Worker thread.
    std::function<std::optional<TrayTrafficSample>()> ReadTraffic;
};

struct TrayAccountItem {
    QString Name;
    QString Detail;
    QString AvatarUrl;
    std::function<void()> Command;
    bool IsCurrent = false;
    bool IsRecent = false;

    bool HasDetail() const { return !Detail.trimmed().isEmpty(); }
    bool ShowRecentBadge() const { return IsRecent && !IsCurrent; }
    bool ShowSwitchHint() const { return !IsRecent && !IsCurrent; }
};

struct TrayAccountsSnapshot {
    TrayAccountsStatus Status = TrayAccountsStatus::Loading;
    std::vector<TrayAccountItem> Rows;
};

using TraySubscription = std::shared_ptr<void>;

struct TrayMenuItem {
    QString Name;
    QString NameResourceKey;
    std::function<void()> Command;
    std::vector<std::shared_ptr<TrayMenuItem>> Items;
    // A plain entry with this feed is a check box: its mark follows the feed only (a click runs
    // Command and leaves the mark to the feed). None: an ordinary item.
    std::function<TraySubscription(std::function<void(bool checked)>)> CheckedState;

    // The acceleration entry: its state feed and the running session.
    std::function<TraySubscription(std::function<void(TrayToggleState)>)> ToggleState;
    std::function<std::shared_ptr<const TrayAccelerationSession>()> SessionProvider;

    // The saved-accounts entry: its snapshot feed and a new read.
    std::function<TraySubscription(std::function<void(const TrayAccountsSnapshot&)>)> AccountSnapshots;
    std::function<void()> RefreshCommand;
};

} // namespace Veyra::Zentrix::Client
