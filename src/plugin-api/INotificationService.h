// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop notifications that a plugin may show through the host. The host registers
// INotificationService in the main process's service container.
//
// Thread: the main thread.
#pragma once

#include <QString>

#include <functional>

namespace Veyra::Zentrix::Client {

// The kinds of notification; a new one of a kind replaces the one of that kind still shown.
enum class NotificationType : int {
    NewVersion = 1,
    Announcement = 2,
    Message = 3,
    ProxyForegroundService = 4,
    ArchiSteamFarmForegroundService = 5,
};

class INotificationService
{
public:
    virtual ~INotificationService() = default;

    virtual bool IsSupportNotifyDownload() const = 0;
    // A progress reporter: each call shows the percentage (0 to 100) and the provider's text;
    // 100 closes the notification.
    using ProgressReporter = std::function<void(float percentage)>;
    virtual ProgressReporter NotifyDownload(std::function<QString()> textProvider, NotificationType type,
                                            QString title = {}) = 0;

protected:
    INotificationService() = default;
    INotificationService(const INotificationService&) = default;
    INotificationService& operator=(const INotificationService&) = default;
};

} // namespace Veyra::Zentrix::Client
