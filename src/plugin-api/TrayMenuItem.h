// SPDX-License-Identifier: GPL-3.0-or-later
// The tray entries that the host and plugins hand to the notification-area icon and its panel:
// a named entry with a command and sub-entries, and the two special entries' feeds (the web
// acceleration's state and session, the saved Steam accounts). Feeds are subscriptions: the
// returned token ends the subscription when it is released. Plugins register their entries with
// TrayMenus (plugin-api/TrayMenus.h).
//
// The panel's records (a traffic reading, the running acceleration, an account row and the rows'
// snapshot) compare by value, hash and print as "Name { Field = value, ... }"; their callables
// compare by identity.
//
// Threads: entries are made and read on the UI thread; a session's ReadTraffic runs on a worker
// thread.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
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

// A callable that compares by identity: copies of one callable are equal, two callables made
// apart are not (even from the same code). Empty ones are equal to each other only.
template <class Signature>
class TrayCallable
{
public:
    TrayCallable() = default;
    TrayCallable(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, TrayCallable> &&
             std::is_constructible_v<std::function<Signature>, F>) TrayCallable(F&& callable)
    {
        std::function<Signature> function(std::forward<F>(callable));
        if (function) {
            function_ = std::make_shared<const std::function<Signature>>(std::move(function));
        }
    }

    explicit operator bool() const noexcept { return function_ != nullptr; }
    template <class... A>
    decltype(auto) operator()(A&&... arguments) const
    {
        return (*function_)(std::forward<A>(arguments)...);
    }

    friend bool operator==(const TrayCallable& a, const TrayCallable& b) noexcept { return a.function_ == b.function_; }
    std::size_t Hash() const noexcept { return std::hash<const void*>()(function_.get()); }

private:
    std::shared_ptr<const std::function<Signature>> function_;
};

// One traffic reading of a running acceleration. Rates that are not numbers are equal to each
// other; 0 and -0 are equal.
struct TrayTrafficSample {
    std::int64_t UploadedBytes = 0;
    std::int64_t DownloadedBytes = 0;
    double UploadBytesPerSecond = 0;
    double DownloadBytesPerSecond = 0;

    friend bool operator==(const TrayTrafficSample& a, const TrayTrafficSample& b) noexcept
    {
        const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        return a.UploadedBytes == b.UploadedBytes && a.DownloadedBytes == b.DownloadedBytes &&
               same(a.UploadBytesPerSecond, b.UploadBytesPerSecond) &&
               same(a.DownloadBytesPerSecond, b.DownloadBytesPerSecond);
    }
    std::size_t Hash() const noexcept;
    QString ToString() const;
};

struct TrayAccelerationSession {
    // Nanoseconds of the monotonic clock at the session's start.
    std::int64_t StartedTimestamp = 0;
    std::vector<QString> Projects;
    // The current figures; none while another read of this session runs or when unknown. May
    // throw. Worker thread.
    TrayCallable<std::optional<TrayTrafficSample>()> ReadTraffic;

    friend bool operator==(const TrayAccelerationSession&, const TrayAccelerationSession&) = default;
    std::size_t Hash() const noexcept;
    QString ToString() const;
};

// One saved account of the tray panel. Detail and AvatarUrl are null when there is none.
struct TrayAccountItem {
    QString Name;
    QString Detail;
    QString AvatarUrl;
    TrayCallable<void()> Command;
    bool IsCurrent = false;
    bool IsRecent = false;
    QVariant CommandParameter = QVariant();

    bool HasDetail() const { return !Detail.trimmed().isEmpty(); }
    bool ShowRecentBadge() const { return IsRecent && !IsCurrent; }
    bool ShowSwitchHint() const { return !IsRecent && !IsCurrent; }

    friend bool operator==(const TrayAccountItem& a, const TrayAccountItem& b)
    {
        // Texts compare ordinally, a null text equal only to a null one.
        const auto same = [](const QString& x, const QString& y) { return x.isNull() == y.isNull() && x == y; };
        return same(a.Name, b.Name) && same(a.Detail, b.Detail) && same(a.AvatarUrl, b.AvatarUrl) &&
               a.IsCurrent == b.IsCurrent && a.IsRecent == b.IsRecent && a.Command == b.Command &&
               a.CommandParameter == b.CommandParameter;
    }
    std::size_t Hash() const noexcept;
    // "TrayAccountItem { Name = …, …, HasDetail = …, ShowRecentBadge = …, ShowSwitchHint = … }".
    QString ToString() const;
};

struct TrayAccountsSnapshot {
    TrayAccountsStatus Status = TrayAccountsStatus::Loading;
    std::vector<TrayAccountItem> Rows;

    friend bool operator==(const TrayAccountsSnapshot&, const TrayAccountsSnapshot&) = default;
    std::size_t Hash() const noexcept;
    QString ToString() const;
};

using TraySubscription = std::shared_ptr<void>;

// A live link to a boolean property of an object (a view model's): the menu item it is applied
// to follows the property through its change signal. An empty one, one whose object is gone or
// one naming no readable property applies nothing.
struct TrayPropertyBinding {
    QPointer<QObject> Source;
    QByteArray Property;

    explicit operator bool() const noexcept { return Source != nullptr && !Property.isEmpty(); }
};

struct TrayMenuItem {
    QString Name;
    QString NameResourceKey;
    std::function<void()> Command;
    std::vector<std::shared_ptr<TrayMenuItem>> Items;
    // A plain entry with this feed is a check box: its mark follows the feed only (a click runs
    // Command and leaves the mark to the feed). None: an ordinary item.
    std::function<TraySubscription(std::function<void(bool checked)>)> CheckedState;
    // Whether the entry's menu item shows and can be used; without a binding it shows and can be
    // used whenever it has something to do.
    TrayPropertyBinding IsVisibleBinding;
    TrayPropertyBinding IsEnabledBinding;

    // The acceleration entry: its state feed and the running session.
    std::function<TraySubscription(std::function<void(TrayToggleState)>)> ToggleState;
    std::function<std::shared_ptr<const TrayAccelerationSession>()> SessionProvider;

    // The saved-accounts entry: its snapshot feed and a new read.
    std::function<TraySubscription(std::function<void(const TrayAccountsSnapshot&)>)> AccountSnapshots;
    std::function<void()> RefreshCommand;
};

} // namespace Veyra::Zentrix::Client
