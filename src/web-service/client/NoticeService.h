// SPDX-License-Identifier: GPL-3.0-or-later
// The official notices of the web service for the desktop UI: the newest page of news fetched at
// start and every two hours, how many are newer than the user's last look, and a desktop
// notification for the newest unread one when the user allows pop-ups.
//
// A notice counts as read only once the user has looked at the notices
// (MarkNotificationsHasRead): the pop-up does not move the last-look time, it only remembers for
// this run which notices it has already announced, so each is announced once and the count stays
// until the user opens the flyout.
//
// The texts of a notice reach the list held to the display bound (DisplayText.h).
//
// Threads: the UI thread (the thread that drives the web-service client). A failed fetch keeps the
// previous notices and only recomputes their unread state; nothing here throws to the caller.
#pragma once

#include "web-service/client/INoticeService.h"

#ifndef Q_MOC_RUN
#include "web-service/client/MicroServiceClient.h"

#include "common/base/system/DateTimeOffset.h"
#include "common/core/common/ILogger.h"
#include "web-service/models/BasicRecords.h"
#endif

#include <QAbstractListModel>
#include <QTimer>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Veyra::Zentrix::WebService {

// The notices as a list model (roles as INoticeService names them).
class NoticeListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role { TitleRole = Qt::UserRole + 1, ContentRole, MessageLinkRole, PushTimeRole, UnreadRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<OfficialMessageItemDTO>& Items() const noexcept { return items_; }
    void Reset(std::vector<OfficialMessageItemDTO> items);
    // Sets the unread flag of a row, announcing the change only when it differs.
    void SetUnread(std::size_t row, bool unread);

private:
    std::vector<OfficialMessageItemDTO> items_;
};

class NoticeService final : public INoticeService
{
    Q_OBJECT

public:
    struct Options {
        // The web-service client, or none in a process without one (the refresh does nothing).
        std::function<MicroServiceClient*()> Client;
        // The client platform the notices are asked for.
        ClientPlatform Platform = ClientPlatform::LinuxX64;
        // The stored last-look time ("LastLookNoticeDateTime") and its writer.
        std::function<Common::DateTimeOffset()> LastLook;
        std::function<void(const Common::DateTimeOffset&)> SetLastLook;
        // Whether a desktop notification is shown for new notices ("MessagePopupNotification").
        std::function<bool()> PopupEnabled;
        // Shows a desktop notification (title, text).
        std::function<void(const QString& title, const QString& text)> ShowNotification;
        // Records an analytics event by name.
        std::function<void(const QString& name)> Track;
        std::function<void(const QUrl&)> OpenBrowser;
        // Shown when a notice's link cannot be opened.
        std::function<void(const QString& message)> ShowWarning;
        std::function<Common::DateTimeOffset()> Now;
        std::shared_ptr<Common::ILogger> Logger;
        std::chrono::milliseconds RefreshInterval = std::chrono::hours(2);
    };

    explicit NoticeService(Options options, QObject* parent = nullptr);
    ~NoticeService() override;

    // The instance the host registered (none before that or after it is gone).
    static NoticeService* Current();
    static void SetCurrent(NoticeService* service);

    QAbstractItemModel* NoticesModel() override { return &notices_; }
    const NoticeListModel& Notices() const noexcept { return notices_; }
    int Count() const override { return notices_.rowCount(); }
    int UnreadNotificationsCount() const override { return unread_; }

    // Fire and forget: a failure is logged ("Failed to refresh notices.").
    void GetNews();
    // Fetches page 1 of the news (10 items) and applies it.
    QCoro::Task<void> GetNewsAsync();
    void VerifyNotificationsHasRead();
    void MarkNotificationsHasRead();

    void markNotificationsHasRead() override { MarkNotificationsHasRead(); }
    void openNotice(int row) override;

    // Applies an answer as a fetch would (pictures of the flyout without a service).
    void ApplyForTesting(const ApiRsp<Common::PagedModel<OfficialMessageItemDTO>>& rsp) { Apply(rsp); }
    // The refresh timer (tests check its schedule).
    const QTimer& RefreshTimer() const noexcept { return timer_; }

    // True for an absolute http or https address.
    static bool IsOpenableLink(const QUrl& url);

private:
    void Apply(const ApiRsp<Common::PagedModel<OfficialMessageItemDTO>>& rsp);

    Options options_;
    NoticeListModel notices_;
    QTimer timer_;
    int unread_ = 0;
    // The newest push time already announced by a pop-up in this run.
    std::optional<std::int64_t> announcedUpToTicks_;
};

} // namespace Veyra::Zentrix::WebService
