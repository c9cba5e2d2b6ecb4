// SPDX-License-Identifier: GPL-3.0-or-later
// What the desktop shell binds for the title bar's notices button and the notices flyout: the
// list of the service's official notices, how many are new since the user last looked, and the
// two actions of the flyout. QML sees the properties "notices", "count" and
// "unreadNotificationsCount" and the invokables "markNotificationsHasRead" and "openNotice".
//
// Threads: the UI thread only.
#pragma once

#include <QAbstractItemModel>
#include <QObject>

namespace Veyra::Zentrix::WebService {

class INoticeService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* notices READ NoticesModel CONSTANT)
    Q_PROPERTY(int count READ Count NOTIFY CountChanged)
    Q_PROPERTY(int unreadNotificationsCount READ UnreadNotificationsCount NOTIFY UnreadNotificationsCountChanged)

public:
    using QObject::QObject;
    ~INoticeService() override = default;

    // Roles: "title", "content", "messageLink", "pushTime" (text "yyyy-MM-dd"), "unread".
    virtual QAbstractItemModel* NoticesModel() = 0;
    virtual int Count() const = 0;
    virtual int UnreadNotificationsCount() const = 0;

    // The user opened the notices: everything shown so far counts as read.
    Q_INVOKABLE virtual void markNotificationsHasRead() = 0;
    // Opens the link of the notice in the given row in the browser; only http and https links
    // open, anything else is refused with a warning.
    Q_INVOKABLE virtual void openNotice(int row) = 0;

Q_SIGNALS:
    void CountChanged();
    void UnreadNotificationsCountChanged();
};

} // namespace Veyra::Zentrix::WebService
