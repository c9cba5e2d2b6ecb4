// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/shell/Snackbars.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

namespace Veyra::Zentrix::Client {

// Keeps a window's notices as a list of maps for QML and brings toasts from any thread to it. The
// toast service copies its host pointer under a lock and calls the host on the application's
// thread, so the host's own list needs no lock. A notice leaves by its timer, by dismiss, by
// overflow or by a page change.
SnackbarHost::SnackbarHost(QObject* parent) : QObject(parent) {}

SnackbarSeverity SnackbarHost::SeverityOf(Veyra::Common::ToastIcon icon)
{
    switch (icon) {
    case Veyra::Common::ToastIcon::Success:
        return SnackbarSeverity::Success;
    case Veyra::Common::ToastIcon::Warning:
        return SnackbarSeverity::Warning;
    case Veyra::Common::ToastIcon::Error:
        return SnackbarSeverity::Error;
    default:
        return SnackbarSeverity::Information;
    }
}

std::uint64_t SnackbarHost::Show(const QString& message, const QString& title, SnackbarSeverity severity)
{
    // One failure, one message: the same notice while it stands (every request of a page that
    // cannot reach the service, say) is not stacked again.
    for (QVariant& entry : items_) {
        // The map is a copy, so it has to be stored back below. A repeat takes on the current
        // page, which keeps it from being dropped as a leftover of the earlier one; its id and its
        // running timer stay as they were.
        QVariantMap item = entry.toMap();
        if (item.value(QStringLiteral("message")).toString() == message &&
            item.value(QStringLiteral("title")).toString() == title &&
            item.value(QStringLiteral("severity")).toInt() == static_cast<int>(severity)) {
            item.insert(QStringLiteral("page"), page_);
            entry = item;
            return item.value(QStringLiteral("id")).toULongLong();
        }
    }
    const std::uint64_t id = nextId_++;
    items_.append(QVariantMap{{QStringLiteral("id"), qulonglong(id)},
                              {QStringLiteral("title"), title},
                              {QStringLiteral("message"), message},
                              {QStringLiteral("severity"), static_cast<int>(severity)},
                              {QStringLiteral("page"), page_}});
    // The limit is at least 1, so the notice just added survives even when MaxItems is 0. With a
    // limit of 3, a fourth notice pushes out the oldest.
    while (items_.size() > std::max(MaxItems, 1)) {
        items_.removeFirst();
    }
    emit ItemsChanged();
    // Tied to this object, so it does not fire once the host is gone. Ids are not reused, so the
    // timer of a notice already removed finds nothing in dismiss and cannot take a newer one.
    QTimer::singleShot(std::max(LifetimeMilliseconds, 0), this, [this, id] { dismiss(id); });
    return id;
}

void SnackbarHost::dismiss(qulonglong id)
{
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (items_.at(i).toMap().value(QStringLiteral("id")).toULongLong() == id) {
            items_.removeAt(i);
            emit ItemsChanged();
            return;
        }
    }
}

void SnackbarHost::SetPage(const QString& page)
{
    if (page == page_) {
        return;
    }
    page_ = page;
    const auto leftBehind = [&page](const QVariant& entry) {
        const QVariantMap item = entry.toMap();
        const int severity = item.value(QStringLiteral("severity")).toInt();
        // A notice that came before any page was shown (at start-up) belongs to none.
        const QString shownOn = item.value(QStringLiteral("page")).toString();
        // Warnings and errors outlast the page change and stay until their time runs out or they
        // are dismissed.
        return (severity == static_cast<int>(SnackbarSeverity::Information) ||
                severity == static_cast<int>(SnackbarSeverity::Success)) &&
               !shownOn.isEmpty() && shownOn != page;
    };
    if (items_.removeIf(leftBehind) > 0) {
        emit ItemsChanged();
    }
}

void DesktopToastServiceImpl::SetSnackbarHost(SnackbarHost* host)
{
    std::lock_guard lock(mutex_);
    host_ = host;
}

void DesktopToastServiceImpl::Show(Veyra::Common::ToastIcon icon, const QString& text, std::optional<int> duration)
{
    static_cast<void>(duration);
    if (text.isEmpty()) {
        return;
    }
    // The lock covers only this copy, so it is not held while the host emits its signals.
    QPointer<SnackbarHost> host;
    {
        std::lock_guard lock(mutex_);
        host = host_;
    }
    const auto show = [host, icon, text] {
        // Tested when the call runs, since the host may have been destroyed while the call was
        // queued.
        if (host) {
            host->Show(text, QString(), SnackbarHost::SeverityOf(icon));
        }
    };
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
        return;
    }
    if (application->thread() == QThread::currentThread()) {
        show();
    } else {
        QMetaObject::invokeMethod(application, show, Qt::QueuedConnection);
    }
}

void DesktopToastServiceImpl::Show(Veyra::Common::ToastIcon icon, const QString& text,
                                   Veyra::Common::ToastLength length)
{
    Show(icon, text, static_cast<int>(length));
}

} // namespace Veyra::Zentrix::Client
