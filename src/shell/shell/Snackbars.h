// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's snackbars: short notices stacked in a corner of the window, newest last,
// at most MaxItems at a time (the oldest goes first), each gone after its lifetime. The
// desktop toast service shows the program's toasts with them.
//
// A notice of information or success belongs to the page it came on ("Library refreshed"): it
// goes when the person leaves that page, rather than standing over pages it says nothing of.
// Warnings and errors stay for their lifetime wherever the person goes: they are to be read; so
// do the notices that came before the window showed any page (those of the start-up).
//
// Threads: the host lives on the UI thread; the toast service may be called from any thread.
#pragma once

#include "common/core/toast/IToast.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <cstdint>
#include <mutex>

namespace Veyra::Zentrix::Client {

// 0 information, 1 success, 2 warning, 3 error.
enum class SnackbarSeverity { Information = 0, Success = 1, Warning = 2, Error = 3 };

class SnackbarHost : public QObject
{
    Q_OBJECT
    // One map per snackbar, oldest first: id, title, message, severity.
    Q_PROPERTY(QVariantList items READ Items NOTIFY ItemsChanged)
    // 0 top left, 1 top right, 2 bottom left, 3 bottom right.
    Q_PROPERTY(int position READ Position CONSTANT)

public:
    explicit SnackbarHost(QObject* parent = nullptr);

    int MaxItems = 5;
    int LifetimeMilliseconds = 5000;
    int Position() const noexcept { return 3; }

    // Shows a notice; returns its id. A notice that reads the same as one standing is not shown
    // again: the standing one's id is returned, and it now belongs to the page shown.
    std::uint64_t Show(const QString& message, const QString& title, SnackbarSeverity severity);
    Q_INVOKABLE void dismiss(qulonglong id);
    // The page now shown; the information and success notices of the page left go.
    void SetPage(const QString& page);
    QVariantList Items() const { return items_; }

    static SnackbarSeverity SeverityOf(Veyra::Common::ToastIcon icon);

signals:
    void ItemsChanged();

private:
    QVariantList items_;
    std::uint64_t nextId_ = 1;
    QString page_;
};

// The program's toasts as snackbars of the main window's host; nothing shows without a host.
class DesktopToastServiceImpl final : public Veyra::Common::IToast
{
public:
    // Any thread; null detaches (the UI loop ends).
    void SetSnackbarHost(SnackbarHost* host);

    // The duration is the snackbar's lifetime's business, not the caller's.
    void Show(Veyra::Common::ToastIcon icon, const QString& text, std::optional<int> duration = std::nullopt) override;
    void Show(Veyra::Common::ToastIcon icon, const QString& text, Veyra::Common::ToastLength length) override;

private:
    // Set on the UI thread while toasts come from any thread.
    mutable std::mutex mutex_;
    QPointer<SnackbarHost> host_;
};

} // namespace Veyra::Zentrix::Client
